// Desktop services: links, mail, pictures, the programs they start, and the
// progress overlay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "CtlTestUtil.h"
#include "core/Files.h"
#include "core/Launch.h"
#include "support/TestSupport.h"
#include "ui/Opener.h"
#include "ui/ProgressHUD.h"

using namespace ui;

namespace {

// Installs a recording launcher for one test.
class RecordingLaunch {
public:
    // The launcher is given its list of programs before it becomes the shared one. Code under test
    // then finds these two names and its launches are recorded.
    RecordingLaunch() : launcher(std::make_shared<core::RecordingLauncher>()) {
        launcher->setAvailable({"xdg-open", "xdg-email"});
        core::ProgramLauncher::setShared(launcher);
    }
    // Null brings back the real launcher, which looks programs up on PATH. Being in a destructor,
    // this also happens when an ASSERT leaves the test early.
    ~RecordingLaunch() { core::ProgramLauncher::setShared(nullptr); }
    std::shared_ptr<core::RecordingLauncher> launcher;
};

using testsupport::ScopedEnv;

}  // namespace

// ---------------------------------------------------------------- links

TEST(Opener, OnlyHttpHttpsAndMailtoAreHandedOn) {
    RecordingLaunch rec;
    // The scheme is compared without regard to case, so HTTPS passes. A good scheme is not enough:
    // the http address with a line break in it is refused. Text with no scheme, or with an empty
    // one as in ":nothing", is refused as well.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/a?b=c", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"example.org", false},
        {":nothing", false},
        {"", false},
        {"-http://x", false},
        {"http://example.org/\nsecond line", false},
        {"smb://host/share", false},
    };
    // Counts the allowed addresses so far. A refused address that started a program anyway would
    // upset the next size check, or the one after the loop if no allowed address follows.
    size_t expectedLaunches = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isExternalURLAllowed(c.url), c.allowed);
        EXPECT_EQ(canOpenExternalURL(c.url), c.allowed);
        core::Status s = openExternalURL(c.url);
        EXPECT_EQ(s.ok(), c.allowed);
        if (c.allowed) {
            ++expectedLaunches;
            // An assert, since back() below needs a non-empty list. The address must arrive
            // unchanged, so HTTPS keeps its capitals.
            ASSERT_EQ(rec.launcher->launched().size(), expectedLaunches);
            EXPECT_EQ(rec.launcher->launched().back(), (std::vector<std::string>{"xdg-open", c.url}));
        } else {
            EXPECT_EQ(s.error().domain, desktoperr::kDomain);
        }
    }
    EXPECT_EQ(rec.launcher->launched().size(), expectedLaunches);
}

TEST(Opener, NoOpenerProgramMeansCannotOpen) {
    RecordingLaunch rec;
    // Replaces the list set by RecordingLaunch. The address itself is allowed, so the refusals
    // below come from the missing program.
    rec.launcher->setAvailable({});
    EXPECT_FALSE(canOpenExternalURL("https://example.org/"));
    core::Status s = openExternalURL("https://example.org/");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, desktoperr::NoHandler);
    EXPECT_TRUE(rec.launcher->launched().empty());
    // A launcher that fails to start the program: the error comes back.
    rec.launcher->setAvailable({"xdg-open"});
    // The program is listed again, so the launch is really tried. The launcher's own error must
    // come through as it is, not turned into NoHandler.
    rec.launcher->setAnswer(core::Error(core::launcherr::kDomain, core::launcherr::StartFailed, "refused"));
    EXPECT_EQ(openExternalURL("https://example.org/").error().code, core::launcherr::StartFailed);
}

// ---------------------------------------------------------------- mail

TEST(Mail, MailtoCarriesRecipientsAndEncodedFields) {
    MailMessage m;
    // The & inside an address becomes %26, because a bare one would start a new field. The @ signs
    // and the comma between recipients stay as they are.
    m.to = {"support@example.org", "a&b@example.org"};
    m.cc = {"cc@example.org"};
    m.subject = "Crash report: 2 + 2 = 5?";
    // Each \n becomes %0D%0A and each space %20. A real plus sign in the subject becomes %2B, so
    // it can't be read as a space.
    m.body = "Line one\nLine two & more\n100% sure";
    EXPECT_EQ(MailComposer::mailtoURL(m),
              "mailto:support@example.org,a%26b@example.org"
              "?subject=Crash%20report%3A%202%20%2B%202%20%3D%205%3F"
              "&body=Line%20one%0D%0ALine%20two%20%26%20more%0D%0A100%25%20sure"
              "&cc=cc@example.org");
    // With no fields filled in, there is no question mark either.
    EXPECT_EQ(MailComposer::mailtoURL(MailMessage{}), "mailto:");
}

TEST(Mail, ComposeStartsXdgEmailWithAttachments) {
    RecordingLaunch rec;
    EXPECT_TRUE(MailComposer::canSendMail());
    MailMessage m;
    m.to = {"support@example.org"};
    m.subject = "Report";
    m.body = "Hello";
    // The space in the path checks that it travels as one argument of its own, without quotes or
    // escapes.
    m.attachments = {"/tmp/crash log.txt"};
    ASSERT_TRUE(MailComposer::compose(m).ok());
    ASSERT_EQ(rec.launcher->launched().size(), 1u);
    EXPECT_EQ(rec.launcher->launched()[0],
              (std::vector<std::string>{"xdg-email", "--utf8", "--attach", "/tmp/crash log.txt",
                                        "mailto:support@example.org?subject=Report&body=Hello"}));
    // The same message now fails for want of a program, and both the question and the attempt have
    // to notice it.
    rec.launcher->setAvailable({});
    EXPECT_FALSE(MailComposer::canSendMail());
    EXPECT_EQ(MailComposer::compose(m).error().code, desktoperr::NoHandler);
}

// ---------------------------------------------------------------- the real launcher

TEST(Launcher, AFakeOpenerOnPathGetsTheAddressAsOneArgument) {
    testsupport::TempDir dir;
    std::string out = dir.file("argv.txt");
    // Writes each argument on its own line, then a marker that it finished.
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out +
                         ".part'\nprintf 'stdin:' >> '" + out + ".part'\ncat >> '" + out + ".part'\nmv '" + out +
                         ".part' '" + out + "'\n";
    ASSERT_TRUE(core::writeFileAtomic(dir.file("xdg-open"), script).ok());
    // The file needs its execute bit, or find() passes over it.
    ASSERT_EQ(chmod(dir.file("xdg-open").c_str(), 0700), 0);
    // The temporary folder comes first so that this xdg-open wins over an installed one. The
    // system folders stay on the path because the script calls cat and mv.
    ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
    core::ProgramLauncher::setShared(nullptr);

    EXPECT_EQ(core::ProgramLauncher::shared()->find("xdg-open"), dir.file("xdg-open"));
    // A shell would split this at the space and the semicolon, and would run the parts in $() and
    // backticks. It passes the address check because it is http and holds no line break.
    const std::string url = "http://example.org/a b?q=\"x\";rm -rf ~;$(touch pwned)`id`'y'";
    ASSERT_TRUE(canOpenExternalURL(url));
    ASSERT_TRUE(openExternalURL(url).ok());
    // The launch does not wait for the program, so the file is polled for, up to 500 times 10 ms,
    // about five seconds.
    for (int i = 0; i < 500 && !core::fileExists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(core::fileExists(out));
    // One argument, exactly as given; nothing of it ran; no input came.
    EXPECT_EQ(testsupport::readFile(out), url + "\nstdin:");
    // touch would use the working directory of whichever process ran it, so both likely places are
    // checked.
    EXPECT_FALSE(core::fileExists(dir.file("pwned")));
    EXPECT_FALSE(core::fileExists("pwned"));
}

TEST(Launcher, MissingProgramsAndBadArgumentsAreErrors) {
    testsupport::TempDir dir;
    // PATH holds just the new folder, so even sh can't be found in this test.
    ScopedEnv path("PATH", dir.path());
    core::SystemLauncher launcher;
    EXPECT_EQ(launcher.find("xdg-open"), "");
    EXPECT_EQ(launcher.launch({"xdg-open", "http://example.org/"}).error().code, core::launcherr::NotFound);
    EXPECT_EQ(launcher.launch({}).error().code, core::launcherr::BadArguments);
    EXPECT_EQ(launcher.launch({"/bin/sh"}).error().code, core::launcherr::NotFound);  // names only
    // The explicit length 3 keeps the zero byte in the string; as a C string the argument would
    // end after "a". sh is not on this PATH, yet the answer is BadArguments, so arguments are
    // checked before the program is looked up.
    EXPECT_EQ(launcher.launch({"sh", std::string("a\0b", 3)}).error().code, core::launcherr::BadArguments);
    // A file that is not executable is not a program.
    ASSERT_TRUE(core::writeFileAtomic(dir.file("xdg-open"), "#!/bin/sh\n").ok());
    EXPECT_EQ(launcher.find("xdg-open"), "");
}

TEST(Launcher, ChildrenAreReaped) {
    testsupport::TempDir dir;
    ASSERT_TRUE(core::writeFileAtomic(dir.file("quick"), "#!/bin/sh\nexit 0\n").ok());
    ASSERT_EQ(chmod(dir.file("quick").c_str(), 0700), 0);
    ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
    core::SystemLauncher launcher;
    // Five children are started without waiting for any of them, so clearing them up is left to
    // the launcher.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(launcher.launch({"quick"}).ok());
    // No child of ours is left as a zombie once they have ended.
    auto zombies = [] {
        int n = 0;
        std::string me = std::to_string(getpid());
        auto entries = core::listDirectory("/proc");
        // Where /proc can't be listed the count is 0.
        if (!entries.ok()) return 0;
        for (const std::string& e : entries.value()) {
            // Process folders have all-digit names; the other entries in /proc are skipped.
            if (e.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = testsupport::readFile("/proc/" + e + "/stat");
            // The last ')' is used because a program name may contain one. In "123 (quick) Z 45
            // ..." it is at index 10, the state Z at 12 and the parent id begins at 14, hence
            // close + 2 and close + 4.
            size_t close = stat.rfind(')');
            // Text that is empty or too short to hold a parent id is skipped before it is indexed.
            if (close == std::string::npos || close + 4 >= stat.size()) continue;
            char state = stat[close + 2];
            std::string rest = stat.substr(close + 4);
            std::string ppid = rest.substr(0, rest.find(' '));
            if (ppid == me && state == 'Z') ++n;
        }
        return n;
    };
    int left = 0;
    // Allows about three seconds, and stops at the first count of zero.
    for (int i = 0; i < 300; ++i) {
        left = zombies();
        if (left == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(left, 0);
}

// ---------------------------------------------------------------- pictures

TEST(Pictures, TheFolderComesFromUserDirsOrIsPicturesInHome) {
    testsupport::TempDir dir;
    // HOME and the config folder both point into the temporary folder, which keeps the real user's
    // settings out of the test.
    ScopedEnv home("HOME", dir.path());
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
    // No config folder exists yet, which checks the fallback without any settings file.
    EXPECT_EQ(PictureSaver::picturesFolder(), dir.path() + "/Pictures");
    ASSERT_TRUE(core::createDirectories(dir.file("config")).ok());
    // $HOME is replaced and an absolute path is taken as it stands. "$HOME/" names the home folder
    // itself, so it falls back to Pictures, as do a relative path and a file that lacks the
    // pictures key.
    const std::pair<std::string, std::string> cases[] = {
        {"# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", dir.path() + "/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", dir.path() + "/Pictures"},
        {"XDG_PICTURES_DIR=\"relative/path\"\n", dir.path() + "/Pictures"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", dir.path() + "/Pictures"},
    };
    for (const auto& [text, folder] : cases) {
        SCOPED_TRACE(text);
        // Each case overwrites the same file, so picturesFolder() must read it afresh on each
        // call.
        ASSERT_TRUE(core::writeFileAtomic(dir.file("config/user-dirs.dirs"), text).ok());
        EXPECT_EQ(PictureSaver::picturesFolder(), folder);
    }
}

TEST(Pictures, SavedUnderNewNamesAndFailuresAreReported) {
    testsupport::TempDir dir;
    ScopedEnv home("HOME", dir.path());
    ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
    // Width and height differ, so a mix-up of the two would show when the file is loaded back.
    gfx::Image picture = gfx::Image::filled(8, 6, Color(1, 0, 0));
    auto first = PictureSaver::save(picture);
    ASSERT_TRUE(first.ok()) << first.error().describe();
    auto second = PictureSaver::save(picture, PictureSaver::Format::JPEG);
    ASSERT_TRUE(second.ok());
    auto third = PictureSaver::save(picture);
    ASSERT_TRUE(third.ok());
    // The same picture saved twice must not overwrite its first file.
    EXPECT_NE(first.value(), third.value());
    // Pictures was not there before, so the first save has to create the folder too.
    EXPECT_EQ(first.value().rfind(dir.path() + "/Pictures/Zubrik ", 0), 0u);
    EXPECT_EQ(first.value().substr(first.value().size() - 4), ".png");
    EXPECT_EQ(second.value().substr(second.value().size() - 4), ".jpg");
    auto back = gfx::Image::load(first.value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->pixelWidth(), 8);
    // Opaque red with alpha in the top byte. The PNG is the one read back because it is lossless;
    // a JPEG need not return the exact colour.
    EXPECT_EQ(back->pixelARGB(3, 3), 0xffff0000u);

    EXPECT_EQ(PictureSaver::save(gfx::Image()).error().code, desktoperr::NoPicture);
    // A folder that cannot be made: a failure, not a success.
    ASSERT_TRUE(core::writeFileAtomic(dir.file("blocked"), "a file").ok());
    ASSERT_TRUE(core::createDirectories(dir.file("config")).ok());
    ASSERT_TRUE(core::writeFileAtomic(dir.file("config/user-dirs.dirs"),
                                      "XDG_PICTURES_DIR=\"$HOME/blocked/inside\"\n").ok());
    // $HOME/blocked is an ordinary file, so no folder can be made inside it.
    auto failed = PictureSaver::save(picture);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, desktoperr::SaveFailed);
}

// ---------------------------------------------------------------- the progress overlay

namespace {

class HUDTest : public ctltest::ViewTreeTest {
protected:
    // Runs turns until `done` holds (the worker answers through the main queue).
    bool runUntil(const std::function<bool()>& done) {
        // A turn runs before each check, so an answer already queued is seen on the first pass.
        // The limit of 1000 passes turns a lost answer into a failed test instead of a hang.
        for (int i = 0; i < 1000; ++i) {
            screen->runTurn();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

}  // namespace

TEST_F(HUDTest, RunsTheTaskOnAWorkerWhileShowingThenHides) {
    auto hud = std::make_shared<ProgressHUD>();
    hud->setLabelText("Signing in...");
    // The task waits on this promise, which holds it in the running state until the checks on the
    // visible overlay are done.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // Atomic because the worker writes it and the test thread reads it. completed below can be a
    // plain bool, since the completion runs on the test thread.
    std::atomic<bool> ranOnWorker{false};
    std::thread::id mainId = std::this_thread::get_id();
    bool completed = false;
    ASSERT_TRUE(hud->showWhileExecuting(
        *root,
        [&, gate] {
            ranOnWorker = std::this_thread::get_id() != mainId;
            gate.wait();
        },
        [&] {
            EXPECT_EQ(std::this_thread::get_id(), mainId);
            completed = true;
        }));
    screen->runTurn();
    EXPECT_TRUE(hud->isShowing());
    EXPECT_TRUE(hud->isRunningTask());
    EXPECT_EQ(hud->superview(), root.get());
    EXPECT_EQ(hud->frame(), root->bounds());
    // Covering the view: a tap lands on the overlay.
    EXPECT_EQ(window().hitTest(Point(10, 10)), hud.get());
    // One task at a time.
    EXPECT_FALSE(hud->showWhileExecuting(*root, [] {}));
    std::string line = hud->describe();
    EXPECT_NE(line.find("\"Signing in...\" busy"), std::string::npos) << line;

    release.set_value();
    ASSERT_TRUE(runUntil([&] { return completed; }));
    EXPECT_TRUE(ranOnWorker);
    // The overlay is already off the view and idle by the time the completion has been seen.
    EXPECT_FALSE(hud->isShowing());
    EXPECT_FALSE(hud->isRunningTask());
    EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(HUDTest, NoCompletionWhenTheOverlayOrItsHostIsGone) {
    for (bool dropHost : {false, true}) {
        SCOPED_TRACE(dropHost ? "host gone" : "overlay gone");
        auto host = std::make_shared<View>(Rect(0, 0, 200, 200));
        root->addSubview(host);
        auto hud = std::make_shared<ProgressHUD>();
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        std::atomic<bool> taskDone{false};
        bool completed = false;
        ASSERT_TRUE(hud->showWhileExecuting(
            *host,
            [gate, &taskDone] {
                gate.wait();
                taskDone = true;
            },
            [&] { completed = true; }));
        // A weak pointer can tell whether the overlay is gone without keeping it alive.
        std::weak_ptr<ProgressHUD> weakHud = hud;
        host->removeFromSuperview();
        if (dropHost) {
            host.reset();  // the overlay lives on (kept by its screen)
        } else {
            // The host owns the overlay as a subview, so both references must go. The task is
            // still waiting at this point, so expired() also shows that a running task does not
            // keep its overlay alive.
            hud.reset();
            host.reset();
            EXPECT_TRUE(weakHud.expired());
        }
        release.set_value();
        // The task runs to its end in both cases. The wait is needed because it writes to
        // taskDone, a local of this loop pass.
        ASSERT_TRUE(runUntil([&] { return taskDone.load(); }));
        // An absence can't be waited for, so a late completion gets twenty more turns in which to
        // show itself.
        for (int i = 0; i < 20; ++i) {
            screen->runTurn();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(completed);
        // Set in the "host gone" pass only. The overlay must count as idle again even though its
        // completion was dropped.
        if (hud) {
            EXPECT_FALSE(hud->isRunningTask());
        }
    }
}

TEST_F(HUDTest, TheTextVariantGoesAwayAfterThreeSeconds) {
    auto hud = ProgressHUD::showText(*root, "Saved to Pictures");
    screen->runTurn();
    EXPECT_EQ(hud->superview(), root.get());
    EXPECT_EQ(hud->labelText(), "Saved to Pictures");
    gfx::Image shown = screen->snapshot();
    // A dark box in the middle.
    EXPECT_TRUE(uitest::near(shown.pixelARGB(160, 216), 0x333333, 60));
    // The two steps stand either side of the limit: still there at 2.9 seconds, gone at 3.1.
    screen->advance(2.9);
    EXPECT_EQ(hud->superview(), root.get());
    screen->advance(0.2);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_FALSE(hud->isShowing());
}
