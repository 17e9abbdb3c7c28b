#include "moderation/screens/ZBMoveController.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "core/MainQueue.h"
#include "core/Worker.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "shell/UIViewControllerZubrik.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace moderation {

using NSStringZubrik::ZBdisplayInEnglish;

namespace {

constexpr double kMoveRowHeight = 54;

void moveFlatten(const core::Value& nodes, core::Value& flat, core::Value& names) {
    for (const core::Value& node : nodes.items()) {
        if (!node.isDict()) continue;
        const std::string id = node["forum_id"].stringValue();
        const std::string name =
            core::text::singleLine(ShellState::getStrFromData(node["forum_name"]).value_or(std::string()));
        if (!id.empty() && node.has("forum_name")) names.set(id, core::Value(name));
        // Children go before their parent.
        if (node["child"].isArray()) moveFlatten(node["child"], flat, names);
        if (node["sub_only"].boolValue()) continue;
        core::Value entry = core::Value::dict();
        for (const auto& e : node.entries())
            if (e.first != "child") entry.set(e.first, e.second);
        entry.set("forum_name", core::Value(name));
        flat.push(std::move(entry));
    }
}

// The section letter of a name: its first character in upper case.
std::string moveInitial(const std::string& name) {
    const std::u32string cps = core::text::toCodePoints(name);
    if (cps.empty()) return "#";
    return core::text::uppercase(core::text::fromCodePoint(cps.front()));
}

}  // namespace

core::Value ZBMoveController::flattenForumTree(const core::Value& tree, core::Value* names) {
    core::Value flat = core::Value::array();
    core::Value table = core::Value::dict();
    if (tree.isArray()) moveFlatten(tree, flat, table);
    std::vector<core::Value> items = flat.items();
    std::stable_sort(items.begin(), items.end(),
                     [](const core::Value& a, const core::Value& b) { return ZBCompareForumName(a, b) < 0; });
    if (names) *names = std::move(table);
    return core::Value::array(std::move(items));
}

std::shared_ptr<ZBMoveController> ZBMoveController::initWithMoveType(int moveType) {
    return std::make_shared<ZBMoveController>(moveType);
}

ZBMoveController::ZBMoveController(int moveType)
    : shell::NamedScreen("ZBMoveController", "Move"), moveType_(moveType) {
    if (moveType_ == 0) navigationItem().setPrompt(ZBdisplayInEnglish("Select A Forum to Move"));
}

ZBMoveController::~ZBMoveController() {
    if (table_) {
        table_->setDataSource({});
        table_->setDelegate({});
    }
}

void ZBMoveController::loadView() {
    shell::NamedScreen::loadView();
    ui::View* root = view();
    root->setBackgroundColor(shell::listChromeStyle().background);
    table_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, root->bounds().size.width, root->bounds().size.height));
    table_->setAutoresizingMask(ui::FlexibleSize);
    table_->setBackgroundColor(shell::listChromeStyle().background);
    table_->setSeparatorColor(shell::listChromeStyle().separator);
    auto self = std::dynamic_pointer_cast<ZBMoveController>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    root->addSubview(table_);
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect(0, 0, root->bounds().size.width, 44));
    searchBar_->setTag(kSearchBarTag);
    searchBar_->setPlaceholder(ZBdisplayInEnglish("Forum Name"));
    searchBar_->setDelegate(self);
    table_->setTableHeaderView(searchBar_);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBMoveController>(weak.lock())) s->cancelMove();
        }));
}

void ZBMoveController::viewWillAppear(bool animated) {
    shell::NamedScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    const core::Value tree = ZBCacheManager::sharedInstance().LoadForumArrayLongTermKeyForumID(
        ShellState::currentForumURL(), kZBForumTreeCacheKey, core::Value("-1"));
    if (tree.isArray() && !tree.empty()) showTree(tree);
}

void ZBMoveController::viewDidAppear(bool animated) {
    shell::NamedScreen::viewDidAppear(animated);
    UIViewControllerZubrik::SetTitleViewWidth(*this, "\"" + itemTitle_ + "\"", ShellState::screenWidth() - 70);
    if (!loaded_) loadFromForum();
}

void ZBMoveController::showTree(const core::Value& tree) {
    core::Value flat = flattenForumTree(tree, &names_);
    // The topic's own forum is no destination.
    shown_ = core::Value::array();
    for (const core::Value& e : flat.items())
        if (itemForumID_.empty() || e["forum_id"].stringValue() != itemForumID_) shown_.push(e);
    sections_.clear();
    for (const core::Value& e : shown_.items()) {
        const std::string letter = moveInitial(e["forum_name"].stringValue());
        if (!sections_.empty() && sections_.back().first == letter)
            ++sections_.back().second;
        else
            sections_.emplace_back(letter, 1);
    }
    loaded_ = true;
    setSearchText(searchText_);
}

void ZBMoveController::setSearchText(const std::string& text) {
    searchText_ = text;
    searching_ = !text.empty();
    results_.clear();
    if (searching_) {
        for (size_t i = 0; i < shown_.size(); ++i)
            if (core::text::containsIgnoringCase(shown_[i]["forum_name"].stringValue(), text)) results_.push_back(int(i));
    }
    if (table_) table_->reloadData();
}

void ZBMoveController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) { setSearchText(text); }

void ZBMoveController::loadFromForum() {
    if (loading_) return;
    loading_ = true;
    ZBModeration::showActiveLabelWithText(
        *this, core::format(ZBdisplayInEnglish("Loading\n%@..."), {core::Value(ZBdisplayInEnglish("Forum"))}));
    if (table_) table_->setUserInteractionEnabled(false);
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
    const ForumRef forum = ForumRef::current();
    core::Status started = core::runInBackground(
        core::weakOwner(*this), [forum] { return ZBDataManager::shared().callMethodWithParas(forum, "get_forum"); },
        [](ZBMoveController& s, core::Result<core::Value> r) {
            if (!r.ok())
                ZBDataManager::handleErrorAlertErrErrTitleOperation(s.shared_from_this(), r.error(),
                                                                    ZBdisplayInEnglish("Forum Error"), 1);
            s.treeLoaded(r.ok() ? r.value() : core::Value());
        },
        "get_forum");
    if (!started.ok()) treeLoaded(core::Value());
}

void ZBMoveController::treeLoaded(const core::Value& tree) {
    loading_ = false;
    if (tree.isArray()) showTree(tree);
    if (table_) table_->setUserInteractionEnabled(true);
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    ZBModeration::hideActiveLabel(*this);
}

int ZBMoveController::numberOfSectionsInTableView(ui::TableView&) {
    return searching_ ? 1 : int(sections_.size());
}

int ZBMoveController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    int rows = 0;
    if (searching_)
        rows = section == 0 ? int(results_.size()) : 0;
    else if (section >= 0 && size_t(section) < sections_.size())
        rows = sections_[size_t(section)].second;
    tableView.setSeparatorStyle(rows > 0 ? ui::TableViewCellSeparatorStyle::SingleLine
                                         : ui::TableViewCellSeparatorStyle::None);
    return rows;
}

std::vector<std::string> ZBMoveController::sectionIndexTitlesForTableView(ui::TableView&) {
    if (searching_ || sections_.size() < 2 || shown_.size() <= 5) return {};
    std::vector<std::string> titles{ui::kTableViewIndexSearch};
    for (const auto& s : sections_) titles.push_back(s.first);
    return titles;
}

int ZBMoveController::tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& tableView, const std::string&,
                                                                  int index) {
    if (index == 0) {
        // The search symbol: back to the top.
        tableView.setContentOffset(ui::Point(0, 0));
        return -1;
    }
    return index - 1;
}

int ZBMoveController::flatIndex(const ui::IndexPath& indexPath) const {
    if (searching_)
        return indexPath.section == 0 && indexPath.row >= 0 && size_t(indexPath.row) < results_.size()
                   ? results_[size_t(indexPath.row)]
                   : -1;
    if (indexPath.section < 0 || size_t(indexPath.section) >= sections_.size()) return -1;
    if (indexPath.row < 0 || indexPath.row >= sections_[size_t(indexPath.section)].second) return -1;
    int offset = 0;
    for (int i = 0; i < indexPath.section; ++i) offset += sections_[size_t(i)].second;
    return offset + indexPath.row;
}

std::shared_ptr<ui::TableViewCell> ZBMoveController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>();
    const int at = flatIndex(indexPath);
    if (at < 0 || size_t(at) >= shown_.size()) return cell;
    const core::Value& entry = shown_[size_t(at)];
    const double w = tableView.bounds().size.width;
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(shell::forumRowStyle().rowBackground);
    const std::string name = entry["forum_name"].stringValue();
    auto title = std::make_shared<ui::Label>(name.empty() ? ZBdisplayInEnglish("Forum") : name,
                                             ui::Rect(58, 5, w - 86, 20));
    title->setFont(shell::forumRowStyle().titleFont);
    title->setTextColor(shell::forumRowStyle().title);
    title->setBackgroundColor(shell::forumRowStyle().clear);
    cell->contentView().addSubview(title);
    const core::Value& parent = names_[entry["parent_id"].stringValue()];
    if (parent.isString()) {
        auto in = std::make_shared<ui::Label>(core::format(ZBdisplayInEnglish("In %@"), {parent}),
                                              ui::Rect(58, 25, w - 86, 20));
        in->setTag(3);
        in->setFont(shell::forumRowStyle().subtitleFont);
        in->setTextColor(shell::forumRowStyle().subtitle);
        in->setBackgroundColor(shell::forumRowStyle().clear);
        cell->contentView().addSubview(in);
    }
    return cell;
}

double ZBMoveController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kMoveRowHeight;
}

void ZBMoveController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    pickRow(flatIndex(indexPath));
}

void ZBMoveController::pickRow(int row) {
    if (row < 0 || size_t(row) >= shown_.size()) return;
    const core::Value& entry = shown_[size_t(row)];
    const std::string forumID = entry["forum_id"].stringValue();
    if (forumID.empty() || forumID == itemForumID_) return;
    alert_ = std::make_shared<ui::AlertView>(
        "", core::format(ZBdisplayInEnglish("Move to \"%@\"?"), {entry["forum_name"]}), ZBdisplayInEnglish("Cancel"),
        std::vector<std::string>{ZBdisplayInEnglish("Yes")});
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert_->setClickedHandler([weak, forumID](ui::AlertView&, int index) {
        auto s = std::dynamic_pointer_cast<ZBMoveController>(weak.lock());
        if (!s) return;
        if (index != 1) {
            if (s->table_ && s->table_->indexPathForSelectedRow())
                s->table_->deselectRowAtIndexPath(*s->table_->indexPathForSelectedRow(), true);
            return;
        }
        std::weak_ptr<ZBModeration> moderation = s->moderation_;
        const std::string topicID = s->itemID_;
        s->close([moderation, topicID, forumID] {
            if (auto m = moderation.lock()) m->moveTopicForumIDShowActivity(topicID, forumID, true);
        });
    });
    if (!alert_->show()) alert_.reset();
}

void ZBMoveController::cancelMove() { close({}); }

void ZBMoveController::close(std::function<void()> then) {
    // Keeps the picker alive until it is gone from the screen.
    auto self = shared_from_this();
    ui::ViewController* presented = navigationController() ? static_cast<ui::ViewController*>(navigationController())
                                                           : static_cast<ui::ViewController*>(this);
    if (presented->presentingViewController()) {
        presented->dismissViewController(true);
    }
    if (then) then();
    (void)self;
}

}  // namespace moderation
