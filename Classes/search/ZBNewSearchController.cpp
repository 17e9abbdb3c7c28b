/*
 * Runs the search form as one grouped table with two modes. Saved mode lists earlier searches
 * below the keyword field; advanced mode replaces them with title, forum and author rows. Cells
 * are built anew on request, so what the user enters lives in members and each cell is filled from
 * them. searchAction packs those members into a record, saves it and pushes the results screen,
 * and a tapped saved row pushes its stored record the same way. The section numbers in the table
 * methods, setAdvanced and deleteSavedSearch describe one layout and must change together.
 */
#include "search/ZBNewSearchController.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Settings.h"
#include "cells/TopicCells.h"
#include "lists/ListRotation.h"
#include "graphics/Text.h"
#include "moderation/ModerationDialogs.h"
#include "search/SearchQueries.h"
#include "search/ZBNewSearchResultViewController.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ScreenStyles.h"
#include "shell/ThemeColors.h"
#include "shell/UIViewControllerZubrik.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TableViewCell.h"

namespace search {

namespace {


bool onTablet() { return core::Settings::shared().boolForKey("IsOniPad"); }

std::shared_ptr<ui::Label> formLabel(const std::string& text, const ui::Rect& frame) {
    auto label = std::make_shared<ui::Label>(text, frame);
    const shell::FormStyle style = shell::formStyle();
    label->setFont(style.searchRowFont);
    label->setTextColor(shell::themeColors().GlobalTitleColor);
    label->setHighlightedTextColor(style.highlightedText);
    label->setBackgroundColor(gfx::Color::clear());
    return label;
}

// A grey rounded badge with a white text, as wide as the text (at most a third of the row).
double addSearchBadge(ui::View& into, const std::string& text, double x, double rowWidth) {
    const shell::FormStyle style = shell::formStyle();
    const gfx::Font font = style.searchBadgeFont;
    // The text is capped at a third of the row less 20, then 10 is added around it. On a row of
    // 320 the cap is 100, so the badge is at most 110 wide.
    const double w = std::ceil(std::min(gfx::measureText(text, font, (rowWidth - 20) / 3, 1).width, (rowWidth - 20) / 3)) + 10;
    auto badge = std::make_shared<KXView>(ui::Rect(x, 35, w, 17));
    badge->setBackgroundColor(gfx::Color::clear());
    badge->setStyle(KXShapeStyle::styleWithShape(
        KXRoundedRectangleShape::shapeWithRadius(5),
        KXSolidFillStyle::styleWithColor(style.searchBadge, KXSolidBorderStyle::styleWithColor(gfx::Color::clear(), 2, nullptr))));
    auto label = std::make_shared<ui::Label>(text, ui::Rect(0, 0, w, 17));
    label->setFont(font);
    label->setTextColor(style.searchBadgeText);
    label->setBackgroundColor(gfx::Color::clear());
    label->setTextAlignment(ui::TextAlign::Center);
    badge->addSubview(label);
    into.addSubview(badge);
    // Answers where the next badge starts: from x 10, a badge 50 wide gives 65, leaving a gap of
    // 5.
    return x + w + 5;
}

}  // namespace

std::shared_ptr<ZBNewSearchController> ZBNewSearchController::create() {
    return std::make_shared<ZBNewSearchController>();
}

ZBNewSearchController::ZBNewSearchController() : TurningScreen("ZBNewSearchController", "Search") {
    // Read once per screen; it decides whether section 1 has its mode control and whether
    // setAdvanced can switch modes.
    canAdvancedSearch_ = forumConfigFlag("plugin_forumsAdvancedSearch", forum().url);
    isPortrait_ = lists::rotation::orientationFlag();
    tabBarItem().setTitle(shownText("Search"));
}

// The table is shared and may outlive the screen, so both links are cut to stop it calling back
// into a destroyed object.
ZBNewSearchController::~ZBNewSearchController() {
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
}

// The screen's width in the orientation the form was laid out for (the view
// takes its new size only after a turn has been announced).
double ZBNewSearchController::width() const { return lists::rotation::extent(isPortrait_).width; }

// The table is wired here and not in the constructor because shared_from_this needs an owning
// shared_ptr, which exists only after construction. That is also why the screen has to be made
// through create().
void ZBNewSearchController::loadView() {
    TurningScreen::loadView();
    table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table_->setAutoresizingMask(ui::FlexibleSize);
    auto self = std::dynamic_pointer_cast<ZBNewSearchController>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    view()->addSubview(table_);
    setTitle();
    // The screen holds the button through its navigation item, so a strong reference in the
    // handler would form a cycle and keep the screen alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto go = ui::BarButtonItem::withTitle(shownText("Go!"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto s = std::dynamic_pointer_cast<ZBNewSearchController>(weak.lock())) s->searchAction();
    });
    // Computed from the kept text, so a view loaded again with a keyword already entered starts
    // with the button enabled.
    go->setEnabled(keywordsCanSearch(searchFieldText_));
    navigationItem().setRightBarButtonItem(go);
}

void ZBNewSearchController::viewWillAppear(bool animated) {
    TurningScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::themeColors().GlobalNavBarColor);
    if (table_) table_->setBackgroundColor(shell::themeColors().GlobalForumBGColor);
    // Read again at each appearance, since the stored list may have changed while another screen
    // was on top. It must come before UpdateLandScapeMode, whose reload takes its row counts from
    // this list.
    savedSearches_ = loadSavedSearches();
    UpdateLandScapeMode();
}

// Reloads the table on every path, turned or not. viewWillAppear depends on this to show the fresh
// saved list, and chooseForum to show the forum just picked.
void ZBNewSearchController::UpdateLandScapeMode() {
    if (!lists::rotation::landscapeAllowed()) {
        if (table_) table_->reloadData();
        return;
    }
    const bool portrait = lists::rotation::orientationFlag();
    if (portrait != isPortrait_) {
        // Set before setTitle and the reload, because width() reads it and both the title and the
        // cells are sized from that.
        isPortrait_ = portrait;
        setTitle();
    }
    if (table_) table_->reloadData();
}

void ZBNewSearchController::tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell,
                                                                      const ui::IndexPath& indexPath) {
    // Only section 0 holds the keyword field; the other rows have nothing to focus.
    if (indexPath.section != 0) return;
    takeKeyboardAtFirstShowing(cell.contentView().viewWithTag(kKeywordFieldTag));
}

void ZBNewSearchController::takeKeyboardAtFirstShowing(ui::View* field) {
    // The keyboard comes up at the first showing of a form without saved
    // searches, once the field is on screen and can take it.
    if (!firstTimeLoadTableView_ || !savedSearches_.empty()) return;
    // The flag is cleared only when the field really takes the keyboard. A refused attempt while
    // the cell is being filled therefore leaves it set for the retry in viewDidAppear.
    if (field && field->becomeFirstResponder()) firstTimeLoadTableView_ = false;
}

void ZBNewSearchController::tableViewTouchesBeganWithEvent(ui::TableView& tableView, const ui::TouchList&,
                                                           const ui::Event&) {
    // A touch on the table puts the keyboard away. The author field is looked for only in advanced
    // mode, the one mode that has its row.
    std::vector<int> tags{kKeywordFieldTag};
    if (advancedOptionIsOn_) tags.push_back(kAuthorFieldTag);
    for (int tag : tags)
        if (ui::View* field = tableView.viewWithTag(tag); field && field->isFirstResponder())
            field->resignFirstResponder();
}

void ZBNewSearchController::viewDidAppear(bool animated) {
    TurningScreen::viewDidAppear(animated);
    // A tab's form fills its rows before its view is in the window (the
    // field cannot take the keyboard then): it takes it now, on screen.
    if (table_) takeKeyboardAtFirstShowing(table_->viewWithTag(kKeywordFieldTag));
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/search");
}

void ZBNewSearchController::setTitle() {
    const std::string title = searchFieldText_.empty()
                                  ? shownText("Search")
                                  : core::format(shownText("Search \"%@\""), {core::Value(searchFieldText_)});
    // The title gets the screen width less 170, so 150 on a screen 320 wide; this is why a turn
    // has to set it again.
    UIViewControllerZubrik::SetTitleViewWidth(*this, title, width() - 170);
}

// ---- the form's actions -------------------------------------------------------------

void ZBNewSearchController::textDidChange(int tag, const std::string& text) {
    // Runs on each edit, so the members are current whenever a reload throws the fields away. A
    // keyword edit also updates the button and the title, while an author edit changes neither.
    if (tag == kKeywordFieldTag) {
        searchFieldText_ = text;
        if (auto go = navigationItem().rightBarButtonItem()) go->setEnabled(keywordsCanSearch(text));
        setTitle();
    } else if (tag == kAuthorFieldTag) {
        authorFieldText_ = text;
    }
}

bool ZBNewSearchController::textFieldShouldReturn(ui::TextField&) {
    // The keyboard's return key does not pass through the "Go!" button, so the length is checked
    // here as well.
    if (keywordsCanSearch(searchFieldText_)) searchAction();
    return true;
}

void ZBNewSearchController::searchAction() {
    // Repeated here so that the minimum length holds whichever control started the search.
    if (!keywordsCanSearch(searchFieldText_)) return;
    SearchForm form;
    form.keywords = searchFieldText_;
    form.advanced = advancedOptionIsOn_;
    form.canAdvancedSearch = canAdvancedSearch_;
    form.titleOnly = isSearchByTitleOnly_;
    // The author and title choice are passed on even when the advanced rows are hidden;
    // searchRecordOfForm leaves them out unless form.advanced is set.
    form.author = authorFieldText_;
    if (filterForum_) {
        form.forumName = filterForum_->name;
        // The id as the forum sent it ("0031", "f-12"): it goes out unchanged.
        form.forumID = filterForum_->forumID;
    }
    form.forumURL = this->forum().url;
    const core::Value record = searchRecordOfForm(form);
    // The stored list is read again before adding, so that writing it back does not undo changes
    // made since the form appeared.
    savedSearches_ = loadSavedSearches();
    // A repeated search is not stored a second time, but its results are still opened.
    if (addSavedSearch(savedSearches_, record)) storeSavedSearches(savedSearches_);
    pushResults(record);
}

void ZBNewSearchController::pushResults(const core::Value& record) {
    if (ui::NavigationController* nav = navigationController())
        nav->pushViewController(ZBNewSearchResultViewController::initWithSearchInfo(record), true);
}

void ZBNewSearchController::runSavedSearch(int row) {
    // The row is an index into savedSearches_, so one beyond the current list is ignored.
    if (row < 0 || size_t(row) >= savedSearches_.size()) return;
    pushResults(savedSearches_[size_t(row)]);
}

void ZBNewSearchController::deleteSavedSearch(int row) {
    if (row < 0 || size_t(row) >= savedSearches_.size()) return;
    // The record has to leave the list before the table animates, because the table's row and
    // section counts are answered from it. From two searches to one, section 2 loses a row; from
    // one to none, the form goes from three sections to two.
    savedSearches_.removeAt(size_t(row));
    storeSavedSearches(savedSearches_);
    if (!table_) return;
    // The last one takes its section with it, back to the two-section form.
    if (savedSearches_.empty())
        table_->deleteSections({2}, ui::TableViewRowAnimation::Fade);
    else
        table_->deleteRowsAtIndexPaths({ui::IndexPath{2, row}}, ui::TableViewRowAnimation::Fade);
}

void ZBNewSearchController::setAdvanced(bool on) {
    // Each switch forgets the chosen forum.
    filterForum_.reset();
    // Where the forum has no advanced search, the form stays in saved mode whatever is asked.
    const bool advanced = on && canAdvancedSearch_;
    // With no mode change, or no table yet, there is nothing to animate and storing the flag is
    // enough.
    if (advanced == advancedOptionIsOn_ || !table_) {
        advancedOptionIsOn_ = advanced;
        return;
    }
    // Taken before the flag changes, because numberOfSectionsInTableView answers from that flag
    // and the old count is needed below.
    const int shown = table_->numberOfSections();
    advancedOptionIsOn_ = advanced;
    // Checks that the table shows what the old mode should have left: 2 sections, or 3 with saved
    // searches, when going to advanced; 5 when coming back. Inserting or deleting sections from
    // any other start would not end at the new mode's count.
    if (shown != (advanced ? 2 + int(!savedSearches_.empty()) : 5)) {
        // Not the layout the other mode left: drawn anew.
        table_->reloadData();
        return;
    }
    // The sections the two modes share are drawn again, the others fade in or out.
    table_->beginUpdates();
    // Without a saved section all three advanced ones are new: 2 + 3 = 5.
    if (advanced && shown == 2) {
        table_->reloadSections({1}, ui::TableViewRowAnimation::Fade);
        table_->insertSections({2, 3, 4}, ui::TableViewRowAnimation::Fade);
    } else if (advanced) {
        // The saved section becomes the title section in place, so it is redrawn and only two are
        // added: 3 + 2 = 5.
        table_->reloadSections({1, 2}, ui::TableViewRowAnimation::Fade);
        table_->insertSections({3, 4}, ui::TableViewRowAnimation::Fade);
    } else if (!savedSearches_.empty()) {
        // The reverse, 5 - 2 = 3: section 2 turns back into the saved list.
        table_->reloadSections({1, 2}, ui::TableViewRowAnimation::Fade);
        table_->deleteSections({3, 4}, ui::TableViewRowAnimation::Fade);
    } else {
        // With nothing saved, section 2 has no counterpart and goes too: 5 - 3 = 2.
        table_->reloadSections({1}, ui::TableViewRowAnimation::Fade);
        table_->deleteSections({2, 3, 4}, ui::TableViewRowAnimation::Fade);
    }
    table_->endUpdates();
}

void ZBNewSearchController::chooseForum() {
    // An empty name is treated like no filter, so the picker is titled "All Categories" in both
    // cases.
    const std::string name = filterForum_ ? filterForum_->name : std::string();
    moderation::MovePickerArgs args;
    args.moveType = 2;
    args.itemTitle = name.empty() ? shownText("All Categories") : name;
    // The picker can outlast the form, so its callback holds the form weakly and does nothing once
    // it is gone. An empty pick clears the filter, which searchAction then reads as no forum
    // restriction.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    args.filterPicked = [weak](std::optional<moderation::PickedForum> picked) {
        auto form = std::dynamic_pointer_cast<ZBNewSearchController>(weak.lock());
        if (!form) return;
        // The row shows it when the form appears again.
        form->filterForum_ = std::move(picked);
    };
    // When no picker is made, nothing is presented and the filter stays as it was.
    if (auto picker = moderation::makeMovePicker(args)) presentViewController(shell::navigationFor(picker), true);
}

// ---- the table ----------------------------------------------------------------------------

int ZBNewSearchController::numberOfSectionsInTableView(ui::TableView&) {
    // Five in advanced mode: keywords, mode control, title switch, forum and author. The index
    // lists in setAdvanced are written against these numbers.
    if (advancedOptionIsOn_) return 5;
    return hasSavedSection() ? 3 : 2;
}

int ZBNewSearchController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section == 0) return 1;
    // The section stays even without its row, so its footer can say that advanced search is
    // unavailable and the sections after it keep their numbers.
    if (section == 1) return canAdvancedSearch_ ? 1 : 0;
    if (advancedOptionIsOn_) return section <= 4 ? 1 : 0;
    return section == 2 ? int(savedSearches_.size()) : 0;
}

std::optional<std::string> ZBNewSearchController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    if (advancedOptionIsOn_) {
        if (section == 2) return shownText("Search By Title");
        if (section == 3) return shownText("Only In");
        if (section == 4) return shownText("Posted by");
        return std::nullopt;
    }
    if (section == 2 && hasSavedSection()) return shownText("Saved Searches");
    return std::nullopt;
}

std::optional<std::string> ZBNewSearchController::tableViewTitleForFooterInSection(ui::TableView&, int section) {
    // In saved mode the footer under section 1 explains what is absent. An unavailable advanced
    // search is reported ahead of an empty saved list.
    if (advancedOptionIsOn_ || section != 1) return std::nullopt;
    if (!canAdvancedSearch_) return shownText("Advanced Search Options are not available in this forum.");
    if (savedSearches_.empty()) return shownText("There is no Saved Searches.");
    return std::nullopt;
}

double ZBNewSearchController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Saved rows need the extra height: their badges start at 35 and are 17 high, ending at 52,
    // which would not fit in 44.
    return !advancedOptionIsOn_ && indexPath.section == 2 ? 60 : 44;
}

bool ZBNewSearchController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // The mode has to be tested too, since in advanced mode section 2 holds the title switch.
    return !advancedOptionIsOn_ && indexPath.section == 2;
}

ui::TableViewCellEditingStyle ZBNewSearchController::tableViewEditingStyleForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    return !advancedOptionIsOn_ && indexPath.section == 2 ? ui::TableViewCellEditingStyle::Delete
                                                          : ui::TableViewCellEditingStyle::None;
}

void ZBNewSearchController::tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                         ui::TableViewCellEditingStyle style,
                                                                         const ui::IndexPath& indexPath) {
    // Checked again before deleting, because the row number indexes the saved list only in saved
    // mode; in advanced mode row 0 of section 2 is a different thing.
    if (style != ui::TableViewCellEditingStyle::Delete || advancedOptionIsOn_ || indexPath.section != 2) return;
    deleteSavedSearch(indexPath.row);
}

void ZBNewSearchController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (!advancedOptionIsOn_ && indexPath.section == 2) runSavedSearch(indexPath.row);
    // Section 3 exists only in advanced mode, where it is the forum row.
    if (advancedOptionIsOn_ && indexPath.section == 3) chooseForum();
}

// Builds both the keyword and the author row. The tag tells them apart later: textDidChange picks
// the member to update by it, and the keyboard code finds the field by it.
std::shared_ptr<ui::TableViewCell> ZBNewSearchController::fieldCell(int tag, const std::string& text,
                                                                    const char* placeholder) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const double w = width();
    // On a screen 320 wide the field is 285 wide; on a tablet 768 wide it is 668.
    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 10, onTablet() ? w - 100 : w - 35, 24));
    field->setTag(tag);
    field->setBackgroundColor(gfx::Color::clear());
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    // Restores what was typed before the reload that asked for this cell.
    field->setText(text);
    field->setPlaceholder(shownText(placeholder));
    field->setDelegate(std::dynamic_pointer_cast<ZBNewSearchController>(shared_from_this()));
    // The screen reaches this field through its table, so the edit handler holds the screen weakly
    // to avoid a cycle.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    field->addAction(
        ui::EditingChanged,
        [weak, tag](ui::Control& sender, ui::ControlEvent) {
            auto s = std::dynamic_pointer_cast<ZBNewSearchController>(weak.lock());
            if (s) s->textDidChange(tag, static_cast<ui::TextField&>(sender).text());
        },
        this);
    cell->contentView().addSubview(field);
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBNewSearchController::savedSearchCell(const core::Value& record) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    const double w = width();
    cell->contentView().addSubview(formLabel(forums::topicText(record, "str"), ui::Rect(10, 9, w - 20, 24)));
    // Each badge starts where the one before it ended, so a record without an author leaves no
    // hole before the forum name.
    double x = 10;
    if (record.has("type")) {
        // Matches the type written by the record builders: 0 for a topic search, 1 for a post
        // search.
        const int64_t type = record["type"].integerValue();
        x = addSearchBadge(cell->contentView(), type == 0 ? shownText("Topic") : type == 1 ? shownText("Post") : "", x, w);
    }
    if (record.has("author")) x = addSearchBadge(cell->contentView(), forums::topicText(record, "author"), x, w);
    if (record.has("forumName")) x = addSearchBadge(cell->contentView(), forums::topicText(record, "forumName"), x, w);
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBNewSearchController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    const double w = width();
    const int section = indexPath.section;
    // Sections 0 and 1 mean the same in both modes, so they are settled before the mode is looked
    // at.
    if (section == 0) {
        return fieldCell(kKeywordFieldTag, searchFieldText_, "What do you want to search?");
    }
    if (section == 1) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto control = std::make_shared<ui::SegmentedControl>(
            std::vector<std::string>{shownText("Saved"), shownText("Advanced")},
            onTablet() ? ui::Rect(44, 0, w - 88, 46) : ui::Rect(8, 0, w - 16, 46));
        control->setTintColor(shell::formStyle().segmentTint);
        // The selected segment follows the member, so the section 1 reload in setAdvanced shows
        // the mode just entered.
        control->setSelectedSegmentIndex(advancedOptionIsOn_ ? 1 : 0);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        control->addAction(
            ui::ValueChanged,
            [weak](ui::Control& sender, ui::ControlEvent) {
                auto s = std::dynamic_pointer_cast<ZBNewSearchController>(weak.lock());
                if (s) s->setAdvanced(static_cast<ui::SegmentedControl&>(sender).selectedSegmentIndex() == 1);
            },
            this);
        cell->contentView().addSubview(control);
        return cell;
    }
    // In saved mode only saved rows remain at this point. A row beyond the list gets an empty
    // cell, since the method must still return one.
    if (!advancedOptionIsOn_) {
        if (indexPath.row >= 0 && size_t(indexPath.row) < savedSearches_.size())
            return savedSearchCell(savedSearches_[size_t(indexPath.row)]);
        return std::make_shared<ui::TableViewCell>();
    }
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    if (section == 2) {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->contentView().addSubview(formLabel(shownText("Search By Title Only"), ui::Rect(10, 9, w - 120, 24)));
        auto toggle = std::make_shared<ui::Switch>(ui::Rect(onTablet() ? w - 172 : w - 102, 9, 100, 24));
        // Set from the member, so the choice survives leaving advanced mode and coming back.
        toggle->setOn(isSearchByTitleOnly_);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        toggle->addAction(
            ui::ValueChanged,
            [weak](ui::Control& sender, ui::ControlEvent) {
                auto s = std::dynamic_pointer_cast<ZBNewSearchController>(weak.lock());
                if (s) s->setTitleOnly(static_cast<ui::Switch&>(sender).isOn());
            },
            this);
        cell->contentView().addSubview(toggle);
        return cell;
    }
    if (section == 3) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        // No filter means every forum is searched, and the row says so.
        const std::string name = filterForum_ ? filterForum_->name : shownText("All Categories");
        cell->contentView().addSubview(formLabel(name, ui::Rect(10, 9, w - 20, 24)));
        return cell;
    }
    // Only section 4, the author, is left here.
    return fieldCell(kAuthorFieldTag, authorFieldText_, "Author Name");
}

}  // namespace search
