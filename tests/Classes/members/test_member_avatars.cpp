// The avatar road of the member lists, with the network replaced by a fetch
// the test holds: one download per address for any number of rows, at most
// four at once with the newest waiting request first, pictures under 20 × 20
// and failures shown as the placeholder and never stored, stored pictures
// shown at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "Classes/content/loader_test_support.h"
#include "core/MainQueue.h"
#include "core/Worker.h"
#include "members/MemberAvatars.h"
#include "net/Http.h"
#include "services/ZBCacheManager.h"
#include "support/Door.h"
#include "ui/View.h"

namespace {

using members::MemberAvatars;
using members::MemberAvatarView;

// A fetch that answers from a table and can hold each address at a door.
class HeldFetch {
public:
    struct Log {
        std::mutex m;
        std::vector<std::string> started;
        std::vector<std::string> referers;
        std::map<std::string, std::string> bodies;  // missing: a 404
        std::map<std::string, std::shared_ptr<testsupport::Door>> doors;
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();

    MemberAvatars::Fetch fetch() const {
        auto l = log;
        return [l](const std::string& address, const std::string& referer) -> core::Result<std::string> {
            std::shared_ptr<testsupport::Door> door;
            {
                std::lock_guard<std::mutex> lock(l->m);
                l->started.push_back(address);
                l->referers.push_back(referer);
                if (auto it = l->doors.find(address); it != l->doors.end()) door = it->second;
            }
            if (door) door->pass();
            std::lock_guard<std::mutex> lock(l->m);
            auto it = l->bodies.find(address);
            if (it == l->bodies.end()) return net::makeError(net::kErrorUnknown, "the server answered 404");
            return it->second;
        };
    }
    void serve(const std::string& address, std::string bytes) {
        std::lock_guard<std::mutex> lock(log->m);
        log->bodies[address] = std::move(bytes);
    }
    std::shared_ptr<testsupport::Door> hold(const std::string& address) {
        std::lock_guard<std::mutex> lock(log->m);
        auto door = std::make_shared<testsupport::Door>();
        log->doors[address] = door;
        return door;
    }
    std::vector<std::string> started() const {
        std::lock_guard<std::mutex> lock(log->m);
        return log->started;
    }
    size_t fetches(const std::string& address) const {
        auto s = started();
        return size_t(std::count(s.begin(), s.end(), address));
    }
};

class MemberAvatarsTest : public ::testing::Test {
protected:
    // Each test starts from an empty picture store (a repeat of the program
    // finds the forum of the previous round's test otherwise).
    void SetUp() override { ZBCacheManager::sharedInstance().ClearForumCache(forum()); }
    void TearDown() override { EXPECT_TRUE(core::waitForIdle(15)) << core::liveWorkers() << " workers still live"; }
    // A forum of the test's own: cache records of other tests never answer.
    std::string forum() const {
        return "http://avatars.test/" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    }
    static bool waitFor(const std::function<bool()>& condition) {
        return core::MainQueue::shared().runUntil(condition, 15);
    }
    static std::shared_ptr<MemberAvatarView> avatarView() {
        return std::make_shared<MemberAvatarView>(ui::Rect(0, 0, 44, 44));
    }
};

// Two rows of one member (the same avatar address): one download, and the
// second row takes the stored picture when it ends.
TEST_F(MemberAvatarsTest, TwoRowsOfOneMemberCauseOneDownload) {
    HeldFetch net;
    const std::string address = members::avatarScriptAddress(forum(), "12");
    net.serve(address, loadertest::png(64, 64));
    auto door = net.hold(address);
    MemberAvatars avatars(forum(), net.fetch());
    auto first = avatarView(), second = avatarView();
    avatars.show(address, members::connectorFolderAddress(forum()), first);
    avatars.show(address, members::connectorFolderAddress(forum()), second);
    ASSERT_TRUE(waitFor([&] { return avatars.running() == 1; }));
    EXPECT_EQ(avatars.waiting(), 1);
    EXPECT_TRUE(first->showsPlaceholder());
    EXPECT_NE(ui::dumpViewTree(*second).find("avatar=placeholder"), std::string::npos);
    door->open();
    ASSERT_TRUE(waitFor([&] { return !first->showsPlaceholder() && !second->showsPlaceholder(); }));
    EXPECT_EQ(net.fetches(address), 1u);
    EXPECT_EQ(net.log->referers.front(), forum() + "plexo/");
    EXPECT_NE(ui::dumpViewTree(*second).find("avatar=64x64"), std::string::npos) << ui::dumpViewTree(*second);
}

// What each answer shows, and whether a later row finds it stored.
TEST_F(MemberAvatarsTest, SmallUnusableAndFailedPicturesShowThePlaceholderAndAreNotStored) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: a 404
        bool picture;
    };
    const std::vector<Case> cases{
        {"good", loadertest::png(64, 64), true},      {"exactly20", loadertest::png(20, 20), true},
        {"19x40", loadertest::png(19, 40), false},    {"40x19", loadertest::png(40, 19), false},
        {"1x1", loadertest::png(1, 1), false},        {"404", std::nullopt, false},
        {"html", std::string("<html>no</html>"), false}, {"jpeg", loadertest::jpeg(30, 30), true},
    };
    HeldFetch net;
    MemberAvatars avatars(forum(), net.fetch());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = "http://cdn.test/" + std::string(c.name) + ".png";
        if (c.body) net.serve(address, *c.body);
        auto view = avatarView();
        avatars.show(address, forum(), view);
        ASSERT_TRUE(waitFor([&] { return net.fetches(address) == 1 && avatars.running() == 0; }));
        ASSERT_TRUE(core::waitForIdle(15));
        ASSERT_TRUE(waitFor([&] { return view->showsPlaceholder() != c.picture; }));
        EXPECT_EQ(ZBCacheManager::sharedInstance().LoadIconIconURL(forum(), address).has_value(), c.picture);
        // A row built later: at once from the store, or a new try.
        auto later = avatarView();
        avatars.show(address, forum(), later);
        EXPECT_EQ(later->showsPlaceholder(), !c.picture);
        ASSERT_TRUE(core::waitForIdle(15));
        EXPECT_EQ(net.fetches(address), c.picture ? 1u : 2u);
    }
    // No address: the placeholder, nothing asked.
    auto none = avatarView();
    avatars.show("", forum(), none);
    EXPECT_TRUE(none->showsPlaceholder());
}

// Eight rows at once: four downloads run, the others wait; each one that
// ends lets the newest waiting request start.
TEST_F(MemberAvatarsTest, AtMostFourRunAndTheNewestWaitingStartsFirst) {
    HeldFetch net;
    std::vector<std::string> addresses;
    std::map<std::string, std::shared_ptr<testsupport::Door>> doors;
    for (int i = 1; i <= 8; ++i) {
        const std::string a = members::avatarScriptAddress(forum(), std::to_string(i));
        addresses.push_back(a);
        net.serve(a, loadertest::png(32, 32));
        doors[a] = net.hold(a);
    }
    MemberAvatars avatars(forum(), net.fetch());
    std::vector<std::shared_ptr<MemberAvatarView>> views;
    for (const std::string& a : addresses) {
        views.push_back(avatarView());
        avatars.show(a, members::connectorFolderAddress(forum()), views.back());
    }
    ASSERT_TRUE(waitFor([&] { return net.started().size() == 4; }));
    EXPECT_EQ(avatars.running(), 4);
    EXPECT_EQ(avatars.waiting(), 4);
    // One at a time, so the starts are seen in the order they were made.
    const std::vector<int> expectedNext{8, 7, 6, 5};
    for (size_t i = 0; i < 4; ++i) {
        doors[net.started()[i]]->open();
        ASSERT_TRUE(waitFor([&] { return net.started().size() == 5 + i; }));
        EXPECT_EQ(net.started()[4 + i], addresses[size_t(expectedNext[i] - 1)]);
        EXPECT_LE(avatars.running(), 4);
    }
    for (auto& [a, door] : doors) door->open();
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(views.begin(), views.end(), [](auto& v) { return !v->showsPlaceholder(); });
    }));
}

// A request that waited for a slot while the picture was kept meanwhile
// (here by another screen's road of the same forum) takes the kept picture
// when its slot comes: the address is downloaded once.
TEST_F(MemberAvatarsTest, APictureKeptWhileARequestWaitsIsNotDownloadedAgain) {
    HeldFetch net;
    std::vector<std::shared_ptr<testsupport::Door>> doors;
    MemberAvatars first(forum(), net.fetch());
    std::vector<std::shared_ptr<MemberAvatarView>> busy;
    for (int i = 1; i <= MemberAvatars::kSlots; ++i) {
        const std::string a = members::avatarScriptAddress(forum(), std::to_string(i));
        net.serve(a, loadertest::png(32, 32));
        doors.push_back(net.hold(a));
        busy.push_back(avatarView());
        first.show(a, members::connectorFolderAddress(forum()), busy.back());
    }
    const std::string shared = members::avatarScriptAddress(forum(), "99");
    net.serve(shared, loadertest::png(64, 64));
    auto waiting = avatarView();
    first.show(shared, members::connectorFolderAddress(forum()), waiting);
    ASSERT_TRUE(waitFor([&] { return net.started().size() == size_t(MemberAvatars::kSlots); }));
    EXPECT_EQ(first.waiting(), 1);

    MemberAvatars second(forum(), net.fetch());
    auto other = avatarView();
    second.show(shared, members::connectorFolderAddress(forum()), other);
    ASSERT_TRUE(waitFor([&] { return !other->showsPlaceholder() && second.running() == 0; }));
    EXPECT_EQ(net.fetches(shared), 1u);

    doors.front()->open();
    ASSERT_TRUE(waitFor([&] { return !waiting->showsPlaceholder(); }));
    for (auto& door : doors) door->open();
    ASSERT_TRUE(waitFor([&] { return first.running() == 0 && first.waiting() == 0; }));
    EXPECT_EQ(net.fetches(shared), 1u);
    EXPECT_NE(ui::dumpViewTree(*waiting).find("avatar=64x64"), std::string::npos) << ui::dumpViewTree(*waiting);
}

// A view gone before its picture arrives is left alone; a cancelled road
// starts nothing more.
TEST_F(MemberAvatarsTest, GoneViewsAndCancelledRoadsAreLeftAlone) {
    HeldFetch net;
    const std::string first = "http://cdn.test/first.png", second = "http://cdn.test/second.png";
    net.serve(first, loadertest::png(30, 30));
    net.serve(second, loadertest::png(30, 30));
    auto door = net.hold(first);
    {
        MemberAvatars avatars(forum(), net.fetch());
        auto view = avatarView();
        avatars.show(first, forum(), view);
        ASSERT_TRUE(waitFor([&] { return avatars.running() == 1; }));
        view.reset();
        avatars.cancel();
        avatars.show(second, forum(), avatarView());
    }
    door->open();
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(net.fetches(second), 0u);
    EXPECT_TRUE(ZBCacheManager::sharedInstance().LoadIconIconURL(forum(), first).has_value());
}

}  // namespace
