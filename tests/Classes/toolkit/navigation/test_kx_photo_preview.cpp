// The picked-picture preview: which destinations it offers for a forum's
// settings, and how it hands the picture on through the settings store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UiTestUtil.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "graphics/Context.h"
#include "services/XMLRPCRequest.h"
#include "toolkit/navigation/KXPhotoPreview.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

// Each test writes a forum's settings into the shared settings store, presents a
// KXPhotoPreviewController from a plain root controller, and then checks the controls it shows or
// triggers one. The picture leaves the preview through the same store, so the tests read the
// outcome back from there. The store outlives a single test, which is why the fixture clears its
// keys both before and after. Settings go in before the preview is presented, and the screen's
// clock has to be advanced before the result of a presentation or dismissal is checked.
const char* const kPreviewForum = "http://forum.example";

class KXPhotoPreviewTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The forum's values are stored under a prefix followed by the forum address, so one call
        // by prefix drops them all without naming each.
        core::Settings::shared().removeKeysWithPrefix("VTRS_");
        core::Settings::shared().remove(kZBIsOniPadKey);
        root_ = std::make_shared<ui::ViewController>();
        ui::setRootViewController(window(), root_);
        screen->runTurn();
    }
    void TearDown() override {
        core::Settings::shared().removeKeysWithPrefix("VTRS_");
        core::Settings::shared().remove(kZBIsOniPadKey);
        core::Settings::shared().remove(kKXHostedImageServiceKey);
        // The fixture lets go of its controller before the base class tears down the screen it was
        // shown on.
        root_.reset();
        ScreenTest::TearDown();
    }
    static gfx::Image picture(int w, int h) {
        gfx::Context ctx = gfx::Context::bitmap(w, h);
        ctx.setFillColor(ui::Color(0.2, 0.4, 0.8));
        ctx.fillRect(ui::Rect(0, 0, w, h));
        return ctx.makeImage();
    }
    // Writes one forum's settings. An empty optional leaves its key unwritten but does not remove
    // an older value, so a caller that runs several cases in one test must clear the VTRS_ keys
    // before each call.
    void forumSettings(bool hosted, std::optional<int> maxAttachments, std::optional<int> maxJPG) {
        core::Settings& s = core::Settings::shared();
        s.set(std::string("VTRS_enableZBAttachment:") + kPreviewForum, hosted);
        // Hosted upload takes two values, the forum's flag and a service address. The address is
        // removed when hosted is false, so that one left by the previous case cannot linger.
        if (hosted)
            s.set(kKXHostedImageServiceKey, std::string("https://pictures.invalid/upload"));
        else
            s.remove(kKXHostedImageServiceKey);
        if (maxAttachments) s.set(std::string("VTRS_maxAttachments:") + kPreviewForum, int64_t(*maxAttachments));
        if (maxJPG) s.set(std::string("VTRS_maxJPGFileSize:") + kPreviewForum, int64_t(*maxJPG));
    }
    // Shows the preview without a navigation controller around it. The forum address and the
    // upload permission are set before presentation, and the half second lets the presentation
    // settle before the caller looks at the controls.
    std::shared_ptr<KXPhotoPreviewController> present(const gfx::Image& image, bool canUpload) {
        auto preview = std::make_shared<KXPhotoPreviewController>(image);
        preview->setForumURL(kPreviewForum);
        preview->setCanUpload(canUpload);
        root_->presentViewController(preview, false);
        screen->advance(0.5);
        return preview;
    }

    std::shared_ptr<ui::ViewController> root_;
};

// The forum is offered when the composer takes attachments, the forum gave a usable count, and a
// JPG size is stored, whatever its sign. Two destinations give a toolbar, a single one gives the
// right bar button, and none gives neither. The third row, for example, has a count of 3 but no
// size, so only the hosted service is left and the button appears.
TEST_F(KXPhotoPreviewTest, DestinationsFollowTheForumsSettings) {
    struct Case {
        bool hosted;
        std::optional<int> maxAttachments;
        std::optional<int> maxJPG;
        bool canUpload;
        bool forum;  // expected
        bool toolbar;
        bool button;
    };
    const Case cases[] = {
        {true, 3, 500000, true, true, true, false},
        {false, 3, 500000, true, true, false, true},
        {true, 3, std::nullopt, true, false, false, true},  // never gave a size: no forum upload
        {false, 3, -1, true, true, false, true},            // a negative size still offers it
        {false, -1, 500000, true, false, false, false},     // the forum gave no count
        {true, 3, 500000, false, false, false, true},       // the composer takes no attachments
        {false, 3, 500000, false, false, false, false},     // neither: no control at all
    };
    for (const Case& c : cases) {
        // Without this, the third row, which has no JPG size, would still find the 500000 stored
        // by the second and the forum would be offered.
        core::Settings::shared().removeKeysWithPrefix("VTRS_");
        forumSettings(c.hosted, c.maxAttachments, c.maxJPG);
        auto preview = present(picture(40, 30), c.canUpload);
        // The pointer difference is the row's index in the table, so a failure names its case: 3
        // means the row with the negative size.
        EXPECT_EQ(preview->offersForumUpload(), c.forum) << &c - cases;
        EXPECT_EQ(preview->offersHostedUpload(), c.hosted) << &c - cases;
        EXPECT_EQ(preview->toolbar() != nullptr, c.toolbar) << &c - cases;
        EXPECT_EQ(preview->navigationItem().rightBarButtonItem() != nullptr, c.button) << &c - cases;
        // All rows present from the same root, so the preview is taken down, and given time to go,
        // before the next one is shown.
        preview->dismissViewController(false);
        screen->advance(0.5);
    }
}

// The scheme is matched without regard to case, a host must follow it, and a leading space is not
// trimmed away.
TEST_F(KXPhotoPreviewTest, TheHostedServiceIsOfferedOnlyAtAnHttpsAddress) {
    // The upload refuses anything but an https service, so the preview must
    // not offer a destination that can only fail.
    const std::pair<const char*, bool> cases[] = {
        {"https://pictures.example/upload", true},
        {"HTTPS://pictures.example/upload", true},
        {"http://pictures.example/upload", false},
        {"https://", false},
        {"https:///", false},
        {"ftp://pictures.example/upload", false},
        {"pictures.example/upload", false},
        {" https://pictures.example/upload", false},
    };
    for (const auto& [address, offered] : cases) {
        core::Settings::shared().removeKeysWithPrefix("VTRS_");
        forumSettings(true, 3, 500000);
        // This has to come after forumSettings, which stores a valid https address of its own. In
        // the other order every row would test that address instead.
        core::Settings::shared().set(kKXHostedImageServiceKey, std::string(address));
        auto preview = present(picture(40, 30), true);
        EXPECT_EQ(preview->offersHostedUpload(), offered) << address;
        // Only the forum remains: its single Upload button, no toolbar of two.
        EXPECT_EQ(preview->toolbar() != nullptr, offered) << address;
        preview->dismissViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(KXPhotoPreviewTest, UploadButtonHandsThePictureToTheComposer) {
    // With no JPG size and no upload permission the forum is ruled out, so the single button can
    // only mean the hosted service.
    forumSettings(true, 3, std::nullopt);
    auto preview = present(picture(40, 30), false);
    auto button = preview->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->title(), "Upload");
    button->trigger();
    screen->advance(0.5);
    const core::Settings& s = core::Settings::shared();
    EXPECT_TRUE(s.boolForKey(kKXHasAttachedImageKey));
    // This flag tells the composer which destination was chosen: true for the hosted service,
    // false for the forum.
    EXPECT_TRUE(s.boolForKey(kKXUploadToHostedKey));
    core::Value data = s.dataForKey(kKXAttachedImageKey);
    ASSERT_FALSE(data.bytes().empty());
    // Decoding the stored bytes shows that they are a complete picture of the original 40 by 30
    // size, without tying the test to an image format.
    auto decoded = gfx::Image::decode(data.bytes());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().size(), ui::Size(40, 30));
    EXPECT_EQ(root_->presentedViewController(), nullptr) << "the phone's picker is dismissed";
}

TEST_F(KXPhotoPreviewTest, ToolbarChoosesTheForumAndATabletIsNotified) {
    core::Settings::shared().set(kZBIsOniPadKey, true);
    forumSettings(true, 3, 500000);
    // The observer's lambda holds a reference to this counter. Locals are destroyed in reverse
    // order, so the counter outlives the observation.
    int notified = 0;
    core::Observation o = core::NotificationCenter::shared().addObserver(
        kKXImageChosenNotification, nullptr, [&](const core::Notification&) { ++notified; });
    auto preview = present(picture(40, 30), true);
    ASSERT_TRUE(preview->toolbar());
    const auto& items = preview->toolbar()->items();
    // The size is asserted because the lines below index into the items, and the two destinations
    // sit at positions 2 and 3.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[2]->title(), "This Forum");
    EXPECT_EQ(items[3]->title(), "Zubrik Hosted");
    items[2]->trigger();
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(core::Settings::shared().boolForKey(kKXHasAttachedImageKey));
    // The fallback of true makes the check strict: a missing key would read as true and fail, so
    // false must really have been stored.
    EXPECT_FALSE(core::Settings::shared().boolForKey(kKXUploadToHostedKey, true));
    EXPECT_NE(root_->presentedViewController(), nullptr) << "on a tablet the composer closes the popover";
}

TEST_F(KXPhotoPreviewTest, PictureThatCannotBeStoredIsReportedNotHandedOn) {
    forumSettings(true, 3, std::nullopt);
    // An empty image has nothing to encode, which brings on the failure. The upload is called
    // directly, without going through a button.
    auto preview = present(gfx::Image(), false);
    preview->uploadToHosted();
    screen->runTurn();
    // Neither key may be written, or the composer would find a flag that announces a picture it
    // cannot read.
    EXPECT_FALSE(core::Settings::shared().exists(kKXHasAttachedImageKey));
    EXPECT_FALSE(core::Settings::shared().exists(kKXAttachedImageKey));
    EXPECT_NE(root_->presentedViewController(), nullptr);
    ASSERT_TRUE(ui::topAlertView(window()));
    EXPECT_EQ(ui::topAlertView(window())->message(), "The picture could not be attached.");
}

TEST_F(KXPhotoPreviewTest, PicturePageFitsLargeAndCentresSmallPictures) {
    // No destination is set up here, since only the picture page matters.
    forumSettings(false, -1, std::nullopt);
    auto preview = present(picture(2000, 1000), false);
    auto page = preview->centerPhotoView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->contentMode(), gfx::ContentMode::AspectFit);
    EXPECT_TRUE(page->hasRealImage());
    // The mode is worked out again for each picture: 2000 by 1000 exceeds the page and is scaled
    // down, while 20 by 20 fits and is centred on the same page.
    page->setPhotoImage(picture(20, 20));
    EXPECT_EQ(page->contentMode(), gfx::ContentMode::Center);
    page->setPhotoImage(gfx::Image());
    EXPECT_FALSE(page->hasRealImage());
}

TEST_F(KXPhotoPreviewTest, TapTogglesTheBarsInsideThePickersNavigation) {
    forumSettings(true, 3, 500000);
    // Built by hand because present() uses no navigation controller, and this test needs a
    // navigation bar that fades along with the toolbar.
    auto preview = std::make_shared<KXPhotoPreviewController>(picture(40, 30));
    preview->setForumURL(kPreviewForum);
    preview->setCanUpload(true);
    auto nav = std::make_shared<ui::NavigationController>(preview);
    root_->presentViewController(nav, false);
    screen->advance(0.5);
    ASSERT_TRUE(preview->toolbar());
    EXPECT_TRUE(preview->isShowingChrome());
    screen->tap({160, 200});
    // The alphas are compared with exact end values, so the wait has to outlast the fade.
    screen->advance(0.6);
    EXPECT_EQ(preview->toolbar()->alpha(), 0);
    EXPECT_EQ(nav->navigationBar().alpha(), 0);
    EXPECT_FALSE(preview->isShowingChrome());
    screen->tap({160, 200});
    screen->advance(0.3);
    EXPECT_EQ(preview->toolbar()->alpha(), 1);
    EXPECT_TRUE(preview->isShowingChrome());
}

}  // namespace
