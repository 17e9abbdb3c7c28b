// Helpers for the scroll and table view tests: a delegate that logs the
// scrolling callbacks, and a view that records the touches it is given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "ui/ScrollView.h"

namespace scrolltest {

using Log = std::vector<std::string>;

// Logs callbacks by name; didScroll is counted rather than logged.
class ScrollLog : public ui::ScrollViewDelegate {
public:
    void scrollViewDidScroll(ui::ScrollView& s) override {
        ++scrolls;
        offsets.push_back(s.contentOffset());
    }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { log.push_back("willBeginDragging"); }
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView& s, bool decelerate) override {
        log.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
        endDragOffset = s.contentOffset();
        if (onEndDragging) onEndDragging(s);
    }
    void scrollViewWillBeginDecelerating(ui::ScrollView&) override { log.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { log.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { log.push_back("didEndScrollingAnimation"); }
    ui::View* viewForZoomingInScrollView(ui::ScrollView&) override { return zoomView; }
    void scrollViewWillBeginZoomingWithView(ui::ScrollView&, ui::View*) override { log.push_back("willBeginZooming"); }
    void scrollViewDidZoom(ui::ScrollView&) override { ++zooms; }
    void scrollViewDidEndZoomingWithViewAtScale(ui::ScrollView&, ui::View*, double scale) override {
        log.push_back("didEndZooming");
        endScale = scale;
    }
    bool scrollViewShouldScrollToTop(ui::ScrollView&) override {
        log.push_back("shouldScrollToTop");
        return allowTop;
    }
    void scrollViewDidScrollToTop(ui::ScrollView&) override { log.push_back("didScrollToTop"); }

    Log log;
    int scrolls = 0;
    int zooms = 0;
    double endScale = 0;
    std::vector<ui::Point> offsets;
    ui::Point endDragOffset;
    ui::View* zoomView = nullptr;
    bool allowTop = true;
    std::function<void(ui::ScrollView&)> onEndDragging;
};

// Records the touch phases it receives.
class TouchRecorder : public ui::View {
public:
    using View::View;
    void touchesBegan(const ui::TouchList&, const ui::Event&) override { log.push_back("began"); }
    void touchesMoved(const ui::TouchList&, const ui::Event&) override {
        if (log.empty() || log.back() != "moved") log.push_back("moved");
    }
    void touchesEnded(const ui::TouchList&, const ui::Event&) override { log.push_back("ended"); }
    void touchesCancelled(const ui::TouchList&, const ui::Event&) override { log.push_back("cancelled"); }
    Log log;
};

// A straight drag from `a` to `b` in `steps` moves over `duration`, the
// finger resting `rest` seconds before it lifts (a rest kills the speed).
inline void dragPath(backend::HeadlessScreen& s, ui::Point a, ui::Point b, int steps, double duration, double rest = 0) {
    s.touchDown(a);
    for (int i = 1; i <= steps; ++i) {
        s.advance(duration / steps);
        double t = double(i) / steps;
        s.touchMove(ui::Point(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
    }
    if (rest > 0) s.advance(rest);
    s.touchUp(b);
}

}  // namespace scrolltest
