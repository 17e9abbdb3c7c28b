// Image views under the budget of decoded pictures: pictures of views out of
// a window go, least recently shown first; a view in a window (what is drawn)
// keeps its picture whatever the budget; a view that lost its picture decodes
// it again as it enters a window, and shows it.
#include <gtest/gtest.h>

#include <map>

#include "UiTestUtil.h"
#include "ui/ImageView.h"
#include "ui/PictureBudget.h"

namespace {

constexpr int kSide = 40;
constexpr int64_t kBytes = int64_t(kSide) * kSide * 4;

class PictureBudgetTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        oldLimit_ = ui::decodedPictureBudget().limit();
        base_ = ui::decodedPictureBudget().used();
    }
    void TearDown() override {
        views.clear();
        ui::decodedPictureBudget().setLimit(oldLimit_);
        ScreenTest::TearDown();
    }
    // Room for `pictures` pictures beside whatever the process already keeps.
    void allowPictures(int pictures) { ui::decodedPictureBudget().setLimit(base_ + pictures * kBytes); }

    // A view showing a picture of its colour, kept in the budget; its restore
    // "decodes" the picture again (counted) and keeps it again.
    std::shared_ptr<ui::ImageView> show(const std::string& name, ui::Color colour) {
        auto v = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kSide, kSide));
        v->setImage(gfx::Image::filled(kSide, kSide, colour));
        keep(*v, name, colour);
        views[name] = v;
        return v;
    }
    void keep(ui::ImageView& v, const std::string& name, ui::Color colour) {
        v.keepPicturesInBudget([this, name, colour](ui::ImageView& view) {
            ++restored[name];
            view.setImage(gfx::Image::filled(kSide, kSide, colour));
            keep(view, name, colour);
        });
    }
    // The names of the views whose pictures the budget took, in name order.
    std::string releasedNames() const {
        std::string out;
        for (const auto& [name, v] : views)
            if (v->picturesReleased()) out += name;
        return out;
    }

    std::map<std::string, std::shared_ptr<ui::ImageView>> views;
    std::map<std::string, int> restored;
    int64_t oldLimit_ = 0;
    int64_t base_ = 0;
};

}  // namespace

TEST_F(PictureBudgetTest, OffScreenPicturesGoLeastRecentlyShownFirst) {
    allowPictures(3);
    show("a", ui::Color(1, 0, 0));
    show("b", ui::Color(0, 1, 0));
    show("c", ui::Color(0, 0, 1));
    root->addSubview(views["a"]);  // on screen: never let go
    EXPECT_EQ(releasedNames(), "");
    show("d", ui::Color(1, 1, 0));
    EXPECT_EQ(releasedNames(), "b");  // the oldest of those off screen
    // A released view shows nothing but keeps its size.
    EXPECT_TRUE(views["b"]->image().isNull());
    EXPECT_EQ(views["b"]->sizeThatFits(ui::Size()), ui::Size(kSide, kSide));
    EXPECT_EQ(ui::decodedPictureBudget().used(), base_ + 3 * kBytes);

    // c comes on screen and goes: now the most recently shown, d goes next.
    root->addSubview(views["c"]);
    views["c"]->removeFromSuperview();
    show("e", ui::Color(0, 1, 1));
    EXPECT_EQ(releasedNames(), "bd");

    // b comes back on screen: decoded again, shown, and it makes room.
    root->addSubview(views["b"]);
    EXPECT_EQ(restored["b"], 1);
    EXPECT_FALSE(views["b"]->picturesReleased());
    EXPECT_EQ(releasedNames(), "cd");
    screen->runTurn();
    EXPECT_TRUE(uitest::near(screen->snapshot().pixelARGB(20, 20), 0x00ff00)) << std::hex
                                                                              << screen->snapshot().pixelARGB(20, 20);

    // However small the budget, what is on screen stays.
    ui::decodedPictureBudget().setLimit(base_);
    EXPECT_EQ(releasedNames(), "cde");
    EXPECT_FALSE(views["a"]->image().isNull());
    EXPECT_FALSE(views["b"]->image().isNull());
    EXPECT_EQ(restored["a"], 0);
    EXPECT_EQ(restored["c"], 0);
}

TEST_F(PictureBudgetTest, AnimationsGoWholeAndComeBackAnimating) {
    allowPictures(8);
    auto v = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kSide, kSide));
    auto frames = [] {
        return std::vector<gfx::Image>{gfx::Image::filled(kSide, kSide, ui::Color(1, 0, 0)),
                                       gfx::Image::filled(kSide, kSide, ui::Color(0, 0, 1))};
    };
    int restores = 0;
    std::function<void(ui::ImageView&)> restore = [&](ui::ImageView& view) {
        ++restores;
        view.setAnimationImages(frames());
        view.startAnimating();
        view.keepPicturesInBudget(restore);
    };
    v->setAnimationImages(frames());
    v->startAnimating();
    v->keepPicturesInBudget(restore);
    EXPECT_EQ(ui::decodedPictureBudget().used(), base_ + 2 * kBytes);
    ui::decodedPictureBudget().releaseUnpinned();
    EXPECT_TRUE(v->picturesReleased());
    EXPECT_FALSE(v->isAnimating());
    EXPECT_TRUE(v->animationImages().empty());
    EXPECT_EQ(ui::decodedPictureBudget().used(), base_);
    root->addSubview(v);
    EXPECT_EQ(restores, 1);
    EXPECT_TRUE(v->isAnimating());
    EXPECT_EQ(v->animationImages().size(), 2u);
}

TEST_F(PictureBudgetTest, ANewPictureOrAGoneViewLeavesTheBudget) {
    allowPictures(4);
    auto v = show("a", ui::Color(1, 0, 0));
    show("b", ui::Color(0, 1, 0));
    EXPECT_EQ(ui::decodedPictureBudget().used(), base_ + 2 * kBytes);
    // Another picture that no cache can give back: out of the budget, never let go.
    const gfx::Image own = gfx::Image::filled(kSide, kSide, ui::Color(0, 0, 0));
    v->setImage(own);
    EXPECT_EQ(ui::decodedPictureBudget().used(), base_ + kBytes);
    ui::decodedPictureBudget().releaseUnpinned();
    EXPECT_TRUE(v->image().sameData(own));
    EXPECT_FALSE(v->picturesReleased());
    EXPECT_TRUE(views["b"]->picturesReleased());
    // Pictures of a view that goes leave with it.
    show("c", ui::Color(0, 0, 1));
    EXPECT_EQ(ui::decodedPictureBudget().used(), base_ + kBytes);
    views.erase("c");
    EXPECT_EQ(ui::decodedPictureBudget().used(), base_);
}
