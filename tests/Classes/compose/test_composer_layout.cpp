// The composers' layout tables: strip, body, options table and picture
// buttons by orientation, device, keyboard and status-bar gap.
#include <gtest/gtest.h>

#include "compose/ComposerLayout.h"

using compose::LayoutInput;
using gfx::Rect;

namespace {

// Pins the frames that the composers' layout functions compute against literal rectangles, so a
// changed constant fails here. Two builders turn orientation, keyboard state and gap into a
// LayoutInput, and the tests hand it to the strip, body, table and picture-button functions, which
// need no window. The inputs share one measure: W by H for the screen and K for the keyboard, on a
// phone 320 by 480 with 216 upright and 480 by 320 with 162 sideways. K is filled in even when the
// keyboard is hidden, so keyboardShown alone tells the two states apart.
LayoutInput phone(bool portrait, bool shown, double gap = 0) {
    LayoutInput in;
    in.W = portrait ? 320 : 480;
    in.H = portrait ? 480 : 320;
    in.K = portrait ? 216 : 162;
    in.portrait = portrait;
    in.keyboardShown = shown;
    in.gap = gap;
    return in;
}

// A tablet is 768 by 1024 with a 264 keyboard upright, and 1024 by 768 with 352 sideways. The gap
// keeps LayoutInput's own default, so the tablet rows do not cover a call in progress.
LayoutInput tablet(bool portrait, bool shown) {
    LayoutInput in;
    in.W = portrait ? 768 : 1024;
    in.H = portrait ? 1024 : 768;
    in.K = portrait ? 264 : 352;
    in.portrait = portrait;
    in.tablet = true;
    in.keyboardShown = shown;
    return in;
}

// The five rectangles are filled by position, so their order here must match the initializers in
// the tables below.
struct StripCase {
    const char* name;
    LayoutInput in;
    Rect edge, band, line, button, table;
};

// EXPECT rather than ASSERT lets one row report all five frames in a single run; the name says
// which input was wrong.
void expectStrip(const compose::StripFrames& f, const StripCase& c) {
    EXPECT_EQ(f.edgeShadow, c.edge) << c.name;
    EXPECT_EQ(f.whiteBand, c.band) << c.name;
    EXPECT_EQ(f.patternLine, c.line) << c.name;
    EXPECT_EQ(f.optionsButton, c.button) << c.name;
    EXPECT_EQ(f.closedTable, c.table) << c.name;
}

}  // namespace

// The frames hang together, which helps when a row must change: the band starts 20 below the edge
// shadow, the line is W less the button's 64, the button stands 36 above the line and the table
// begins at the line's lower edge. In the first row that is 150 + 20 = 170, 320 - 64 = 256, 196 -
// 36 = 160 and 196 + 5 = 201.
TEST(ComposerLayout, PostStripByCase) {
    const StripCase cases[] = {
        {"phone portrait, keyboard", phone(true, true), {0, 150, 320, 20}, {0, 170, 320, 41}, {0, 196, 256, 5},
         {256, 160, 64, 41}, {0, 201, 320, 390}},
        {"phone portrait, no keyboard", phone(true, false), {0, 402, 320, 20}, {0, 422, 320, 41}, {0, 412, 256, 5},
         {256, 376, 64, 41}, {0, 417, 320, 390}},
        {"phone landscape, keyboard", phone(false, true), {0, 56, 480, 20}, {0, 76, 480, 41}, {0, 102, 416, 5},
         {416, 66, 64, 41}, {0, 107, 480, 245}},
        {"phone landscape, no keyboard", phone(false, false), {0, 208, 480, 20}, {0, 228, 480, 41},
         {0, 264, 416, 5}, {416, 228, 64, 41}, {0, 269, 480, 245}},
        {"tablet landscape, keyboard", tablet(false, true), {0, 304, 1024, 20}, {0, 324, 1024, 41},
         {0, 350, 960, 5}, {960, 314, 64, 41}, {0, 355, 1024, 693}},
        {"tablet landscape, no keyboard", tablet(false, false), {0, 656, 1024, 20}, {0, 676, 1024, 41},
         {0, 702, 960, 5}, {960, 666, 64, 41}, {0, 707, 1024, 693}},
        {"tablet portrait, keyboard", tablet(true, true), {0, 646, 768, 20}, {0, 666, 768, 41}, {0, 692, 704, 5},
         {704, 656, 64, 41}, {0, 697, 768, 846}},
        // A call in progress: line, button and table rise by 20, the table grows by 20.
        {"phone portrait, keyboard, call", phone(true, true, 20), {0, 150, 320, 20}, {0, 170, 320, 41},
         {0, 176, 256, 5}, {256, 140, 64, 41}, {0, 181, 320, 410}},
    };
    for (const StripCase& c : cases) expectStrip(compose::postStripFrames(c.in), c);
}

// A new topic's body starts 40 lower and is 40 shorter than a reply's, 195 - 40 = 155, so both end
// at the same height. A report gets 5 more than a reply, and a gap of 20 comes off the height, 195
// - 20 = 175.
TEST(ComposerLayout, PostBodyByOperation) {
    struct Case {
        const char* name;
        LayoutInput in;
        bool newTopic, report;
        Rect body;
    };
    const Case cases[] = {
        {"reply, phone portrait, keyboard", phone(true, true), false, false, {0, 0, 320, 195}},
        {"new topic, phone portrait, keyboard", phone(true, true), true, false, {0, 40, 320, 155}},
        {"report, phone portrait, keyboard", phone(true, true), false, true, {0, 0, 320, 200}},
        {"reply, phone portrait, no keyboard", phone(true, false), false, false, {0, 0, 320, 411}},
        {"reply, phone landscape, no keyboard", phone(false, false), false, false, {0, 0, 480, 257}},
        {"reply, phone portrait, keyboard, call", phone(true, true, 20), false, false, {0, 0, 320, 175}},
        {"new topic, tablet landscape, keyboard", tablet(false, true), true, false, {0, 40, 1024, 303}},
    };
    for (const Case& c : cases) EXPECT_EQ(compose::postBodyFrame(c.in, c.newTopic, c.report), c.body) << c.name;
}

// Four of these five rows repeat the post composer's frames. The tablet row differs in its button,
// at y 375 instead of 314, so the two strip functions cannot stand in for each other.
TEST(ComposerLayout, MessageStripByCase) {
    const StripCase cases[] = {
        {"phone portrait, keyboard", phone(true, true), {0, 150, 320, 20}, {0, 170, 320, 41}, {0, 196, 256, 5},
         {256, 160, 64, 41}, {0, 201, 320, 390}},
        {"phone portrait, no keyboard", phone(true, false), {0, 402, 320, 20}, {0, 422, 320, 41}, {0, 412, 256, 5},
         {256, 376, 64, 41}, {0, 417, 320, 390}},
        {"phone landscape, no keyboard", phone(false, false), {0, 208, 480, 20}, {0, 228, 480, 41},
         {0, 264, 416, 5}, {416, 228, 64, 41}, {0, 269, 480, 245}},
        {"tablet landscape, keyboard", tablet(false, true), {0, 304, 1024, 20}, {0, 324, 1024, 41},
         {0, 350, 960, 5}, {960, 375, 64, 41}, {0, 355, 1024, 693}},
        {"phone portrait, keyboard, call", phone(true, true, 20), {0, 150, 320, 20}, {0, 170, 320, 41},
         {0, 176, 256, 5}, {256, 140, 64, 41}, {0, 181, 320, 410}},
    };
    for (const StripCase& c : cases) expectStrip(compose::messageStripFrames(c.in), c);
}

// The open table is 25 taller than the closed one, 415 against 390 on an upright phone. While
// closing, the post composer's table goes to its closed frame if the keyboard is up; without a
// keyboard it goes to y 480, the bottom of the screen, and not to the closed 417.
TEST(ComposerLayout, OptionsTableAndPictureButtons) {
    EXPECT_EQ(compose::openTableFrame(phone(true, true)), Rect(0, 0, 320, 415));
    EXPECT_EQ(compose::openTableFrame(phone(false, true)), Rect(0, 0, 480, 270));
    EXPECT_EQ(compose::postClosingTableFrame(phone(true, true)), Rect(0, 201, 320, 390));
    EXPECT_EQ(compose::postClosingTableFrame(phone(true, false)), Rect(0, 480, 320, 390));
    EXPECT_EQ(compose::postClosingTableFrame(tablet(false, true)), Rect(0, 355, 1024, 693));

    // Picture buttons run leftwards from the options button: the first is 47 to its left and 7
    // down, 256 - 47 = 209 and 160 + 7 = 167, and the next ones follow in steps of 67.
    const Rect button{256, 160, 64, 41};
    EXPECT_EQ(compose::imageButtonFrames(button, 1), (std::vector<Rect>{{209, 167, 27, 27}}));
    // With three, the last stands 181 left of the button.
    EXPECT_EQ(compose::imageButtonFrames(button, 3),
              (std::vector<Rect>{{209, 167, 27, 27}, {142, 167, 27, 27}, {75, 167, 27, 27}}));
    EXPECT_TRUE(compose::imageButtonFrames(button, 0).empty());
}
