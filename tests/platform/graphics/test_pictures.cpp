// The picture table, the icon theme lookup, SVG drawing, the drawings made by
// code and the cache of made pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "graphics/Context.h"
#include "graphics/IconTheme.h"
#include "graphics/Image.h"
#include "graphics/Pictures.h"
#include "graphics/Resources.h"
#include "graphics/Svg.h"
#include "graphics/Text.h"
#include "support/TestSupport.h"

using gfx::Color;
using gfx::Image;
using gfx::PictureKind;
using gfx::PictureRequest;
using gfx::Pictures;
using gfx::PictureTable;
using gfx::Size;

namespace {

// Pixels whose alpha is at least `minAlpha` (0..255).
int paintedPixels(const Image& image, uint32_t minAlpha = 128) {
    int n = 0;
    // The top byte of an ARGB value is its alpha. Callers choose the threshold by what they look
    // for: 8 finds even a soft shadow, 255 counts fully opaque pixels, and the default 128 means
    // at least half covered.
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) n += (image.pixelARGB(x, y) >> 24) >= minAlpha;
    return n;
}

// Pixels with a clearly coloured (not grey) hue.
int colouredPixels(const Image& image) {
    int n = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const Color c = image.pixel(x, y);
            if (c.a < 0.5) continue;
            // The spread between the strongest and weakest channel tells colour from grey. The
            // dark icon grey #2e3436 has a spread of 8/255, about 0.03, and is not counted; pure
            // red has 1 and is.
            const double hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
            n += hi - lo > 0.3;
        }
    }
    return n;
}

// Gives a readable kind for failure messages. The switch has no default, so a compiler can warn
// when a kind is added without a name here.
const char* kindName(PictureKind k) {
    switch (k) {
        case PictureKind::File: return "file";
        case PictureKind::Icon: return "icon";
        case PictureKind::Emoji: return "emoji";
        case PictureKind::Drawn: return "drawn";
    }
    return "?";
}

// The program's resource folder and an empty cache for each test.
class PicturesTest : public ::testing::Test {
protected:
    // The old root is saved before it is replaced. The caches are emptied after the root and scale
    // are set, so pictures made by an earlier test cannot answer for this one.
    void SetUp() override {
        oldRoot_ = gfx::Resources::root();
        gfx::Resources::setRoot(testsupport::sourceDir() + "/resources");
        gfx::setScreenScale(1);
        Pictures::clearCache();
        Image::clearNamedCache();
    }
    // This runs even when an ASSERT ended the test early. Tests may leave the root at a temporary
    // folder that is already deleted, the scale at 2 or the cache limit at 64 KB, so each of these
    // is set again here.
    void TearDown() override {
        Pictures::setCacheLimit(8 * 1024 * 1024);
        Pictures::clearCache();
        gfx::Resources::setRoot(oldRoot_);
        Image::clearNamedCache();
        gfx::setScreenScale(1);
    }
    // The resource root in force before the test, put back in TearDown.
    std::string oldRoot_;
};

}  // namespace

// ---------------------------------------------------------------- the table's form

TEST(PictureTableTest, LinesAreReadWithTheirOptions) {
    auto t = PictureTable::parse(
        "# a comment\n"
        "\n"
        "searchTab   icon   system-search-symbolic  26x26\n"
        "lock        icon   changes-prevent-symbolic 14x14 tint=7A7A7A80 glyph=10   # trailing note\n"
        "VB_smile.gif emoji 1F642 20x20\n"
        "VB_peace.gif emoji 270C+FE0F 20x20\n"
        "frame79x79  drawn  frame:3 79x79\n"
        "dir/arrow.png file dir/arrow.png -\n");
    ASSERT_TRUE(t.ok()) << t.error().describe();
    // Eight lines give six entries: the comment and the blank line produce none, though they still
    // count for the line numbers.
    ASSERT_EQ(t->entries().size(), 6u);
    const gfx::PictureEntry* lock = t->find("lock");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->kind, PictureKind::Icon);
    EXPECT_EQ(lock->source, "changes-prevent-symbolic");
    EXPECT_EQ(lock->size, Size(14, 14));
    ASSERT_TRUE(lock->tint.has_value());
    EXPECT_NEAR(lock->tint->r, 0x7A / 255.0, 1e-9);
    // A tint of eight digits ends with its alpha: 7A7A7A80 is the grey 0x7A at 0x80/255, about
    // half opaque.
    EXPECT_NEAR(lock->tint->a, 0x80 / 255.0, 1e-9);
    EXPECT_EQ(lock->glyph, 10);
    EXPECT_EQ(lock->line, 4);
    // Code points become UTF-8 text.
    EXPECT_EQ(t->find("VB_smile.gif")->source, "\xF0\x9F\x99\x82");
    // A plus sign joins code points into one text: 270C gives three bytes, and the variation
    // selector FE0F gives three more.
    EXPECT_EQ(t->find("VB_peace.gif")->source, "\xE2\x9C\x8C\xEF\xB8\x8F");
    // A dash leaves the size empty, which means the file's own size. The name may contain a
    // folder.
    EXPECT_EQ(t->find("dir/arrow.png")->size, Size());
}

TEST(PictureTableTest, NamesAreFoundWithOrWithoutTheirExtension) {
    auto t = PictureTable::parse("avatar50x50 drawn silhouette 50x50\nVB_smile.gif emoji 1F642 20x20\n");
    ASSERT_TRUE(t.ok());
    // The lookup ignores a .png ending in either letter case and an @2x mark, and finds an entry
    // listed as .gif without its extension or with .png instead. The name itself must match in
    // full and in case, so "avatar" and "Avatar50x50" find nothing, and .svg is not an ending that
    // is dropped.
    struct Case {
        const char* asked;
        const char* found;  // nullptr: none
    } cases[] = {
        {"avatar50x50", "avatar50x50"},     {"avatar50x50.png", "avatar50x50"}, {"avatar50x50@2x.png", "avatar50x50"},
        {"avatar50x50.PNG", "avatar50x50"}, {"VB_smile.gif", "VB_smile.gif"},   {"VB_smile", "VB_smile.gif"},
        {"VB_smile.png", "VB_smile.gif"},   {"avatar", nullptr},                {"Avatar50x50", nullptr},
        {"avatar50x50.svg", nullptr},       {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const gfx::PictureEntry* e = t->find(c.asked);
        if (!c.found) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->name, c.found);
        }
    }
}

TEST(PictureTableTest, BadLinesNameTheirLine) {
    // Each of these breaks one rule of the form, so a line that starts to parse points at the
    // check that was lost.
    const char* bad[] = {
        "a icon x",                        // no size
        "a sprite x 10x10",                // unknown kind
        "a icon x 10",                     // size without height
        "a icon x 0x10",                   // empty size
        "a icon x 10x10000",               // too large
        "a icon x -",                      // only files take their own size
        "a icon x 10x10 tint=red",         // not a colour
        "a icon x 10x10 tint=12345",       // five digits
        "a icon x 10x10 glyph=0",          // empty glyph
        "a icon x 10x10 shade=1",          // unknown option
        "a emoji 1F64G 20x20",             // not hexadecimal
        "a emoji D800 20x20",              // a surrogate
        "a emoji 110000 20x20",            // beyond Unicode
        "a emoji 1F642++1F642 20x20",      // an empty code point
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        auto t = PictureTable::parse(std::string("ok drawn picture 10x10\n") + line + "\n");
        ASSERT_FALSE(t.ok());
        EXPECT_EQ(t.error().code, gfx::pictureerr::BadTable);
        EXPECT_NE(t.error().message.find("line 2"), std::string::npos) << t.error().message;
    }
    // A name listed twice, also in another spelling of the same picture.
    for (const char* twice : {"a drawn picture 1x1\na drawn picture 1x1\n", "a drawn picture 1x1\na.png drawn picture 1x1\n"}) {
        // The lookup treats "a" and "a.png" as one picture, so listing both would leave it unclear
        // which entry answers. The parser refuses the pair.
        auto t = PictureTable::parse(twice);
        ASSERT_FALSE(t.ok()) << twice;
        EXPECT_NE(t.error().message.find("twice"), std::string::npos);
    }
}

// ---------------------------------------------------------------- the program's table

TEST_F(PicturesTest, EveryPictureOfTheTableIsDrawn) {
    auto table = Pictures::table();
    ASSERT_TRUE(table.ok()) << table.error().describe();
    // The loop below would pass on an empty table, so a minimum number of entries is required
    // first.
    ASSERT_GT((*table)->entries().size(), 250u);
    std::set<std::string> drawingsUsed;
    for (const gfx::PictureEntry& e : (*table)->entries()) {
        SCOPED_TRACE(e.name + " (" + kindName(e.kind) + " " + e.source + ", line " + std::to_string(e.line) + ")");
        // An empty size asks for the entry's own size, 2 is the scale, and the missing ink leaves
        // the colour to the table.
        auto image = Pictures::image(e.name, PictureRequest{Size(), 2, std::nullopt});
        ASSERT_TRUE(image.ok()) << image.error().describe();
        EXPECT_EQ(image->name(), e.name);
        // File entries are left out because they may list a dash instead of a size, and then there
        // is nothing to compare with.
        if (e.kind != PictureKind::File) {
            // The natural size, at twice the pixels.
            EXPECT_EQ(image->pixelWidth(), int(std::ceil(e.size.width * 2)));
            EXPECT_EQ(image->pixelHeight(), int(std::ceil(e.size.height * 2)));
        }
        // Something is drawn (a frame and a shadow only partly, and softly).
        EXPECT_GT(paintedPixels(*image, 8), 0);
        if (e.kind == PictureKind::Icon) {
            // Icons come from the desktop's theme, never from the repository.
            auto file = gfx::IconTheme::file(e.source);
            ASSERT_TRUE(file.ok()) << file.error().describe();
            EXPECT_EQ(file->find(testsupport::sourceDir()), std::string::npos) << *file;
        }
        // The part before the colon names the drawing and the rest is its argument: "frame:3"
        // counts as "frame". Without a colon, find gives npos and substr keeps the whole source.
        if (e.kind == PictureKind::Drawn) drawingsUsed.insert(e.source.substr(0, e.source.find(':')));
    }
    // Every drawing of the code is used by some picture.
    for (const std::string& d : Pictures::drawingNames()) EXPECT_TRUE(drawingsUsed.count(d)) << d;
}

TEST_F(PicturesTest, SmiliesAreDrawnByTheColourEmojiFont) {
    auto table = Pictures::table();
    ASSERT_TRUE(table.ok());
    int smilies = 0;
    for (const gfx::PictureEntry& e : (*table)->entries()) {
        if (e.kind != PictureKind::Emoji) continue;
        ++smilies;
        SCOPED_TRACE(e.name);
        // A colour glyph keeps its own colours whatever the ink; a black and
        // white fallback glyph would take the ink.
        const gfx::Font font = gfx::Font::system(20);
        // The bitmap is made as large as the measured text, so both drawings have the same
        // dimensions and can be compared pixel by pixel.
        const Size size = gfx::measureLine(e.source, font);
        ASSERT_GT(size.width, 0);
        // Draws the emoji with the given ink; size, font and position stay the same, so a
        // difference between two results can come from the ink alone.
        auto draw = [&](Color ink) {
            gfx::Context ctx = gfx::Context::bitmap(size, 1);
            gfx::TextStyle style;
            style.color = ink;
            gfx::drawText(ctx, e.source, gfx::Point(0, 0), font, style);
            return ctx.makeImage();
        };
        const Image black = draw(Color::black()), red = draw(Color(1, 0, 0));
        // Two blank bitmaps would also be equal, so something must be painted before the
        // comparison means anything.
        EXPECT_GT(paintedPixels(black), 20);
        EXPECT_TRUE(gfxtest::samePixels(black, red)) << "not drawn by a colour font";
        // The text used inside a line of writing is the same UTF-8 string the table made from the
        // code points.
        EXPECT_EQ(Pictures::inlineText(e.name), e.source);
    }
    // Guards against a table whose emoji entries were lost, where the loop would have checked
    // nothing.
    EXPECT_GE(smilies, 210);
    // The common faces are coloured.
    for (const char* face : {"VB_smile.gif", "VB_wink.gif", "VB_biggrin.gif", "XF_frown.png", "Kunena_angry.png"}) {
        auto image = Pictures::image(face);
        ASSERT_TRUE(image.ok()) << face;
        // A grey or black glyph would count 0 here, so this catches a fallback font even if its
        // result did not change with the ink.
        EXPECT_GT(colouredPixels(*image), 60) << face;
    }
    // An inline text exists for emoji entries. A drawn picture and an unknown name both give an
    // empty optional, not an error.
    EXPECT_FALSE(Pictures::inlineText("avatar50x50").has_value());
    EXPECT_FALSE(Pictures::inlineText("no such picture").has_value());
}

TEST_F(PicturesTest, IconsTakeTheInkTheyAreAskedFor) {
    // Three inks far apart, white among them, show that the ink replaces the icon's own colour
    // instead of darkening or mixing with it.
    for (Color ink : {Color(1, 0, 0), Color(0, 0, 1), Color::white()}) {
        auto icon = Pictures::image("searchTab", PictureRequest{Size(), 2, ink});
        ASSERT_TRUE(icon.ok()) << icon.error().describe();
        // 52 pixels are the 26 points of the icon at scale 2; the ink does not change the size.
        EXPECT_EQ(icon->pixelWidth(), 52);
        int painted = 0;
        for (int y = 0; y < icon->pixelHeight(); ++y) {
            for (int x = 0; x < icon->pixelWidth(); ++x) {
                const Color c = icon->pixel(x, y);
                // Faint edge pixels are skipped; the colour is checked where the icon covers at
                // least half of the pixel.
                if (c.a < 0.5) continue;
                ++painted;
                EXPECT_NEAR(c.r, ink.r, 0.02);
                EXPECT_NEAR(c.g, ink.g, 0.02);
                EXPECT_NEAR(c.b, ink.b, 0.02);
            }
        }
        // Makes sure the colour checks above ran on a real shape and not on an empty picture.
        EXPECT_GT(painted, 100);
    }
    // Without an ink, the table's tint.
    auto sticky = Pictures::image("sticky");
    ASSERT_TRUE(sticky.ok());
    // One nearly opaque pixel with strong red and little blue is enough. Plain grey or black ink
    // cannot meet both conditions at once.
    bool orange = false;
    for (int y = 0; y < sticky->pixelHeight(); ++y)
        for (int x = 0; x < sticky->pixelWidth(); ++x)
            orange = orange || (sticky->pixel(x, y).a > 0.9 && sticky->pixel(x, y).r > 0.8 && sticky->pixel(x, y).b < 0.3);
    EXPECT_TRUE(orange);
}

TEST_F(PicturesTest, PlaceholdersLookLikeWhatTheyStandFor) {
    // The avatar: opaque, a light field and a darker figure in the middle.
    auto avatar = Pictures::image("avatar50x50", PictureRequest{Size(), 1, std::nullopt});
    ASSERT_TRUE(avatar.ok());
    // All 2500 pixels are fully opaque, so whatever lies under an avatar does not show through.
    EXPECT_EQ(paintedPixels(*avatar, 255), 50 * 50);
    // The three samples are the field near a corner, the head, and the body below it. Head and
    // body must share a shade, and the field must be lighter than both.
    const Color corner = avatar->pixel(1, 1), head = avatar->pixel(25, 20), body = avatar->pixel(25, 45);
    EXPECT_GT(corner.r, head.r + 0.1);
    EXPECT_NEAR(head.r, body.r, 0.02);
    // A frame: a border all round, and a clear middle that lets the picture
    // (or the busy indicator) under it show.
    auto frame = Pictures::image("frame79x79", PictureRequest{Size(), 1, std::nullopt});
    ASSERT_TRUE(frame.ok());
    // (39, 39) is the centre of 79 x 79. The point (10, 10) shows that the clear area reaches
    // close to the corner and is not just a hole in the middle.
    EXPECT_EQ(frame->pixelARGB(39, 39) >> 24, 0u);
    EXPECT_EQ(frame->pixelARGB(10, 10) >> 24, 0u);
    // One pixel in from each side, halfway along it: 77 is 79 - 2, the mirror of 1. The first pair
    // spells out its type so that the others can be deduced.
    for (auto [x, y] : {std::pair{1, 39}, {39, 1}, {77, 39}, {39, 77}}) EXPECT_GT(frame->pixelARGB(x, y) >> 24, 200u);
    // The broken picture differs from the picture loading (the crack).
    auto loading = Pictures::image("defaultImage", PictureRequest{Size(79, 79), 1, std::nullopt});
    auto broken = Pictures::image("brokenImage79x79", PictureRequest{Size(), 1, std::nullopt});
    ASSERT_TRUE(loading.ok() && broken.ok());
    EXPECT_FALSE(gfxtest::samePixels(*loading, *broken));
    EXPECT_EQ(paintedPixels(*broken, 255), 79 * 79);
}

TEST_F(PicturesTest, UnknownNamesAndBrokenLinesAreErrorsNotBlanks) {
    auto none = Pictures::image("noSuchPicture");
    ASSERT_FALSE(none.ok());
    // A name absent from the table has its own code, so callers can tell it from a listed picture
    // that cannot be made.
    EXPECT_EQ(none.error().code, gfx::pictureerr::NotListed);

    testsupport::TempDir res;
    // The temporary stream is closed at the end of the statement, so the table is complete on disk
    // before the root points to it. These lines are well formed; what fails is the source they
    // name, which shows when the picture is made.
    std::ofstream(res.file("pictures.table")) << "gone icon no-such-icon-symbolic 16x16\n"
                                                 "odd drawn no-such-drawing 16x16\n"
                                                 "frame drawn frame:40 16x16\n"
                                                 "missing file missing.png -\n"
                                                 "huge drawn picture 16x16\n";
    // The test clears no cache here, so the table has to follow the new root without help.
    gfx::Resources::setRoot(res.path());
    for (const char* name : {"gone", "odd", "frame", "missing"}) {
        auto image = Pictures::image(name);
        ASSERT_FALSE(image.ok()) << name;
        EXPECT_EQ(image.error().domain, gfx::pictureerr::kDomain);
        EXPECT_NE(image.error().code, gfx::pictureerr::NotListed) << name;
    }
    // The entry itself is fine at 16 x 16. The limit also applies to the size a caller asks for,
    // and going over it is the caller's error, not the table's. This result also proves that the
    // table with the four broken sources was read.
    auto huge = Pictures::image("huge", PictureRequest{Size(5000, 10), 1, std::nullopt});
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().code, gfx::pictureerr::BadRequest);
    // A folder without a table.
    testsupport::TempDir empty;
    gfx::Resources::setRoot(empty.path());
    auto noTable = Pictures::image("avatar50x50");
    ASSERT_FALSE(noTable.ok());
    // A folder without a table is told apart from a table without the name.
    EXPECT_EQ(noTable.error().code, gfx::pictureerr::NoTable);
}

TEST_F(PicturesTest, NamedImagesFallBackToTheTable) {
    // No file "avatar50x50.png": the table's drawing, under its name.
    auto avatar = Image::named("avatar50x50");
    ASSERT_TRUE(avatar.ok()) << avatar.error().describe();
    EXPECT_EQ(avatar->name(), "avatar50x50");
    EXPECT_EQ(avatar->size(), Size(50, 50));
    // The named cache is not emptied before the second lookup, so the picture made for scale 1
    // must not be handed out at scale 2.
    gfx::setScreenScale(2);
    auto sharp = Image::named("avatar50x50");
    ASSERT_TRUE(sharp.ok());
    // Twice the pixels for the same size in points: 50 x 50 points at scale 2 are 100 pixels a
    // side.
    EXPECT_EQ(sharp->pixelWidth(), 100);
    EXPECT_EQ(sharp->size(), Size(50, 50));
    // A file wins over the table; a name in neither is not found.
    testsupport::TempDir res;
    gfx::setScreenScale(1);
    // The table would draw "dot" 10 pixels wide and the file written below is 3 wide, so the width
    // alone tells which of the two answered.
    std::ofstream(res.file("pictures.table")) << "dot drawn picture 10x10\n";
    auto png = Image::filled(3, 3, Color(0, 1, 0)).encodePNG();
    ASSERT_TRUE(png.ok());
    std::ofstream(res.file("dot.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    gfx::Resources::setRoot(res.path());
    Image::clearNamedCache();
    auto dot = Image::named("dot");
    ASSERT_TRUE(dot.ok());
    EXPECT_EQ(dot->pixelWidth(), 3);
    auto nothing = Image::named("nothing");
    ASSERT_FALSE(nothing.ok());
    // The caller of Image::named gets the image error for a missing name, not the NotListed of the
    // table it fell back to.
    EXPECT_EQ(nothing.error().code, gfx::imageerr::NotFound);
}

TEST_F(PicturesTest, ANameTheTableDrawsIsLookedUpAgainInANewResourceFolder) {
    gfx::setScreenScale(1);
    auto png = Image::filled(3, 3, Color(0, 1, 0)).encodePNG();
    ASSERT_TRUE(png.ok());
    // A folder where the table draws "dot", and one where a file shows it.
    testsupport::TempDir drawn, filed;
    std::ofstream(drawn.file("pictures.table")) << "dot drawn picture 10x10\n";
    // Both folders list the same drawing, and the PNG is the one difference between them.
    std::ofstream(filed.file("pictures.table")) << "dot drawn picture 10x10\n";
    std::ofstream(filed.file("dot.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    gfx::Resources::setRoot(drawn.path());
    // The second round may be answered from a cache; it must give the same size and keep the name
    // without an extension.
    for (int time = 0; time < 2; ++time) {
        auto dot = Image::named("dot");
        ASSERT_TRUE(dot.ok()) << dot.error().describe();
        EXPECT_EQ(dot->pixelWidth(), 10);
        EXPECT_EQ(dot->name(), "dot");
    }
    // Unlike in the test before, the named cache is not cleared here. A remembered drawing would
    // still be 10 pixels wide, while the new folder's file gives 3.
    gfx::Resources::setRoot(filed.path());
    auto dot = Image::named("dot");
    ASSERT_TRUE(dot.ok());
    EXPECT_EQ(dot->pixelWidth(), 3);
}

// ---------------------------------------------------------------- the cache

TEST_F(PicturesTest, MadePicturesAreCachedWithinTheirBound) {
    auto a = Pictures::image("searchTab", PictureRequest{Size(), 1, std::nullopt});
    auto b = Pictures::image("searchTab", PictureRequest{Size(), 1, std::nullopt});
    ASSERT_TRUE(a.ok() && b.ok());
    // Sharing the same data shows that the second request was answered from the cache; a picture
    // made again would have equal pixels in other memory.
    EXPECT_TRUE(a->sameData(*b));
    EXPECT_EQ(Pictures::cachedCount(), 1u);
    // Another size, scale or ink is another picture.
    auto bigger = Pictures::image("searchTab", PictureRequest{Size(40, 40), 1, std::nullopt});
    auto sharper = Pictures::image("searchTab", PictureRequest{Size(), 2, std::nullopt});
    auto red = Pictures::image("searchTab", PictureRequest{Size(), 1, Color(1, 0, 0)});
    ASSERT_TRUE(bigger.ok() && sharper.ok() && red.ok());
    EXPECT_FALSE(a->sameData(*bigger));
    EXPECT_FALSE(a->sameData(*sharper));
    EXPECT_FALSE(a->sameData(*red));
    // The first two requests share one entry, and the other size, scale and ink add one each: 1 +
    // 3 = 4.
    EXPECT_EQ(Pictures::cachedCount(), 4u);

    // A small bound keeps the most recent pictures only.
    const size_t limit = 64 * 1024;
    // 64 KB is 65,536 bytes. At four bytes a pixel the fifty squares of the loop need 279,700
    // bytes together, so older ones have to go. The largest, 59 x 59, takes 13,924 and stays below
    // the quarter of 16,384 above which a picture is not kept.
    Pictures::setCacheLimit(limit);
    for (int side = 10; side < 60; ++side)
        ASSERT_TRUE(Pictures::image("avatar50x50", PictureRequest{Size(side, side), 1, std::nullopt}).ok());
    EXPECT_LE(Pictures::cachedBytes(), limit);
    // The bound must not empty the cache either: the four latest squares need 52,920 bytes, so
    // more than two fit.
    EXPECT_GT(Pictures::cachedCount(), 2u);
    auto last = Pictures::image("avatar50x50", PictureRequest{Size(59, 59), 1, std::nullopt});
    auto again = Pictures::image("avatar50x50", PictureRequest{Size(59, 59), 1, std::nullopt});
    EXPECT_TRUE(last->sameData(*again));
    // A picture larger than a quarter of the bound is made but not kept.
    const size_t before = Pictures::cachedCount();
    auto launch = Pictures::image("Default", PictureRequest{Size(), 1, std::nullopt});
    ASSERT_TRUE(launch.ok());
    // At 320 pixels a row the picture passes 16,384 bytes with its thirteenth row. It is still
    // returned whole, for the cache bound limits what is kept, not what can be made.
    EXPECT_EQ(launch->pixelWidth(), 320);
    EXPECT_LE(Pictures::cachedCount(), before);
    EXPECT_LE(Pictures::cachedBytes(), limit);
}

// ---------------------------------------------------------------- SVG and icon files

TEST(SvgTest, DocumentsAreDrawnAtTheirSizeAndTinted) {
    // The square covers 4 to 12 in a box of 16, which leaves a clear margin on each side. The
    // pixel checks below follow from these numbers.
    const std::string square =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
        R"(<rect x="4" y="4" width="8" height="8" fill="#2e3436"/></svg>)";
    gfx::SVGOptions o;
    o.size = Size(16, 16);
    o.scale = 2;
    auto plain = gfx::renderSVG(square, o);
    ASSERT_TRUE(plain.ok()) << plain.error().describe();
    EXPECT_EQ(plain->pixelWidth(), 32);
    // At scale 2 the square covers pixels 8 to 23, so (2, 2) lies in the margin and (16, 16)
    // inside the square.
    EXPECT_EQ(plain->pixelARGB(2, 2) >> 24, 0u);
    EXPECT_EQ(plain->pixelARGB(16, 16), 0xff2e3436u);
    o.tint = Color(1, 0, 0);
    auto red = gfx::renderSVG(square, o);
    ASSERT_TRUE(red.ok());
    // The tint replaces the fill of the document and does not blend with it: no trace of #2e3436
    // remains.
    EXPECT_EQ(red->pixelARGB(16, 16), 0xffff0000u);
    // The document fitted into a glyph square in the middle of a wider picture.
    o.size = Size(40, 16);
    o.glyph = 8;
    o.scale = 1;
    auto wide = gfx::renderSVG(square, o);
    ASSERT_TRUE(wide.ok());
    // The glyph square of 8 is centred in 40 x 16 and spans x from 16 to 24. The document shrinks
    // by half into it, so its square covers x from 18 to 22: 20 is painted, while 16 and 24 stay
    // clear.
    EXPECT_EQ(wide->pixelARGB(20, 8) >> 24, 255u);
    EXPECT_EQ(wide->pixelARGB(16, 8) >> 24, 0u);
    EXPECT_EQ(wide->pixelARGB(24, 8) >> 24, 0u);
}

TEST(SvgTest, BadDocumentsAndSizesAreErrors) {
    gfx::SVGOptions o;
    o.size = Size(16, 16);
    // The text is neither SVG nor complete XML, since its end tag is not closed. The size is
    // valid, so the error must come from the document.
    auto notSvg = gfx::renderSVG("<html>no</html", o);
    ASSERT_FALSE(notSvg.ok());
    EXPECT_EQ(notSvg.error().code, gfx::svgerr::Corrupt);
    // A zero width, a zero scale, a scale of 20, and 40000 x 40000, which would be 1.6 billion
    // pixels. The document in the loop is well formed, so BadSize can come from these numbers
    // alone.
    for (auto [w, h, scale] : {std::tuple{0.0, 16.0, 1.0}, {16.0, 16.0, 0.0}, {16.0, 16.0, 20.0}, {40000.0, 40000.0, 1.0}}) {
        o.size = Size(w, h);
        o.scale = scale;
        auto r = gfx::renderSVG("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", o);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, gfx::svgerr::BadSize);
    }
    o.size = Size(16, 16);
    o.scale = 1;
    auto missing = gfx::renderSVGFile("/nonexistent/icon.svg", o);
    ASSERT_FALSE(missing.ok());
    // A file that cannot be read has its own code, apart from Corrupt for one that was read but
    // makes no sense.
    EXPECT_EQ(missing.error().code, gfx::svgerr::Unreadable);
}

TEST(IconThemeTest, IconsAreFoundInTheThemeFoldersOfTheDataDirectories) {
    testsupport::TempDir data;
    // The folders follow the layout of an icon theme: the theme, then the size group, then the
    // context.
    const std::string folder = data.file("icons/hicolor/scalable/actions");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/zb-test-symbolic.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    {
        // The temporary folder comes first in the list, and /usr/share stays in it so that the
        // installed themes can still be found.
        testsupport::ScopedEnv env("XDG_DATA_DIRS", data.path() + ":/usr/share");
        // The reload has to come after the variable is set; folders looked up earlier would
        // otherwise still be in use.
        gfx::IconTheme::reload();
        auto mine = gfx::IconTheme::file("zb-test-symbolic");
        ASSERT_TRUE(mine.ok()) << mine.error().describe();
        EXPECT_EQ(*mine, folder + "/zb-test-symbolic.svg");
        // Adwaita comes before hicolor.
        auto search = gfx::IconTheme::file("system-search-symbolic");
        ASSERT_TRUE(search.ok());
        EXPECT_NE(search->find("/Adwaita/"), std::string::npos);
        // A name with a slash or made of dots could lead out of the theme folders, so it is
        // refused as a name before any search. The icon does exist under actions, yet asking for
        // it with its folder gives BadName and not a file.
        for (const char* bad : {"", "..", "../zb-test-symbolic", "actions/zb-test-symbolic"}) {
            auto r = gfx::IconTheme::file(bad);
            ASSERT_FALSE(r.ok()) << bad;
            EXPECT_EQ(r.error().code, gfx::iconerr::BadName);
        }
        auto none = gfx::IconTheme::file("zb-no-such-icon");
        ASSERT_FALSE(none.ok());
        // A well-formed name that no theme has is a different error from a refused one.
        EXPECT_EQ(none.error().code, gfx::iconerr::NotFound);
    }
    // The block has ended and the variable has its old value again. This second reload drops the
    // temporary folder, both for the check below and for later tests in the same process.
    gfx::IconTheme::reload();
    EXPECT_FALSE(gfx::IconTheme::file("zb-test-symbolic").ok());
}
