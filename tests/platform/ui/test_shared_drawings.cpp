// Labels showing what another label showed recently take its drawing instead
// of laying their text out again: the pixels must be those of a drawing made
// afresh, for every font, scale and setting, and a label that differs in
// anything it draws must never take another's drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CtlTestUtil.h"
#include "TableTestUtil.h"
#include "UiTestUtil.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "core/Notifications.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/PictureBudget.h"
#include "ui/SharedDrawings.h"
#include "ui/TableView.h"
#include "ui/Window.h"

using namespace ui;

namespace {

struct LabelCase {
    const char* name;
    std::string text;
    std::function<void(Label&)> set;
    Size size;
};

std::vector<LabelCase> labelCases() {
    return {
        {"system font", "Today, 12:40", [](Label&) {}, Size(180, 24)},
        {"bold, centred", "Announcements", [](Label& l) {
             l.setFont(gfx::Font::boldSystem(15));
             l.setTextAlignment(TextAlign::Center);
         }, Size(200, 22)},
        {"italic, coloured", "Last post by ann", [](Label& l) {
             l.setFont(gfx::Font::named("DejaVu Sans", 13, false, true));
             l.setTextColor(Color(0.6, 0.1, 0.2));
         }, Size(160.5, 20)},
        {"emoji and Arabic", "مرحبا 😀 hello", [](Label& l) { l.setFont(gfx::Font::system(16)); }, Size(190, 26)},
        {"two lines, cut in the middle", "A title long enough to wrap onto a second line and be cut",
         [](Label& l) {
             l.setNumberOfLines(2);
             l.setLineBreakMode(LineBreak::TruncateMiddle);
         },
         Size(150, 44)},
        {"shrunk to fit, with a shadow", "Shrinks to fit the box it has", [](Label& l) {
             l.setAdjustsFontSizeToFitWidth(true);
             l.setMinimumFontSize(9);
             l.setShadowColor(Color::white());
             l.setShadowOffset(Size(0, 1));
         }, Size(120, 20)},
    };
}

std::shared_ptr<Label> makeLabel(const LabelCase& c, Point at) {
    auto l = std::make_shared<Label>(c.text, Rect(at, c.size));
    c.set(*l);
    return l;
}

class SharedDrawingsTest : public ::testing::Test {
public:
    void SetUp() override {
        ctltest::useTestFont();
        SharedDrawings::shared().setEnabled(true);
        SharedDrawings::shared().clear();
    }
    void TearDown() override {
        SharedDrawings::shared().setEnabled(true);
        SharedDrawings::shared().clear();
    }

    std::unique_ptr<backend::HeadlessScreen> open(double scale) {
        backend::HeadlessOptions o;
        o.device = DeviceKind::Phone;
        o.scale = scale;
        // The status bar shows the wall clock's time: two screens compared
        // pixel for pixel would differ whenever the minute turns between them.
        o.statusBarHidden = true;
        auto screen = std::make_unique<backend::HeadlessScreen>(o);
        auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
        root->setBackgroundColor(Color::white());
        screen->window().addSubview(root);
        screen->runTurn();
        return screen;
    }
    View& root(backend::HeadlessScreen& s) { return *s.window().subviews().front(); }
    // A phone at scale 2 whose status strip shows: a tap on it takes a list back to its top.
    std::unique_ptr<backend::HeadlessScreen> openWithStrip() {
        auto screen = open(2);
        screen->window().statusBar().setStripHidden(false);
        return screen;
    }
    // A tap on the status strip, then turns until the list rests at its top.
    static void tapStatusStrip(backend::HeadlessScreen& screen, const TableView& table) {
        screen.tap(Point(160, 10));
        for (int turn = 0; turn < 600 && table.contentOffset().y > 0; ++turn) screen.advance(1.0 / 60);
        screen.advance(2);
    }

    // 200 rows of 56 points whose second lines repeat (dates, counts), as
    // lists' rows do, each one set further by `more`.
    using Configure = std::function<void(TableViewCell&, const IndexPath&)>;
    static std::pair<std::shared_ptr<tabletest::Rows>, std::shared_ptr<TableView>> showList(
        backend::HeadlessScreen& screen, const Configure& more = {}) {
        auto rows = tabletest::Rows::make({tabletest::Rows::numbered("Topic ", 200)});
        rows->cellStyle = TableViewCellStyle::Subtitle;
        rows->height = [](const IndexPath&) { return 56.0; };
        rows->configure = [more](TableViewCell& cell, const IndexPath& p) {
            cell.detailTextLabel()->setText(std::to_string(p.row % 5) + " replies, today");
            if (more) more(cell, p);
        };
        auto table = std::make_shared<TableView>(Rect(0, 20, 320, 460));
        table->setBackgroundColor(Color::white());
        table->setDataSource(rows);
        table->setDelegate(rows);
        screen.window().addSubview(table);
        table->reloadData();
        screen.runTurn();
        return std::make_pair(rows, table);
    }
    // A finger drags the list up, resting before it lifts (no fling), `times` times.
    static void dragUp(backend::HeadlessScreen& screen, TableView& table, int times) {
        for (int i = 0; i < times; ++i) {
            scrolltest::dragPath(screen, Point(160, 420), Point(160, 60), 18, 0.9, 0.3);
            for (int turn = 0; turn < 600 && (table.isDecelerating() || table.isDragging()); ++turn) {
                screen.advance(1.0 / 60);
            }
            screen.runTurn();
        }
        screen.advance(2);  // the scroll indicator fades out
    }

    // The list's part of the screen (the strip above it shows the time).
    static gfx::Image listPart(backend::HeadlessScreen& s) { return s.snapshot().cropped(0, 40, 640, 920); }
    // Every row's second line its own: nothing further down draws a top
    // row's label again.
    static Configure ownSecondLines() {
        return [](TableViewCell& cell, const IndexPath& p) {
            cell.detailTextLabel()->setText("Started by member " + std::to_string(p.row));
        };
    }
    // Whether `label` shows in the list's first screenful (the row its
    // bottom edge cuts included): one of the top's.
    static bool showsAtTop(const View& label, const TableView& table) {
        return label.convertRectTo(label.bounds(), &table).y() < table.bounds().height();
    }
    // The rows' labels that show in the list's first screenful.
    static size_t labelsAtTop(TableView& table) {
        size_t n = 0;
        for (const auto& cell : table.visibleCells())
            n += (showsAtTop(cell->textLabel(), table) ? 1 : 0) + (showsAtTop(*cell->detailTextLabel(), table) ? 1 : 0);
        return n;
    }
    // A tap on the status strip back to the top, where `topLabels` labels
    // take their kept drawings and the first row shows; the list's pixels.
    static gfx::Image backAtTheTop(backend::HeadlessScreen& screen, TableView& table, size_t topLabels) {
        const uint64_t hits = SharedDrawings::shared().hits();
        tapStatusStrip(screen, table);
        EXPECT_EQ(table.contentOffset().y, 0);
        EXPECT_GE(SharedDrawings::shared().hits(), hits + topLabels);
        const std::string dump = dumpViewTree(table);
        EXPECT_NE(dump.find("\"Topic 0\""), std::string::npos);
        EXPECT_NE(dump.find("\"Started by member 0\""), std::string::npos);
        return listPart(screen);
    }
    // The top of the same list drawn afresh, every view drawing its own,
    // shows what `shown` showed of it.
    void expectTopAsDrawnAfresh(const gfx::Image& shown, const Configure& more) {
        SharedDrawings::shared().setEnabled(false);
        auto again = openWithStrip();
        auto [rows, table] = showList(*again, more);
        again->advance(2);
        EXPECT_EQ(uitest::differingPixels(shown, listPart(*again)), 0);
    }
};

}  // namespace

TEST_F(SharedDrawingsTest, AnEqualLabelTakesTheDrawingAndShowsWhatAFreshDrawShows) {
    for (double scale : {1.0, 2.0}) {
        for (const LabelCase& c : labelCases()) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(int(scale)));
            SharedDrawings::shared().clear();
            auto screen = open(scale);
            auto first = makeLabel(c, Point(10, 30));
            root(*screen).addSubview(first);
            screen->runTurn();
            ASSERT_GE(first->textLayoutCount(), 1u);

            // Another label alike, elsewhere: shown without laying its text out.
            auto second = makeLabel(c, Point(40, 200));
            root(*screen).addSubview(second);
            screen->runTurn();
            EXPECT_EQ(second->textLayoutCount(), 0u);
            EXPECT_EQ(second->drawCount(), 1u);
            EXPECT_NE(dumpViewTree(screen->window()).find(c.text), std::string::npos);

            // The same label drawn afresh, with nothing to take.
            SharedDrawings::shared().setEnabled(false);
            auto fresh = makeLabel(c, Point(40, 300));
            root(*screen).addSubview(fresh);
            screen->runTurn();
            ASSERT_GE(fresh->textLayoutCount(), 1u);
            const gfx::Image taken = second->snapshot(scale), made = fresh->snapshot(scale);
            EXPECT_EQ(uitest::differingPixels(taken, made), 0);
            // And on the window, where each one shows.
            const gfx::Image shown = screen->snapshot();
            auto part = [&](const Label& l) {
                const Rect f = l.frame();
                return shown.cropped(int(std::lround(f.x() * scale)), int(std::lround(f.y() * scale)),
                                     int(std::lround(f.width() * scale)), int(std::lround(f.height() * scale)));
            };
            EXPECT_EQ(uitest::differingPixels(part(*second), part(*fresh)), 0);
            EXPECT_GT(uitest::differingPixels(taken, gfx::Image::filled(taken.pixelWidth(), taken.pixelHeight(), Color(0, 0, 0, 0), scale)), 0);
            SharedDrawings::shared().setEnabled(true);
        }
    }
}

TEST_F(SharedDrawingsTest, ALabelThatDrawsDifferentlyNeverTakesAnothersDrawing) {
    const LabelCase base{"base", "Unread: 3", [](Label&) {}, Size(150, 24)};
    const std::pair<const char*, std::function<void(Label&)>> changes[] = {
        {"text", [](Label& l) { l.setText("Unread: 4"); }},
        {"colour", [](Label& l) { l.setTextColor(Color(0, 0, 1)); }},
        {"highlighted", [](Label& l) {
             l.setHighlightedTextColor(Color(1, 1, 1));
             l.setHighlighted(true);
         }},
        {"disabled", [](Label& l) { l.setEnabled(false); }},
        {"font size", [](Label& l) { l.setFont(gfx::Font::system(18)); }},
        {"alignment", [](Label& l) { l.setTextAlignment(TextAlign::Right); }},
        {"shadow", [](Label& l) { l.setShadowColor(Color::black()); }},
        {"width", [](Label& l) { l.setFrame(Rect(l.frame().origin, Size(151, 24))); }},
        {"height", [](Label& l) { l.setFrame(Rect(l.frame().origin, Size(150, 30))); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        SharedDrawings::shared().clear();
        auto screen = open(2);
        auto first = makeLabel(base, Point(10, 30));
        root(*screen).addSubview(first);
        screen->runTurn();
        auto other = makeLabel(base, Point(10, 100));
        change(*other);
        root(*screen).addSubview(other);
        screen->runTurn();
        EXPECT_GE(other->textLayoutCount(), 1u);
        // What it shows is its own: the same as a label drawn afresh.
        SharedDrawings::shared().setEnabled(false);
        auto fresh = makeLabel(base, Point(10, 200));
        change(*fresh);
        root(*screen).addSubview(fresh);
        screen->runTurn();
        EXPECT_EQ(uitest::differingPixels(other->snapshot(2), fresh->snapshot(2)), 0);
        SharedDrawings::shared().setEnabled(true);
    }
}

TEST_F(SharedDrawingsTest, NewFontsLetTheKeptDrawingsGo) {
    const LabelCase c{"plain", "Fonts changed", [](Label&) {}, Size(150, 24)};
    auto screen = open(2);
    auto first = makeLabel(c, Point(10, 30));
    root(*screen).addSubview(first);
    screen->runTurn();
    ASSERT_GT(SharedDrawings::shared().count(), 0u);
    gfx::clearTextCaches();  // as a font file added or the system family set does
    auto second = makeLabel(c, Point(10, 100));
    root(*screen).addSubview(second);
    screen->runTurn();
    EXPECT_GE(second->textLayoutCount(), 1u);
}

TEST_F(SharedDrawingsTest, AListScrolledByAFingerShowsWhatADrawingAfreshShows) {
    auto screen = open(2);
    auto [rows, table] = showList(*screen);
    const uint64_t hits = SharedDrawings::shared().hits();
    dragUp(*screen, *table, 2);
    ASSERT_GT(table->contentOffset().y, 300);
    EXPECT_GT(SharedDrawings::shared().hits(), hits);  // reused rows took repeated second lines
    const std::string dump = dumpViewTree(*table);
    for (const auto& cell : table->visibleCells()) {
        EXPECT_NE(dump.find(cell->textLabel().text()), std::string::npos);
        EXPECT_NE(cell->detailTextLabel()->text().find(" replies, today"), std::string::npos);
    }
    const Point offset = table->contentOffset();
    const gfx::Image shown = screen->snapshot();
    table.reset();
    rows.reset();
    screen.reset();

    // The same list at the same place, every label drawn by itself.
    SharedDrawings::shared().setEnabled(false);
    auto again = open(2);
    auto [rows2, table2] = showList(*again);
    table2->setContentOffset(offset);
    again->runTurn();
    EXPECT_EQ(uitest::differingPixels(shown, again->snapshot()), 0);
    table2.reset();
    rows2.reset();
}

TEST_F(SharedDrawingsTest, RowsBackAtTheTopAfterAStatusStripTapShowWhatADrawingAfreshShows) {
    // Every row carries the detail button, which draws alike in every row.
    const Configure detail = [](TableViewCell& cell, const IndexPath&) {
        cell.setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
    };
    auto screen = openWithStrip();
    auto [rows, table] = showList(*screen, detail);
    dragUp(*screen, *table, 3);
    ASSERT_GT(table->contentOffset().y, 600);
    const uint64_t hits = SharedDrawings::shared().hits();
    // A tap on the strip takes the list back to its top, whose rows were
    // made again from cells that showed other rows meanwhile.
    tapStatusStrip(*screen, *table);
    ASSERT_EQ(table->contentOffset().y, 0);
    const auto cells = table->visibleCells();
    ASSERT_GE(cells.size(), 8u);
    // The rows coming back took drawings made for other rows (repeated
    // second lines; buttons made anew take the one button drawing).
    EXPECT_GE(SharedDrawings::shared().hits(), hits + cells.size());
    const std::string dump = dumpViewTree(*table);
    EXPECT_NE(dump.find("\"Topic 0\""), std::string::npos);
    size_t buttons = 0;
    for (size_t at = dump.find("DetailDisclosureButton"); at != std::string::npos;
         at = dump.find("DetailDisclosureButton", at + 1)) {
        ++buttons;
    }
    EXPECT_EQ(buttons, cells.size());
    const gfx::Image shown = listPart(*screen);
    table.reset();
    rows.reset();
    screen.reset();
    expectTopAsDrawnAfresh(shown, detail);
}

TEST_F(SharedDrawingsTest, TheTopRowsKeepTheirLabelsThroughAFarScrollAndShowWhatADrawingAfreshShows) {
    const Configure own = ownSecondLines();
    auto screen = openWithStrip();
    auto [rows, table] = showList(*screen, own);
    // The labels the list shows at its top, those of the row its bottom
    // edge cuts included: they are the top's.
    const auto topCells = table->visibleCells();
    const auto cutRow = std::find_if(topCells.begin(), topCells.end(), [&](const auto& cell) {
        return cell->frame().maxY() > table->bounds().height();
    });
    ASSERT_NE(cutRow, topCells.end());
    ASSERT_TRUE(showsAtTop((*cutRow)->textLabel(), *table));
    const std::string cut = (*cutRow)->textLabel().text();
    const size_t topLabels = labelsAtTop(*table);
    ASSERT_GE(topLabels, 17u);
    EXPECT_GE(SharedDrawings::shared().homeCount(), topLabels);
    // Far enough that the rows' drawings passed over fill the shared
    // drawings many times over.
    dragUp(*screen, *table, 16);
    ASSERT_GT(table->contentOffset().y, 5000);
    ASSERT_GT(SharedDrawings::shared().bytes() - SharedDrawings::shared().homeBytes(),
              SharedDrawings::kMaxBytes * 3 / 4);
    EXPECT_GE(SharedDrawings::shared().homeCount(), topLabels);
    // Every label shown at the top, the cut row's included, takes its kept drawing.
    const gfx::Image shown = backAtTheTop(*screen, *table, topLabels);
    EXPECT_NE(dumpViewTree(*table).find("\"" + cut + "\""), std::string::npos);
    table.reset();
    rows.reset();
    screen.reset();
    expectTopAsDrawnAfresh(shown, own);
}

TEST_F(SharedDrawingsTest, TheTopRowsKeepTheirLabelsWhileRowsScrolledPastFillTheDrawingBudget) {
    const Configure own = ownSecondLines();
    auto screen = openWithStrip();
    auto [rows, table] = showList(*screen, own);
    const size_t topLabels = labelsAtTop(*table);
    ASSERT_GE(topLabels, 17u);
    ASSERT_GE(SharedDrawings::shared().homeCount(), topLabels);
    // A budget a few screens over what is held now: the drawings of the rows
    // dragged past fill it, and it lets the oldest unpinned ones go.
    core::LruBudget& budget = drawingBudget();
    struct Restore {
        core::LruBudget& budget;
        int64_t limit;
        ~Restore() { budget.setLimit(limit); }
    } restore{budget, budget.limit()};
    budget.setLimit(budget.used() + 4 * int64_t(640 * 960 * 4));
    const uint64_t released = budget.releasedCount();
    dragUp(*screen, *table, 16);
    ASSERT_GT(table->contentOffset().y, 5000);
    ASSERT_GT(budget.releasedCount(), released + 50);
    EXPECT_GE(SharedDrawings::shared().homeCount(), topLabels);
    // Every top label takes its kept drawing, none is drawn again.
    const gfx::Image shown = backAtTheTop(*screen, *table, topLabels);
    // A memory warning lets the tops go with the rest.
    core::NotificationCenter::shared().post(kApplicationDidReceiveMemoryWarningNotification, nullptr);
    EXPECT_EQ(SharedDrawings::shared().homeCount(), 0u);
    EXPECT_EQ(SharedDrawings::shared().count(), 0u);
    table.reset();
    rows.reset();
    screen.reset();
    expectTopAsDrawnAfresh(shown, own);
}

TEST_F(SharedDrawingsTest, StretchedRowBackgroundsBackAtTheTopShowWhatAStretchAfreshShows) {
    // A narrow picture stretched over every row, as lists lay a row's
    // background: a fade both ways and a hairline at the bottom.
    const gfx::Image picture = [] {
        gfx::Context c = gfx::Context::bitmap(Size(16, 40), 2);
        c.drawLinearGradient(gfx::Gradient({Color(0, 0, 0, 0), Color(0.1, 0.3, 0.7, 0.35)}), Point(0, 0),
                             Point(16, 40));
        c.setFillColor(Color(0, 0, 0, 0.3));
        c.fillRect(Rect(0, 39, 16, 1));
        return c.takeImage();
    }();
    const Configure background = [picture](TableViewCell& cell, const IndexPath&) {
        if (cell.backgroundView()) return;
        auto view = std::make_shared<View>(Rect(0, 0, 320, 40));
        view->setBackgroundColor(Color::clear());
        view->setContentMode(gfx::ContentMode::ScaleToFill);
        view->setLayerContents(picture);
        cell.setBackgroundView(view);
    };
    // Rows on whole pixels share one stretched copy. Pasted, it was rounded
    // to 8 bits once before it is laid over the row, where a stretch in place
    // lays the exact sample: a channel may differ by one step. Rows of a
    // height that puts every other edge between pixels also weigh that edge
    // by its coverage: a few steps there.
    struct Case {
        double height;
        size_t leastCopies;
        int mostDifference;
    };
    for (const Case& c : {Case{56, 1, 1}, Case{56.25, 0, 4}}) {
        SCOPED_TRACE("rows of " + std::to_string(c.height) + " points");
        SharedDrawings::shared().setEnabled(true);
        SharedDrawings::shared().clear();
        auto withHeight = [&](backend::HeadlessScreen& s) {
            auto shown = showList(s, background);
            shown.first->height = [h = c.height](const IndexPath&) { return h; };
            shown.second->reloadData();
            s.runTurn();
            return shown;
        };
        auto screen = openWithStrip();
        auto [rows, table] = withHeight(*screen);
        dragUp(*screen, *table, 3);
        ASSERT_GT(table->contentOffset().y, 600);
        tapStatusStrip(*screen, *table);
        ASSERT_EQ(table->contentOffset().y, 0);
        // One row size: one copy at the most, whatever the rows.
        EXPECT_GE(SharedDrawings::shared().stretchedCount(), c.leastCopies);
        EXPECT_LE(SharedDrawings::shared().stretchedCount(), 1u);
        EXPECT_NE(dumpViewTree(*table).find("\"Topic 0\""), std::string::npos);
        const auto cells = table->visibleCells();
        ASSERT_GE(cells.size(), 8u);
        // A row's own pixels: its background shows (the hairline is not the list's white).
        const Rect row = cells[1]->frame();
        auto rowPart = [&](backend::HeadlessScreen& s) {
            return s.snapshot().cropped(0, int(std::lround((20 + row.y()) * 2)), 640, int(std::lround(row.height() * 2)));
        };
        const gfx::Image shown = rowPart(*screen);
        const gfx::Image listShown = listPart(*screen);
        EXPECT_GT(uitest::differingPixels(shown, gfx::Image::filled(shown.pixelWidth(), shown.pixelHeight(),
                                                                   Color::white(), 2)),
                  0);
        table.reset();
        rows.reset();
        screen.reset();

        // The same top drawn afresh, every picture stretched where it lies.
        SharedDrawings::shared().setEnabled(false);
        auto again = openWithStrip();
        auto [rows2, table2] = withHeight(*again);
        again->advance(2);
        const int row1 = uitest::largestChannelDifference(shown, rowPart(*again));
        EXPECT_GE(row1, 0);
        EXPECT_LE(row1, c.mostDifference);
        const int list = uitest::largestChannelDifference(listShown, listPart(*again));
        EXPECT_GE(list, 0);
        EXPECT_LE(list, c.mostDifference);
        table2.reset();
        rows2.reset();
    }
}
