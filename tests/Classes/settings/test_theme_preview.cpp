// The theme preview on the headless screen: the sample message's rows and
// their geometry for the display settings (header 54, 20 or 40; the indent;
// the post panel; separators), a message row never lower than 68, the drawn
// sample picture and panel in the theme's colours (pixels of the rendered
// screen), and a colour changed in the editor showing on the next visit.
#include <gtest/gtest.h>

#include <functional>

#include "core/DateFormat.h"
#include "colour_screens_support.h"
#include "settings/ZBColorPreviewController.h"
#include "settings/ZBColorSchemeSettingsController.h"
#include "settings/ZBColorSettingsController.h"
#include "shell/ActivityLabel.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Slider.h"
#include "ui/TableView.h"

namespace {

using settings::ZBColorPreviewController;
using shell::ZBColorManager;

// Shared steps for the preview tests: openPreview() pushes a loaded preview, messageCell() brings
// its message row into sight, and findView(), pictureView() and inWindow() locate what is then
// measured or sampled as pixels.
class ThemePreviewTest : public colourtest::ColourScreensTest {
protected:
    // Uses EXPECT, since gtest's ASSERT macros cannot return from a function with a value. A
    // preview that never finishes loading is therefore still returned, and callers that depend on
    // the load have to check it.
    std::shared_ptr<ZBColorPreviewController> openPreview() {
        auto preview = ZBColorPreviewController::create();
        preview->setTitle("Preview");
        push(preview);
        // Both conditions are needed: the controller must report itself loaded and the activity
        // label must be gone from its view.
        EXPECT_TRUE(waitUntil([&] { return preview->isLoaded() && !loadingLabelShown(*preview); }))
            << dump();
        return preview;
    }
    // isViewLoaded() comes first so that view() is not touched before the view exists; an unloaded
    // view counts as showing no label.
    static bool loadingLabelShown(ZBColorPreviewController& p) {
        return p.isViewLoaded() && p.view()->viewWithTag(shell::kActivityLabelViewTag) != nullptr;
    }
    // Row 1 of section 0 holds the message. The scroll is not animated and one turn is run before
    // the cell is asked for. The result can be null, so callers assert on it before use.
    std::shared_ptr<ui::TableViewCell> messageCell(ZBColorPreviewController& p) {
        // Its bottom in sight, where the picture is.
        p.messageTableView()->scrollToRowAtIndexPath(ui::IndexPath{0, 1}, ui::TableViewScrollPosition::Bottom, false);
        screen->runTurn();
        return p.messageTableView()->cellForRowAtIndexPath(ui::IndexPath{0, 1});
    }
    // The first view under `v` (itself included) that satisfies `test`.
    static ui::View* findView(ui::View& v, const std::function<bool(ui::View&)>& test) {
        // Depth first, parent before children, so the outermost match on the earliest branch wins.
        // Gives null when nothing matches; the pointer does not own the view.
        if (test(v)) return &v;
        for (const auto& s : v.subviews())
            if (ui::View* found = findView(*s, test)) return found;
        return nullptr;
    }
    // The thumbnail showing the sample's picture.
    static ui::ImageView* pictureView(ui::View& cell) {
        // The predicate accepts only image views, so the outer cast fails only when findView()
        // found nothing, and null passes through. A picture 154 pixels wide tells the thumbnail
        // from other image views; a sample of another width would no longer be found here.
        return dynamic_cast<ui::ImageView*>(findView(cell, [](ui::View& v) {
            auto* iv = dynamic_cast<ui::ImageView*>(&v);
            return iv && iv->image().pixelWidth() == 154;
        }));
    }
    // Bounds are in the view's own coordinates, and a null target converts them to the window's,
    // so views at different depths can be compared and sampled.
    static ui::Rect inWindow(const ui::View& v) { return v.convertRectTo(v.bounds(), nullptr); }
};

TEST_F(ThemePreviewTest, TheMessageRowsGeometryFollowsTheLayoutAndAvatarSettings) {
    struct Case {
        bool threadLayout, hideAvatars;
        double header, indent, senderX, senderY;
        bool avatar, panel, separators;
    };
    // All four combinations of the two settings. The panel appears with thread layout off and the
    // separators with it on; the avatar follows hideAvatars alone. With avatars the sender starts
    // at 59, without them at 15, and that difference of 44 is also the indent when thread layout
    // is on.
    const Case cases[] = {
        {false, false, 54, 0, 59, 34, true, true, false},
        {true, false, 20, 44, 59, 5, true, false, true},
        {false, true, 40, 0, 15, 20, false, true, false},
        {true, true, 20, 0, 15, 5, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("layout ") + (c.threadLayout ? "on" : "off") + ", avatars " +
                     (c.hideAvatars ? "hidden" : "shown"));
        // Both globals are set on every pass, before the preview is created, so nothing carries
        // over from the previous case.
        shell::displayGlobals().threadLayout = c.threadLayout;
        shell::displayGlobals().hideAvatars = c.hideAvatars;
        EXPECT_EQ(ZBColorPreviewController::headerHeight(), c.header);
        auto preview = openPreview();
        ASSERT_TRUE(preview->isLoaded());
        EXPECT_EQ(preview->cellIndent(), c.indent);
        ui::TableView& table = *preview->messageTableView();
        // Has to hold before messageCell() asks for row 1.
        ASSERT_EQ(table.numberOfRowsInSection(0), 2);
        EXPECT_EQ(table.separatorStyle() == ui::TableViewCellSeparatorStyle::SingleLine, c.separators);
        if (c.separators) {
            EXPECT_EQ(table.separatorColor(), shell::themeColors().GlobalSeparateLineColor);
        }
        auto cell = messageCell(*preview);
        ASSERT_NE(cell, nullptr);
        const ui::View* sender = cell->contentView().viewWithTag(ZBColorPreviewController::kSenderLabelTag);
        ASSERT_NE(sender, nullptr);
        EXPECT_EQ(sender->frame().x(), c.senderX);
        EXPECT_EQ(sender->frame().y(), c.senderY);
        EXPECT_EQ(cell->contentView().viewWithTag(ZBColorPreviewController::kAvatarTag) != nullptr, c.avatar);
        const ui::View* panel = cell->contentView().viewWithTag(ZBColorPreviewController::kPostPanelTag);
        EXPECT_EQ(panel != nullptr, c.panel);
        // The thread layout cases have no panel and skip this block; its presence was already
        // compared with the table above.
        if (panel) {
            // For example, the panel starts at 59 under the 54 header and at 45 under the 40 one.
            EXPECT_EQ(panel->frame().y(), c.header + 5);
            EXPECT_EQ(*panel->backgroundColor(), shell::themeColors().GlobalThreadFrameColor);
            EXPECT_EQ(*cell->contentView().backgroundColor(), shell::themeColors().GlobalThreadBGColor);
        }
        // The row holds the header and the drawn parts.
        const double row = table.rectForRowAtIndexPath(ui::IndexPath{0, 1}).height();
        // A strict lower bound: with the 54 header the row must exceed 54 + 10 + 87 = 151, with
        // the 20 header 117.
        EXPECT_GT(row, c.header + 10 + 87);  // at least the picture's row
        const ui::ImageView* picture = pictureView(*cell);
        ASSERT_NE(picture, nullptr) << ui::dumpViewTree(*cell);
        // Compared in window coordinates because the picture may sit several views below the cell;
        // its bottom edge must not pass the row's.
        EXPECT_LE(inWindow(*picture).maxY(), inWindow(*cell).maxY());
        back();
    }
}

TEST_F(ThemePreviewTest, TheMessageRowIsNeverLowerThan68) {
    ZBPostDrawingState state;
    struct Case {
        const char* name;
        core::Value parts;
        double header;
        double height;  // the header, 10 and the drawn parts, or 68
    };
    // An empty list still adds 20: 40 + 10 + 20 = 70 and 54 + 10 + 20 = 84, while 20 + 10 + 20 =
    // 50 is raised to 68. The single word gives 77 - 20 - 10 = 47 for the drawn part, already
    // above the minimum.
    const Case cases[] = {
        {"no parts, thread layout", core::Value::array(), 20, 68},
        {"no parts, avatars hidden", core::Value::array(), 40, 70},
        {"no parts, avatars shown", core::Value::array(), 54, 84},
        {"one word, thread layout", core::Value::array({core::Value{{"str", "Hi"}}}), 20, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZBColorPreviewController::messageRowHeight(c.parts, 320, c.header, state), c.height);
    }
    const core::Value sample =
        ZBColorPreviewController::partsOfMessage(ZBColorPreviewController::sampleMessage(core::date::now()));
    EXPECT_GT(ZBColorPreviewController::messageRowHeight(sample, 320, 54, state), 68);
}

TEST_F(ThemePreviewTest, TheSampleIsBuiltHereWithItsTextsQuoteLinkAndPicture) {
    // A fixed time lets the sent date be compared exactly.
    const core::Value message = ZBColorPreviewController::sampleMessage(1700000000);
    EXPECT_EQ(message["msg_id"].stringValue(), "4736");
    EXPECT_EQ(*ShellState::getStrFromData(message["msg_subject"]), "Preview Post");
    EXPECT_EQ(*ShellState::getStrFromData(message["msg_from"]), "Your friend");
    EXPECT_EQ(message["sent_date"].dateValue(), 1700000000);
    const core::Value parts = ZBColorPreviewController::partsOfMessage(message);
    // Each flag stays set once any part matches, so the order and number of parts do not matter.
    bool quote = false, link = false, picture = false;
    for (const auto& p : parts.items()) {
        quote = quote || p.has("quote");
        // The link is looked for inside the markup of a text part, as an href that begins with the
        // sample address.
        link = link || (p.has("str") && p["str"].stringValue().find(std::string("href=\"") +
                                                                    ZBColorPreviewController::kSampleLinkAddress) !=
                                            std::string::npos);
        picture = picture || (p.has("img") && p["img"].stringValue() == ZBColorPreviewController::kSamplePictureAddress);
    }
    EXPECT_TRUE(quote && link && picture) << parts.description();
    // A message without a body.
    const core::Value empty = ZBColorPreviewController::partsOfMessage(core::Value{{"text_body", core::Value::data("")}});
    // An empty body gives one fallback part, not an empty list; the size is asserted before that
    // part is read.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]["str"].stringValue(), "Sorry, content not available.");

    auto preview = openPreview();
    EXPECT_EQ(preview->msgTitle(), "Preview Post");
    const std::string d = dump();
    for (const char* text : {"\"Preview Post\"", "\"Your friend\"", "This post is only show preview", "italic font",
                             "Oops, this is a quote!"})
        EXPECT_NE(d.find(text), std::string::npos) << text << "\n" << d;
    // The address of the link is shown; nothing was downloaded.
    EXPECT_NE(d.find("www.example.com"), std::string::npos) << d;
}

TEST_F(ThemePreviewTest, ThePictureAndThePanelAreDrawnInTheThemesColours) {
    struct Case {
        const char* name;
        void (*apply)(core::Settings&);
    };
    const Case cases[] = {
        {"built-in", ZBColorManager::ResetColorToDefault},
        {"Dark", ZBColorManager::SetColorToDarkStyle},
        {"Green", ZBColorManager::SetColorToGreenStyle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The theme is applied before the preview opens, and the expected colours are read from
        // themeColors() after that, so each pass compares against its own theme.
        c.apply(settings);
        auto preview = openPreview();
        auto cell = messageCell(*preview);
        ASSERT_NE(cell, nullptr);
        (void)screen->snapshot();
        const ui::ImageView* picture = pictureView(*cell);
        ASSERT_NE(picture, nullptr) << ui::dumpViewTree(*cell);
        const ui::Rect p = inWindow(*picture);
        // Sky in the upper left, hill at the bottom.
        EXPECT_TRUE(near(pixel(p.x() + 8, p.y() + 8), ZBColorPreviewController::samplePictureSky()))
            << std::hex << pixel(p.x() + 8, p.y() + 8);
        EXPECT_TRUE(near(pixel(p.x() + 8, p.maxY() - 6), ZBColorPreviewController::samplePictureHill()))
            << std::hex << pixel(p.x() + 8, p.maxY() - 6);
        const shell::ThemeColors theme = shell::themeColors();
        const ui::View* panel = cell->contentView().viewWithTag(ZBColorPreviewController::kPostPanelTag);
        // The panel exists only with thread layout off, so this test relies on that setting
        // without setting it itself.
        ASSERT_NE(panel, nullptr);
        const ui::Rect r = inWindow(*panel);
        // Inside the panel, right of the picture and below the text: the panel's fill.
        EXPECT_TRUE(near(pixel(r.maxX() - 6, r.maxY() - 6), theme.GlobalThreadFrameColor))
            << std::hex << pixel(r.maxX() - 6, r.maxY() - 6);
        // Left of the panel: the thread background.
        EXPECT_TRUE(near(pixel(r.x() - 3, r.y() + 10), theme.GlobalThreadBGColor))
            << std::hex << pixel(r.x() - 3, r.y() + 10);
        back();
    }
}

TEST_F(ThemePreviewTest, AColourChangedInTheEditorShowsOnTheNextVisit) {
    auto editor = settings::ZBColorSchemeSettingsController::create("Colors");
    push(editor);
    // The same editor opens both previews; the clock is advanced before the navigation's top
    // controller is read, and the cast confirms that it is a preview.
    editor->PreviewThread();
    screen->advance(0.5);
    auto* first = dynamic_cast<ZBColorPreviewController*>(nav->topViewController());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return first->isLoaded(); }));
    back();

    editor->openSlot(ZBColorManager::PostBackground);
    auto picker = editor->picker();
    ASSERT_NE(picker, nullptr);
    screen->advance(0.5);
    // Sliders 0, 1 and 2 are red, green and blue. Each value is set in code and then followed by a
    // call to its own handler.
    picker->slider(0)->setValue(1);
    picker->setRed();
    picker->slider(1)->setValue(0.8);
    picker->setGreen();
    picker->slider(2)->setValue(0.6);
    picker->setBlue();
    // Leaves the picker, so the second preview is opened from the editor as the first was.
    back();

    editor->PreviewThread();
    screen->advance(0.5);
    auto* second = dynamic_cast<ZBColorPreviewController*>(nav->topViewController());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(waitUntil([&] { return second->isLoaded(); }));
    auto cell = messageCell(*second);
    ASSERT_NE(cell, nullptr);
    const ui::View* panel = cell->contentView().viewWithTag(ZBColorPreviewController::kPostPanelTag);
    ASSERT_NE(panel, nullptr);
    (void)screen->snapshot();
    const ui::Rect r = inWindow(*panel);
    // The expected colour is the three slider values, which shows that the PostBackground slot
    // fills the post panel.
    EXPECT_TRUE(near(pixel(r.maxX() - 6, r.maxY() - 6), gfx::Color(1, 0.8, 0.6)))
        << std::hex << pixel(r.maxX() - 6, r.maxY() - 6);
}

}  // namespace
