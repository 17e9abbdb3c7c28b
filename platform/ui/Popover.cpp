/*
 * Shows a view controller in a panel whose arrow aims at an anchor, or full screen on a phone.
 * Presenting stores the anchor as a function, then either hands the content to the front-most
 * controller or installs an overlay holding the panel. Each layout of that overlay runs the
 * controller's place(), which evaluates the anchor afresh, has popover::place compute frame, arrow
 * and tip, and passes them to the panel. The overlay owns the controller, which refers back
 * weakly, until dismissal clears that reference. visible_ and modal_ together tell hidden, panel
 * and full screen apart.
 */
#include "ui/Popover.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/ControlsInternal.h"
#include "ui/Window.h"

namespace ui {

// ---------------------------------------------------------------- panel

PopoverPanel::PopoverPanel() {
    // The outline is drawn from the bounds, so a resize needs a fresh drawing; stretching the old
    // one would distort the corners and the arrow.
    setContentMode(ContentMode::Redraw);
    content_ = std::make_shared<View>();
    content_->setClipsToBounds(true);
    content_->setCornerRadius(kRadius);
    content_->setBackgroundColor(Color::white());
    addSubview(content_);
}

// Needs both passes: the direction decides which side contentRect gives up to the arrow, while the
// tip, in the panel's own coordinates, matters to drawing alone.
void PopoverPanel::setArrow(unsigned direction, Point tip) {
    arrow_ = direction;
    tip_ = tip;
    setNeedsDisplay();
    setNeedsLayout();
}

// The bounds less a strip of kArrowHeight on the arrow's side. popover::place adds the same strip
// to the frame, so the content comes out at the size chosen there.
Rect PopoverPanel::contentRect() const {
    Rect b = bounds();
    switch (arrow_) {
        case ArrowUp: return Rect(b.x(), b.y() + kArrowHeight, b.width(), b.height() - kArrowHeight);
        case ArrowDown: return Rect(b.x(), b.y(), b.width(), b.height() - kArrowHeight);
        case ArrowLeft: return Rect(b.x() + kArrowHeight, b.y(), b.width() - kArrowHeight, b.height());
        case ArrowRight: return Rect(b.x(), b.y(), b.width() - kArrowHeight, b.height());
        default: return b;
    }
}

void PopoverPanel::layoutSubviews() { content_->setFrame(contentRect()); }

void PopoverPanel::drawRect(gfx::Context& ctx, const Rect&) {
    Rect c = contentRect();
    double half = kArrowBase / 2;
    gfx::Path path;
    path.addRoundedRect(c, kRadius);
    switch (arrow_) {
        case ArrowUp:
            // The triangle's base lies 1 inside the rounded rectangle, so the two shapes overlap
            // and the fill shows no seam.
            path.moveTo(tip_.x - half, c.minY() + 1);
            path.lineTo(tip_.x, tip_.y);
            path.lineTo(tip_.x + half, c.minY() + 1);
            path.close();
            break;
        case ArrowDown:
            path.moveTo(tip_.x - half, c.maxY() - 1);
            path.lineTo(tip_.x, tip_.y);
            path.lineTo(tip_.x + half, c.maxY() - 1);
            path.close();
            break;
        case ArrowLeft:
            path.moveTo(c.minX() + 1, tip_.y - half);
            path.lineTo(tip_.x, tip_.y);
            path.lineTo(c.minX() + 1, tip_.y + half);
            path.close();
            break;
        case ArrowRight:
            path.moveTo(c.maxX() - 1, tip_.y - half);
            path.lineTo(tip_.x, tip_.y);
            path.lineTo(c.maxX() - 1, tip_.y + half);
            path.close();
            break;
        default:
            break;
    }
    ctx.beginPath();
    ctx.addPath(path);
    ctx.setFillColor(Color::white());
    ctx.fillPath();
    ctx.beginPath();
    ctx.addPath(path);
    ctx.setStrokeColor(Color(0, 0, 0, 0.12));
    ctx.setLineWidth(1);
    ctx.strokePath();
}

namespace popover {

// Takes the first allowed side with enough room, else the one offering the largest area, then
// slides the panel along the anchor to stay in the area. `s` is the content's size; the frame
// returned is k longer along the arrow's axis. With an area from y = 10 to 1014 and an anchor from
// 656 to 700, content 480 high has 314 - k below, too little, and 646 - k above, so the arrow
// points down if k is at most 166.
Placement place(const Rect& anchor, Size s, unsigned arrows, const Rect& area) {
    const double k = PopoverPanel::kArrowHeight;
    // The least distance from tip to corner: half the arrow's base beyond the rounding, so that
    // the base meets a straight side.
    const double edge = PopoverPanel::kRadius + PopoverPanel::kArrowBase / 2;
    Placement p;
    // This cap keeps the bounds of the later origin clamps in order: the area's far edge less the
    // size does not fall before its near edge.
    s.width = std::min(s.width, area.width());
    s.height = std::min(s.height, area.height());
    // present() turns 0 into ArrowAny, so the controller does not come this way; a direct caller
    // gets a centred panel.
    if (arrows == 0) {
        p.frame = Rect(std::round(area.midX() - s.width / 2), std::round(area.midY() - s.height / 2), s.width, s.height);
        return p;
    }
    struct Option {
        unsigned dir;
        double room;  // along the arrow's axis
    };
    std::vector<Option> options;
    const unsigned order[4] = {ArrowUp, ArrowDown, ArrowLeft, ArrowRight};
    for (unsigned d : order) {
        if (!(arrows & d)) continue;
        double room = 0;
        switch (d) {
            case ArrowUp: room = area.maxY() - anchor.maxY() - k; break;
            case ArrowDown: room = anchor.minY() - area.minY() - k; break;
            case ArrowLeft: room = area.maxX() - anchor.maxX() - k; break;
            default: room = anchor.minX() - area.minX() - k; break;
        }
        options.push_back({d, room});
    }
    // Reached when the mask holds none of the four direction bits, e.g. 16.
    if (options.empty()) options.push_back({ArrowUp, area.maxY() - anchor.maxY() - k});
    const Option* chosen = nullptr;
    // `chosen` points into `options`, so nothing may be added to the vector from here on.
    for (const auto& o : options) {
        bool vertical = o.dir == ArrowUp || o.dir == ArrowDown;
        double need = vertical ? s.height : s.width;
        if (o.room >= need) {
            chosen = &o;
            break;
        }
    }
    if (!chosen) {
        // None fits: the roomiest side, the panel shrunk to it.
        chosen = &options.front();
        // Compares room times the extent across it, a negative room counting as 0. For 300 × 400
        // content, 200 below gives 200 × 300 = 60000 and 180 beside gives 180 × 400 = 72000, so
        // the side wins with less room. A tie keeps the earlier direction.
        for (const auto& o : options) {
            bool v1 = o.dir == ArrowUp || o.dir == ArrowDown;
            bool v0 = chosen->dir == ArrowUp || chosen->dir == ArrowDown;
            double a1 = std::max(0.0, o.room) * (v1 ? s.width : s.height);
            double a0 = std::max(0.0, chosen->room) * (v0 ? s.width : s.height);
            if (a1 > a0) chosen = &o;
        }
        bool vertical = chosen->dir == ArrowUp || chosen->dir == ArrowDown;
        if (vertical) {
            // Only the extent along the arrow gives way, down to 40 at the least: a room of 180
            // gives 180, a room of 25 gives 40.
            s.height = std::max(40.0, std::min(s.height, chosen->room));
        } else {
            s.width = std::max(40.0, std::min(s.width, chosen->room));
        }
    }
    p.arrow = chosen->dir;
    Rect content;
    // The anchor's centre, kept `edge` away from the area's ends. Subtracting the panel's origin
    // below makes it panel-relative. With an area from x = 10 to 1014, a panel 320 wide and an
    // anchor centred on 30, the panel starts at 10 and the tip lies at 20, or at `edge` if that is
    // larger.
    double ax = std::clamp(anchor.midX(), area.minX() + edge, area.maxX() - edge);
    double ay = std::clamp(anchor.midY(), area.minY() + edge, area.maxY() - edge);
    switch (p.arrow) {
        case ArrowUp: {
            double x = std::clamp(anchor.midX() - s.width / 2, area.minX(), area.maxX() - s.width);
            content = Rect(x, anchor.maxY() + k, s.width, s.height);
            p.frame = Rect(x, anchor.maxY(), s.width, s.height + k);
            p.tip = Point(std::clamp(ax - x, edge, s.width - edge), 0);
            break;
        }
        case ArrowDown: {
            double x = std::clamp(anchor.midX() - s.width / 2, area.minX(), area.maxX() - s.width);
            content = Rect(x, anchor.minY() - k - s.height, s.width, s.height);
            p.frame = Rect(x, content.y(), s.width, s.height + k);
            p.tip = Point(std::clamp(ax - x, edge, s.width - edge), s.height + k);
            break;
        }
        case ArrowLeft: {
            double y = std::clamp(anchor.midY() - s.height / 2, area.minY(), area.maxY() - s.height);
            p.frame = Rect(anchor.maxX(), y, s.width + k, s.height);
            p.tip = Point(0, std::clamp(ay - y, edge, s.height - edge));
            break;
        }
        default: {
            double y = std::clamp(anchor.midY() - s.height / 2, area.minY(), area.maxY() - s.height);
            p.frame = Rect(anchor.minX() - k - s.width, y, s.width + k, s.height);
            p.tip = Point(s.width + k, std::clamp(ay - y, edge, s.height - edge));
            break;
        }
    }
    p.frame = Rect(std::round(p.frame.x()), std::round(p.frame.y()), p.frame.width(), p.frame.height());
    return p;
}

}  // namespace popover

// ---------------------------------------------------------------- the overlay

struct PopoverController::Overlay : public OverlayView {
    std::shared_ptr<PopoverController> owner;
    std::shared_ptr<PopoverPanel> panel = std::make_shared<PopoverPanel>();

    Overlay() {
        // A light shade sets the panel apart from the screen below.
        setBackgroundColor(Color(0, 0, 0, 0.18));
        addSubview(panel);
    }

    // During a fade-out the controller has already dropped overlay_, so place() returns at once
    // and the panel stays where it was.
    void layoutSubviews() override {
        if (owner) owner->place();
    }

    // The panel is tested first, so a pass-through view lying beneath it gets no touches there.
    // Over a visible pass-through view the result is null, which leaves the touch to the views
    // below; elsewhere the overlay takes it itself.
    View* hitTest(Point point, const Event* event) override {
        if (isHidden() || !isUserInteractionEnabled()) return nullptr;
        if (panel->frame().contains(point)) return OverlayView::hitTest(point, event);
        if (owner) {
            for (auto& wp : owner->passthrough_) {
                auto v = wp.lock();
                if (!v || !v->window() || v->isHidden()) continue;
                Point local = v->convertPointFrom(convertPointTo(point, nullptr), nullptr);
                if (v->bounds().contains(local)) return nullptr;
            }
        }
        return bounds().contains(point) ? this : nullptr;
    }

    void touchesBegan(const TouchList&, const Event&) override {}
    void touchesEnded(const TouchList& touches, const Event&) override {
        if (!touches.empty() && touches.front()->view().get() == this && owner) {
            // Dismissal can clear `owner`, so a local reference holds the controller until the
            // call returns.
            auto keep = owner;
            keep->dismissByUser();
        }
    }
    bool canBecomeFirstResponder() const override { return true; }
    bool keyDown(const KeyEvent& e) override {
        // Escape counts as handled even when the delegate refuses the dismissal.
        if (e.key == key::Escape && owner) {
            auto keep = owner;
            keep->dismissByUser();
            return true;
        }
        return OverlayView::keyDown(e);
    }
};

// ---------------------------------------------------------------- controller

PopoverControllerDelegate::~PopoverControllerDelegate() = default;

PopoverController::PopoverController(ViewControllerPtr content) : content_(std::move(content)) {}

PopoverController::~PopoverController() = default;

// For a panel on screen, the old view is removed between the start and end of its disappearance,
// and the new one is placed before its appearance begins. Otherwise only the pointer changes.
void PopoverController::setContentViewController(ViewControllerPtr content, bool) {
    if (content == content_) return;
    auto overlay = std::dynamic_pointer_cast<Overlay>(overlay_.lock());
    bool shown = visible_ && !modal_ && overlay;
    if (shown && content_) {
        content_->beginAppearanceTransition(false, false);
        if (content_->isViewLoaded()) content_->view()->removeFromSuperview();
        content_->endAppearanceTransition();
    }
    content_ = std::move(content);
    if (shown && content_) {
        ViewPtr v = content_->viewPtr();
        v->setAutoresizingMask(FlexibleSize);
        overlay->panel->contentView().addSubview(v);
        place();
        content_->beginAppearanceTransition(true, false);
        content_->endAppearanceTransition();
    }
}

// A size set by the caller wins from then on, also over the wishes of a later content controller.
Size PopoverController::popoverContentSize() const {
    if (sizeSet_) return size_;
    return content_ ? content_->contentSizeForViewInPopover() : Size(kDefaultWidth, kDefaultHeight);
}

void PopoverController::setPopoverContentSize(Size size, bool animated) {
    size_ = size;
    sizeSet_ = true;
    if (!visible_ || modal_) return;
    if (animated) {
        View::animate(0.25, [this] { place(); });
    } else {
        place();
    }
}

// Null from the moment dismiss() starts, though the panel may still be fading.
PopoverPanel* PopoverController::panel() const {
    auto overlay = std::dynamic_pointer_cast<Overlay>(overlay_.lock());
    return overlay && visible_ && !modal_ ? overlay->panel.get() : nullptr;
}

void PopoverController::presentFromRect(const Rect& rect, View& view, unsigned arrows, bool animated) {
    std::weak_ptr<View> weak = view.sharedPtr();
    // Evaluated at each placement, so the panel follows the view. The view is held weakly; once it
    // is gone, the host's centre stands in.
    present([weak, rect](View& host) {
        auto v = weak.lock();
        return v ? v->convertRectTo(rect, &host) : Rect(host.bounds().midX(), host.bounds().midY(), 1, 1);
    }, arrows, animated, view);
}

void PopoverController::presentFromBarButtonItem(BarButtonItem& item, unsigned arrows, bool animated) {
    View* v = item.view();
    Window* w = Application::shared().keyWindow();
    // Without a view for the item, the key window serves to find the host; with neither, nothing
    // is shown.
    View* where = v ? v : static_cast<View*>(w);
    if (!where) return;
    std::weak_ptr<View> weak = v ? v->sharedPtr() : nullptr;
    present([weak](View& host) {
        auto av = weak.lock();
        if (!av || !av->window()) return Rect(host.bounds().midX(), 20, 1, 44);
        return av->convertRectTo(av->bounds(), &host);
    }, arrows, animated, *where);
}

// The controller must be owned by a shared_ptr, or shared_from_this() throws. When already
// visible, only the anchor and directions are replaced, and a panel moves to the new place.
void PopoverController::present(std::function<Rect(View& host)> anchor, unsigned arrows, bool animated,
                                View& where) {
    if (!content_) return;
    auto self = shared_from_this();
    anchor_ = std::move(anchor);
    allowed_ = arrows == 0 || arrows == ArrowUnknown ? ArrowAny : arrows;
    if (visible_) {
        if (!modal_) place();
        return;
    }
    Window* w = where.window() ? where.window() : Application::shared().keyWindow();
    bool tablet = w ? w->deviceKind() == DeviceKind::Tablet : false;
    if (!tablet && w) {
        // Phones: the content is shown full screen.
        ViewController* presenter = topPresentedViewController(*w);
        // Content that is already presented or has a parent cannot be presented again, so it falls
        // through to the panel even on a phone.
        if (presenter && !content_->presentingViewController() && !content_->parentViewController()) {
            modal_ = true;
            visible_ = true;
            arrow_ = ArrowUnknown;
            presenter->presentViewController(content_, animated);
            return;
        }
    }
    View* host = overlay::hostFor(&where);
    if (!host) return;
    auto overlay = std::make_shared<Overlay>();
    overlay->owner = self;
    overlay_ = overlay;
    modal_ = false;
    visible_ = true;
    ViewPtr v = content_->viewPtr();
    v->setAutoresizingMask(FlexibleSize);
    overlay->panel->contentView().addSubview(v);
    // Installed before place(), which needs the overlay's bounds and window. The host then holds
    // the overlay, as overlay_ is only weak.
    overlay::install(*host, overlay);
    place();
    overlay->becomeFirstResponder();
    content_->beginAppearanceTransition(true, animated);
    if (!animated) {
        content_->endAppearanceTransition();
        return;
    }
    AnimationOptions o;
    o.allowUserInteraction = true;
    // Kept out of any enclosing animation, so the fade starts from 0.
    performWithoutAnimation([&] { overlay->setAlpha(0); });
    // The fade's end ends this appearance only: a dismissal begun meanwhile
    // ends at the end of its own fade.
    ViewController* content = content_.get();
    const unsigned change = content->appearanceChange();
    View::animate(0.2, o, [&] { overlay->setAlpha(1); }, content_->weak_from_this(),
                  [content, change](bool) { content->endAppearanceTransition(change); });
}

void PopoverController::place() {
    auto overlay = std::dynamic_pointer_cast<Overlay>(overlay_.lock());
    if (!overlay || !anchor_) return;
    Rect host = overlay->bounds();
    Rect area = host.insetBy(10, 10);
    if (Window* w = overlay->window()) {
        // Keeps the panel 10 below the top of the application frame. If that frame starts at 20 in
        // a host 768 high, the area moves from y = 10 to 30 and its height becomes 758 - 30 = 728.
        double top = w->applicationFrame().y() + 10;
        if (area.y() < top) area = Rect(area.x(), top, area.width(), std::max(0.0, area.maxY() - top));
    }
    popover::Placement p = popover::place(anchor_(*overlay), popoverContentSize(), allowed_, area);
    arrow_ = p.arrow;
    overlay->panel->setFrame(p.frame);
    overlay->panel->setArrow(p.arrow, p.tip);
    // The content view must have its new bounds before the next line copies them to the
    // controller's view.
    overlay->panel->layoutIfNeeded();
    if (content_ && content_->isViewLoaded()) content_->view()->setFrame(overlay->panel->contentView().bounds());
}

void PopoverController::dismiss(bool animated) {
    if (!visible_) return;
    // Clearing the overlay's owner may drop the last other reference, so this one keeps the
    // controller alive to the end of the call.
    auto self = shared_from_this();
    visible_ = false;
    arrow_ = ArrowUnknown;
    if (modal_) {
        modal_ = false;
        if (content_) content_->dismissViewController(animated);
        return;
    }
    auto overlay = std::dynamic_pointer_cast<Overlay>(overlay_.lock());
    // Dropped before the fade, so a new present() can build its own overlay meanwhile.
    overlay_.reset();
    if (!overlay) return;
    overlay->resignFirstResponder();
    // Makes hitTest return null, so touches reach the views below during the fade.
    overlay->setUserInteractionEnabled(false);
    ViewControllerPtr content = content_;
    if (content) content->beginAppearanceTransition(false, animated);
    const unsigned change = content ? content->appearanceChange() : 0;
    // The fade's end belongs to the overlay: it goes when the overlay goes.
    auto finish = [ov = overlay.get(), content, change](bool) {
        // The content may have been presented again during the fade; its view then sits in another
        // panel and must stay there.
        if (content && content->isViewLoaded() && content->view()->superview() == &ov->panel->contentView()) {
            content->view()->removeFromSuperview();
        }
        ov->removeFromSuperview();
        if (content) content->endAppearanceTransition(change);
        ov->owner.reset();
    };
    if (!animated || !overlay->window()) {
        finish(true);
        return;
    }
    View::animate(0.2, [&] { overlay->setAlpha(0); }, overlay->weak_from_this(), finish);
}

// One strong reference to the delegate serves both calls, so the object that was asked is the one
// told. It is told when dismiss() returns, with visible_ already false but the fade possibly still
// running.
void PopoverController::dismissByUser() {
    if (!visible_) return;
    auto self = shared_from_this();
    auto d = delegate_.lock();
    if (d && !d->popoverShouldDismiss(*this)) return;
    dismiss(true);
    if (d) d->popoverDidDismiss(*this);
}

}  // namespace ui
