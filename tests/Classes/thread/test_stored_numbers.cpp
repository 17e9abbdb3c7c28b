// Numbers read from the settings, a cache record or a forum's answer that
// size a request, a loop or an allocation: each read takes a value out of its
// range as its default. One table of hostile values over every such read: a
// settings file or a forum answer with 0, -1, 2^31 or 2^63 - 1 in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/Settings.h"
#include "forums/TopicLoading.h"
#include "latest/LatestLists.h"
#include "latest/SubscribedLists.h"
#include "messages/ConversationRules.h"
#include "messages/ZBConversationController.h"
#include "search/SearchQueries.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "shell/AppSettings.h"
#include "shell/PageJump.h"
#include "thread/ThreadLoading.h"
#include "thread/ThreadPaging.h"

using core::Value;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct Hostile {
    const char* name;
    Value value;
};

// Each number as a forum or a settings file may hold it: an integer, and the
// text of one (connectors send many numbers as strings).
std::vector<Hostile> hostileValues() {
    std::vector<Hostile> out;
    for (int64_t n : {int64_t(0), int64_t(-1), int64_t(1) << 31, kMax}) {
        out.push_back({"integer", Value(n)});
        out.push_back({"text", Value(std::to_string(n))});
    }
    out.push_back({"a double past 2^63", Value(1e300)});
    return out;
}

class StoredNumbersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShellState::setCurrentForum("http://f.example/", "A forum", 1);
    }
    void TearDown() override {
        ShellState::resetCurrentForum();
        for (const char* key : {"newKLengthKey", "FontSize", "VTRT_totalPostNum:7:http://f.example/"})
            core::Settings::shared().remove(key);
    }
};

TEST_F(StoredNumbersTest, PostsPerPageOutOfRangeIsTwenty) {
    core::Settings& settings = core::Settings::shared();
    for (const Hostile& h : hostileValues()) {
        SCOPED_TRACE(h.value.description() + " as " + h.name);
        settings.set("newKLengthKey", h.value);
        EXPECT_EQ(storednumbers::perPageSetting(), 20);
        EXPECT_EQ(forums::topicsPerPage(), 20);
        EXPECT_EQ(messages::conversationsPerPage(), 20);
        EXPECT_EQ(threadpage::postsPerPage(h.value.integerValue()), 20);
        // The calls a page makes ask for one page of 20 posts or topics.
        threadpage::CallState s;
        s.topicID = "7";
        s.page = 2;
        s.perPage = h.value.integerValue();
        const threadpage::ThreadCall call = threadpage::threadCall(s);
        ASSERT_EQ(call.params.size(), 3u);
        EXPECT_EQ(call.params[1].integerValue(), 20);
        EXPECT_EQ(call.params[2].integerValue(), 39);
        const auto topics = forums::topicParams(forums::TopicList::Normal, "3", 1, forums::topicsPerPage());
        EXPECT_EQ(topics[1].integerValue(), 20);
        EXPECT_EQ(topics[2].integerValue(), 39);
        EXPECT_EQ(shell::ZBPageIndexController::pagesFor(45, h.value.integerValue()), 3);
    }
    // A value in range is taken as it stands.
    settings.set("newKLengthKey", int64_t(50));
    EXPECT_EQ(storednumbers::perPageSetting(), 50);
    EXPECT_EQ(forums::topicsPerPage(), 50);
}

TEST_F(StoredNumbersTest, FontSizeOutOfRangeIsTheDefaultSize) {
    for (const Hostile& h : hostileValues()) {
        SCOPED_TRACE(h.value.description() + " as " + h.name);
        EXPECT_EQ(shell::postFontSizeFor(h.value.integerValue()), h.value.integerValue() == 0 ? 12 : 14);
        EXPECT_EQ(h.value.integerInRange(8, 40, 14), 14);
    }
}

TEST_F(StoredNumbersTest, PagesAndLandingPositionsOutOfRangeOpenTheFirstPage) {
    for (const Hostile& h : hostileValues()) {
        SCOPED_TRACE(h.value.description() + " as " + h.name);
        // A landing position from a forum's answer.
        const threadpage::Landed landed = threadpage::landing(Value{{"position", h.value}}, "", 20);
        EXPECT_EQ(landed.page, 1);
        EXPECT_EQ(landed.row, 0);
        // A page number (remembered, typed, or asked by a screen).
        threadpage::CallState s;
        s.topicID = "7";
        s.page = h.value.integerValue();
        const threadpage::ThreadCall call = threadpage::threadCall(s);
        EXPECT_EQ(call.params[1].integerValue(), 0);
        EXPECT_EQ(call.params[2].integerValue(), 19);
        // A notified conversation message's position.
        const auto args = messages::ConversationArgs::fromValue(Value{{"position", h.value}, {"conversationID", "4"}});
        EXPECT_EQ(args.position, 0);
    }
    // In range: the page that holds the post.
    EXPECT_EQ(threadpage::landing(Value{{"position", int64_t(45)}}, "", 20), (threadpage::Landed{45, 3, 5}));
}

TEST_F(StoredNumbersTest, CountsOutOfRangeAreNoCount) {
    core::Settings& settings = core::Settings::shared();
    const int64_t bigButReal = int64_t(1) << 30;
    for (const Hostile& h : hostileValues()) {
        SCOPED_TRACE(h.value.description() + " as " + h.name);
        const int64_t n = h.value.integerValue();
        const bool zero = n == 0 && !h.value.isDouble();
        // A topic's posts, as a thread answer says (missing or unusable: one post).
        EXPECT_EQ(threadpage::topicRights(Value{{"total_post_num", h.value}}).totalPosts, zero ? 0 : 1);
        // A forum's topics, the latest and favourite lists, search results.
        EXPECT_EQ(forums::topicTotalFromAnswer(h.value), 0);
        EXPECT_EQ(latest::readPage(latest::LatestTab::All, Value{{"topics", Value::array()}, {"total_topic_num", h.value}})
                      .total,
                  0);
        EXPECT_EQ(latest::readSubscribedPage(Value{{"topics", Value::array()}, {"total_topic_num", h.value}}).total, 0);
        const auto found = search::readSearchAnswer(Value{{"topics", Value::array()}, {"total_topic_num", h.value}},
                                                    search::ResultTab::Topics, true);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->total, 0);
        // A stored count of conversations or messages.
        EXPECT_EQ(messages::storedCount(h.value), 0);
        // A topic's stored post count: the page jump's count and pages.
        settings.set("VTRT_totalPostNum:7:http://f.example/", h.value);
        auto jump = std::make_shared<shell::ZBPageIndexController>(shell::PageJumpRequest{.topicID = "7"});
        EXPECT_EQ(jump->totalPosts(), 0);
        EXPECT_EQ(jump->pages(), 0);
    }
    // Large counts a forum can have are kept.
    EXPECT_EQ(forums::topicTotalFromAnswer(Value(bigButReal)), bigButReal);
    EXPECT_EQ(threadpage::topicRights(Value{{"total_post_num", std::to_string(bigButReal)}}).totalPosts, bigButReal);
    EXPECT_EQ(threadpage::pageCount(storednumbers::kMaxCount, 1), storednumbers::kMaxCount);
}

}  // namespace
