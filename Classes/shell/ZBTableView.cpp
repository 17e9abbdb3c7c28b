#include "shell/ZBTableView.h"

#include <algorithm>
#include <vector>

#include "core/MainQueue.h"
#include "services/ShellState.h"
#include "ui/Label.h"

namespace shell {

namespace listColors {
gfx::Color navBar() { return gfx::Color(0.5, 0.58, 0.69); }
gfx::Color forumBackground() { return gfx::Color::white(); }
gfx::Color title() { return gfx::Color(0.3, 0.3, 0.3); }
gfx::Color text() { return gfx::Color(0.3, 0.3, 0.3); }
gfx::Color separator() { return gfx::Color(0.85, 0.85, 0.85); }
gfx::Color tabStrip() { return gfx::Color(0.467, 0.549, 0.659); }
}  // namespace listColors

ZBTableView::ZBTableView(const ui::Rect& frame, ui::TableViewStyle style) : ui::TableView(frame, style) {
    const ShellState::ScreenMetrics m = ShellState::screenMetrics();
    const double longSide = std::max(m.portraitWidth, m.portraitHeight);
    const double shortSide = std::min(m.portraitWidth, m.portraitHeight);
    auto background = std::make_shared<ui::Label>(ui::Rect(0, -longSide, shortSide, longSide));
    background->setTag(kHeaderBackgroundTag);
    background->setBackgroundColor(listColors::navBar());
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
