/*
 * Gives list screens their shared parts: handlers for list notices, a view for an empty table, a
 * refresh header, a load-more footer and the tracking of pull gestures. Frames and thresholds come
 * from ListMetrics and colours from listChromeStyle(). Views are found again by tag or handed in,
 * so the functions keep no pointers to them. A screen feeds its scrolling to
 * PullGesture::scrolled(), which flips the states of header and footer, and on letting go asks
 * released() what to load; the loading itself is left to the caller.
 */
#include "shell/ListChrome.h"

#include "core/MainQueue.h"
#include "shell/ActivityLabel.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/PullToRefreshView.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

namespace shell {

namespace {

// Runs `fn` with the screen on the main thread while it lives: at once on the
// main thread, else posted there.
void listNoticeOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ui::ViewController&)> fn) {
    // The weak pointer is locked when the work runs, not when it is posted, so a screen closed in
    // between is skipped and a live one cannot go away during `fn`.
    auto run = [weak, fn] {
        if (auto s = weak.lock()) fn(*s);
    };
    if (core::MainQueue::isMainThread())
        run();
    else
        core::MainQueue::shared().post(run, weak);
}

}  // namespace

void observeListNotices(ui::ViewController& screen, std::vector<core::Observation>& into,
                        std::function<void(ui::ViewController&)> reload) {
    auto& center = core::NotificationCenter::shared();
    // Empty unless a shared_ptr already owns the screen, so do not call this from its constructor:
    // the notices would come in and do nothing.
    std::weak_ptr<ui::ViewController> weak = screen.weak_from_this();
    const auto* self = static_cast<const ui::ViewController*>(&screen);
    if (reload) {
        into.push_back(center.addObserver("ReloadTableData", self, [weak, reload](const core::Notification&) {
            listNoticeOnMain(weak, reload);
        }));
    }
    into.push_back(center.addObserver("ShowLabelWithText", self, [weak](const core::Notification& n) {
        // Copied out now, as the posted work may run after the notification is gone.
        const std::string text = n.userInfo["text"].stringValue();
        listNoticeOnMain(weak, [text](ui::ViewController& s) { showActivityLabelOn(s, text); });
    }));
    into.push_back(center.addObserver("HideActiveLabel", self, [weak](const core::Notification&) {
        listNoticeOnMain(weak, [](ui::ViewController& s) { hideActivityLabelOn(s); });
    }));
}

// ---- the empty-list view ----------------------------------------------------------

void EmptyListView::clear(ZBTableView& table) const {
    table.removeLabelsExceptHeaderBackground();
    if (ui::View* shown = table.viewWithTag(pictureTag)) shown->removeFromSuperview();
}

void EmptyListView::show(ZBTableView& table, const std::string& text, bool withPicture, const ListMetrics& metrics,
                         gfx::Size extent, bool portrait) const {
    if (auto* existing = dynamic_cast<ui::Label*>(table.viewWithTag(labelTag))) {
        // Same text: the views stay as they are, frames included; layout() is what fits them to a
        // new extent.
        if (existing->text() == text) return;
        clear(table);
    }
    const ListChromeStyle style = listChromeStyle();
    // A null or empty name, or an image that cannot be loaded, leaves just the label.
    if (withPicture && picture && *picture) {
        if (auto image = gfx::Image::named(picture)) {
            auto view = std::make_shared<ui::ImageView>(*image);
            view->setTag(pictureTag);
            view->setBackgroundColor(style.clear);
            table.addSubview(view);
        }
    }
    auto label = std::make_shared<ui::Label>(text, ui::Rect(0, 0, 0, 0));
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlign::Center);
    label->setTextColor(style.emptyText);
    label->setFont(style.emptyFont);
    label->setBackgroundColor(style.clear);
    label->setTag(labelTag);
    table.addSubview(label);
    // Label and picture were added without their final frames; layout() finds them by tag, so the
    // tags must be set by now.
    layout(table, metrics, extent, portrait);
}

void EmptyListView::layout(ui::View& table, const ListMetrics& metrics, gfx::Size extent, bool portrait) const {
    if (ui::View* label = table.viewWithTag(labelTag)) label->setFrame(metrics.emptyLabelFrame(extent, portrait));
    if (auto* view = dynamic_cast<ui::ImageView*>(table.viewWithTag(pictureTag)))
        view->setFrame(metrics.emptyPictureFrame(extent, portrait, view->image().size()));
}

// ---- the refresh views -------------------------------------------------------------

std::shared_ptr<ui::PullToRefreshView> addRefreshHeader(ui::TableView& table, const ListMetrics& metrics,
                                                        double width) {
    auto header = std::make_shared<ui::PullToRefreshView>(metrics.refreshHeaderFrame(width));
    header->setBackgroundColor(listChromeStyle().tabStrip);
    header->setAutoresizingMask(ui::FlexibleWidth);
    table.addSubview(header);
    return header;
}

void replaceLoadMoreFooter(std::shared_ptr<EGORefreshTableBottomView>& footer, ui::TableView* table, bool more,
                           const ListMetrics& metrics, double width, const std::string& itemWord, int64_t current,
                           int64_t total) {
    // The old footer goes first in every case, so `footer` ends up null when there is no table or
    // nothing more to load.
    if (footer) {
        footer->removeFromSuperview();
        footer.reset();
    }
    if (!table || !more) return;
    // Placed by the content height, so reload the table's rows before calling this.
    footer = std::make_shared<EGORefreshTableBottomView>(metrics.footerFrame(table->contentSize().height, width));
    footer->setType(itemWord);
    footer->setBackgroundColor(listChromeStyle().background);
    footer->setStateCurrentNumberTotalNumber(EGORefreshTableBottomView::kStateNormal, current, total);
    table->addSubview(footer);
}

// ---- the pull gestures -------------------------------------------------------------

void PullGesture::scrolledDown(double offsetY, const ListMetrics& metrics, ui::PullToRefreshView* header) {
    // Acts on crossing only: with a threshold of 60, -61 arms the refresh, further pulling changes
    // nothing, and coming back to -60 disarms it. The flag moves even without a header.
    if (offsetY < -metrics.pullThreshold && !looseToRefresh_) {
        looseToRefresh_ = true;
        if (header) header->setState(ui::PullToRefreshState::Pulling);
    } else if (offsetY >= -metrics.pullThreshold && looseToRefresh_) {
        looseToRefresh_ = false;
        if (header) header->setState(ui::PullToRefreshState::Normal);
    }
}

void PullGesture::scrolledUp(double offsetY, double threshold, EGORefreshTableBottomView* footer, int64_t current,
                             int64_t total) {
    if (offsetY > threshold && !looseToLoadMore_) {
        looseToLoadMore_ = true;
        if (footer) footer->setStateCurrentNumberTotalNumber(EGORefreshTableBottomView::kStatePulling, current, total);
    } else if (offsetY <= threshold && looseToLoadMore_) {
        looseToLoadMore_ = false;
        if (footer) footer->setStateCurrentNumberTotalNumber(EGORefreshTableBottomView::kStateNormal, current, total);
    }
}

void PullGesture::scrolled(const ui::ScrollView& scrollView, const ListMetrics& metrics, bool portrait,
                           ui::PullToRefreshView* header, const std::optional<LoadMore>& loadMore) {
    const double y = scrollView.contentOffset().y;
    scrolledDown(y, metrics, header);
    // Without `loadMore` the upward flag keeps its last value, so released() depends on its own
    // `loadMoreAllowed` check.
    if (!loadMore) return;
    const double threshold =
        metrics.loadMoreThreshold(scrollView.contentSize().height, portrait, ListMetrics::currentDevice());
    scrolledUp(y, threshold, loadMore->footer, loadMore->current, loadMore->total);
}

PullGesture::Release PullGesture::released(bool loadMoreAllowed) {
    // Refresh wins if both flags are set. Reporting clears the flag, so one pull is not reported
    // twice; a load-more that is not allowed leaves its flag set. The header and footer are not
    // touched here.
    if (looseToRefresh_) {
        looseToRefresh_ = false;
        return Release::Refresh;
    }
    if (looseToLoadMore_ && loadMoreAllowed) {
        looseToLoadMore_ = false;
        return Release::LoadMore;
    }
    return Release::None;
}

}  // namespace shell
