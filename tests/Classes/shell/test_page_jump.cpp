// The thread page's "Jump To" dialog and the composers' picture picker.
#include <gtest/gtest.h>

#include "core/Notifications.h"
#include "core/Settings.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "shell/ImagePicker.h"
#include "shell/PageJump.h"
#include "overlay_taps.h"
#include "shell_test_support.h"
#include "toolkit/navigation/KXPhotoPreview.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Event.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace {

TEST(PageJumpPages, PagesCountTheLastPartialPage) {
    struct Case {
        int64_t total;
        int64_t perPage;
        int64_t pages;
    };
    // Pages are rounded up: 41 posts at 20 fill two pages and leave one post for a third. A total
    // of zero or less has no pages, and a page size below one counts as 20, so 41 at -3 also gives
    // 3.
    const Case cases[] = {
        {40, 20, 2}, {41, 20, 3}, {1, 20, 1}, {0, 20, 0}, {-5, 20, 0}, {40, 0, 2}, {41, -3, 3}, {7, 1, 7}, {7, 10, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::ZBPageIndexController::pagesFor(c.total, c.perPage), c.pages)
            << c.total << " posts at " << c.perPage;
    }
}

TEST(PageJumpPages, OnlyAPageOfTheThreadIsValid) {
    struct Case {
        const char* text;
        int64_t pages;
        std::optional<int64_t> page;
    };
    // A page is valid from 1 up to the page count. A leading blank is skipped, the twenty-digit
    // number does not fit in 64 bits and is refused, and a thread with no pages refuses even "1".
    const Case cases[] = {
        {"1", 3, 1},     {"3", 3, 3},           {"0", 3, std::nullopt},  {"-1", 3, std::nullopt},
        {"4", 3, std::nullopt}, {"abc", 3, std::nullopt}, {"", 3, std::nullopt}, {" 2", 3, 2},
        {"1", 0, std::nullopt}, {"99999999999999999999", 3, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::ZBPageIndexController::validPage(c.text, c.pages), c.page) << '"' << c.text << '"';
    }
}

class PageJumpTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch(true);
        ShellState::setCurrentForum("http://localhost:9/forum/", "F", 1);
        core::Settings& settings = core::Settings::shared();
        // The key is made of the topic number and the forum's address. It has to match the topic
        // that present() asks for and the forum set above, or the dialog would not find the 41
        // posts.
        settings.set("VTRT_totalPostNum:77:http://localhost:9/forum/", int64_t(41));
        // 41 posts at 20 a page make the 3 pages that the tests below count on.
        settings.set("newKLengthKey", int64_t(20));
    }

    // The pages the dialog handed back, in order.
    std::vector<int64_t> chosen;

    std::shared_ptr<shell::ZBPageIndexController> present() {
        // The request gives no total, so the dialog takes it from the setting stored in SetUp.
        auto dialog = std::make_shared<shell::ZBPageIndexController>(shell::PageJumpRequest{
            .topicID = "77", .chosen = [this](int64_t page) { chosen.push_back(page); }});
        // The navigation controller around the dialog supplies the bar with "Jump" and "Cancel",
        // which tapBar looks for.
        app->tabBarController()->presentViewController(std::make_shared<ui::NavigationController>(dialog), false);
        screen->advance(0.5);
        return dialog;
    }

    // Types `text` into the dialog's field as a reader does: a tap on the
    // field, the caret to its end and what it held erased first. The field
    // then shows `shows` (what its number pad lets through).
    void typePage(shell::ZBPageIndexController& dialog, const std::string& text) { typePage(dialog, text, text); }
    void typePage(shell::ZBPageIndexController& dialog, const std::string& text, const std::string& shows) {
        ui::TextField* field = dialog.field();
        ASSERT_NE(field, nullptr);
        // The pad may refuse what is typed: what the field shows is the check.
        const ::testing::AssertionResult typed = shelltest::typeAfresh(*screen, *field, text);
        // A refused key does not end the test, but a field without focus does, since the typing
        // would then have gone nowhere.
        ASSERT_TRUE(field->isFirstResponder()) << typed.message();
        ASSERT_EQ(field->text(), shows);
    }
    // The dialog's "Jump" (right) or "Cancel" (left), tapped where it shows.
    void tapBar(shell::ZBPageIndexController& dialog, bool jump) {
        auto item = jump ? dialog.navigationItem().rightBarButtonItem() : dialog.navigationItem().leftBarButtonItem();
        // The tap needs the button's view on screen. Without one the window's tree is printed, to
        // show what was there instead.
        ASSERT_TRUE(item && item->view()) << screen->window().dumpTree();
        shelltest::tapView(*screen, *item->view());
    }
};

TEST_F(PageJumpTest, TheDialogTellsThePostsAndPages) {
    auto dialog = present();
    EXPECT_EQ(dialog->topicID(), "77");
    ASSERT_NE(dialog->label(), nullptr);
    EXPECT_EQ(dialog->label()->text(), "Total 41 posts in 3 pages.\nJump to page: 1-3");
    EXPECT_EQ(dialog->label()->tag(), shell::kPageJumpLabelTag);
    ASSERT_NE(dialog->field(), nullptr);
    EXPECT_EQ(dialog->field()->tag(), shell::kPageJumpFieldTag);
    // The field has the focus as soon as the dialog is up, without a tap.
    EXPECT_TRUE(dialog->field()->isFirstResponder());
    // On a screen 320 points wide the field keeps 100 points free on both sides and the text below
    // keeps 10: 100 + 120 + 100 and 10 + 300 + 10.
    EXPECT_EQ(dialog->field()->frame(), ui::Rect(100, 100, 120, 50));
    EXPECT_EQ(dialog->label()->frame(), ui::Rect(10, 20, 300, 77));
}

TEST_F(PageJumpTest, APerPageSettingBelowOneCountsAsTwenty) {
    // This replaces the 20 from SetUp before the dialog opens. Zero falls back to 20, so the 41
    // posts again make 3 pages rather than a division by zero.
    core::Settings::shared().set("newKLengthKey", int64_t(0));
    auto dialog = present();
    EXPECT_EQ(dialog->pages(), 3);
    EXPECT_EQ(dialog->label()->text(), "Total 41 posts in 3 pages.\nJump to page: 1-3");
}

TEST_F(PageJumpTest, AnInvalidNumberIsRefusedWithThePageCountAndAValidOneIsHandedBack) {
    auto dialog = present();
    // The field's number pad takes digits only: a sign or letters never reach it.
    const struct {
        // The rows cover both ends of the range, 0 below the first page and 4 just past the last,
        // as well as an empty field. "-0" loses its sign on the way in and is refused as 0.
        const char* typed;
        const char* shows;
    } cases[] = {{"0", "0"}, {"-0", "0"}, {"abc", ""}, {"4", "4"}, {"", ""}};
    // One dialog serves all the rows, so a refusal also has to leave it usable for the next try.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typePage(*dialog, c.typed, c.shows);
        tapBar(*dialog, true);
        auto alert = dialog->invalidAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Invalid Page Number");
        EXPECT_EQ(alert->message(), "This thread has 3 pages.");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        // The alert is answered in each round, so that the next one starts with just the dialog in
        // front.
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert, 0));
        screen->advance(0.5);
        EXPECT_TRUE(chosen.empty());
        // A refused number hands nothing back and keeps the dialog open.
        EXPECT_NE(app->tabBarController()->presentedViewController(), nullptr);
    }
    int selected = 0;
    // With no sender named, the observer hears "SelectedPage" from whoever posts it, so the zero
    // at the end covers more than this dialog.
    auto observation = core::NotificationCenter::shared().addObserver(
        "SelectedPage", nullptr, [&selected](const core::Notification&) { ++selected; });
    typePage(*dialog, "3");
    screen->key(ui::key::Return);  // Go answers like Jump
    screen->advance(0.6);
    // The alert of the last refusal must not linger: after a valid page the dialog reports none.
    EXPECT_EQ(dialog->invalidAlert(), nullptr);
    EXPECT_EQ(chosen, std::vector<int64_t>{3});
    // The page goes to the opener only: no settings slot holds it for a later screen.
    for (const char* slot : {"VTRS_inputNum", "VTRS_hasInputNum"}) EXPECT_FALSE(core::Settings::shared().exists(slot));
    EXPECT_EQ(app->tabBarController()->presentedViewController(), nullptr);
    EXPECT_EQ(selected, 0);  // a phone: the thread page reacts when it reappears
}

TEST_F(PageJumpTest, CancelLeavesWithoutAnAnswer) {
    auto dialog = present();
    // A valid page is typed first, so the empty result comes from "Cancel" and not from a refused
    // number.
    typePage(*dialog, "2");
    tapBar(*dialog, false);
    screen->advance(0.6);
    EXPECT_EQ(app->tabBarController()->presentedViewController(), nullptr);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PageJumpTest, TheDialogTurnsOnlyWhenLandscapeIsAllowedAndLaysOutAgain) {
    auto dialog = present();
    // The numbers are interface orientations: 1 is upright, 2 upside down, 3 and 4 are the two
    // sideways ones. Upright is allowed even with the landscape switch off.
    shell::displayGlobals().landscape = false;
    EXPECT_TRUE(dialog->shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(dialog->shouldAutorotateToInterfaceOrientation(3));
    shell::displayGlobals().landscape = true;
    EXPECT_TRUE(dialog->shouldAutorotateToInterfaceOrientation(3));
    EXPECT_TRUE(dialog->shouldAutorotateToInterfaceOrientation(4));
    EXPECT_FALSE(dialog->shouldAutorotateToInterfaceOrientation(2));  // upside down: tablets only
    // The phone turned sideways with the dialog up: it lays out across the
    // 480 points it then shows at.
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"rotate": "landscape"}])"));
    // The side margins stay the same while the width grows to 480, which gives 480 - 20 = 460 for
    // the text and 480 - 200 = 280 for the field. Both move up, the text by 25 points and the
    // field by 45, as there is less height.
    EXPECT_EQ(dialog->label()->frame(), ui::Rect(10, -5, 460, 77));
    EXPECT_EQ(dialog->field()->frame(), ui::Rect(100, 55, 280, 50));
    EXPECT_FALSE(ShellState::isPortrait());
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"rotate": "portrait"}])"));
    // Turning back has to restore the first layout exactly, with no offset left over from the
    // sideways one.
    EXPECT_EQ(dialog->label()->frame(), ui::Rect(10, 20, 300, 77));
    EXPECT_EQ(dialog->field()->frame(), ui::Rect(100, 100, 120, 50));
    EXPECT_TRUE(ShellState::isPortrait());
    // The switch is global and would carry over into later tests. It stays on until here because
    // the turns above rely on it.
    shell::displayGlobals().landscape = false;
}

TEST_F(PageJumpTest, OnATabletTheChosenPageIsAnnouncedAtOnce) {
    // The setting is made before the dialog is opened, so the dialog works as on a tablet from the
    // start.
    core::Settings::shared().set("IsOniPad", true);
    auto dialog = present();
    EXPECT_TRUE(dialog->shouldAutorotateToInterfaceOrientation(1));
    int selected = 0;
    auto observation = core::NotificationCenter::shared().addObserver(
        "SelectedPage", nullptr, [&selected](const core::Notification&) { ++selected; });
    typePage(*dialog, "2");
    tapBar(*dialog, true);
    screen->advance(0.6);
    // On a phone the same choice posts nothing. Here the notification goes out once, in addition
    // to the call to the opener.
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(chosen, std::vector<int64_t>{2});
}

class PageJumpSizeTest : public PageJumpTest {
protected:
    void TearDown() override {
        // The window's size is put back while the screen still exists, before the base class takes
        // the fixture down.
        shelltest::backToAPhonesWindow(screen.get());
        PageJumpTest::TearDown();
    }
    // What the dialog in front shows: the window's view tree from where it is
    // presented.
    std::string dialogDump() {
        // One turn of the main loop lets waiting layout finish, so that the dump shows the final
        // frames.
        screen->runTurn();
        const std::string whole = screen->window().dumpTree();
        const size_t at = whole.find("PresentationHost");
        // Cutting the dump here keeps labels of the screens behind from matching. With nothing
        // presented the result is empty, and the searches in expectAcross then fail.
        return at == std::string::npos ? std::string() : whole.substr(at);
    }
    // Writes a frame as the view tree prints it, in whole numbers: 10, -5, 460, 77 becomes
    // "(10,-5,460,77)".
    static std::string frameText(double x, double y, double w, double h) {
        auto n = [](double v) { return std::to_string(int(v)); };
        return "(" + n(x) + "," + n(y) + "," + n(w) + "," + n(h) + ")";
    }
    // The text and the field across a screen `w` points wide, the field in its
    // middle; sideways both sit higher.
    static void expectAcross(const std::string& dump, double w, bool sideways) {
        // The heights do not depend on the width; only the turn changes them. At 768 points
        // upright the searches are for "(10,20,748,77)" and "(100,100,568,50)".
        const double top = sideways ? -5 : 20, fieldTop = sideways ? 55 : 100;
        EXPECT_NE(dump.find("Label " + frameText(10, top, w - 20, 77) + " \"Total 41 posts in 3 pages."),
                  std::string::npos)
            << w << dump;
        EXPECT_NE(dump.find("TextField " + frameText(100, fieldTop, w - 200, 50)), std::string::npos) << w << dump;
    }
};

TEST_F(PageJumpSizeTest, TheTextAndFieldReachAcrossTheScreenItOpensOnAndFollowAResize) {
    // The window and the screen in it differ in size: a window 800 wide shows a screen of 768, and
    // the layout has to follow the screen.
    const struct {
        const char* resize;
        double width;  // the screen's width then
        bool sideways;
    } windows[] = {
        {"[800, 1100]", 768, false},  // a tablet upright
        {"[1100, 800]", 1024, true},  // the tablet sideways
        {"[320, 480]", 320, false},   // the phone
    };
    for (const auto& c : windows) {
        SCOPED_TRACE(c.resize);
        ASSERT_TRUE(shelltest::playSteps(*screen, std::string(R"([{"resize": )") + c.resize + "}]"));
        auto dialog = present();
        expectAcross(dialogDump(), c.width, c.sideways);
        // The upright tablet is also turned while the dialog is open. The next row opens a new
        // dialog at that same size, so resizing and opening have to end in the same layout.
        if (c.width == 768) {
            // Turned sideways with the dialog up: the text and field follow.
            ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"resize": [1100, 800]}])"));
            expectAcross(dialogDump(), 1024, true);
        }
        tapBar(*dialog, false);
        // The next round can present its dialog only after this one is gone.
        ASSERT_TRUE(waitUntil([&] { return app->tabBarController()->presentedViewController() == nullptr; }));
    }
    EXPECT_TRUE(chosen.empty());
}

class ImagePickerTest : public shelltest::AppFixture {};

TEST_F(ImagePickerTest, APickedPictureIsShrunkToTheUploadSizeAndPreviewed) {
    launch(true);
    ShellState::setCurrentForum("http://localhost:9/forum/", "F", 1);
    struct Case {
        int width;
        int height;
        int wantWidth;
        int wantHeight;
    };
    // The longer side is brought down to 1024 and the other scaled with it, fractions dropped:
    // 2000 * 1024 / 3000 is 682.67 and gives 682. A picture with no side above 1024 keeps its
    // size; it is not enlarged.
    const Case cases[] = {{3000, 2000, 1024, 682}, {3264, 2448, 1024, 768}, {2448, 3264, 768, 1024},
                          {800, 600, 800, 600},    {1024, 1024, 1024, 1024}, {1025, 10, 1024, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto picker = shell::ZBImagePickerController::initWithCanUploadFlag(true, ShellState::currentForumURL());
        // The picker is its own delegate. The cast yields the address of its delegate part, which
        // can differ from that of the whole object.
        EXPECT_EQ(picker->imagePickerDelegate().get(), static_cast<ui::ImagePickerControllerDelegate*>(picker.get()));
        app->tabBarController()->presentViewController(picker, false);
        screen->advance(0.5);
        ui::ImagePickerInfo info;
        info.originalImage = gfx::Image::filled(c.width, c.height, gfx::Color::rgb255(200, 30, 30));
        // The edited picture is a square cut from the middle. The sizes wanted follow the
        // original's shape, so using the square by mistake would show: 3000x2000 would come out as
        // 1024x1024.
        info.editedImage = info.originalImage.centreSquare();
        picker->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, info);
        screen->advance(0.6);
        // The preview opens on the picker's own navigation stack. The cast gives null if some
        // other screen is on top.
        auto* preview = dynamic_cast<KXPhotoPreviewController*>(picker->topViewController());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->previewImage().pixelWidth(), c.wantWidth);
        EXPECT_EQ(preview->previewImage().pixelHeight(), c.wantHeight);
        EXPECT_TRUE(preview->canUpload());
        EXPECT_EQ(preview->forumURL(), "http://localhost:9/forum/");
        // Cancel leaves the picker.
        picker->imagePickerControllerDidCancel(*picker);
        screen->advance(0.6);
        EXPECT_EQ(app->tabBarController()->presentedViewController(), nullptr);
    }
}

}  // namespace

namespace {

// A screen that opens the dialog with a request hears the chosen page
// itself; "Cancel" calls nothing.
TEST_F(PageJumpTest, ARequestNamesTheTopicAndHearsTheChosenPage) {
    auto open = [&](int64_t total) {
        // This request carries its own total. SetUp stores a count for topic 77 only, so the 95
        // can come from nowhere else; at 20 a page it makes 5 pages.
        auto dialog = std::make_shared<shell::ZBPageIndexController>(
            shell::PageJumpRequest{"88", total, [this](int64_t page) { chosen.push_back(page); }});
        app->tabBarController()->presentViewController(std::make_shared<ui::NavigationController>(dialog), false);
        screen->advance(0.5);
        return dialog;
    };
    auto dialog = open(95);
    EXPECT_EQ(dialog->topicID(), "88");
    EXPECT_EQ(dialog->label()->text(), "Total 95 posts in 5 pages.\nJump to page: 1-5");
    // Text and answer are set directly here, without taps: dismissController checks the field and
    // hands the page back, as "Jump" does.
    dialog->field()->setText("5");
    dialog->dismissController();
    screen->advance(0.6);
    EXPECT_EQ(chosen, std::vector<int64_t>{5});
    EXPECT_EQ(app->tabBarController()->presentedViewController(), nullptr);

    dialog = open(95);
    dialog->CancelJump();
    screen->advance(0.6);
    // The list still holds just the 5 from the first dialog, so cancelling the second added
    // nothing.
    EXPECT_EQ(chosen, std::vector<int64_t>{5});
}

}  // namespace
