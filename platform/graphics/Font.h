// Fonts by family, point size, weight and slant, through Pango and fontconfig.
// One point is one unit of user space. Missing glyphs and missing families fall
// back through fontconfig to the system family.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace gfx {

class Font {
public:
    // The family list behind the system font, e.g. "DejaVu Sans, Noto Sans".
    // Tests set one fixed family so that sizes agree on every machine.
    static void setSystemFamily(const std::string& families);
    static std::string systemFamily();
    // Makes a font file known to fontconfig for this process (a bundled font).
    static bool addFontFile(const std::string& path);
    // Whether fontconfig knows a family of that name.
    static bool familyExists(const std::string& family);

    static Font system(double pointSize);
    static Font boldSystem(double pointSize);
    static Font italicSystem(double pointSize);
    // A named family; the system family fills in where it is missing.
    static Font named(const std::string& family, double pointSize, bool bold = false, bool italic = false);

    Font();  // the system font at 12 points
    bool operator==(const Font& o) const;
    bool operator!=(const Font& o) const { return !(*this == o); }

    Font withSize(double pointSize) const;
    Font bold() const;
    Font italic() const;

    double pointSize() const;
    // The family as asked for (the system family list for system fonts).
    const std::string& family() const;
    bool isBold() const;
    bool isItalic() const;
    bool isSystem() const;
    // A stable text naming family, size and style (cache keys).
    const std::string& key() const;
    // Goes up each time the fonts change (a font file added, the system
    // family set, the text caches emptied): drawings of text kept by others
    // are stale once it moved.
    static uint64_t fontsGeneration();

    // Metrics in points, as laid-out lines have them: distance from the
    // baseline to the top of a line (positive) and to its bottom (negative),
    // and the height of a line (ascender − descender).
    double ascender() const;
    double descender() const;
    double lineHeight() const;
    double underlinePosition() const;   // below the baseline, positive
    double underlineThickness() const;

    // Widths in points of text on one line.
    double widthOf(std::string_view text) const;
    double widthOfChar(char32_t c) const;
    double widthOfM() const;

    struct Impl;
    const Impl& impl() const { return *d_; }

private:
    explicit Font(std::shared_ptr<const Impl> d);
    std::shared_ptr<const Impl> d_;
};

}  // namespace gfx
