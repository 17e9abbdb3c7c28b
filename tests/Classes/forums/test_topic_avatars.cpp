// Topic cells show their authors' avatars through the topic list's own icon
// loader: the placeholder until the picture is in, one download per address
// however many rows show it, and nothing at all while avatars are hidden.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "Classes/content/loader_test_support.h"
#include "content/ZBDownloadGate.h"
#include "core/Worker.h"
#include "content/ZBIconLoader.h"
#include "core/Settings.h"
#include "forum_screens_support.h"
#include "picture_source.h"
#include "cells/TopicCells.h"
#include "forums/TopicLoading.h"
#include "forums/ZBTopicsController.h"
#include "services/ZBCacheManager.h"
#include "shell/Screens.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

class TopicAvatarsTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        TopicListsTest::SetUp();
        pictures.put("anna.png", loadertest::png(24, 24));
        pictures.put("boris.png", loadertest::png(60, 40));
        recorded->forum().serveFiles(pictures.server());
    }
    void TearDown() override {
        // Avatar workers still fetching pictures end first.
        EXPECT_TRUE(core::waitForIdle(15));
        TopicListsTest::TearDown();
    }
    // An address no other test asks for (the avatar files outlive a test).
    std::string picture(const std::string& path) const {
        static int n = 0;
        return pictures.url(path) + "?t=" + std::to_string(++n);
    }
    size_t fetches(const std::string& url) const { return pictures.requests(url); }
    // The forum's first page answers with these topics from now on.
    void answerTopics(const nlohmann::json& topics) {
        ASSERT_TRUE(control(nlohmann::json{{"method", "get_topic"},
                                           {"times", 0},
                                           {"answer", {{"total_topic_num", topics.size()}, {"topics", topics}}}}
                                .dump()));
    }
    static nlohmann::json topic(int id, const std::string& author, const std::string& icon) {
        nlohmann::json t{{"forum_id", "20"},
                         {"topic_id", std::to_string(id)},
                         {"topic_title", "Topic " + std::to_string(id)},
                         {"topic_author_name", author},
                         {"reply_number", 1}};
        if (!icon.empty()) t["icon_url"] = icon;
        return t;
    }
    // A forum of the data file; its list is cached once shown, so each list
    // shown once in a test gets its own forum.
    std::shared_ptr<ZBTopicsController> openForum(int forumID = 20) {
        auto s = showTopicList(forumID);
        if (!s) return s;
        EXPECT_TRUE(waitUntil([&] { return s->cellsPrepared(TopicList::Normal) && !s->isLoading(TopicList::Normal); }));
        return s;
    }
    static ui::ImageView* avatarOf(ZBTopicsController& s, size_t row) {
        const auto& cells = s.cells(TopicList::Normal);
        if (row >= cells.size()) return nullptr;
        return dynamic_cast<ui::ImageView*>(cells[row]->contentView().viewWithTag(forums::kTopicAvatarTag));
    }

    // Drags a finger up the list until it shows its last row, then down
    // until it shows its first, as a reader does: the rows met on the way
    // are made again from their records.
    void dragToTheEndAndBack(ui::TableView& table) {
        const ui::Rect window = screen->window().bounds();
        auto dragOnce = [&](double from, double to) {
            std::vector<gfx::Point> path;
            for (int i = 0; i <= 10; ++i)
                path.emplace_back(window.size.width / 2, window.size.height * (from + (to - from) * i / 10));
            screen->drag(path, 0.3);
            return waitUntil([&] { return !table.isDragging() && !table.isDecelerating(); });
        };
        for (int n = 0; n < 40 && table.contentOffset().y < table.maximumContentOffset().y - 1; ++n)
            ASSERT_TRUE(dragOnce(0.8, 0.15));
        ASSERT_GE(table.contentOffset().y, table.maximumContentOffset().y - 1);
        for (int n = 0; n < 40 && table.contentOffset().y > table.minimumContentOffset().y + 1; ++n)
            ASSERT_TRUE(dragOnce(0.15, 0.8));
        ASSERT_LE(table.contentOffset().y, table.minimumContentOffset().y + 1);
    }
    // The colour on screen at the middle of each avatar the list shows there
    // (not under a bar), by row.
    std::map<size_t, uint32_t> shownAvatarColours(ZBTopicsController& s) {
        const gfx::Image shot = screen->snapshot();
        const double scale = double(shot.pixelWidth()) / screen->window().bounds().size.width;
        ui::TableView& table = *s.table(TopicList::Normal);
        std::map<size_t, uint32_t> colours;
        for (const ui::IndexPath& at : table.indexPathsForVisibleRows()) {
            ui::ImageView* avatar = avatarOf(s, size_t(at.row));
            if (!avatar || !avatar->window()) continue;
            const ui::Rect f = avatar->convertRectTo(avatar->bounds(), nullptr);
            const ui::Point middle(f.x() + f.width() / 2, f.y() + f.height() / 2);
            const ui::View* hit = screen->window().hitTest(middle);
            const ui::View* row = s.cells(TopicList::Normal)[size_t(at.row)].get();
            while (hit && hit != row) hit = hit->superview();
            if (!hit) continue;
            colours[size_t(at.row)] = shot.pixelARGB(int(middle.x * scale), int(middle.y * scale)) & 0xffffff;
        }
        return colours;
    }

    recordedtest::PictureSource pictures;
};

TEST_F(TopicAvatarsTest, RowsOfOneAuthorShareOneDownloadAndEachCellGetsThePicture) {
    // Anna's avatar is held until every row has asked for it.
    const std::string anna = picture("/held/anna.png"), boris = picture("/files/boris.png");
    nlohmann::json topics = nlohmann::json::array();
    for (int i = 0; i < 6; ++i) topics.push_back(topic(100 + i, "anna", anna));
    topics.push_back(topic(110, "boris", boris));
    topics.push_back(topic(111, "carla", ""));
    answerTopics(topics);
    auto s = openForum();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->cells(TopicList::Normal).size(), 8u);
    for (size_t row = 0; row < 8; ++row) ASSERT_NE(avatarOf(*s, row), nullptr) << row;
    // The held avatar's rows show the placeholder meanwhile.
    for (size_t row = 0; row < 6; ++row) EXPECT_EQ(avatarOf(*s, row)->image().sourcePixelWidth(), 30) << row;
    ASSERT_TRUE(waitUntil([&] { return avatarOf(*s, 6)->image().sourcePixelWidth() == 60 && fetches(anna) == 1; }));
    pictures.release("anna.png");
    ASSERT_TRUE(waitUntil([&] {
        for (size_t row = 0; row < 6; ++row)
            if (avatarOf(*s, row)->image().sourcePixelWidth() != 24) return false;
        return true;
    }));
    EXPECT_EQ(fetches(anna), 1u);
    EXPECT_EQ(fetches(boris), 1u);
    // No address: the placeholder stays.
    EXPECT_EQ(avatarOf(*s, 7)->image().sourcePixelWidth(), 30);
    EXPECT_EQ(avatarOf(*s, 0)->contentMode(), gfx::ContentMode::Center);  // smaller than the 30-point view
    EXPECT_EQ(avatarOf(*s, 6)->contentMode(), gfx::ContentMode::AspectFill);

    // Cells built again (a refresh, pulled) take the stored avatars without a download.
    const size_t asked = loggedParams("get_topic").size();
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(TopicList::Normal)));
    ASSERT_TRUE(waitUntil([&] { return loggedParams("get_topic").size() > asked; }));
    ASSERT_TRUE(waitUntil([&] { return s->isLoaded(TopicList::Normal) && !s->isLoading(TopicList::Normal); }));
    screen->runTurn();
    EXPECT_EQ(avatarOf(*s, 0)->image().sourcePixelWidth(), 24);
    EXPECT_EQ(avatarOf(*s, 6)->image().sourcePixelWidth(), 60);
    EXPECT_EQ(fetches(anna), 1u);
    EXPECT_EQ(fetches(boris), 1u);
}

TEST_F(TopicAvatarsTest, RowsMadeAgainShowTheirOwnAuthorsAvatarAndAFileWrittenAnew) {
    // Six members, each with an avatar of a colour of its own, over 24 rows:
    // rows leave the screen, are let go and made again for other members.
    const uint32_t colours[6] = {0xc82828, 0x28a03c, 0x2850c8, 0xd2b41e, 0x8c28b4, 0x1eb4b4};
    std::vector<std::string> urls;
    for (int m = 0; m < 6; ++m) {
        const std::string file = "member" + std::to_string(m) + ".png";
        pictures.put(file, loadertest::png(60, 60, gfx::Color::rgb255(colours[m] >> 16, colours[m] >> 8 & 0xff,
                                                                        colours[m] & 0xff)));
        urls.push_back(picture("/files/" + file));
    }
    nlohmann::json topics = nlohmann::json::array();
    for (int i = 0; i < 24; ++i) topics.push_back(topic(400 + i, "member" + std::to_string(i % 6), urls[i % 6]));
    answerTopics(topics);
    auto s = openForum();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->cells(TopicList::Normal).size(), 24u);
    auto expectEachRowShowsItsMember = [&](const std::map<size_t, uint32_t>& shown) {
        EXPECT_GE(shown.size(), 3u);
        for (const auto& [row, colour] : shown) EXPECT_EQ(colour, colours[row % 6]) << "row " << row;
    };
    // The first screen's avatars downloaded.
    (void)waitUntil([&] {
        const auto shown = shownAvatarColours(*s);
        return shown.size() >= 3 && std::all_of(shown.begin(), shown.end(), [&](const auto& rc) {
                   return rc.second == colours[rc.first % 6];
               });
    });
    expectEachRowShowsItsMember(shownAvatarColours(*s));

    ui::TableView& table = *s->table(TopicList::Normal);
    dragToTheEndAndBack(table);
    expectEachRowShowsItsMember(shownAvatarColours(*s));
    for (const std::string& url : urls) EXPECT_EQ(fetches(url), 1u) << url;

    // The first member's avatar file written anew (another picture downloaded
    // for the same address): rows made again show the new one.
    const uint32_t renewed = 0x505050;
    ASSERT_TRUE(ZBLoaderSupport::writeRecord(ZBIconLoader::avatarPath(urls[0]), urls[0],
                                             loadertest::png(60, 60, gfx::Color::rgb255(0x50, 0x50, 0x50))));
    dragToTheEndAndBack(table);
    const auto shown = shownAvatarColours(*s);
    EXPECT_GE(shown.size(), 3u);
    for (const auto& [row, colour] : shown) EXPECT_EQ(colour, row % 6 == 0 ? renewed : colours[row % 6]) << "row " << row;
    EXPECT_EQ(shown.count(0), 1u);
}

TEST_F(TopicAvatarsTest, HiddenAvatarsFetchNothing) {
    const std::string hidden = picture("/files/anna.png"), shown = picture("/files/boris.png");
    core::Settings::shared().set("newSHowAvatarKey", core::Value(false));
    answerTopics(nlohmann::json::array({topic(200, "anna", hidden)}));
    auto quiet = openForum();
    ASSERT_NE(quiet, nullptr);
    ASSERT_EQ(quiet->cells(TopicList::Normal).size(), 1u);
    EXPECT_EQ(avatarOf(*quiet, 0), nullptr);
    nav()->popViewController(false);
    quiet.reset();

    // The same list with avatars shown fetches its avatar: by then the hidden
    // one would have been asked for too.
    core::Settings::shared().set("newSHowAvatarKey", core::Value(true));
    ASSERT_TRUE(control(R"({"action":"clear_queue"})"));
    answerTopics(nlohmann::json::array({topic(201, "boris", shown)}));
    auto s = openForum(21);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return avatarOf(*s, 0) && avatarOf(*s, 0)->image().sourcePixelWidth() == 60; }));
    EXPECT_EQ(fetches(hidden), 0u);
}

TEST_F(TopicAvatarsTest, EachScreenHasItsOwnLoaderForTheCurrentForum) {
    answerTopics(nlohmann::json::array({topic(300, "anna", "")}));
    auto a = openForum();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->iconLoader(), nullptr);
    EXPECT_EQ(a->iconLoader()->forumURL(), forum);
    std::weak_ptr<ZBIconLoader> loader = a->iconLoader();
    nav()->popViewController(false);
    a.reset();
    screen->runTurn();
    // The loader goes with its screen.
    EXPECT_TRUE(loader.expired());
}

}  // namespace
