// The pull-up "load more" footer of paged lists: an instruction line, a count
// line ("<loaded> of <total> <item word> Loaded"), an arrow and a spinner.
//   0  pulled far enough: "Release to load more...", the arrow turned
//   1  normal: "Pull up to load more...", the arrow upright
//   2  loading: "Loading...", an empty count line, the spinner
#pragma once

#include <memory>
#include <string>

#include "ui/View.h"

namespace ui {
class Label;
class ImageView;
class ActivityIndicatorView;
}  // namespace ui

namespace shell {

class EGORefreshTableBottomView : public ui::View {
public:
    static constexpr int kStatePulling = 0;
    static constexpr int kStateNormal = 1;
    static constexpr int kStateLoading = 2;
    static constexpr double kArrowTurnSeconds = 0.18;

    explicit EGORefreshTableBottomView(const ui::Rect& frame = {});
    ~EGORefreshTableBottomView() override;

    // Updates the texts, the arrow and the spinner, then stores the state.
    void setStateCurrentNumberTotalNumber(int state, int64_t current, int64_t total);
    // Plain accessors: setState changes nothing on screen.
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }

    ui::Label& statusLabel() const { return *statusLabel_; }
    ui::Label& lastUpdatedLabel() const { return *lastUpdatedLabel_; }
    ui::ImageView& arrowImage() const { return *arrowImage_; }
    ui::ActivityIndicatorView& activityView() const { return *activityView_; }
    // The arrow's turn in radians (0 upright, π turned) as it ends up.
    double arrowAngle() const { return arrowAngle_; }
    // The count text for the numbers and the item word.
    static std::string countText(int64_t current, int64_t total, const std::string& type);

    std::string describe() const override;

private:
    void turnArrow(double angle, bool animated);

    std::shared_ptr<ui::Label> lastUpdatedLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::ImageView> arrowImage_;
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
    std::string type_;
    int state_ = kStateNormal;
    double arrowAngle_ = 0;
};

}  // namespace shell
