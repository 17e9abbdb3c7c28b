// Reading frames back from a window's view-tree dump: a line's view and
// frame, and the status strip's line with where its time was drawn.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Geometry.h"

namespace shelltest {

// One dump line: its indent, the view's class and its frame.
struct DumpLine {
    size_t indent = 0;
    std::string kind;
    gfx::Rect frame;
};

inline std::optional<DumpLine> readDumpLine(const std::string& line) {
    static const std::regex kFrame(R"(^( *)(\S+) \(([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+)\))");
    std::smatch m;
    if (!std::regex_search(line, m, kFrame)) return std::nullopt;
    return DumpLine{size_t(m[1].length()), m[2],
                    gfx::Rect(std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]))};
}

// The frame of every view whose class ends with `kind`, each with the frame
// of the view it sits in.
inline std::vector<std::pair<gfx::Rect, gfx::Rect>> framesWithParents(const std::string& dump,
                                                                    const std::string& kind) {
    std::vector<std::pair<gfx::Rect, gfx::Rect>> out;
    std::vector<DumpLine> path;  // the lines from the root to the last one read
    std::istringstream in(dump);
    std::string text;
    while (std::getline(in, text)) {
        const std::optional<DumpLine> line = readDumpLine(text);
        if (!line) continue;
        while (!path.empty() && path.back().indent >= line->indent) path.pop_back();
        const bool match = line->kind.size() >= kind.size() &&
                           line->kind.compare(line->kind.size() - kind.size(), kind.size(), kind) == 0;
        if (match && !path.empty()) out.emplace_back(line->frame, path.back().frame);
        path.push_back(*line);
    }
    return out;
}

// The status strip as the dump shows it: its frame in the window, the rows
// its time takes in the strip's last drawing, and the size that drawing was
// made for (empty before the strip was drawn).
struct StripDump {
    gfx::Rect frame;
    double timeTop = 0, timeHeight = 0;
    gfx::Size drawnFor;
};

inline std::optional<StripDump> readStrip(const std::string& dump) {
    static const std::regex kStrip(
        R"(\n *StatusBar \(([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+)\)(?: time-rows=\(([-\d.]+),([-\d.]+)\) drawn-for=\(([-\d.]+),([-\d.]+)\))?)");
    std::smatch m;
    if (!std::regex_search(dump, m, kStrip)) return std::nullopt;
    StripDump strip;
    strip.frame = gfx::Rect(std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]));
    if (m[5].matched) {
        strip.timeTop = std::stod(m[5]);
        strip.timeHeight = std::stod(m[6]);
        strip.drawnFor = gfx::Size(std::stod(m[7]), std::stod(m[8]));
    }
    return strip;
}

// Whether the dump shows the status strip across a window `width` wide at
// the window's top, its last drawing made for its size (not stretched from
// another) and the time's rows inside it.
inline ::testing::AssertionResult stripShowsTheTimeWhole(const std::string& dump, double width) {
    const std::optional<StripDump> strip = readStrip(dump);
    if (!strip) return ::testing::AssertionFailure() << "no status strip in\n" << dump;
    const gfx::Rect f = strip->frame;
    if (f.x() != 0 || f.y() != 0 || f.width() != width || f.height() <= 0)
        return ::testing::AssertionFailure() << "the strip is not across the window's top " << width << " wide";
    if (strip->drawnFor != f.size)
        return ::testing::AssertionFailure() << "the strip shows a drawing made for " << strip->drawnFor.width << "x"
                                             << strip->drawnFor.height << ", not " << f.width() << "x" << f.height();
    if (strip->timeTop < 0 || strip->timeTop + strip->timeHeight > f.height() || strip->timeHeight <= 0)
        return ::testing::AssertionFailure() << "the time's rows " << strip->timeTop << "+" << strip->timeHeight
                                             << " are not inside the strip";
    return ::testing::AssertionSuccess();
}

}  // namespace shelltest
