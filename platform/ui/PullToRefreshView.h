// The pull-to-refresh header of a list: a view placed above a table's first
// row (at negative y, typically (0, −200, width, 200)) that the user reveals by
// pulling the list down. Its bottom shows an arrow, a status line and a
// last-updated line:
//   normal   (1) the arrow points down, "Pull down to refresh..."
//   pulling  (0) the arrow turns up (0.18 s), "Release to refresh..."
//   loading  (2) a spinner instead of the arrow, "Loading..."
// The last-updated line reads "Last Updated: " and the date and time of the
// last refresh.
//
// A screen may drive the states itself (setState), or hand the view its
// scroll view's callbacks (refreshScrollViewDidScroll and
// refreshScrollViewDidEndDragging): pulled past −60 points the view arms
// (pulling); released while armed it starts loading, holds the list 60 points
// down and tells its delegate; refreshScrollViewDataSourceDidFinishLoading
// lets the list go back up and stamps the date. A wheel pull works the same
// way, as the scroll view reports a wheel burst as a drag.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/View.h"

namespace ui {

class ScrollView;
class Label;
class ActivityIndicatorView;
class PullToRefreshView;

enum class PullToRefreshState { Pulling = 0, Normal = 1, Loading = 2 };

class PullToRefreshDelegate {
public:
    virtual ~PullToRefreshDelegate();
    // Released past the threshold: load, then call refreshScrollViewDataSourceDidFinishLoading.
    virtual void pullToRefreshDidTriggerRefresh(PullToRefreshView& view) {}
};

class PullToRefreshView : public View {
public:
    // Pulled further than this (content offset below −60) arms the refresh.
    static constexpr double kThreshold = 60;
    // How far the list stays down while loading.
    static constexpr double kLoadingInset = 60;

    explicit PullToRefreshView(const Rect& frame = {});
    ~PullToRefreshView() override;

    std::shared_ptr<PullToRefreshDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PullToRefreshDelegate> delegate) { delegate_ = std::move(delegate); }

    PullToRefreshState state() const { return state_; }
    // Updates the texts, the arrow and the spinner.
    void setState(PullToRefreshState state);
    bool isLoading() const { return state_ == PullToRefreshState::Loading; }

    // The time of the last refresh (seconds since 1970); none shows no date.
    std::optional<double> lastUpdatedDate() const { return lastUpdated_; }
    void setLastUpdatedDate(std::optional<double> secondsSince1970);
    // Stamps the current time.
    void refreshLastUpdatedDate();

    // The texts (screens may give translations).
    struct Texts {
        std::string pull = "Pull down to refresh...";
        std::string release = "Release to refresh...";
        std::string loading = "Loading...";
        std::string lastUpdated = "Last Updated: ";
        std::string datePattern = "MM/dd/yyyy hh:mm a";
    };
    const Texts& texts() const { return texts_; }
    void setTexts(Texts texts);
    // What the lines show now.
    std::string statusText() const;
    std::string lastUpdatedText() const;
    // The ink of the texts (none: white on dark backgrounds, slate on light ones).
    std::optional<Color> textColor() const { return textColor_; }
    void setTextColor(std::optional<Color> color);

    // ---- driving it from a scroll view ----
    void refreshScrollViewDidScroll(ScrollView& scrollView);
    void refreshScrollViewDidEndDragging(ScrollView& scrollView);
    void refreshScrollViewDataSourceDidFinishLoading(ScrollView& scrollView);
    // Starts a refresh as a pull does (a menu item or a key): loading, the
    // list shown 60 points down, the delegate told.
    void beginRefreshing(ScrollView& scrollView);

    // The arrow's turn in radians (0 down, π up), as the screen shows it.
    double arrowAngle() const;
    bool isSpinning() const;

    // ---- View ----
    void layoutSubviews() override;
    void setBackgroundColor(std::optional<Color> color) override;
    std::string describe() const override;

private:
    void updateTexts();
    void startLoading(ScrollView& scrollView);

    std::weak_ptr<PullToRefreshDelegate> delegate_;
    PullToRefreshState state_ = PullToRefreshState::Normal;
    std::optional<double> lastUpdated_;
    Texts texts_;
    std::optional<Color> textColor_;
    std::shared_ptr<Label> status_;
    std::shared_ptr<Label> updated_;
    std::shared_ptr<View> arrow_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    double insetBeforeLoading_ = 0;
};

}  // namespace ui
