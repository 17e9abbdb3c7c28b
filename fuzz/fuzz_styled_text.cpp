// Fuzzes the styled-text engine: the first byte picks the reader's options,
// the width and the direction; the rest is markup. The markup is read, laid
// out (left to right or right to left), hit-tested at a few points, looked up
// by node, described and dumped, and sometimes drawn into a small bitmap.
// Checks: frames stay inside sane bounds; the reader's two roads (its own
// reading of simple markup, and the XML reader, which a leading comment
// forces) make the same nodes, mended or not.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Files.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "toolkit/style/KXStyledLayout.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextParser.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void setUpOnce() {
    static const bool done = [] {
        char dir[] = "/tmp/zb-fuzz-styled-XXXXXX";
        if (mkdtemp(dir)) core::Paths::setRoot(dir);
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        gfx::Font::setSystemFamily("DejaVu Sans");
        return true;
    }();
    (void)done;
}

void checkFrames(KXStyledFrame* first) {
    size_t count = 0;
    for (KXStyledFrame* f = first; f; f = f->nextFrame().get()) {
        check(std::isfinite(f->x()) && std::isfinite(f->y()) && std::isfinite(f->width()) && std::isfinite(f->height()));
        ++count;
    }
    check(count <= KXStyledLayout::kMaxFrames);
}

}  // namespace

// fontconfig keeps its font patterns behind offset-encoded pointers that the
// leak checker cannot follow; its allocations are not ours to judge.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const std::string_view markup(reinterpret_cast<const char*>(data + 1), size - 1);
    static const double widths[] = {0, 37, 320, 768};
    const double width = widths[(flags >> 2) & 3];
    const bool lineBreaks = flags & 1;
    const bool urls = flags & 2;
    const bool rightToLeft = flags & 16;

    KXStyledTextParser parser;
    parser.setParseLineBreaks(lineBreaks);
    parser.setParseURLs(urls);
    parser.parseXHTML(markup);

    KXStyledTextParser throughReader;
    throughReader.setParseLineBreaks(lineBreaks);
    throughReader.setParseURLs(urls);
    throughReader.parseXHTML("<!-- -->" + std::string(markup));
    check(KXStyledNodeDump(parser.rootNode().get()) == KXStyledNodeDump(throughReader.rootNode().get()));
    check(parser.usedMending() == throughReader.usedMending());
    check(parser.usedPlainTextFallback() == throughReader.usedPlainTextFallback());
    if (!parser.rootNode()) return 0;

    // The layout, as the document runs it, in the chosen direction.
    std::unique_ptr<KXStyledLayout> layout;
    if (rightToLeft)
        layout = std::make_unique<KXStyledLayoutArabic>(parser.rootNode().get(), width);
    else
        layout = std::make_unique<KXStyledLayout>(parser.rootNode().get());
    layout->setWidth(width);
    layout->setFont(gfx::Font::system(14));
    layout->layout(parser.rootNode().get());
    check(std::isfinite(layout->height()));
    checkFrames(layout->rootFrame().get());
    if (KXStyledFrame* root = layout->rootFrame().get()) {
        for (double y = 0; y < 200; y += 17) (void)root->hitTest({width / 2, y});
        (void)KXStyledText::getFrameForNode(parser.rootNode().get(), root);
    }

    // The document and its renderings.
    KXStyledText text(parser.rootNode());
    text.setWidth(width);
    (void)text.height();
    (void)text.description();
    (void)text.plainText();
    (void)parser.rootNode()->outerHTML();
    if (markup.size() < 4096) (void)text.dumpFrames();
    if (flags & 32) {
        gfx::Context ctx = gfx::Context::bitmap(64, 64);
        text.drawAtPoint(ctx, {0, 0});
    }
    return 0;
}
