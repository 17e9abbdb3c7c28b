// The reply counts a forum may send, and how a row's count badge must show
// each (topic rows and conversation rows share the badge): the count whole,
// with room on each side, grown about the 35-point badge's centre, inside the
// avatar column and clear of the title beside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "graphics/Text.h"
#include "ui/Label.h"

namespace forumtest {

struct LargeCount {
    int64_t replies;
    const char* shown;
    double badgeWidth;  // grown about the 35-point badge's centre
    double room;        // at least, between the text and each side
};
inline constexpr LargeCount kLargeCounts[] = {
    {7, "7", 35, 2},          {999, "999", 35, 2},       {1204, "1204", 46, 3.5},   {9999, "9999", 46, 3.5},
    {10000, "10K", 35, 2},    {99999, "99K", 35, 2},     {999999, "999K", 46, 2.5}, {1000000, "1M", 35, 2},
    {2147483647, "2G", 35, 2},
};

// Checks a row's view-tree dump: the badge (a view of `badgeClass` followed
// by its count's label) and the title (a label whose text matches `title`);
// `count` is the row's count label, whose font measures the text.
inline void expectCountBadgeFits(const std::string& dump, const std::string& badgeClass, const std::string& title,
                                 const ui::Label& count, const LargeCount& c) {
    const std::string number = "([-0-9.]+)";
    const std::regex badgeAndCount("(?:^|\\n) *" + badgeClass + " \\(" + number + "," + number + "," + number + "," +
                                   number + "\\)[^\\n]*\\n *Label \\(" + number + "," + number + "," + number + "," +
                                   number + "\\) \"([^\"]*)\"");
    const std::regex titleLabel("Label \\(" + number + ",[-0-9.]+,[-0-9.]+,[-0-9.]+\\) \"" + title + "\"");
    std::smatch m, t;
    ASSERT_TRUE(std::regex_search(dump, m, badgeAndCount)) << dump;
    ASSERT_TRUE(std::regex_search(dump, t, titleLabel)) << dump;
    const double x = std::stod(m[1]), w = std::stod(m[3]);
    EXPECT_EQ(m[9].str(), c.shown);
    EXPECT_EQ(w, c.badgeWidth);
    EXPECT_EQ(x + w / 2, 6 + 35.0 / 2);
    // The count's label covers the badge and draws its text centred.
    EXPECT_EQ(m[5].str() + "," + m[6].str() + "," + m[7].str() + "," + m[8].str(),
              m[1].str() + "," + m[2].str() + "," + m[3].str() + "," + m[4].str());
    const double text = gfx::lineWidth(c.shown, count.font());
    EXPECT_GE((w - text) / 2, c.room) << text;
    // Inside the avatar column, clear of the title beside it.
    EXPECT_GE(x, 0);
    EXPECT_LT(x + w, std::stod(t[1])) << dump;
}

}  // namespace forumtest
