// The fixture of the directory screen tests: the fake directory (optionally
// over TLS) and the demo forum, the program launched against them, and
// helpers to tap, find texts and read the fakes' logs. The forum is the fake
// forum's shell data answered in process, or the fake forum itself over a
// real socket for a test that calls useWireForum() first.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "Classes/services/test_dir_support.h"
#include "Classes/shell/shell_test_support.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "directory/DirectoryRows.h"
#include "directory/DirectoryScreens.h"
#include "directory/ZBNetworkController.h"
#include "json/Json.h"
#include "net/Http.h"
#include "recorded_data_forum.h"
#include "services/DirectoryConfig.h"
#include "services/PasswordKeeper.h"
#include "shell/AppDelegate.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "shell/TabSet.h"
#include "support/FakeServer.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace dirtest {

using directory::ZBNetworkController;

class DirectoryScreensTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        recorded = std::make_unique<recordedtest::DataForum>("shell.json");
        recorded->servePictures();
        forumURL = recorded->url();
    }
    void TearDown() override {
        // Workers still talking to the fakes finish before they go.
        EXPECT_TRUE(core::waitForIdle(30));
        shell::clearRegisteredScreens();
        directoryServer.stop();
        if (forum.running()) forum.stop();
        AppFixture::TearDown();
        recorded.reset();
    }

    // The same forum data served by the fake forum over a real socket, in
    // place of the forum in process; called before start().
    void useWireForum() {
        recorded.reset();
        ASSERT_TRUE(forum.start(testsupport::FakeServer::fakesDir() + "/fake_forum.py",
                                {"--data", testsupport::FakeServer::fakesDir() + "/forum_data/shell.json"}))
            << forum.error();
        forumURL = "http://127.0.0.1:" + std::to_string(forum.port()) + "/forum/";
    }

    // Starts the fake directory (its own data file when given) and the program.
    void start(const std::string& data = {}, bool tls = false) {
        std::vector<std::string> args{"--demo-forum", forumURL};
        if (!data.empty()) args.insert(args.end(), {"--data", data});
        if (tls) {
            // The test CA the directory client suites make, shared by the
            // test programs of the build.
            ASSERT_TRUE(std::filesystem::exists(serverKeyFile())) << "the test CA was not made";
            args.insert(args.end(), {"--tls", serverCertificateFile(), serverKeyFile()});
            scheme = "https";
        }
        ASSERT_TRUE(directoryServer.start(testsupport::FakeServer::fakesDir() + "/fake_directory.py", args))
            << directoryServer.error();
        ASSERT_EQ(directoryServer.ports().size(), 3u);
        DirectoryConfig config;
        config.primaryHost = host(0);
        config.backupHost = host(1);
        config.logHost = host(2);
        config.appKey = "demo";
        // Longer than any hold of a test: a request the fake directory holds
        // until the test releases it must not end on its own while the test
        // looks at the screen in the meantime, however busy the machine.
        config.timeoutSeconds = 60;
        if (tls) config.caFile = caFile();
        DirectoryConfig::setCurrent(config);
        directory::registerScreens();
        launch(true);
        ASSERT_NE(app->tabBarController(), nullptr);
    }

    std::string host(size_t i) const { return scheme + "://127.0.0.1:" + std::to_string(directoryServer.ports()[i]); }


    ui::NavigationController* nav() { return app->selectedNavigation(); }
    template <class T>
    T* top() {
        return nav() ? dynamic_cast<T*>(nav()->topViewController()) : nullptr;
    }
    ZBNetworkController* network() {
        return nav() ? dynamic_cast<ZBNetworkController*>(nav()->viewControllers().front().get()) : nullptr;
    }
    bool shows(const std::string& text) { return shell::findTextOnScreen(screen->window(), text).has_value(); }

    // Waits for the top level's tree and returns the screen.
    ZBNetworkController& loadedTree() {
        EXPECT_TRUE(waitUntil([this] { return network() && network()->isBrowseLoaded() && !network()->isLoading(); }));
        return *network();
    }

    // A single step settles by the clock alone: a test may look at the screen
    // while an answer the fake directory holds back is still out.
    void tap(const std::string& text) {
        shell::ScriptPlayer player(*screen, dir.path());
        player.setSettleUntilIdle(false);
        auto steps = json::parse(nlohmann::json::array({{{"tap", text}}}).dump());
        ASSERT_TRUE(steps.ok());
        auto played = player.play(*steps);
        ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    }

    // Leaves the forum shown as a user does, by its "Menu" button, and waits
    // until the screen under it shows again.
    void leaveForum() {
        ui::NavigationController* shown = nav();
        ASSERT_NE(shown, nullptr);
        tap("Menu");
        ASSERT_TRUE(waitUntil([shown] {
            return !dynamic_cast<shell::ZBTabBarController*>(shown->topViewController()) &&
                   shown->topViewController()->view()->window() != nullptr;
        })) << screen->window().dumpTree();
    }

    // The wheel brings the table's end into sight, then a finger pulls it up
    // well past it.
    void pullUpPastTheEnd(ui::TableView& table) { shelltest::pullUpPastTheEnd(*screen, table); }

    // Requests the fake directory answered for a path.
    int directoryRequests(const std::string& path) {
        net::Request r;
        r.url = host(0) + "/__log?host=primary";
        r.timeout = 10;
        if (scheme == "https") r.extraCaFile = caFile();
        auto res = net::perform(r);
        if (!res.ok()) return -1;
        auto log = nlohmann::json::parse(std::string(res->body.begin(), res->body.end()), nullptr, false);
        int n = 0;
        for (const auto& e : log) n += e.value("target", "").rfind(path, 0) == 0;
        return n;
    }
    void directoryControl(const nlohmann::json& body) {
        net::Request r;
        r.method = "POST";
        r.url = host(0) + "/__control";
        if (scheme == "https") r.extraCaFile = caFile();
        const std::string text = body.dump();
        r.body = core::Bytes(text.begin(), text.end());
        r.timeout = 10;
        ASSERT_TRUE(net::perform(r).ok());
    }
    // The connector methods the forum received, in order.
    std::vector<std::string> forumMethods() {
        return recorded ? recorded->forum().methods() : shelltest::fakeForumLoggedMethods(forum.port());
    }

    std::vector<std::string> names(const core::Value& records) {
        std::vector<std::string> out;
        for (const auto& r : records.items()) out.push_back(directory::recordText(r, "name"));
        return out;
    }

    void storeLogin(const std::string& user, const std::string& password) {
        const std::string key = forumURL + user;
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        keeper.setObjectForKey(user, PasswordKeeper::nameFieldKey(key));
        keeper.setObjectForKey(password, PasswordKeeper::passwordFieldKey(key));
    }

    // The Cookie headers the fake forum received over its socket, in order
    // ("" for a call without one); after useWireForum().
    std::vector<std::string> wireForumCookies() {
        net::Request r;
        r.url = "http://127.0.0.1:" + std::to_string(forum.port()) + "/__log";
        r.timeout = 10;
        auto res = net::perform(r);
        std::vector<std::string> out;
        if (!res.ok()) return out;
        for (const auto& e : nlohmann::json::parse(std::string(res->body.begin(), res->body.end()), nullptr, false)) {
            const auto cookie = e.value("headers", nlohmann::json::object()).value("Cookie", nlohmann::json());
            out.push_back(cookie.is_string() ? cookie.get<std::string>() : "");
        }
        return out;
    }
    // The parameters of every call of the method, as the fake forum logs them.
    std::vector<std::string> forumParams(const std::string& method) {
        return recorded ? recorded->loggedParams(method) : shelltest::fakeForumLoggedParams(forum.port(), method);
    }

    std::unique_ptr<recordedtest::DataForum> recorded;  // the forum, unless useWireForum() was called
    testsupport::FakeServer forum;                      // the forum after useWireForum()
    testsupport::FakeServer directoryServer;
    std::string forumURL;
    std::string scheme = "http";
};

}  // namespace dirtest
