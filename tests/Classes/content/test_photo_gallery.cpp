// The full-screen photo gallery over a fake loader: the first picture and
// thumbnail, "Save" following the full-size pictures, which notifications
// count, where a saved picture goes, and its page view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/Headless.h"
#include "content/ZBPhotoFullScreenController.h"
#include "core/MainQueue.h"
#include "services/ShellState.h"
#include "services/ZBDataManager.h"
#include "support/TestSupport.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using core::Value;

// Smaller than the 64 by 48 original used in the saving test, so that the size alone tells which
// of the two was written. The shade only changes the red part.
gfx::Image picture(double shade) { return gfx::Image::filled(30, 20, gfx::Color(shade, 0.4, 0.2)); }

// Answers from its maps at once and downloads nothing. An address missing from a map gives a null
// image, which the gallery takes as not there yet; a test then plays the end of the download with
// deliver.
struct FakeGalleryLoader : ZBGalleryImageSource {
    std::map<std::string, gfx::Image> fullSize, thumbnails, originals;
    std::vector<std::pair<std::string, Value>> fullSizeAsks;
    bool cancelled = false;

    gfx::Image getFullSizeImageFromURLIndexPostInfo(const std::string& url, int, const Value& info) override {
        // Noted before the lookup, so that requests without a picture are counted too.
        fullSizeAsks.emplace_back(url, info);
        auto it = fullSize.find(url);
        return it == fullSize.end() ? gfx::Image() : it->second;
    }
    gfx::Image getGalleryThumbnailImageFromURLIndexPostInfo(const std::string& url, int, const Value&) override {
        auto it = thumbnails.find(url);
        return it == thumbnails.end() ? gfx::Image() : it->second;
    }
    gfx::Image getOriginalSizeImageFromCache(const std::string& url) override {
        auto it = originals.find(url);
        return it == originals.end() ? gfx::Image() : it->second;
    }
    // Only leaves a mark, by which a test can see that the gallery stops its loader when it goes
    // away.
    void ThreadCancel() override { cancelled = true; }

    // What the loader posts when a download ends.
    void deliver(const char* name, int64_t index, const gfx::Image& image) {
        core::Notification n;
        n.name = name;
        // The sender is what ties a notification to one loader. The names are shared by all
        // loaders, so a gallery can tell its own deliveries from others only by this object.
        n.object = notificationSender();
        n.userInfo = Value{{"index", index}};
        n.payload = image;
        // Posts on the calling thread, so a test chooses by its own thread whether the gallery is
        // told from the main thread or from a worker.
        core::NotificationCenter::shared().post(n);
    }
};

// Sets an environment variable for the length of a scope. The name is kept as a bare pointer, so
// it has to outlive the object, as a literal does.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before the change, because the pointer from getenv may no longer
        // be valid after setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvVar() {
        // A variable that was unset is removed again and not left empty, since programs may treat
        // the two differently.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class PhotoGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_unique<backend::HeadlessScreen>();
        loader = std::make_shared<FakeGalleryLoader>();
    }
    void TearDown() override {
        // The test's own references go first and the screen last, so that the controllers are not
        // released after the window they were shown in.
        gallery.reset();
        nav.reset();
        screen.reset();
    }
    // Describes a gallery of count pictures. The two lists run in step, so position i means the
    // same picture in both. Without post info the key is left out altogether, which is not the
    // same as an empty entry.
    static Value info(int count, int selected, bool withPostInfo = false) {
        std::vector<Value> full, thumbs;
        for (int i = 0; i < count; ++i) {
            full.emplace_back("http://pics.example/full/holiday-" + std::to_string(i) + ".jpg");
            thumbs.emplace_back("http://pics.example/thumb/" + std::to_string(i) + ".jpg");
        }
        Value v{{"selected_index", selected}, {"description", "Photos of the post"},
                {"full_size_url", Value(full)}, {"thumbnail_url", Value(thumbs)}};
        if (withPostInfo) v.set("postInfo", Value{{"postID", "42"}});
        return v;
    }
    // Has to build the same text as info does. A difference would make the fake loader miss its
    // maps, and the picture would look as if it had not arrived.
    static std::string fullURL(int i) { return "http://pics.example/full/holiday-" + std::to_string(i) + ".jpg"; }
    static std::string thumbURL(int i) { return "http://pics.example/thumb/" + std::to_string(i) + ".jpg"; }

    // Calling it again replaces the gallery and the root controller, so one test can open several
    // in turn.
    void open(const Value& infoDict) {
        gallery = ZBPhotoFullScreenController::initWithInfoDict(infoDict, loader);
        nav = std::make_shared<ui::NavigationController>(gallery);
        ui::setRootViewController(screen->window(), nav);
        // Lets half a second of screen time pass, so that layout and first requests are done
        // before a test looks.
        screen->advance(0.5);
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<FakeGalleryLoader> loader;
    std::shared_ptr<ZBPhotoFullScreenController> gallery;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(PhotoGalleryTest, OpensOnTheSelectedPictureWithItsThumbnailSelected) {
    loader->fullSize[fullURL(2)] = picture(0.9);
    // The thumbnail belongs to a different position than the full picture, so neither can be
    // mistaken for the other: slot 1 is filled while the selected slot 2 stays empty.
    loader->thumbnails[thumbURL(1)] = picture(0.1);
    open(info(5, 2));
    EXPECT_EQ(gallery->centerIndex(), 2);
    EXPECT_EQ(gallery->scrubber()->selectedIndex(), 2);
    EXPECT_EQ(gallery->scrubber()->count(), 5);
    EXPECT_FALSE(gallery->scrubber()->thumbnail(1).isNull());
    EXPECT_TRUE(gallery->scrubber()->thumbnail(2).isNull());
    EXPECT_EQ(gallery->captionLabel()->text(), "Photos of the post");
    auto page = std::dynamic_pointer_cast<KXPhotoView>(gallery->albumView()->pageAtIndex(2));
    // The cast gives null for a page of another type, so the test stops here instead of going
    // through a null pointer.
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hasRealImage());
    EXPECT_TRUE(gallery->saveButton()->isEnabled());
    EXPECT_EQ(gallery->doneButton()->title(), "Done");
    // Without post info every request carries an empty one.
    ASSERT_FALSE(loader->fullSizeAsks.empty());
    for (const auto& [u, i] : loader->fullSizeAsks) EXPECT_EQ(i, Value::dict());
    // Positions outside the lists get nothing and ask nothing.
    const size_t asked = loader->fullSizeAsks.size();
    EXPECT_TRUE(gallery->photoAtIndex(5).isNull());
    EXPECT_TRUE(gallery->photoAtIndex(-1).isNull());
    EXPECT_TRUE(gallery->thumbnailAtIndex(9).isNull());
    EXPECT_EQ(loader->fullSizeAsks.size(), asked);

    // A tap on the first slot of the strip moves the album there.
    const ui::Rect slot = gallery->scrubber()->frameOfSlot(0);
    // The slot's frame is in the strip's own coordinates while the tap is made on the screen, so
    // the middle of the slot is converted first.
    screen->tap(gallery->scrubber()->convertPointTo(ui::Point(slot.midX(), slot.midY()), nullptr));
    screen->advance(0.5);
    EXPECT_EQ(gallery->centerIndex(), 0);
    // Nothing was prepared for position 0, so "Save" goes off although it was on for the picture
    // before.
    EXPECT_FALSE(gallery->saveButton()->isEnabled());
}

TEST_F(PhotoGalleryTest, SaveFollowsTheCentrePicturesArrivalAndOnlyItsOwnLoaderCounts) {
    open(info(3, 0, true));
    EXPECT_FALSE(gallery->saveButton()->isEnabled());
    // The extra brackets keep the preprocessor from taking the comma inside the braces as a
    // further argument of the macro.
    EXPECT_EQ(loader->fullSizeAsks.front().second, (Value{{"postID", "42"}}));

    // Another screen's loader posts the same names: nothing changes.
    FakeGalleryLoader other;
    other.deliver(ZBGalleryImageSource::kFullSizeImageSucceed, 0, picture(0.5));
    other.deliver(ZBGalleryImageSource::kThumbnailImageSucceed, 0, picture(0.5));
    EXPECT_FALSE(gallery->fullSizeLoaded(0));
    EXPECT_FALSE(gallery->saveButton()->isEnabled());
    EXPECT_TRUE(gallery->scrubber()->thumbnail(0).isNull());

    // Out-of-range or empty deliveries from its own loader change nothing.
    const std::pair<int64_t, bool> ignored[] = {{3, true}, {-1, true}, {0, false}};
    for (const auto& [index, withImage] : ignored) {
        SCOPED_TRACE(index);
        loader->deliver(ZBGalleryImageSource::kFullSizeImageSucceed, index, withImage ? picture(0.5) : gfx::Image());
        loader->deliver(ZBGalleryImageSource::kThumbnailImageSucceed, index, withImage ? picture(0.5) : gfx::Image());
        EXPECT_FALSE(gallery->saveButton()->isEnabled());
        EXPECT_FALSE(gallery->fullSizeLoaded(0));
        EXPECT_TRUE(gallery->scrubber()->thumbnail(0).isNull());
    }

    // A picture that is not at the centre is recorded but leaves "Save" off.
    loader->deliver(ZBGalleryImageSource::kFullSizeImageSucceed, 1, picture(0.3));
    EXPECT_TRUE(gallery->fullSizeLoaded(1));
    EXPECT_FALSE(gallery->saveButton()->isEnabled());
    // The centre's picture, from a worker thread: handled on the main thread.
    std::thread worker([this] { loader->deliver(ZBGalleryImageSource::kFullSizeImageSucceed, 0, picture(0.7)); });
    // Joining first makes sure that the notification has been posted. If "Save" is still off after
    // that, the work was put off and not done on the worker.
    worker.join();
    EXPECT_FALSE(gallery->saveButton()->isEnabled());
    // One turn of the main loop runs what the worker's delivery left waiting.
    screen->runTurn();
    EXPECT_TRUE(gallery->saveButton()->isEnabled());
    auto page = std::dynamic_pointer_cast<KXPhotoView>(gallery->albumView()->centerPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hasRealImage());
    loader->deliver(ZBGalleryImageSource::kThumbnailImageSucceed, 2, picture(0.2));
    EXPECT_FALSE(gallery->scrubber()->thumbnail(2).isNull());

    // Moving to a picture already shown enables "Save" at once; to one not
    // shown yet disables it.
    gallery->albumView()->setCenterPageIndex(1);
    screen->runTurn();
    // Picture 1 arrived while position 0 was in the centre. That it was recorded then is what
    // turns "Save" on now, without another delivery.
    EXPECT_TRUE(gallery->saveButton()->isEnabled());
    EXPECT_EQ(gallery->scrubber()->selectedIndex(), 1);
    gallery->albumView()->setCenterPageIndex(2);
    screen->runTurn();
    // Position 2 has received only its thumbnail, and that does not count for saving.
    EXPECT_FALSE(gallery->saveButton()->isEnabled());

    // A delivery after the gallery has gone reaches nothing.
    std::weak_ptr<ZBPhotoFullScreenController> weak = gallery;
    // The delivery is left waiting while the gallery still exists, and its turn comes only after
    // the gallery is gone.
    std::thread late([this] { loader->deliver(ZBGalleryImageSource::kFullSizeImageSucceed, 2, picture(0.7)); });
    late.join();
    // The window, the navigation controller and the test each keep the gallery alive, so all three
    // have to let go before the weak pointer can expire.
    ui::setRootViewController(screen->window(), nullptr);
    nav.reset();
    gallery.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(loader->cancelled);
    // Runs the waiting delivery. There is nothing left to compare: the test passes if the turn
    // ends without touching the destroyed gallery.
    screen->runTurn();
}

TEST_F(PhotoGalleryTest, SavingWritesTheOriginalIntoThePicturesFolderUnderItsOwnName) {
    testsupport::TempDir dir;
    // Both variables are set before the gallery opens, so that the picture lands in the temporary
    // folder and the user's own folder settings cannot send it elsewhere. They are declared after
    // the folder and so restored before it goes.
    ScopedEnvVar home("HOME", dir.path());
    ScopedEnvVar config("XDG_CONFIG_HOME", dir.file("config"));
    loader->fullSize[fullURL(0)] = picture(0.9);
    loader->originals[fullURL(0)] = gfx::Image::filled(64, 48, gfx::Color(1, 0, 0));
    open(info(2, 0));
    ASSERT_TRUE(gallery->saveButton()->isEnabled());
    gallery->saveImage();
    EXPECT_FALSE(gallery->saveButton()->isEnabled());

    std::vector<std::filesystem::path> saved;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/Pictures")) saved.push_back(e.path());
    // Stops the test if there is not exactly one file, as the next line reads the first entry.
    ASSERT_EQ(saved.size(), 1u);
    const std::string name = saved[0].filename().string();
    EXPECT_EQ(name.rfind("Zubrik ", 0), 0u) << name;
    // The address ends in holiday-0.jpg, so this shows that the name of the file is not taken from
    // it.
    EXPECT_EQ(name.find("holiday"), std::string::npos);
    auto back = gfx::Image::load(saved[0].string());
    ASSERT_TRUE(back.ok());
    // The size is that of the original, not the 30 by 20 of the picture on display.
    EXPECT_EQ(back.value().size(), ui::Size(64, 48));

    // A writer that fails leaves "Save" on so that the user can try again.
    gallery->albumView()->setCenterPageIndex(1);
    screen->runTurn();
    loader->deliver(ZBGalleryImageSource::kFullSizeImageSucceed, 1, picture(0.4));
    ASSERT_TRUE(gallery->saveButton()->isEnabled());
    int writes = 0;
    // The return type is written out because the body returns a bare error, which has to be
    // converted to a result. The counter is held by reference, so the writer must not be called
    // after this test's body has ended.
    gallery->setPictureWriter([&writes](const gfx::Image&) -> core::Result<std::string> {
        ++writes;
        return core::Error("test", 1, "disk full");
    });
    gallery->saveImage();
    EXPECT_EQ(writes, 1);
    // After a successful save the button went off; here the same call leaves it on, so the outcome
    // of the writer decides.
    EXPECT_TRUE(gallery->saveButton()->isEnabled());
}

TEST_F(PhotoGalleryTest, RecordsItsPageViewWithTheCurrentForumOnlyWhileAnalyticsAreOn) {
    std::vector<std::string> pages;
    ZBDataManager::setPageViewRecorder([&pages](const std::string& page) { pages.push_back(page); });
    ShellState::setCurrentForum("http://forum.example/", "Example", 314);
    // A destructor puts the shared settings back even if the test is left early. It is declared
    // after the list of pages and so runs before that list goes, which keeps the recorder from
    // writing to a dead object.
    struct Restore {
        ~Restore() {
            ZBDataManager::setPageViewRecorder(nullptr);
            ShellState::setUsageAnalyticsEnabled(false);
            ShellState::resetCurrentForum();
        }
    } restore;

    ShellState::setUsageAnalyticsEnabled(false);
    open(info(2, 0));
    // Opening alone is not enough for a record: the recorder is set and a forum is current, but
    // the switch is off.
    EXPECT_TRUE(pages.empty());

    ShellState::setUsageAnalyticsEnabled(true);
    open(info(2, 1));
    // The name is made from the current forum's number, so 314 gives forum-314/gallery. Comparing
    // the whole list also shows that one opening is recorded once.
    EXPECT_EQ(pages, std::vector<std::string>{"forum-314/gallery"});
}

}  // namespace
