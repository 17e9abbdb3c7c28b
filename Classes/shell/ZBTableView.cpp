#include "shell/ZBTableView.h"

#include <algorithm>
#include <vector>

#include "core/MainQueue.h"
#include "services/ShellState.h"
#include "shell/ScreenStyles.h"
#include "ui/Label.h"

namespace shell {

ZBTableView::ZBTableView(const ui::Rect& frame, ui::TableViewStyle style) : ui::TableView(frame, style) {
    const ShellState::ScreenMetrics m = ShellState::screenMetrics();
    const double longSide = std::max(m.portraitWidth, m.portraitHeight);
    const double shortSide = std::min(m.portraitWidth, m.portraitHeight);
    auto background = std::make_shared<ui::Label>(ui::Rect(0, -longSide, shortSide, longSide));
    background->setTag(kHeaderBackgroundTag);
    background->setBackgroundColor(listChromeStyle().navBar);
    background->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(background);
}

ZBTableView::~ZBTableView() = default;

void ZBTableView::removeLabelsExceptHeaderBackground() {
    auto work = [this] {
        std::vector<ui::ViewPtr> doomed;
        for (const auto& v : subviews())
            if (dynamic_cast<ui::Label*>(v.get()) && v->tag() != kHeaderBackgroundTag) doomed.push_back(v);
        for (const auto& v : doomed) v->removeFromSuperview();
    };
    if (core::MainQueue::isMainThread()) {
        work();
        return;
    }
    // The caller keeps the table alive while it waits.
    (void)core::MainQueue::shared().postAndWait(work);
}

}  // namespace shell
