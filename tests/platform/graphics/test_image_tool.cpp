// zubrik-image info: a picture through the program's decoder, from the command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "GfxTestUtil.h"
#include "graphics/Image.h"
#include "support/TestSupport.h"

using gfxtest::makeGif;
using gfxtest::solidFrame;

namespace {

// Runs the built binary as a separate process, so the tests see just what a user sees: exit
// status, standard output and standard error. The existence check is an EXPECT, which cannot
// return from a function with a result; a missing binary is therefore named in the failure while
// the test carries on.
testsupport::ProgramRun runImageTool(const std::vector<std::string>& args) {
    const std::string exe = testsupport::buildDir() + "/tools/image/zubrik-image";
    EXPECT_TRUE(std::filesystem::exists(exe)) << exe << " is not built";
    return testsupport::runProgram(exe, args);
}

// The output without its last line (the decode time, which varies).
std::string withoutTime(const std::string& out) {
    // The last match is taken, so the same words earlier in the output, for instance inside a file
    // name, would not cut the text short.
    const size_t at = out.rfind("decode: ");
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.substr(out.size() - 4), " ms\n") << out;
    // Without a decode line the whole output is returned, and the caller's own comparison then
    // shows the full text. Callers use this helper just for runs that reach the decoder.
    return at == std::string::npos ? out : out.substr(0, at);
}

// The caps the tool decodes with: those of pictures from outside.
const std::string kCaps = "caps: 40000000 pixels, 1000 frames, 192 MB a decode\n";

}  // namespace

TEST(ZubrikImageTool, DescribesPictures) {
    testsupport::TempDir dir;
    // GIF delays count hundredths of a second. The 50 here is printed as 0.5 s, while the 1 of the
    // fast frame comes out as 0.1 s rather than 0.01 s: the decoder lengthens very short delays,
    // and the expected text pins that.
    gfxtest::GifFrame slow = solidFrame(0, 0, 6, 4, 1);
    slow.delay = 50;
    gfxtest::GifFrame fast = solidFrame(1, 1, 2, 2, 2);
    fast.delay = 1;
    // The wanted text starts after the "file:" line, because the path depends on the temporary
    // folder. A picture with one frame prints no "delays:" line, so the animated GIF alone expects
    // it.
    struct Case {
        std::string name, bytes, want;
    } cases[] = {
        {"anim.gif", makeGif(6, 4, {slow, fast}, 0),
         "format: GIF\ndeclared: 6 x 4 pixels\n" + kCaps + "size: 6 x 4 pixels\nframes: 2\ndelays: 0.5 0.1 s\n"},
        {"still.png", *gfx::Image::filled(3, 5, gfx::Color(1, 0, 0, 1)).encodePNG(),
         "format: PNG\ndeclared: 3 x 5 pixels\n" + kCaps + "size: 3 x 5 pixels\nframes: 1\n"},
        {"photo.jpg", gfxtest::progressiveJpeg(16, 8, 3),
         "format: JPEG\ndeclared: 16 x 8 pixels\n" + kCaps + "size: 16 x 8 pixels\nframes: 1\n"},
        {"dot.webp", gfxtest::webpPicture(2, 2, 0xff0000ffu),
         "format: WebP\ndeclared: 2 x 2 pixels\n" + kCaps + "size: 2 x 2 pixels\nframes: 1\n"},
    };
    for (const Case& k : cases) {
        const std::string path = dir.file(k.name);
        ASSERT_TRUE(testsupport::writeFile(path, k.bytes));
        const testsupport::ProgramRun r = runImageTool({"info", path});
        EXPECT_EQ(r.status, 0) << k.name << ": " << r.out << r.err;
        EXPECT_EQ(withoutTime(r.out), "file: " + path + "\n" + k.want) << k.name;
        // A successful run leaves standard error empty; the whole description goes to standard
        // output.
        EXPECT_EQ(r.err, "") << k.name;
    }
}

TEST(ZubrikImageTool, ShowsTheSizeDecodedForTheSizeShown) {
    // The avatar of a few hundred bytes that declares 5790 × 5790 pixels, as
    // the loaders decode it for 100 × 100 pixels shown; one past the caps.
    testsupport::TempDir dir;
    const std::string avatar = dir.file("avatar.jpg"), huge = dir.file("huge.jpg");
    // 5790 x 5790 is 33,524,100 pixels, below the cap of 40,000,000, so this picture is accepted.
    // The other one declares 8000 x 8000, which is 64,000,000 and above it.
    ASSERT_TRUE(testsupport::writeFile(avatar, gfxtest::flatArithmeticJpeg(5790, 5790)));
    // The pixel data is that of a real 16 x 16 JPEG and just the declared size is changed, so the
    // refusal has to come from the declared size and not from the amount of data.
    ASSERT_TRUE(testsupport::writeFile(
        huge, gfxtest::withJpegSize(*gfx::Image::filled(16, 16, gfx::Color(0, 0, 1, 1)).encodeJPEG(0.9), 8000, 8000)));
    testsupport::ProgramRun r = runImageTool({"info", "--shown", "100x100", avatar});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The declared size stays in the output next to the smaller decoded one, so a reader can tell
    // the two apart.
    EXPECT_EQ(withoutTime(r.out), "file: " + avatar + "\nformat: JPEG\ndeclared: 5790 x 5790 pixels\n" + kCaps +
                                      "size: 100 x 100 pixels (decoded for 100 x 100 shown)\nframes: 1\n");
    r = runImageTool({"info", "--shown", "100x100", huge});
    // Asking for 100 x 100 does not get a picture past the pixel cap. The error takes the place of
    // the size and frame lines on standard output, and the decode time still follows it, as
    // withoutTime expects.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutTime(r.out), "file: " + huge + "\nformat: JPEG\ndeclared: 8000 x 8000 pixels\n" + kCaps +
                                      "error: JPEG: picture of 8000 x 8000 pixels is too large (gfx.image 3)\n");
}

TEST(ZubrikImageTool, ReportsErrorsWithAFailingStatus) {
    testsupport::TempDir dir;
    const std::string scans = dir.file("scans.jpg"), junk = dir.file("junk.png"), empty = dir.file("empty.gif");
    // Small in pixels but with 5000 scans, against a limit of 1000: the work a file asks for is
    // bounded apart from its dimensions.
    ASSERT_TRUE(testsupport::writeFile(scans, gfxtest::progressiveJpeg(16, 16, 5000)));
    // The eight signature bytes are enough for the format to be recognised, but no header follows.
    // That is why the text expected below goes from the format straight to the caps, with no
    // declared size.
    ASSERT_TRUE(testsupport::writeFile(junk, "\x89PNG\r\n\x1a\n but nothing more"));
    ASSERT_TRUE(testsupport::writeFile(empty, ""));

    testsupport::ProgramRun r = runImageTool({"info", scans});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutTime(r.out), "file: " + scans + "\nformat: JPEG\ndeclared: 16 x 16 pixels\n" + kCaps +
                                      "error: JPEG: more than 1000 scans (gfx.image 3)\n");

    r = runImageTool({"info", junk});
    EXPECT_EQ(r.status, 1);
    // Just the "PNG: " prefix is matched, since the words after it are the decoder's own and are
    // not fixed by this test.
    EXPECT_NE(r.out.find("format: PNG\n" + kCaps + "error: PNG: "), std::string::npos) << r.out;

    r = runImageTool({"info", empty});
    EXPECT_EQ(r.status, 1);
    // The file is called empty.gif and is still reported as unknown: the format is read from the
    // bytes, not from the extension.
    EXPECT_NE(r.out.find("format: unknown\n" + kCaps + "error: no bytes (gfx.image 8)\n"), std::string::npos) << r.out;

    // Nothing to read: no format and no decode.
    r = runImageTool({"info", dir.file("missing.gif")});
    EXPECT_EQ(r.status, 1);
    // Position 0 anchors the match, so the error must follow the file line directly, with no
    // format or caps between them. withoutTime would fail here because no decode line is printed.
    EXPECT_EQ(r.out.find("file: " + dir.file("missing.gif") + "\nerror: "), 0u) << r.out;
    EXPECT_EQ(r.out.find("decode:"), std::string::npos) << r.out;
}

TEST(ZubrikImageTool, PrintsNoTerminalControls) {
    // A file name may hold escape sequences, carriage returns and bidi overrides.
    testsupport::TempDir dir;
    // The literal is split before "d.gif" because a hexadecimal escape takes as many digits as
    // follow it; unsplit, the d would become part of \xae.
    const std::string name = "a\x1b]0;pwned\x07\x1b[2Jb\rc\xe2\x80\xae" "d.gif";
    const std::string path = dir.file(name);
    ASSERT_TRUE(testsupport::writeFile(path, makeGif(2, 2, {solidFrame(0, 0, 2, 2, 1)})));
    testsupport::ProgramRun r = runImageTool({"info", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The file is opened by its raw name, and just the printed name is filtered. The escape, bell,
    // carriage return and the three bytes of the bidi override vanish, while the printable rest of
    // each sequence stays: "]0;pwned", "[2J", then b, c and d side by side.
    EXPECT_EQ(r.out.find("file: " + dir.path() + "/a]0;pwned[2Jbcd.gif\nformat: GIF\n"), 0u) << r.out;
    // The error of a file that cannot be opened names it too.
    r = runImageTool({"info", dir.file("gone\x1b[31m.gif")});
    EXPECT_EQ(r.status, 1);
    // The search covers the whole output, so the name must be filtered in the error text as well
    // as in the file line.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("gone[31m.gif"), std::string::npos) << r.out;
}

TEST(ZubrikImageTool, UsageErrors) {
    // The first element spells out its type so that the type of the braced ones can be deduced.
    // The bad calls are: no command, no file, two files, an unknown command with an escape in it,
    // a file name where the size belongs, a zero width, a missing height, and a size without a
    // file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"info"}, {"info", "a", "b"}, {"show\x1b[2J", "x"}, {"info", "--shown", "f"},
          {"info", "--shown", "0x5", "f"}, {"info", "--shown", "5x", "f"}, {"info", "--shown", "10x10"}}) {
        const testsupport::ProgramRun r = runImageTool(args);
        // Status 2 marks a wrong call, apart from the 1 given for a picture that cannot be read or
        // decoded. The usage text goes to standard error, so a script reading standard output gets
        // nothing.
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: zubrik-image info [--shown WxH] FILE"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    }
    const testsupport::ProgramRun help = runImageTool({"help"});
    // Help that was asked for is a success: the same usage text, but on standard output and with
    // status 0.
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("usage: zubrik-image info [--shown WxH] FILE"), 0u);
}
