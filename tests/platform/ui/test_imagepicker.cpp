// The picture picker over a temporary folder: which rows it lists, what a tap
// on a picture hands to the delegate, refusals, folders, cancelling, and
// going away while its workers still decode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "CtlTestUtil.h"
#include "core/Files.h"
#include "core/MainQueue.h"
#include "graphics/Image.h"
#include "support/TestSupport.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertView.h"
#include "ui/ImagePickerController.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/Popover.h"

using namespace ui;

namespace {

// Colours as pixelARGB gives them, with alpha in the top byte. The tests compare them exactly,
// which works for the PNG and GIF fixtures because both formats keep these flat colours without
// loss.
constexpr uint32_t kPickRed = 0xffff0000, kPickGreen = 0xff00ff00, kPickBlue = 0xff0000ff;

// Binary mode keeps the bytes as they are. The stream closes when the function returns, so the
// file is complete before the picker or a loader opens it.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// width × height pixels in three vertical bands: red, green (the centre
// square's width), blue.
std::string bandedPNG(int width, int height) {
    // Four bytes a pixel and no padding between rows, which is why the row length given to
    // fromRGBA below is width * 4.
    std::vector<uint8_t> rgba(size_t(width * height * 4));
    // The width of each outer band; needs width >= height. For 60 × 40 it is 10: columns 0–9 are
    // red, 10–49 green and 50–59 blue, so the 40 × 40 centre square is green throughout. For 4 × 2
    // it is 1, giving red, green, green, blue.
    int band = (width - height) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[size_t((y * width + x) * 4)];
            p[0] = x < band ? 255 : 0;
            p[1] = x >= band && x < width - band ? 255 : 0;
            p[2] = x >= width - band ? 255 : 0;
            p[3] = 255;
        }
    }
    auto png = gfx::Image::fromRGBA(width, height, rgba.data(), width * 4).encodePNG();
    // A failed encoding comes back as an empty string, so a fixture written from it would be an
    // empty file.
    return png.ok() ? png.value() : std::string();
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. The register starts
// with all bits set and is inverted at the end; leaving out either step gives a checksum a PNG
// reader rejects.
uint32_t pickCrc32(const uint8_t* data, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= data[i];
        // 0u - (c & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in just for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// A real PNG whose header claims width × height pixels (with a valid CRC).
std::string claimedSizePNG(uint32_t width, uint32_t height) {
    // Starts from a small valid picture and changes its header alone, so the file stays tiny
    // however large a size it claims.
    std::string png = bandedPNG(3, 1);
    auto put32 = [&](size_t at, uint32_t v) {
        // PNG numbers have their highest byte first: 100000 is 0x000186A0 and is stored as 00 01
        // 86 A0.
        for (int i = 0; i < 4; ++i) png[at + size_t(i)] = char((v >> (24 - 8 * i)) & 0xff);
    };
    // After the 8-byte signature come the header chunk's length (at 8) and type (at 12), then the
    // width at 16 and the height at 20.
    put32(16, width);
    put32(20, height);
    // Must come after both sizes are written, since the checksum covers them: 17 bytes from offset
    // 12, which are the 4 of the chunk type and the 13 of its data. With a stale checksum the file
    // could be refused as damaged before its size is looked at.
    put32(29, pickCrc32(reinterpret_cast<const uint8_t*>(png.data()) + 12, 17));
    return png;
}

// A 4 × 2 GIF, each row red, green, green, blue. The LZW data holds only
// literal codes with a clear code after every two, so the code size stays 3.
std::string fourByTwoGIF() {
    // Palette indices, two rows of four: 0 is red, 1 green, 2 blue.
    const int indices[] = {0, 1, 1, 2, 0, 1, 1, 2};
    // With a minimum code size of 2, codes 0–3 are literals, 4 clears the table and 5 ends the
    // data. The stream opens with a clear.
    std::vector<int> codes = {4};
    int since = 0;
    for (int idx : indices) {
        // After a clear, two literals add one table entry, number 6. A third would add number 7,
        // fill the 3-bit range and make the reader expect 4-bit codes from then on.
        if (since == 2) {
            codes.push_back(4);
            since = 0;
        }
        codes.push_back(idx);
        ++since;
    }
    codes.push_back(5);
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        // GIF packs codes from the lowest bit up. The first three codes 4, 0, 1 become 4 + (0 <<
        // 3) + (1 << 6) = 0x44, which is the first byte out; the ninth bit stays in acc for the
        // next one.
        acc |= uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8) {
            data += char(acc & 0xff);
            acc >>= 8;
            bits -= 8;
        }
    }
    // There are 13 codes (8 literals, 4 clears, 1 end), so 39 bits: four whole bytes leave the
    // loop and the last 7 bits go out here, padded with zeros.
    if (bits > 0) data += char(acc & 0xff);
    std::string g = "GIF89a";
    // The explicit lengths here and in the next two pieces keep the zero bytes inside the
    // literals; without them each string would end at its first zero.
    g += std::string("\x04\x00\x02\x00\xF1\x00\x00", 7);
    g += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
    g += std::string("\x2C\x00\x00\x00\x00\x04\x00\x02\x00\x00", 10);
    // The minimum code size, which must agree with the clear code 4 and end code 5 used above.
    g += char(2);
    // The length of the data block is a single byte, so this way of writing it holds for at most
    // 255 bytes; here it is 5.
    g += char(data.size());
    g += data;
    // An empty block closes the picture data, and the 0x3B after it closes the file.
    g += char(0);
    g += char(0x3B);
    return g;
}

// Keeps the picker's answers so that a test can count and inspect them after the picker has moved
// on or gone. Picks are stored as copies, in the order they arrive.
class PickLog : public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerInfo& info) override {
        picks.push_back(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override {
        ++cancels;
        // Calls the interface's own default answer, which takes a presented picker down. It is off
        // unless a test asks for it, because in most tests the picker is the window's root and was
        // not presented by anyone.
        if (dismissOnCancel) ImagePickerControllerDelegate::imagePickerControllerDidCancel(picker);
    }
    std::vector<ImagePickerInfo> picks;
    int cancels = 0;
    bool dismissOnCancel = false;
};

// One control byte and one byte that cannot occur in UTF-8. On disk the name has these raw bytes;
// the tests look the row up by its escaped form, bad\x01name\xff.png.
const char kHostileName[] = "bad\x01name\xff.png";

// A folder with a PNG, a JPEG, a GIF, a text file named .png, a picture whose
// header claims 100000 × 100000 pixels, a hidden picture, a hostile name, a
// sub-folder with a picture, and links into and out of the folder.
class PickerTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The root is one level below the temporary folder, which leaves room for files that exist
        // but lie outside the root.
        root = dir.path() + "/pics";
        ASSERT_TRUE(core::createDirectories(root + "/sub").ok());
        writeBytes(root + "/banded.png", bandedPNG(60, 40));
        // JPEG loses detail, so this picture is checked for its format and for having a thumbnail,
        // not for exact colours.
        auto jpeg = gfx::Image::filled(30, 20, Color(0.2, 0.4, 0.8)).encodeJPEG(0.9);
        ASSERT_TRUE(jpeg.ok());
        writeBytes(root + "/photo.jpg", jpeg.value());
        writeBytes(root + "/anim.gif", fourByTwoGIF());
        // The ending says picture and the bytes say text, so a listing that went by names would
        // show it.
        writeBytes(root + "/notes.png", "just some text, not a picture\n");
        writeBytes(root + "/huge.png", claimedSizePNG(100000, 100000));
        writeBytes(root + "/.hidden.png", bandedPNG(4, 2));
        writeBytes(root + "/" + kHostileName, bandedPNG(4, 2));
        writeBytes(root + "/sub/inner.png", bandedPNG(6, 2));
        writeBytes(dir.path() + "/outside.png", bandedPNG(4, 2));
        // Three links: one to a file outside the root, one to the folder above it, and one that
        // stays inside. The last has a relative target, which the system resolves from the folder
        // holding the link. If an assertion fails here, the test body is skipped but TearDown
        // still runs, possibly without a picker.
        ASSERT_EQ(::symlink((dir.path() + "/outside.png").c_str(), (root + "/link-out.png").c_str()), 0);
        ASSERT_EQ(::symlink(dir.path().c_str(), (root + "/up").c_str()), 0);
        ASSERT_EQ(::symlink("sub/inner.png", (root + "/link-in.png").c_str()), 0);
    }
    void TearDown() override {
        // The window lets go of the picker first, so that the reset below can release it. A test
        // that resets the picker itself has to clear the window too, since this line is then
        // skipped.
        if (picker) setRootViewController(window(), nullptr);
        picker.reset();
        CtlTest::TearDown();
    }

    // Sets everything up before the picker goes into the window, then waits for its first folder.
    // Tests that need other settings, or want to catch the picker while it is still busy, build it
    // by hand instead.
    void open(bool allowsEditing = false) {
        picker = std::make_shared<ImagePickerController>();
        picker->setRootFolder(root);
        picker->setAllowsEditing(allowsEditing);
        picker->setImagePickerDelegate(log);
        setRootViewController(window(), picker);
        waitIdle();
    }
    // Runs the main queue until the picker has nothing left to load, thumbnails included, and
    // gives up after 30 seconds. Tests also call it after a tap or pickFile and read the
    // delegate's answer straight afterwards. A failed assertion leaves this helper alone; the
    // calling test goes on.
    void waitIdle() {
        ASSERT_TRUE(core::MainQueue::shared().runUntil([&] { return !picker->isLoading(); }, 30));
        settle();
    }
    // Looked up anew at each call, because opening a folder or going back changes which controller
    // is on top.
    ImagePickerFolderController& top() { return *picker->topFolderController(); }
    // Finds a row by its name as shown, not as stored on disk, and returns -1 if there is none.
    // The result serves both as an index into entries() and thumbnailAt() and as the row in
    // section 0 of the table.
    int rowOf(const std::string& displayName) {
        const auto& list = top().entries();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].displayName == displayName) return int(i);
        }
        return -1;
    }
    // ASSERT cannot be used in a function that returns a value, so a missing name is recorded as a
    // failure and the first entry stands in for it; with an empty list, at() throws. Read the
    // entry before moving to another folder, as it belongs to the list on top.
    const PictureFolderEntry& entry(const std::string& displayName) {
        int i = rowOf(displayName);
        EXPECT_GE(i, 0) << displayName;
        return top().entries().at(size_t(i < 0 ? 0 : i));
    }
    // Taps a row through the screen, as a finger would, rather than calling the table's delegate.
    // The row is scrolled into view first and a turn is run, so that its rectangle is measured
    // where the row really lies when the tap comes.
    void tapRow(const std::string& displayName) {
        int i = rowOf(displayName);
        ASSERT_GE(i, 0) << displayName;
        TableView& t = top().tableView();
        t.scrollToRowAtIndexPath(IndexPath(0, i), TableViewScrollPosition::Middle, false);
        screen->runTurn();
        Rect r = t.rectForRowAtIndexPath(IndexPath(0, i));
        // The middle of the row, turned from the table's coordinates into those the screen's tap
        // expects.
        screen->tap(t.convertPointTo(Point(r.midX(), r.midY()), nullptr));
        screen->runTurn();
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : top().entries()) out.push_back(e.displayName);
        return out;
    }

    // Declared before the picker and so destroyed after it: the files are still there while the
    // picker goes.
    testsupport::TempDir dir;
    std::string root;
    std::shared_ptr<PickLog> log = std::make_shared<PickLog>();
    std::shared_ptr<ImagePickerController> picker;
};

TEST(PictureNames, HostileNamesAreShownEscaped) {
    struct Case {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"plain.png", "plain.png"},
        {"caf\xc3\xa9.jpg", "caf\xc3\xa9.jpg"},
        {"a\nb.png", "a\\nb.png"},
        {"bell\x07.png", "bell\\x07.png"},
        {"del\x7f.png", "del\\x7f.png"},
        {"broken\xff\xfe.png", "broken\\xff\\xfe.png"},
        {"cut\xe2\x82.png", "cut\\xe2\\x82.png"},
        {"back\\x41.png", "back\\\\x41.png"},
        // A right-to-left override turning "gpj.exe" around.
        {"photo\xe2\x80\xaegpj.exe", "photo\\u{202e}gpj.exe"},
        {"c1\xc2\x85.png", "c1\\u{0085}.png"},
        {"real\xef\xbf\xbd.png", "real\xef\xbf\xbd.png"},
        // Characters that show nothing: two names differing by one look alike.
        {"zero\xe2\x80\x8bwidth.png", "zero\\u{200b}width.png"},
        {"join\xe2\x80\x8c\xe2\x80\x8d.png", "join\\u{200c}\\u{200d}.png"},
        {"word\xe2\x81\xa0joiner.png", "word\\u{2060}joiner.png"},
        {"\xef\xbb\xbf" "bom.png", "\\u{feff}bom.png"},
        {"soft\xc2\xadhyphen.png", "soft\\u{00ad}hyphen.png"},
        {"filler\xe3\x85\xa4.png", "filler\\u{3164}.png"},
        {"cgj\xcd\x8f.png", "cgj\\u{034f}.png"},
        {"tag\xf3\xa0\x80\x81.png", "tag\\u{e0001}.png"},
        // Visible letters of other scripts stay as they are.
        {"\xd0\xb6\xd1\x83\xd0\xba \xe6\x97\xa5.png", "\xd0\xb6\xd1\x83\xd0\xba \xe6\x97\xa5.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureFolder::displayName(c.raw), c.shown) << c.raw;
}

TEST(PictureNames, SourcesAvailable) {
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::PhotoLibrary));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));
}

TEST_F(PickerTest, FolderListsPicturesByTheirBytesAndStaysInsideTheRoot) {
    // The allowed root is given in resolved form, since the temporary folder's own path may run
    // through a link; the path expected for link-in.png below is built the same way.
    auto listed = PictureFolder::list(root, {PictureFolder::resolveFolder(root)}, gfx::kMaxImageFileBytes);
    ASSERT_TRUE(listed.ok());
    std::vector<std::string> shown;
    for (const auto& e : listed.value()) shown.push_back(e.displayName);
    // Folders first; no text file, hidden file, or link leading out of the root.
    EXPECT_EQ(shown, (std::vector<std::string>{"sub", "anim.gif", "bad\\x01name\\xff.png", "banded.png", "huge.png",
                                               "link-in.png", "photo.jpg"}));
    const auto& e = listed.value();
    // The indices rest on the order checked above: the folder at 0, then the files by name, with
    // anim.gif at 1, link-in.png at 5 and photo.jpg at 6.
    EXPECT_TRUE(e[0].isFolder());
    EXPECT_EQ(e[1].format, gfx::ImageFormat::GIF);
    EXPECT_EQ(e[6].format, gfx::ImageFormat::JPEG);
    // The link inside the root stands for its target.
    EXPECT_EQ(e[5].path, PictureFolder::resolveFolder(root) + "/sub/inner.png");

    // A link to the parent cannot be listed either.
    auto up = PictureFolder::list(root + "/up", {PictureFolder::resolveFolder(root)}, gfx::kMaxImageFileBytes);
    // The folder up resolves to lies above the root, so the whole listing fails instead of coming
    // back empty.
    EXPECT_FALSE(up.ok());
}

TEST_F(PickerTest, LoadingRefusesWhatItCannotOpen) {
    // The signature and header fill the first 33 bytes, so 60 bytes still show a PNG with a
    // readable size but break off in what follows. That is why Damaged is expected and not
    // NotAPicture.
    writeBytes(root + "/cut.png", bandedPNG(60, 40).substr(0, 60));
    std::string here = PictureFolder::resolveFolder(root);
    struct Case {
        std::string path;
        int64_t cap;
        // 0 marks a picture that must load; says is then not looked at. Otherwise says is a piece
        // to be found in the refusal message, not the whole of it.
        int64_t code;
        std::string says;
    } cases[] = {
        {here + "/banded.png", gfx::kMaxImageFileBytes, 0, ""},
        {here + "/banded.png", 100, pictureerr::TooLarge, "at most 100 bytes"},
        {here + "/huge.png", gfx::kMaxImageFileBytes, pictureerr::TooLarge, "100000 × 100000 pixels"},
        {here + "/notes.png", gfx::kMaxImageFileBytes, pictureerr::NotAPicture, "Not a PNG"},
        {here + "/cut.png", gfx::kMaxImageFileBytes, pictureerr::Damaged, "damaged"},
        {here + "/sub", gfx::kMaxImageFileBytes, pictureerr::Unreadable, "not a regular file"},
        {here + "/missing.png", gfx::kMaxImageFileBytes, pictureerr::Unreadable, "Cannot be read"},
        // The link itself is not followed: only resolved paths are opened.
        {here + "/link-in.png", gfx::kMaxImageFileBytes, pictureerr::Unreadable, "Cannot be read"},
    };
    for (const auto& c : cases) {
        auto r = PictureFolder::loadPicture(c.path, c.cap, gfx::DecodeLimits());
        if (c.code == 0) {
            EXPECT_TRUE(r.ok()) << c.path;
            continue;
        }
        // Stops the test here, because the lines below read the error, which a successful result
        // does not have.
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_TRUE(r.error().is(pictureerr::kDomain, c.code)) << c.path << ": " << r.error().describe();
        EXPECT_NE(PictureFolder::refusalMessage(r.error()).find(c.says), std::string::npos) << r.error().message;
    }
    // The decoder's own pixel cap counts too.
    gfx::DecodeLimits small;
    // The picture has 60 × 40 = 2400 pixels. Going over the decoder's limit must come back under
    // the same domain and code as going over the byte cap, so that callers have one case to
    // handle.
    small.maxPixels = 100;
    auto r = PictureFolder::loadPicture(here + "/banded.png", gfx::kMaxImageFileBytes, small);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().is(pictureerr::kDomain, pictureerr::TooLarge));
}

TEST_F(PickerTest, ListShowsRowsWithThumbnailsAndRefusals) {
    open();
    EXPECT_EQ(top().title(), "pics");
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "anim.gif", "bad\\x01name\\xff.png", "banded.png", "huge.png",
                                                 "link-in.png", "photo.jpg"}));
    // The facts about a picture come with its entry: the size is known from the listing, without
    // the picture being picked.
    EXPECT_TRUE(entry("banded.png").isPickable());
    EXPECT_EQ(entry("banded.png").pixelSize, Size(60, 40));
    EXPECT_FALSE(top().thumbnailAt(size_t(rowOf("banded.png"))).isNull());
    EXPECT_FALSE(top().thumbnailAt(size_t(rowOf("anim.gif"))).isNull());
    EXPECT_FALSE(top().thumbnailAt(size_t(rowOf("photo.jpg"))).isNull());
    // The thumbnail is the centre square: green from edge to edge.
    gfx::Image thumb = top().thumbnailAt(size_t(rowOf("banded.png")));
    EXPECT_EQ(thumb.pixelWidth(), thumb.pixelHeight());
    // Checked three pixels in from either side, with some tolerance for blending when the picture
    // is scaled. Had the whole 60 × 40 picture been squeezed into the square, the outer sixth on
    // the left would be red and on the right blue.
    EXPECT_TRUE(uitest::near(thumb.pixelARGB(3, thumb.pixelHeight() / 2), 0x00ff00, 24));
    EXPECT_TRUE(uitest::near(thumb.pixelARGB(thumb.pixelWidth() - 4, thumb.pixelHeight() / 2), 0x00ff00, 24));

    const PictureFolderEntry& huge = entry("huge.png");
    // An oversized picture keeps its row and carries its reason in message; it has no thumbnail.
    EXPECT_EQ(huge.kind, PictureFolderEntry::Kind::TooLarge);
    EXPECT_NE(huge.message.find("100000 × 100000"), std::string::npos) << huge.message;
    EXPECT_TRUE(top().thumbnailAt(size_t(rowOf("huge.png"))).isNull());

    // The cells say the same.
    TableView& t = top().tableView();
    auto cell = t.cellForRowAtIndexPath(IndexPath(0, rowOf("banded.png")));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel().text(), "banded.png");
    // The byte count is taken from the entry because the encoder decides how long the file gets.
    EXPECT_EQ(cell->detailTextLabel()->text(), "PNG · 60 × 40 · " + PictureFolder::formatBytes(entry("banded.png").bytes));
}

TEST_F(PickerTest, TappingAPictureHandsTheOriginal) {
    open(false);
    tapRow("banded.png");
    waitIdle();
    ASSERT_EQ(log->picks.size(), 1u);
    const ImagePickerInfo& info = log->picks[0];
    EXPECT_EQ(info.originalImage.pixelWidth(), 60);
    EXPECT_EQ(info.originalImage.pixelHeight(), 40);
    // The corner lies in the red band, outside the centre square, so a red pixel shows that the
    // picture was handed over uncropped.
    EXPECT_EQ(info.originalImage.pixelARGB(0, 0), kPickRed);
    EXPECT_TRUE(info.editedImage.isNull());
    EXPECT_EQ(info.path, PictureFolder::resolveFolder(root) + "/banded.png");
    EXPECT_EQ(log->cancels, 0);
}

TEST_F(PickerTest, EditingHandsTheCentreSquareToo) {
    struct Case {
        const char* name;
        int width, height;
        // The centre square, in pixels of the original: x is (width - height) / 2 and the side is
        // the height. That gives 10 and 40 for the PNG, 1 and 2 for the GIF.
        Rect crop;
    } cases[] = {{"banded.png", 60, 40, Rect(10, 0, 40, 40)}, {"anim.gif", 4, 2, Rect(1, 0, 2, 2)}};
    open(true);
    for (const auto& c : cases) {
        // The picker stays open after a pick, so one picker serves both cases and the log has to
        // be emptied in between.
        log->picks.clear();
        tapRow(c.name);
        waitIdle();
        ASSERT_EQ(log->picks.size(), 1u) << c.name;
        const ImagePickerInfo& info = log->picks[0];
        EXPECT_EQ(info.originalImage.pixelWidth(), c.width) << c.name;
        EXPECT_EQ(info.originalImage.pixelHeight(), c.height) << c.name;
        EXPECT_EQ(info.originalImage.pixelARGB(0, 0), kPickRed) << c.name;
        EXPECT_EQ(info.originalImage.pixelARGB(c.width - 1, c.height - 1), kPickBlue) << c.name;
        EXPECT_EQ(info.cropRect, c.crop) << c.name;
        ASSERT_EQ(info.editedImage.pixelWidth(), c.height) << c.name;
        ASSERT_EQ(info.editedImage.pixelHeight(), c.height) << c.name;
        // Green in two opposite corners means that the crop takes in neither the red band on its
        // left nor the blue one on its right; being off by one column would show.
        EXPECT_EQ(info.editedImage.pixelARGB(0, 0), kPickGreen) << c.name;
        EXPECT_EQ(info.editedImage.pixelARGB(c.height - 1, c.height - 1), kPickGreen) << c.name;
    }
}

TEST_F(PickerTest, RefusedPicturesExplainThemselvesAndAnswerNothing) {
    open();
    tapRow("huge.png");
    waitIdle();
    ASSERT_NE(picker->refusalAlert(), nullptr);
    EXPECT_NE(picker->refusalAlert()->message().find("100000 × 100000"), std::string::npos);
    EXPECT_TRUE(log->picks.empty());
    // Closing the alert must also make the picker forget it, which is checked once the closing has
    // settled.
    picker->refusalAlert()->clickButton(0);
    settle();
    EXPECT_EQ(picker->refusalAlert(), nullptr);
}

TEST_F(PickerTest, FilesOverTheByteCapAreRefusedWithTheirSize) {
    picker = std::make_shared<ImagePickerController>();
    picker->setRootFolder(root);
    // Set before the picker is shown, so that the first listing already judges files by it.
    // banded.png is longer than 100 bytes and gets a TooLarge entry instead of a pickable one.
    picker->setMaximumFileBytes(100);
    picker->setImagePickerDelegate(log);
    setRootViewController(window(), picker);
    waitIdle();
    const PictureFolderEntry& e = entry("banded.png");
    EXPECT_EQ(e.kind, PictureFolderEntry::Kind::TooLarge);
    EXPECT_NE(e.message.find("Too large: "), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("at most 100 bytes"), std::string::npos) << e.message;
    // Asked in code, too, the file is refused.
    picker->pickFile(root + "/banded.png");
    waitIdle();
    EXPECT_TRUE(log->picks.empty());
    ASSERT_NE(picker->refusalAlert(), nullptr);
}

TEST_F(PickerTest, PicksOutsideTheRootAreRefused) {
    open();
    // The file is a perfectly good picture; what rules it out is its place, one level above the
    // root.
    picker->pickFile(dir.path() + "/outside.png");
    waitIdle();
    EXPECT_TRUE(log->picks.empty());
    EXPECT_NE(picker->refusalAlert(), nullptr);
}

TEST_F(PickerTest, UnreadableFilesAreShownAsSuch) {
    // File permissions do not stop the superuser, so the locked files would open and the test
    // would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeBytes(root + "/locked.png", bandedPNG(4, 2));
    ASSERT_EQ(::chmod((root + "/locked.png").c_str(), 0), 0);
    writeBytes(root + "/locked.txt", "text");
    // Neither file's bytes can be looked at, which leaves the name to go by: the .png gets a row
    // saying that it cannot be read, the .txt gets none.
    ASSERT_EQ(::chmod((root + "/locked.txt").c_str(), 0), 0);
    open();
    EXPECT_EQ(entry("locked.png").kind, PictureFolderEntry::Kind::Unreadable);
    EXPECT_NE(entry("locked.png").message.find("Cannot be read"), std::string::npos);
    EXPECT_EQ(rowOf("locked.txt"), -1);
}

TEST_F(PickerTest, FoldersOpenAndGoBackUp) {
    open();
    tapRow("sub");
    settle();
    waitIdle();
    // The sub-folder is a second controller pushed on top of the first, so going back finds the
    // first list still there.
    ASSERT_EQ(picker->viewControllers().size(), 2u);
    EXPECT_EQ(top().title(), "sub");
    EXPECT_EQ(names(), (std::vector<std::string>{"inner.png"}));
    EXPECT_NE(picker->navigationBar().backButton(), nullptr);
    picker->popViewController(true);
    settle();
    EXPECT_EQ(picker->viewControllers().size(), 1u);
    EXPECT_EQ(top().title(), "pics");
}

TEST_F(PickerTest, SeveralRootsStartWithTheirList) {
    picker = std::make_shared<ImagePickerController>();
    // The first root is given twice and must appear once, while sub keeps a row of its own
    // although it lies inside pics. With several roots the picker starts with a list of them; with
    // one, as in open(), it starts in that folder.
    picker->setRootFolders({root, root + "/sub", root});
    setRootViewController(window(), picker);
    waitIdle();
    EXPECT_EQ(top().title(), "Photos");
    EXPECT_EQ(names(), (std::vector<std::string>{"pics", "sub"}));
    tapRow("sub");
    settle();
    waitIdle();
    EXPECT_EQ(names(), (std::vector<std::string>{"inner.png"}));
}

TEST_F(PickerTest, CancelAnswersCancel) {
    open();
    BarButtonItem* cancel = top().navigationItem().rightBarButtonItem().get();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->systemItem(), BarButtonSystemItem::Cancel);
    // Cancelling from code reports to the delegate exactly once. The log does not dismiss here, as
    // the picker is the window's root.
    picker->cancel();
    EXPECT_EQ(log->cancels, 1);
    EXPECT_TRUE(log->picks.empty());
}

TEST_F(PickerTest, CancelByDefaultDismissesThePresentedPicker) {
    auto base = std::make_shared<ViewController>();
    setRootViewController(window(), base);
    picker = std::make_shared<ImagePickerController>();
    picker->setRootFolder(root);
    // Lets the log pass the cancel on to the interface's default, which is what is tested here.
    log->dismissOnCancel = true;
    picker->setImagePickerDelegate(log);
    base->presentViewController(picker, false);
    waitIdle();
    ASSERT_EQ(base->presentedViewController(), picker.get());
    // The Cancel button on the bar.
    View* button = top().navigationItem().rightBarButtonItem()->view();
    ASSERT_NE(button, nullptr);
    tap(*button);
    settle();
    EXPECT_EQ(log->cancels, 1);
    EXPECT_EQ(base->presentedViewController(), nullptr);
    // Cleared by hand because the reset below makes TearDown skip it, and base would otherwise
    // stay in the window.
    setRootViewController(window(), nullptr);
    picker.reset();
}

TEST_F(PickerTest, GoingAwayWhileThumbnailsDecodeIsSafe) {
    // Enough large pictures that the worker is still busy when the picker goes.
    std::string big = bandedPNG(1600, 1200);
    for (int i = 0; i < 12; ++i) writeBytes(root + "/big" + std::to_string(i) + ".png", big);
    picker = std::make_shared<ImagePickerController>();
    picker->setRootFolder(root);
    picker->setImagePickerDelegate(log);
    setRootViewController(window(), picker);
    // Waits for the rows alone and not for waitIdle(): the rows are there before the thumbnails
    // are done, and this gap is the moment the test needs.
    ASSERT_TRUE(core::MainQueue::shared().runUntil([&] { return !top().entries().empty(); }, 30));
    EXPECT_TRUE(picker->isLoading());
    std::weak_ptr<ImagePickerController> weak = picker;
    setRootViewController(window(), nullptr);
    picker.reset();
    // Expired at once means that the reset dropped the last owner; a worker or a waiting answer
    // that kept the picker alive would fail here.
    EXPECT_TRUE(weak.expired());
    // Answers still on their way are dropped.
    (void)core::MainQueue::shared().runUntil([] { return false; }, 0.5);
    EXPECT_TRUE(log->picks.empty());
}

TEST_F(PickerTest, GoingAwayWhileAPickDecodesAnswersNothing) {
    writeBytes(root + "/big.png", bandedPNG(1600, 1200));
    open();
    picker->pickFile(root + "/big.png");
    // True as soon as pickFile returns, since the decoding goes on in the background.
    EXPECT_TRUE(picker->isPicking());
    // The row shows that it works.
    screen->runTurn();
    auto cell = top().tableView().cellForRowAtIndexPath(IndexPath(0, rowOf("big.png")));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(std::dynamic_pointer_cast<ActivityIndicatorView>(cell->accessoryView()));
    // Another tap meanwhile starts nothing.
    picker->pickFile(root + "/banded.png");
    // The picker goes while its pick is still open. The queue then runs for half a second with a
    // condition that never comes true, giving a late answer time to arrive; neither the first
    // picture nor the second may reach the log.
    setRootViewController(window(), nullptr);
    picker.reset();
    (void)core::MainQueue::shared().runUntil([] { return false; }, 0.5);
    EXPECT_TRUE(log->picks.empty());
}

// The same folder and helpers on a tablet, for the popover test.
class TabletPickerTest : public PickerTest {
protected:
    DeviceKind device() const override { return DeviceKind::Tablet; }
};

TEST_F(TabletPickerTest, WorksInsideAPopover) {
    auto base = std::make_shared<ViewController>();
    setRootViewController(window(), base);
    picker = std::make_shared<ImagePickerController>();
    picker->setRootFolder(root);
    picker->setAllowsEditing(true);
    picker->setImagePickerDelegate(log);
    auto popover = std::make_shared<PopoverController>(picker);
    popover->presentFromRect(Rect(384, 200, 1, 1), *base->view(), ArrowUp, false);
    waitIdle();
    ASSERT_TRUE(popover->isPopoverVisible());
    // The popover takes its size from the picker, here far smaller than the tablet's screen.
    EXPECT_EQ(popover->popoverContentSize(), Size(320, 480));
    tapRow("banded.png");
    waitIdle();
    ASSERT_EQ(log->picks.size(), 1u);
    // The side of the centre square of the 60 × 40 picture, so editing works here as it does in a
    // window of its own.
    EXPECT_EQ(log->picks[0].editedImage.pixelWidth(), 40);
    // The popover is closed before the window is emptied, and the window is emptied here because
    // TearDown leaves it alone once picker is null.
    popover->dismiss(false);
    settle();
    setRootViewController(window(), nullptr);
    picker.reset();
}

}  // namespace
