// What the composer screen tests share: the forum of threads.json answered
// in process, with hana logged in and the composers registered, the calls as
// the forum decoded them, and the alerts a user answers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compose/ComposerLayout.h"
#include "compose/HostedUpload.h"
#include "compose/ZBPostController.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "graphics/Image.h"
#include "json/Json.h"
#include "services/DirectoryConfig.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "shell/ImagePicker.h"
#include "shell/ScriptPlayer.h"
#include "toolkit/navigation/KXPhotoPreview.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ControlsInternal.h"
#include "ui/ImagePickerController.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"
#include "ui/Window.h"
#include "overlay_taps.h"
#include "test_dir_support.h"

namespace composetest {

// The fake directory as the hosted picture service (and the directory the
// logs go to), set up for `forum`, which allows hosted pictures; stop()
// puts everything back.
struct HostedService {
    // One fake service for the suite, reset before each test (its data, log
    // and queue as at its start): starting it took a large share of a test.
    static dirtest::FakeDirectory& suiteHost() {
        static dirtest::FakeDirectory shared;
        return shared;
    }
    // For the suite's TearDownTestSuite.
    static void stopSuiteHost() { suiteHost().stop(); }

    dirtest::FakeDirectory& host = suiteHost();
    DirectoryConfig saved;

    bool start(const std::string& forum) {
        if (host.server().running())
            host.control(core::Value{{"action", "reset"}});
        else if (!host.start())
            return false;
        saved = DirectoryConfig::current();
        DirectoryConfig config = host.config();
        config.appKey = dirtest::kTestAppKey;
        DirectoryConfig::setCurrent(config);
        core::Settings& settings = core::Settings::shared();
        settings.set(ZBKey("VTRS_enableZBAttachment:%@", forum), core::Value(true));
        settings.set(compose::kHostedServiceKey, core::Value(host.primary()));
        return true;
    }
    void stop() {
        core::Settings& settings = core::Settings::shared();
        settings.removeKeysWithPrefix("VTRS_enableZBAttachment:");
        for (const char* key : {compose::kHostedServiceKey, compose::kHostedPrivacyKey, "VTRS_hasAttachedImage",
                                "VTRS_attachedImage", "VTRS_uploadToZubrik"})
            settings.remove(key);
        DirectoryConfig::setCurrent(saved);
    }
    // The pictures the service received, in order. Each call fetches the
    // service's whole log (the pictures in it) over TLS: a wait reads it
    // last, once the screen shows the upload ended.
    std::vector<core::Value> uploads() const {
        std::vector<core::Value> out;
        const core::Value entries = host.entries("primary");
        for (const auto& e : entries.items())
            if (e["path"].stringValue() == "/app/upload.php") out.push_back(e);
        return out;
    }
};

class ComposerScreensTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "threads.json"; }
    bool inProcess() const override { return true; }

    void SetUp() override {
        ForumScreensTest::SetUp();
        compose::registerScreens();
        ShellState::setCurrentForum(forum, "Threads", 1);
        core::Value record{{"id", "1"}, {"name", "Threads"}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", core::Value(std::vector<core::Value>{record}));
        loginAs("hana", "hana-pw");
    }

    void TearDown() override {
        // Back to an upright phone for the next test.
        if (screen && ui::Application::shared().state() != ui::ApplicationState::NotRunning) {
            if (screen->window().orientation() != 1) (void)screen->rotate(1);
            if (screen->window().deviceKind() != ui::DeviceKind::Phone) (void)screen->resize(gfx::Size(320, 480));
        }
        core::Settings& settings = core::Settings::shared();
        settings.remove("IsOniPad");
        settings.remove("VTRL_hasDraftKey");
        settings.removeKeysWithPrefix("VTRL_hasDraftKey:");
        ForumScreensTest::TearDown();
    }

    // The window as a tablet's, upright, and the settings' device switch on.
    void useTablet() {
        (void)screen->resize(gfx::Size(768, 1024));
        core::Settings::shared().set("IsOniPad", core::Value(true));
    }
    void usePhone() {
        (void)screen->resize(gfx::Size(320, 480));
        core::Settings::shared().remove("IsOniPad");
    }

    bool composerClosed() { return nav()->presentedViewController() == nullptr; }
    // The limit of a wait for a transition to end (a push, a slide, a fade).
    // Each step of a wait draws the window, which on a loaded machine can take
    // a second or more; the wait ends as soon as the transition does.
    static constexpr double kTransitionWait = 60;
    std::string dump() { return screen->window().dumpTree(); }
    // The view tree with the window turned to `orientation` (1 upright, 3
    // sideways); the window is turned upright again after.
    std::string dumpTurnedTo(int orientation) {
        if (orientation == 1) return dump();
        EXPECT_TRUE(screen->rotate(orientation));
        screen->advance(0.5);
        const std::string tree = dump();
        EXPECT_TRUE(screen->rotate(1));
        screen->advance(0.5);
        return tree;
    }

    // The parameters of the last call of `method`, as the forum decoded them.
    core::Value lastParams(const std::string& method) {
        const std::vector<std::string> all = loggedParams(method);
        if (all.empty()) return core::Value();
        auto parsed = json::parse(all.back());
        return parsed.ok() ? *parsed : core::Value();
    }
    static core::Value b64(const std::string& text) { return core::Value{{"base64", core::Value(text)}}; }

    void pressAlertButton(const std::string& title) {
        ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << dump();
        ui::AlertView* alert = topAlert();
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == title) {
                ASSERT_TRUE(shelltest::tapText(*screen, title));
                return;
            }
        FAIL() << "no button " << title << " in " << alert->message();
    }
    // Types `text` as the keyboard does, where the caret stands in the field
    // that has the keyboard.
    void type(const std::string& text) {
        ASSERT_TRUE(screen->text(text)) << "nothing took \"" << text << "\"\n" << dump();
        screen->runTurn();
        screen->runTurn();
    }
    // Taps `field` as a finger does, in the middle of the part of it the
    // window shows (past a short text the caret lands at its end), and types
    // `text` there.
    void tapAndType(const ui::View& field, const std::string& text) {
        const ui::Rect r = field.convertRectTo(field.bounds(), nullptr);
        const ui::Rect shown = screen->window().bounds();
        const double top = std::max(r.minY(), shown.minY()), bottom = std::min(r.maxY(), shown.maxY());
        ASSERT_LT(top, bottom) << "the field is out of sight\n" << dump();
        screen->tap(gfx::Point(r.midX(), (top + bottom) / 2));
        const ui::View* focused = screen->window().firstResponderView();
        ASSERT_TRUE(focused && focused->isDescendantOf(&field)) << "the tap gave the field no keyboard\n" << dump();
        type(text);
    }
    // Taps the front-most view showing `title` (a sheet's button) as a finger does.
    ::testing::AssertionResult tapTitle(const std::string& title) { return shelltest::tapText(*screen, title); }
    // Taps a bar button where it shows.
    void tapBarButton(const ui::BarButtonItem& item) {
        ASSERT_NE(item.view(), nullptr) << dump();
        shelltest::tapView(*screen, *item.view());
    }

    // Opens the composer's options panel with the strip's button, or closes
    // it with the bar's "Close".
    template <class Composer>
    void toggleOptions(Composer& composer) {
        if (composer.advancedOptionsIsOn()) {
            auto close = composer.navigationItem().rightBarButtonItem();
            ASSERT_TRUE(close && close->title() == "Close") << dump();
            tapBarButton(*close);
            return;
        }
        ui::View* button = composer.view()->viewWithTag(compose::OptionStripTags::kOptionsButtonTag);
        ASSERT_NE(button, nullptr) << dump();
        shelltest::tapView(*screen, *button);
    }

    // The preview's button that hands the picture on (to the hosted service
    // when `hosted`): "This Forum" and "Zubrik Hosted" side by side, or
    // "Upload" when one of them is the only road.
    void tapUpload(const KXPhotoPreviewController& preview, bool hosted) {
        const bool both = preview.offersForumUpload() && preview.offersHostedUpload();
        ASSERT_TRUE(tapTitle(!both ? "Upload" : hosted ? "Zubrik Hosted" : "This Forum"));
    }

    // What the composer says of a send lost on the way, and of one made off
    // the network.
    static constexpr const char* kLostSend = "Failed to request the server.\\nThe connection was lost";
    static constexpr const char* kOffline = "Network is currently not available. Please try again later\"";

    // A row of a table of failed sends: how the forum answers (a value it
    // sends, as a data file writes it, or the control's own fields such as
    // "fault": [code, text] or "malformed": kind) and the alert that says so.
    struct FailedSend {
        const char* forum;
        const char* title;
        const char* said;
    };
    // Queues the row's answer for the next call of `method`.
    bool queueFailure(const std::string& method, const FailedSend& row) {
        const std::string how = row.forum[0] == '"' ? row.forum : std::string(R"("answer":)") + row.forum;
        return control(R"({"method":")" + method + R"(",)" + how + "}");
    }

    // Taps Send and waits until the send ended: the composer's alert, alone,
    // under `title`, whose message starts with `said` (as the dump writes
    // it), is answered; the composer stays with the text typed so far.
    ::testing::AssertionResult sendFails(shell::ScriptPlayer& player, const std::string& title, const std::string& said,
                                         const std::function<bool()>& sending, const std::string& text) {
        if (auto played = play(player, R"([{"tap": "Send"}])"); !played) return played;
        if (!waitUntil([&] { return topAlert() != nullptr && !sending(); }))
            return ::testing::AssertionFailure() << "no alert\n" << dump();
        if (alertsUp() != 1) return ::testing::AssertionFailure() << alertsUp() << " alerts up\n" << dump();
        if (dump().find("\"" + title + "\" message=\"" + said) == std::string::npos)
            return ::testing::AssertionFailure() << "not said\n" << dump();
        if (auto played = play(player, R"([{"answer": "OK"}])"); !played) return played;
        if (topAlert() != nullptr) return ::testing::AssertionFailure() << "an alert is left\n" << dump();
        if (composerClosed()) return ::testing::AssertionFailure() << "the composer closed";
        if (dump().find("\"" + text + "\"") == std::string::npos)
            return ::testing::AssertionFailure() << "the text is gone\n" << dump();
        return ::testing::AssertionSuccess();
    }

    // Sends the typed text once per row, the forum answering as the row
    // says: each send fails as sendFails checks, then `after` checks what
    // else stays (each row's failures traced by its answer).
    ::testing::AssertionResult eachSendFails(shell::ScriptPlayer& player, const std::string& method,
                                             const std::vector<FailedSend>& rows,
                                             const std::function<bool()>& sending, const std::string& text,
                                             const std::function<void()>& after) {
        for (const FailedSend& row : rows) {
            SCOPED_TRACE(row.forum);
            if (!queueFailure(method, row)) return ::testing::AssertionFailure() << "not queued: " << row.forum;
            if (auto failed = sendFails(player, row.title, row.said, sending, text); !failed)
                return failed << " (" << row.forum << ")";
            after();
        }
        return ::testing::AssertionSuccess();
    }

    // The alerts up in the window as the view-tree dump lists them: the one
    // on top and those hidden below it until it is answered.
    size_t alertsUp() {
        std::istringstream lines(dump());
        size_t up = 0;
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find_first_not_of(' ');
            if (at != std::string::npos && line.compare(at, 11, "AlertView (") == 0) ++up;
        }
        return up;
    }

    // Off the network, a topic list opened now shows the facade's network
    // alert, alone and untitled, which the user answers.
    ::testing::AssertionResult offlineListShowsTheNetworkAlert(shell::ScriptPlayer& player) {
        core::Value node{{"forum_id", 10}, {"forum_name", core::Value::data("Forum")}};
        auto list = shell::makeScreen("ZBTopicsController", node);
        if (!list) return ::testing::AssertionFailure() << "no topic list";
        show(list);
        if (!waitUntil([&] { return topAlert() != nullptr; }))
            return ::testing::AssertionFailure() << "no alert\n" << dump();
        if (!core::waitForIdle(30)) return ::testing::AssertionFailure() << "the load did not end";
        screen->advance(0.5);
        if (alertsUp() != 1) return ::testing::AssertionFailure() << alertsUp() << " alerts up\n" << dump();
        if (dump().find(R"("" message="Network is currently not available. Please try again later")") ==
            std::string::npos)
            return ::testing::AssertionFailure() << "not the network alert\n" << dump();
        if (auto played = play(player, R"([{"answer": "OK"}])"); !played) return played;
        if (topAlert() != nullptr) return ::testing::AssertionFailure() << "an alert is left\n" << dump();
        return ::testing::AssertionSuccess();
    }

    std::string alertText() {
        ui::AlertView* alert = topAlert();
        return alert ? alert->title() + "|" + alert->message() : std::string();
    }

    // An 800 x 600 picture written as a PNG file; its bytes.
    static core::Bytes writePicture(const std::string& path) {
        std::vector<uint8_t> rgba(800 * 600 * 4);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                uint8_t* p = &rgba[(y * 800 + x) * 4];
                p[0] = uint8_t(x / 4), p[1] = uint8_t(y / 3), p[2] = uint8_t((x + y) / 6), p[3] = 255;
            }
        auto png = gfx::Image::fromRGBA(800, 600, rgba.data(), 800 * 4).encodePNG();
        EXPECT_TRUE(png.ok());
        EXPECT_TRUE(core::writeFileAtomic(path, *png).ok());
        return *png;
    }

    // The picture chooser the composer shows: presented over it (a phone) or
    // in its popover (a tablet); null while neither.
    template <class Composer>
    static shell::ZBImagePickerController* shownChooser(Composer& composer) {
        if (auto* presented = dynamic_cast<shell::ZBImagePickerController*>(composer.presentedViewController()))
            return presented;
        const auto& popover = composer.imagePopover();
        if (!popover || !popover->isPopoverVisible()) return nullptr;
        return dynamic_cast<shell::ZBImagePickerController*>(popover->contentViewController().get());
    }

    // Where the popover's panel (its arrow included) stands in the window;
    // nothing while it is not shown as a panel.
    static std::optional<ui::Rect> popoverPanelInWindow(const ui::PopoverController& popover) {
        ui::PopoverPanel* panel = popover.panel();
        if (!panel) return std::nullopt;
        return panel->convertRectTo(panel->bounds(), nullptr);
    }

    // Taps the composer's album button and picks "photo.png" from `folder` as
    // a user would: the chooser lists it, its row opens the preview, which is
    // returned once shown (null when a step fails).
    template <class Composer>
    KXPhotoPreviewController* openPreview(Composer& composer, int albumTag, const std::string& folder) {
        auto* album = dynamic_cast<ui::Button*>(composer.view()->viewWithTag(albumTag));
        EXPECT_NE(album, nullptr) << dump();
        if (!album) return nullptr;
        shelltest::tapView(*screen, *album);
        shell::ZBImagePickerController* picker = nullptr;
        if (!waitUntil([&] {
                picker = shownChooser(composer);
                return picker != nullptr;
            }))
            return nullptr;
        picker->setRootFolder(folder);
        ui::ImagePickerFolderController* list = nullptr;
        if (!waitUntil([&] {
                list = picker->topFolderController();
                return list && !picker->isLoading() && dump().find("photo.png") != std::string::npos;
            }))
            return nullptr;
        if (!shelltest::tapRow(*screen, list->tableView(), ui::IndexPath(0, 0))) return nullptr;
        KXPhotoPreviewController* preview = nullptr;
        // Shown once the push has ended and the list has left the window.
        if (!waitUntil(
                [&] {
                    preview = dynamic_cast<KXPhotoPreviewController*>(picker->topViewController());
                    return preview && preview->appearanceState() == ui::AppearanceState::Appeared &&
                           list->view()->window() == nullptr;
                },
                kTransitionWait))
            return nullptr;
        return preview;
    }
};

}  // namespace composetest
