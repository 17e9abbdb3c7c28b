/*
 * Lays out error views of fixed size and checks where image, title and subtitle land, including
 * views with parts left out or too little height. The labels size themselves, so the tests read
 * their heights after a layout and compute the expected stack from those. Each change of frame is
 * followed by layoutIfNeeded before anything is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "StyleTestSupport.h"
#include "toolkit/style/KXErrorView.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

using gfx::Rect;

namespace {

gfx::Image errorViewImage(int w, int h) { return gfx::Image::filled(w, h, gfx::Color::rgba(1, 0, 0)); }

class ErrorViewTest : public ::testing::Test {
protected:
    void SetUp() override { styletest::useTestFont(); }
};

TEST_F(ErrorViewTest, LabelsTakeTheSheetsLook) {
    KXErrorView v(std::string("Nothing here"), std::string("Pull to refresh"), gfx::Image());
    auto sheet = KXGlobalDefaultSheet();
    EXPECT_EQ(v.titleView().textColor(), sheet->tableErrorTextColor());
    EXPECT_EQ(v.titleView().font().pointSize(), sheet->errorTitleFont().pointSize());
    EXPECT_EQ(v.subtitleView().font().pointSize(), sheet->errorSubtitleFont().pointSize());
    EXPECT_EQ(v.subtitleView().numberOfLines(), 0);
    EXPECT_EQ(v.titleView().textAlignment(), gfx::TextAlign::Center);
    EXPECT_EQ(v.imageView().contentMode(), gfx::ContentMode::Center);
    ASSERT_EQ(v.subviews().size(), 3u);
    EXPECT_EQ(v.subviews()[0].get(), &v.imageView());
    EXPECT_EQ(v.subviews()[1].get(), &v.titleView());
    EXPECT_EQ(v.subviews()[2].get(), &v.subtitleView());
    EXPECT_EQ(v.title(), "Nothing here");
    EXPECT_EQ(v.subtitle(), "Pull to refresh");
}

TEST_F(ErrorViewTest, ImageTitleAndSubtitleStackInTheMiddle) {
    auto v = std::make_shared<KXErrorView>(std::string("Title"), std::string("Subtitle"), errorViewImage(40, 30));
    v->setFrame(Rect(0, 0, 300, 400));
    v->layoutIfNeeded();
    const double th = v->titleView().height(), sh = v->subtitleView().height();
    // Image 30, gap 30 and gap 20 plus both text heights. The stack is centred as one block, and
    // only its top is floored.
    const double k = 30 + th + 30 + sh + 20;
    double y = std::floor(200 - k / 2);
    EXPECT_FALSE(v->imageView().isHidden());
    EXPECT_EQ(v->imageView().frame(), Rect(130, y, 40, 30));
    y += 30 + 30;
    EXPECT_EQ(v->titleView().top(), y);
    EXPECT_EQ(v->titleView().left(), std::floor(150 - v->titleView().width() / 2));
    y += th + 20;
    EXPECT_EQ(v->subtitleView().top(), y);
    // The subtitle may wrap, but keeps to the view's 300 less 20.
    EXPECT_LE(v->subtitleView().width(), 280);
}

TEST_F(ErrorViewTest, AShortViewHidesTheImage) {
    auto v = std::make_shared<KXErrorView>(std::string("Title"), std::string("Subtitle"), errorViewImage(40, 30));
    // This first layout serves to get the text heights. The width stays 300 afterwards, and the
    // threshold computed below relies on the heights staying the same.
    v->setFrame(Rect(0, 0, 300, 10));
    v->layoutIfNeeded();
    const double needed = 30 + v->titleView().height() + v->subtitleView().height() + 50;
    v->setFrame(Rect(0, 0, 300, needed));  // not more than needed: still hidden
    v->layoutIfNeeded();
    EXPECT_TRUE(v->imageView().isHidden());
    // A hidden image takes its gap of 30 with it, so only the two texts and the 20 between them
    // are centred.
    const double k = v->titleView().height() + v->subtitleView().height() + 20;
    EXPECT_EQ(v->titleView().top(), std::floor(needed / 2 - k / 2));
    // One point more than the stack needs is enough to bring the image back, which shows that the
    // comparison is strict.
    v->setFrame(Rect(0, 0, 300, needed + 1));
    v->layoutIfNeeded();
    EXPECT_FALSE(v->imageView().isHidden());
}

TEST_F(ErrorViewTest, WithoutTitleTheSubtitleSitsThirtyBelowTheImage) {
    auto v = std::make_shared<KXErrorView>(std::nullopt, std::string("Subtitle"), errorViewImage(40, 30));
    v->setFrame(Rect(0, 0, 300, 400));
    v->layoutIfNeeded();
    const double sh = v->subtitleView().height();
    const double y = std::floor(200 - (30 + 20 + sh) / 2);  // the height counts 20 for the gap
    EXPECT_EQ(v->imageView().top(), y);
    EXPECT_EQ(v->subtitleView().top(), y + 30 + 30);     // but it is placed 30 below
}

TEST_F(ErrorViewTest, AnImageAloneIsCentred) {
    auto v = std::make_shared<KXErrorView>(std::nullopt, std::nullopt, errorViewImage(40, 30));
    v->setFrame(Rect(0, 0, 300, 400));
    v->layoutIfNeeded();
    // Centred both ways: 150 - 20 = 130 and 200 - 15 = 185.
    EXPECT_EQ(v->imageView().frame(), Rect(130, 185, 40, 30));
}

}  // namespace
