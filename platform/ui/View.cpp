#include "ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeindex>
#include <typeinfo>
#include <unordered_set>

#include "core/MainQueue.h"
#include "graphics/Context.h"
#include "graphics/DrawingMemory.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/PictureBudget.h"
#include "ui/SharedDrawings.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/ViewInternal.h"
#include "ui/Window.h"

namespace ui {

namespace {

// Drawings larger than this many pixels, or longer than this on a side, are
// not kept: they are drawn at each pass, only the part the pass shows (a
// post's text taller than the screen draws what is in sight, not all of it).
constexpr double kMaxCachePixels = 16.0 * 1024 * 1024;
constexpr double kMaxCacheSide = 4096;

bool isSingular(const AffineTransform& t) { return std::fabs(t.a * t.d - t.b * t.c) < 1e-12; }

AffineTransform toSuperview(Point center, const Rect& bounds, const AffineTransform& t) {
    double bcx = bounds.origin.x + bounds.size.width / 2;
    double bcy = bounds.origin.y + bounds.size.height / 2;
    return AffineTransform::translation(-bcx, -bcy).concat(t).concat(AffineTransform::translation(center.x, center.y));
}

// The transform from v's coordinates to the root of its tree (a window's
// coordinates when the root is a window).
AffineTransform toRoot(const View* v) {
    AffineTransform t;
    while (v && v->superview()) {
        t = t.concat(v->transformToSuperview());
        v = v->superview();
    }
    return t;
}


// Grows one axis of a subview's frame by the superview's change, spread over
// the flexible parts in proportion to their sizes.
void resizeAxis(double& pos, double& len, double oldSuper, double newSuper, bool flexLow, bool flexLen,
                bool flexHigh) {
    double delta = newSuper - oldSuper;
    if (delta == 0 || !(flexLow || flexLen || flexHigh)) return;
    double low = pos;
    double high = oldSuper - pos - len;
    double parts[3] = {flexLow ? std::max(0.0, low) : 0, flexLen ? std::max(0.0, len) : 0,
                       flexHigh ? std::max(0.0, high) : 0};
    double total = parts[0] + parts[1] + parts[2];
    int count = int(flexLow) + int(flexLen) + int(flexHigh);
    auto share = [&](int i, bool flex) {
        if (!flex) return 0.0;
        return total > 0 ? delta * parts[i] / total : delta / count;
    };
    pos += share(0, flexLow);
    len += share(1, flexLen);
    if (len < 0) len = 0;
}

bool imageHasInk(const gfx::Image& img) {
    if (img.isNull()) return false;
    const uint8_t* data = img.data();
    const int stride = img.stride(), width = img.pixelWidth(), height = img.pixelHeight();
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            if (row[x] >> 24) return true;
        }
    }
    return false;
}

// Views of these exact classes keep the base drawRect, which draws nothing:
// they have no content of their own, known without drawing them into a
// bitmap of their size and looking for ink.
//
// Other classes are learnt: the first view of a class whose drawing was the
// base one alone (nothing else drew, no ink) names its class here, and the
// views of that class made after it are known to have no content without a
// bitmap of their size drawn and searched for ink (a page of posts has many
// such containers, each as large as a post).
std::unordered_set<std::type_index>& baseDrawingClasses() {
    static auto* kept = new std::unordered_set<std::type_index>();
    return *kept;
}

bool keepsBaseDrawing(const View& v) {
    const std::type_info& type = typeid(v);
    return type == typeid(View) || type == typeid(TableViewCell) || type == typeid(ScrollView) ||
           type == typeid(TableView) || type == typeid(ImageView) || baseDrawingClasses().count(type) > 0;
}

}  // namespace

// ---------------------------------------------------------------- life

View::View(const Rect& frame) {
    Rect f = frame.standardized();
    bounds_ = Rect(0, 0, f.width(), f.height());
    center_ = Point(f.midX(), f.midY());
}

View::~View() {
    anim::viewDestroyed(*this);
    for (auto& r : recognizers_) r->view_ = nullptr;
    for (auto& s : subviews_) {
        s->superview_ = nullptr;
        if (s->window_) View::Internals::setWindowTree(*s, nullptr);
    }
}

// ---------------------------------------------------------------- geometry

Rect View::frame() const {
    if (transform_.isIdentity()) {
        return Rect(center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2, bounds_.size.width,
                    bounds_.size.height);
    }
    return transformToSuperview().applyToRect(bounds_);
}

AffineTransform View::transformToSuperview() const { return toSuperview(center_, bounds_, transform_); }

void View::applyGeometry(Point center, Rect bounds, bool, bool) {
    ZB_ASSERT_MAIN_THREAD();
    bounds.size.width = std::max(0.0, bounds.size.width);
    bounds.size.height = std::max(0.0, bounds.size.height);
    bool centerChanged = center != center_;
    bool boundsChanged = bounds != bounds_;
    if (!centerChanged && !boundsChanged) return;
    if (anim::recording()) {
        if (centerChanged) anim::record(*this, AnimProp::Center, presentationCenter(), center);
        if (boundsChanged) anim::record(*this, AnimProp::Bounds, presentationBounds(), bounds);
    }
    Rect old = bounds_;
    // Only the content of a clipping view moved (a scroll): the window may
    // move the pixels it keeps instead of drawing the view again.
    const bool moved = !centerChanged && old.size == bounds.size && clips_ && window_ && !anim::recording() &&
                       window_->noteContentMoved(*this, Point(old.x() - bounds.x(), old.y() - bounds.y()));
    if (!moved) setNeedsComposite();  // where it was
    center_ = center;
    bounds_ = bounds;
    if (boundsChanged) {
        if (old.size != bounds.size) {
            if (autoresizesSubviews_) resizeSubviews(old.size);
            setNeedsLayout();
            if (contentState_ == ContentState::Cached && contentMode_ == ContentMode::Redraw) setNeedsDisplay();
        }
        if (old.origin != bounds.origin && contentState_ == ContentState::Cached) setNeedsDisplay();
    }
    if (!moved) setNeedsComposite();
}

void View::setFrame(const Rect& frame) {
    Rect f = frame.standardized();
    if (std::isnan(f.x()) || std::isnan(f.y()) || std::isnan(f.width()) || std::isnan(f.height())) return;
    Rect b = bounds_;
    b.size = f.size;
    applyGeometry(Point(f.midX(), f.midY()), b, true, true);
}

void View::setBounds(const Rect& bounds) {
    Rect b = bounds.standardized();
    if (std::isnan(b.x()) || std::isnan(b.y()) || std::isnan(b.width()) || std::isnan(b.height())) return;
    applyGeometry(center_, b, false, true);
}

void View::setCenter(Point center) {
    if (std::isnan(center.x) || std::isnan(center.y)) return;
    applyGeometry(center, bounds_, true, false);
}

void View::setTransform(const AffineTransform& t) {
    ZB_ASSERT_MAIN_THREAD();
    if (t == transform_) return;
    if (anim::recording()) anim::record(*this, AnimProp::Transform, presentationTransform(), t);
    setNeedsComposite();
    transform_ = t;
    setNeedsComposite();
}

void View::setLeft(double x) {
    Rect f = frame();
    f.origin.x = x;
    setFrame(f);
}
void View::setTop(double y) {
    Rect f = frame();
    f.origin.y = y;
    setFrame(f);
}
void View::setRight(double x) {
    Rect f = frame();
    f.origin.x = x - f.width();
    setFrame(f);
}
void View::setBottom(double y) {
    Rect f = frame();
    f.origin.y = y - f.height();
    setFrame(f);
}
void View::setWidth(double w) {
    Rect f = frame();
    f.size.width = w;
    setFrame(f);
}
void View::setHeight(double h) {
    Rect f = frame();
    f.size.height = h;
    setFrame(f);
}
void View::setOrigin(Point p) {
    Rect f = frame();
    f.origin = p;
    setFrame(f);
}
void View::setSize(Size s) {
    Rect f = frame();
    f.size = s;
    setFrame(f);
}

void View::resizeSubviews(Size oldSize) {
    if (oldSize == bounds_.size) return;
    auto list = subviews_;
    for (auto& s : list) {
        unsigned m = s->autoresizingMask_;
        if (m == AutoresizeNone) continue;
        // The untransformed frame: centre and bounds size (a turned view keeps its turn).
        double w = s->bounds_.size.width, h = s->bounds_.size.height;
        double x = s->center_.x - w / 2, y = s->center_.y - h / 2;
        resizeAxis(x, w, oldSize.width, bounds_.size.width, m & FlexibleLeftMargin, m & FlexibleWidth,
                   m & FlexibleRightMargin);
        resizeAxis(y, h, oldSize.height, bounds_.size.height, m & FlexibleTopMargin, m & FlexibleHeight,
                   m & FlexibleBottomMargin);
        s->applyGeometry(Point(x + w / 2, y + h / 2), Rect(s->bounds_.origin, Size(w, h)), true, true);
    }
}

// ---------------------------------------------------------------- appearance

void View::setAlpha(double alpha) {
    ZB_ASSERT_MAIN_THREAD();
    if (std::isnan(alpha)) return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    if (anim::recording()) anim::record(*this, AnimProp::Alpha, presentationAlpha(), alpha);
    alpha_ = alpha;
    setNeedsComposite();
}

void View::setHidden(bool hidden) {
    ZB_ASSERT_MAIN_THREAD();
    if (hidden == hidden_) return;
    hidden_ = hidden;
    setNeedsComposite();
}

void View::setClipsToBounds(bool clips) {
    ZB_ASSERT_MAIN_THREAD();
    if (clips == clips_) return;
    clips_ = clips;
    setNeedsComposite();
}

void View::setBackgroundColor(std::optional<Color> color) {
    ZB_ASSERT_MAIN_THREAD();
    if (color == background_) return;
    if (anim::recording() && color) {
        Color from = background_ ? *background_ : color->withAlpha(0);
        auto shown = anim::presented(*this, AnimProp::Background, from);
        anim::record(*this, AnimProp::Background, shown, *color);
    }
    background_ = color;
    setNeedsComposite();
}

void View::setCornerRadius(double radius) {
    ZB_ASSERT_MAIN_THREAD();
    radius = std::max(0.0, radius);
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    setNeedsComposite();
}

void View::setBorderWidth(double width) {
    ZB_ASSERT_MAIN_THREAD();
    width = std::max(0.0, width);
    if (width == borderWidth_) return;
    borderWidth_ = width;
    setNeedsComposite();
}

void View::setBorderColor(Color color) {
    ZB_ASSERT_MAIN_THREAD();
    if (color == borderColor_) return;
    borderColor_ = color;
    setNeedsComposite();
}

void View::setContentMode(ContentMode mode) {
    ZB_ASSERT_MAIN_THREAD();
    if (mode == contentMode_) return;
    contentMode_ = mode;
    setNeedsComposite();
}

void View::setLayerContents(const gfx::Image& image) {
    ZB_ASSERT_MAIN_THREAD();
    if (image.sameData(layerContents_) && image.scale() == layerContents_.scale()) return;
    layerContents_ = image;
    setNeedsComposite();
}

void View::setNeedsComposite() {
    if (window_) window_->damageView(*this);
}

Rect View::Internals::ownExtent(const View& v) {
    Rect b = v.presentationBounds();
    if (v.clips_) return b;
    // Content placed by the content mode may reach past the bounds.
    Rect r = b;
    if (!v.layerContents_.isNull()) {
        r = r.united(gfx::contentModeRect(v.layerContents_.size(), b, v.contentMode_));
    } else if (!v.cache_.isNull() && v.cacheSize_ != b.size && !v.cacheSize_.isEmpty()) {
        r = r.united(gfx::contentModeRect(v.cacheSize_, b, v.contentMode_));
    }
    return r;
}

namespace {

// The box v and its visible subviews cover, in v's bounds coordinates.
Rect subtreeExtent(const View& v) {
    Rect r = View::Internals::ownExtent(v);
    if (v.clipsToBounds()) return r;
    for (const auto& s : v.subviews()) {
        if (s->isHidden()) continue;
        Rect e = View::Internals::presentationToSuperview(*s).applyToRect(subtreeExtent(*s));
        if (e.isEmpty()) continue;
        r = r.isEmpty() ? e : r.united(e);
    }
    return r;
}

}  // namespace

Rect View::Internals::windowExtent(const View& v) {
    Rect r = subtreeExtent(v);
    Window* w = v.window_;
    for (const View* p = &v; p && p != w; p = p->superview_) r = presentationToSuperview(*p).applyToRect(r);
    return r;
}

// ---------------------------------------------------------------- tags

View* View::viewWithTag(int tag) const {
    if (tag_ == tag) return const_cast<View*>(this);
    for (const auto& s : subviews_) {
        if (View* v = s->viewWithTag(tag)) return v;
    }
    return nullptr;
}

std::shared_ptr<View> View::viewPtrWithTag(int tag) const {
    View* v = viewWithTag(tag);
    return v ? v->sharedPtr() : nullptr;
}

// ---------------------------------------------------------------- tree

Window* View::window() const { return window_; }

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superview_) {
        if (v == ancestor) return true;
    }
    return false;
}

void View::Internals::setWindowTree(View& v, Window* w) {
    if (v.window_ == w) return;
    Window* old = v.window_;
    v.willMoveToWindow(w);
    if (old) {
        // The first responder leaves with its view.
        if (old->firstResponder_ == &v) {
            if (!v.resignFirstResponder()) old->setFirstResponderRaw(nullptr);
        }
    }
    v.window_ = w;
    // In a window the picture stays; out of one it may go.
    v.cacheEntry_.setPinned(w != nullptr);
    if (w && v.needsLayout_) w->layoutPending_ = true;
    auto list = v.subviews_;
    for (auto& s : list) setWindowTree(*s, w);
    v.didMoveToWindow();
}

void View::attachSubview(ViewPtr view, size_t index) {
    ZB_ASSERT_MAIN_THREAD();
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t from = size_t(it - subviews_.begin());
        subviews_.erase(it);
        if (index > from) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + long(index), view);
        view->setNeedsComposite();
        return;
    }
    view->willMoveToSuperview(this);
    if (View* old = view->superview_) {
        old->willRemoveSubview(view.get());
        view->setNeedsComposite();  // where it was
        auto& list = old->subviews_;
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
        view->superview_ = nullptr;
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + long(index), view);
    view->superview_ = this;
    View::Internals::setWindowTree(*view, window_);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    if (view->superview_ == this) view->setNeedsComposite();
}

void View::addSubview(ViewPtr view) { attachSubview(std::move(view), subviews_.size()); }

void View::insertSubview(ViewPtr view, size_t index) { attachSubview(std::move(view), index); }

void View::insertSubviewAbove(ViewPtr view, const View* sibling) {
    for (size_t i = 0; i < subviews_.size(); ++i) {
        if (subviews_[i].get() == sibling) {
            attachSubview(std::move(view), i + 1);
            return;
        }
    }
    addSubview(std::move(view));
}

void View::insertSubviewBelow(ViewPtr view, const View* sibling) {
    for (size_t i = 0; i < subviews_.size(); ++i) {
        if (subviews_[i].get() == sibling) {
            attachSubview(std::move(view), i);
            return;
        }
    }
    attachSubview(std::move(view), 0);
}

void View::bringSubviewToFront(const View* view) {
    ZB_ASSERT_MAIN_THREAD();
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    keep->setNeedsComposite();
}

void View::sendSubviewToBack(const View* view) {
    ZB_ASSERT_MAIN_THREAD();
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    keep->setNeedsComposite();
}

void View::exchangeSubviews(size_t i, size_t j) {
    ZB_ASSERT_MAIN_THREAD();
    if (i >= subviews_.size() || j >= subviews_.size() || i == j) return;
    std::swap(subviews_[i], subviews_[j]);
    subviews_[i]->setNeedsComposite();
    subviews_[j]->setNeedsComposite();
}

void View::detachFromSuperview(bool) {
    ZB_ASSERT_MAIN_THREAD();
    View* sup = superview_;
    if (!sup) return;
    ViewPtr keep = sharedPtr();
    willMoveToSuperview(nullptr);
    sup->willRemoveSubview(this);
    setNeedsComposite();  // where it was
    auto& list = sup->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ViewPtr& p) { return p.get() == this; }),
               list.end());
    superview_ = nullptr;
    View::Internals::setWindowTree(*this, nullptr);
    didMoveToSuperview();
}

void View::removeFromSuperview() { detachFromSuperview(true); }

void View::removeAllSubviews() {
    ZB_ASSERT_MAIN_THREAD();
    while (!subviews_.empty()) {
        ViewPtr last = subviews_.back();
        last->removeFromSuperview();
        if (!subviews_.empty() && subviews_.back() == last) subviews_.pop_back();  // a hook put it back
    }
}

// ---------------------------------------------------------------- layout

void View::Internals::markLayoutPending(View& v) {
    if (v.window_) v.window_->layoutPending_ = true;
}

void View::setNeedsLayout() {
    ZB_ASSERT_MAIN_THREAD();
    needsLayout_ = true;
    View::Internals::markLayoutPending(*this);
}

void View::layoutIfNeeded() {
    ZB_ASSERT_MAIN_THREAD();
    if (needsLayout_) {
        needsLayout_ = false;
        ++layoutCount_;
        layoutSubviews();
    }
    auto list = subviews_;
    for (auto& s : list) {
        if (s->superview_ == this) s->layoutIfNeeded();
    }
}

void View::Internals::layoutTree(View& v) { v.layoutIfNeeded(); }

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame(Rect(f.origin, s));
}

// ---------------------------------------------------------------- drawing

void View::drawRect(gfx::Context&, const Rect&) { baseDrawRan_ = true; }

void View::setNeedsDisplay() {
    ZB_ASSERT_MAIN_THREAD();
    if (contentState_ == ContentState::None) contentState_ = ContentState::Unknown;
    dirty_ = bounds_;
    if (dirty_.isEmpty()) dirty_ = Rect(bounds_.origin, Size(1, 1));
    damageContent(bounds_);
}

void View::damageContent(const Rect& rect) {
    if (!window_) return;
    if (contentState_ == ContentState::Cached && cacheSize_ == bounds_.size && layerContents_.isNull()) {
        // Only that part of the view's own picture changes (subviews stay).
        Rect inWindow = rect.intersection(bounds_);
        for (const View* p = this; p && p != window_; p = p->superview_) {
            inWindow = View::Internals::presentationToSuperview(*p).applyToRect(inWindow);
        }
        window_->damageViewRect(*this, inWindow);
    } else {
        setNeedsComposite();
    }
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    ZB_ASSERT_MAIN_THREAD();
    Rect r = rect.standardized();
    if (r.isEmpty()) return;
    if (contentState_ == ContentState::None) contentState_ = ContentState::Unknown;
    dirty_ = dirty_.isEmpty() ? r : dirty_.united(r);
    damageContent(r);
}

void View::setCachesDrawing(bool on) {
    ZB_ASSERT_MAIN_THREAD();
    if (on == cachesDrawing_) return;
    cachesDrawing_ = on;
    resetContentCache();
    setNeedsDisplay();
}

void View::resetContentCache() {
    cacheEntry_.reset();
    cache_ = gfx::Image();
    cacheSize_ = Size();
    cacheScale_ = 0;
}

void View::budgetContent(bool drewNow, const SharedCharge::Hold* shared) {
    if (cache_.isNull()) {
        cacheEntry_.reset();
        return;
    }
    if (!drewNow && cacheEntry_.active()) return;
    // Out first: making room for the new entry must not let go of this drawing.
    cacheEntry_.reset();
    // Runs on the main thread (drawing is main-thread work, and so is every
    // call that makes room), and never after the entry died with the view.
    auto release = [this] {
        resetContentCache();
        drawingWasReleased();
    };
    // A drawing another view made is charged once, for all who hold it.
    if (shared) {
        cacheEntry_ = shared->share(window_ != nullptr, release);
        if (cacheEntry_.active()) return;
    }
    const int64_t bytes = int64_t(cache_.stride()) * cache_.pixelHeight();
    cacheEntry_ = SharedCharge::add(drawingBudget(), bytes, window_ != nullptr, std::move(release));
}

namespace {

// Brings the view's cached drawing up to date. Answers false when the view
// must be drawn directly at this pass (no cache kept).
bool prepareContent(View& v, double scale, gfx::Image& cache, Size& cacheSize, double& cacheScale, Rect& dirty,
                    bool& baseRan, uint64_t& drawCount, bool cachesDrawing, int& state,
                    const SharedCharge::Hold*& sharedCharge, std::string& keepKey) {
    // state: 0 unknown, 1 none, 2 cached, 3 uncached (View::ContentState order)
    Rect b = v.bounds();
    if (state == 1) return true;
    if (state == 0 && keepsBaseDrawing(v)) {
        state = 1;
        cache = gfx::Image();
        cacheSize = Size();
        dirty = Rect();
        return true;
    }
    if (b.isEmpty()) {
        cache = gfx::Image();
        cacheSize = Size();
        dirty = Rect();
        return true;
    }
    double pw = std::ceil(b.width() * scale), ph = std::ceil(b.height() * scale);
    if (!cachesDrawing || pw * ph > kMaxCachePixels || pw > kMaxCacheSide || ph > kMaxCacheSide) {
        if (state == 0) state = 3;
        if (state == 3) {
            cache = gfx::Image();
            dirty = Rect();
            return false;
        }
        // A view that drew before and now grew too large is drawn directly.
        cache = gfx::Image();
        dirty = Rect();
        return false;
    }
    if (state == 3) state = 2;
    bool sizeChanged = cacheSize != b.size;
    bool full = state == 0 || cache.isNull() || cacheScale != scale;
    if (!full && dirty.isEmpty()) return true;  // kept (and stretched by the content mode)
    if (sizeChanged) full = true;
    // Drawn whole: a view of the same name may have made this drawing already.
    std::string shareKey;
    if (full || dirty.intersection(b) == b) {
        shareKey = v.drawingKey();
        if (!shareKey.empty()) {
            shareKey = SharedDrawings::keyFor(std::move(shareKey), b, scale);
            SharedDrawings::Found kept = SharedDrawings::shared().find(shareKey);
            if (!kept.image.isNull()) {
                ++drawCount;
                state = 2;
                cache = std::move(kept.image);
                sharedCharge = kept.charge;
                cacheSize = b.size;
                cacheScale = scale;
                dirty = Rect();
                return true;
            }
        }
    }
    // Drawn afresh, the old drawing goes first: its memory can serve the new
    // one, as can that of drawings other views let go.
    if (full) cache = gfx::Image();
    gfx::Context ctx = [&] {
        gfx::ReusedPixelsScope reused;
        return gfx::Context::bitmap(b.size, scale);
    }();
    ctx.translate(-b.x(), -b.y());
    baseRan = false;
    if (full) {
        v.drawRect(ctx, b);
    } else {
        Rect r = dirty.intersection(b);
        ctx.drawImage(cache, Rect(b.origin, cache.size()));
        if (!r.isEmpty()) {
            ctx.save();
            ctx.clipToRect(r);
            ctx.clearRect(r);
            v.drawRect(ctx, r);
            ctx.restore();
        }
    }
    gfx::Image img = ctx.takeImage();
    if (state == 0 && baseRan && !imageHasInk(img)) {
        // Nothing but the base drawing ran: the view has no content, nor
        // will the others of its class.
        baseDrawingClasses().insert(std::type_index(typeid(v)));
        state = 1;
        cache = gfx::Image();
        cacheSize = Size();
        dirty = Rect();
        return true;
    }
    ++drawCount;
    state = 2;
    cache = std::move(img);
    cacheSize = b.size;
    cacheScale = scale;
    dirty = Rect();
    // Kept for others once this view's charge is in the budget.
    keepKey = std::move(shareKey);
    return true;
}

// A view's layer picture, placed by its content mode. Enlarged over whole
// pixels (a row-wide background from a narrow picture), the shared stretched
// copy is pasted instead: the resampling lands on the same pixel grid, so
// the pixels are those of the picture stretched here, at the cost of a copy.
// A picture made smaller (an avatar) is drawn where it lies: each one is its
// own, and a copy would cost more than it saves.
void drawLayerPicture(gfx::Context& ctx, const gfx::Image& picture, const Rect& b, gfx::ContentMode mode) {
    const Rect placed = gfx::contentModeRect(picture.size(), b, mode);
    const double scale = ctx.scale();
    const double pw = placed.width() * scale, ph = placed.height() * scale;
    const gfx::AffineTransform m = ctx.ctm();
    const Point at = ctx.userToDevice(placed.origin);
    auto whole = [](double x) { return std::abs(x - std::round(x)) < 1e-6; };
    const bool unmoved = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1;
    const Size own(picture.size().width * picture.scale(), picture.size().height * picture.scale());
    const bool enlarged = std::lround(pw) * std::lround(ph) > std::lround(own.width) * std::lround(own.height);
    if (enlarged && unmoved && whole(at.x) && whole(at.y) && whole(pw) && whole(ph)) {
        const gfx::Image copy =
            SharedDrawings::shared().stretched(picture, int(std::lround(pw)), int(std::lround(ph)), scale);
        if (!copy.isNull()) {
            ctx.drawImage(copy, placed);
            return;
        }
    }
    ctx.drawImage(picture, b, mode, false);
}

// Whether `v` shows, whole or in part, within the first screenful of the
// content of the nearest scroll view holding it (a list's top rows, the one
// cut by the bottom edge included).
bool inFirstScreenful(const View& v) {
    for (const View* up = v.superview(); up; up = up->superview()) {
        if (const auto* scroll = dynamic_cast<const ScrollView*>(up)) {
            const Rect at = v.convertRectTo(v.bounds(), scroll);
            return at.y() < scroll->bounds().height() - scroll->contentInset().top;
        }
    }
    return false;
}

// Adds to the path the part of `b` (v's bounds as drawn, in ctx's user
// space) that the clip lets through and v's subviews leave showing: the
// whole pixels a subview fills opaque are left out (a pixel it covers in part
// blends with what is under it, so it stays in). False, with nothing added,
// when no pixel is left out.
bool addUncovered(gfx::Context& ctx, const View& v, const Rect& b) {
    constexpr int kLevels = 3;      // containers looked into under v
    constexpr size_t kMaxPieces = 64;  // past this the whole of b is filled
    const AffineTransform m = ctx.ctm();
    if (m.b != 0 || m.c != 0 || v.subviews().empty()) return false;
    const Rect clip = ctx.clipBoundingBox().intersection(b);
    if (clip.isEmpty()) return false;
    std::vector<Rect> opaque;
    View::Internals::addOpaqueAreas(v, AffineTransform(), &b, kLevels, opaque);
    // Each one shrunk to the whole device pixels it covers.
    const AffineTransform back = m.inverted();
    std::vector<Rect> cover;
    for (const Rect& r : opaque) {
        if (!r.intersects(clip)) continue;
        // Within b: where v clips, the pixels b's edge cuts are its subviews' in part only.
        const Rect d = m.applyToRect(r.intersection(b));
        const double x0 = std::ceil(d.minX() - 1e-6), x1 = std::floor(d.maxX() + 1e-6);
        const double y0 = std::ceil(d.minY() - 1e-6), y1 = std::floor(d.maxY() + 1e-6);
        if (x1 <= x0 || y1 <= y0) continue;
        cover.push_back(back.applyToRect(Rect(x0, y0, x1 - x0, y1 - y0)).intersection(b));
    }
    if (cover.empty()) return false;
    std::vector<Rect> pieces{b}, next;
    for (const Rect& c : cover) {
        next.clear();
        for (const Rect& p : pieces) {
            const Rect in = p.intersection(c);
            if (in.isEmpty()) {
                next.push_back(p);
                continue;
            }
            // What is left of p around `in`: the bands above and below, then
            // the parts beside it.
            if (in.minY() > p.minY()) next.push_back(Rect(p.minX(), p.minY(), p.width(), in.minY() - p.minY()));
            if (in.maxY() < p.maxY()) next.push_back(Rect(p.minX(), in.maxY(), p.width(), p.maxY() - in.maxY()));
            if (in.minX() > p.minX()) next.push_back(Rect(p.minX(), in.minY(), in.minX() - p.minX(), in.height()));
            if (in.maxX() < p.maxX()) next.push_back(Rect(in.maxX(), in.minY(), p.maxX() - in.maxX(), in.height()));
        }
        pieces.swap(next);
        if (pieces.size() > kMaxPieces) return false;
    }
    ctx.beginPath();
    for (const Rect& p : pieces) {
        if (p.intersects(clip)) ctx.addRect(p);
    }
    return true;
}

void addShape(gfx::Context& ctx, const Rect& r, double radius) {
    ctx.beginPath();
    if (radius > 0) {
        ctx.addRoundedRect(r, radius);
    } else {
        ctx.addRect(r);
    }
}

}  // namespace

void View::Internals::render(gfx::Context& ctx, View& v, double scale) {
    if (v.hidden_) return;
    double now = anim::now();
    double alpha = v.presentationAlpha() * explicitOpacity(v, now);
    if (alpha <= 0.002) return;
    Rect b = v.presentationBounds();
    // Nothing to draw where the target is clipped away (a composite of a few
    // damaged rectangles skips the rest of the tree).
    if ((v.clips_ || v.subviews_.empty()) && !ctx.clipBoundingBox().intersects(ownExtent(v))) return;
    gfx::ContextSaver saver(ctx);
    bool layer = alpha < 0.999;
    if (layer) ctx.beginTransparencyLayer(alpha);

    double radius = std::min(v.cornerRadius_, std::min(b.width(), b.height()) / 2);
    // A subview that paints every pixel here opaque hides the fill.
    if (std::optional<Color> bg = shownBackground(v); bg && !subviewsPaintOverClip(ctx, v)) {
        ctx.setFillColor(*bg);
        if (radius > 0 || !addUncovered(ctx, v, b)) addShape(ctx, b, radius);
        ctx.fillPath();
    }
    if (v.clips_) {
        addShape(ctx, b, radius);
        ctx.clip();
    }

    if (!v.layerContents_.isNull()) {
        drawLayerPicture(ctx, v.layerContents_, b, v.contentMode_);
    } else {
        int state = int(v.contentState_);
        const uint64_t draws = v.drawCount_;
        const SharedCharge::Hold* sharedCharge = nullptr;
        std::string keepKey;
        bool cached = prepareContent(v, scale, v.cache_, v.cacheSize_, v.cacheScale_, v.dirty_, v.baseDrawRan_,
                                     v.drawCount_, v.cachesDrawing_, state, sharedCharge, keepKey);
        v.contentState_ = ContentState(state);
        v.budgetContent(v.drawCount_ != draws, sharedCharge);
        if (!keepKey.empty() && !v.cache_.isNull())
            SharedDrawings::shared().keep(keepKey, v.cache_, v.cacheEntry_, inFirstScreenful(v));
        if (cached) {
            if (!v.cache_.isNull()) {
                if (v.cacheSize_ == b.size) {
                    ctx.drawImage(v.cache_, Rect(b.origin, v.cache_.size()));
                } else {
                    Rect place = gfx::contentModeRect(v.cacheSize_, b, v.contentMode_);
                    double sx = place.width() / v.cacheSize_.width, sy = place.height() / v.cacheSize_.height;
                    Size img = v.cache_.size();
                    ctx.drawImage(v.cache_, Rect(place.origin, Size(img.width * sx, img.height * sy)));
                }
            }
        } else {
            gfx::ContextSaver inner(ctx);
            Rect visible = ctx.clipBoundingBox().intersection(b);
            if (!visible.isEmpty()) {
                ctx.clipToRect(visible);
                v.baseDrawRan_ = false;
                v.drawRect(ctx, visible);
                ++v.drawCount_;
            }
        }
    }

    auto subs = v.subviews_;
    for (auto& s : subs) {
        if (s->hidden_) continue;
        AffineTransform t = presentationToSuperview(*s);
        if (isSingular(t)) continue;
        gfx::ContextSaver sub(ctx);
        ctx.concat(t);
        render(ctx, *s, scale);
    }

    if (v.borderWidth_ > 0 && v.borderColor_.a > 0) {
        double bw = v.borderWidth_;
        ctx.setStrokeColor(v.borderColor_);
        ctx.setLineWidth(bw);
        addShape(ctx, b.insetBy(bw / 2, bw / 2), std::max(0.0, radius - bw / 2));
        ctx.strokePath();
    }
    if (layer) ctx.endTransparencyLayer();
}

void View::Internals::addOpaqueAreas(const View& v, const AffineTransform& toTop, const Rect* within, int depth,
                                     std::vector<Rect>& out) {
    for (const auto& s : v.subviews_) {
        if (s->hidden_ || s->cornerRadius_ > 0) continue;
        if (s->presentationAlpha() * explicitOpacity(*s, anim::now()) < 0.999) continue;
        const AffineTransform t = presentationToSuperview(*s).concat(toTop);
        if (t.b != 0 || t.c != 0) continue;
        Rect r = t.applyToRect(s->presentationBounds());
        if (within) r = r.intersection(*within);
        if (r.isEmpty()) continue;
        if (const std::optional<Color> bg = shownBackground(*s); bg && bg->a >= 1) {
            out.push_back(r);
        } else if (depth > 0 && !s->subviews_.empty()) {
            // Drawn straight into the same pixels (no layer of its own): what
            // its subviews fill opaque hides what lies under it too.
            addOpaqueAreas(*s, t, s->clips_ ? &r : within, depth - 1, out);
        }
    }
}

std::optional<Color> View::Internals::shownBackground(const View& v) {
    if (!v.background_) return std::nullopt;
    Color bg = *v.background_;
    if (hasPresentation(v)) bg = std::get<Color>(anim::presented(v, AnimProp::Background, bg));
    if (bg.a <= 0) return std::nullopt;
    return bg;
}

namespace {

// Whether every pixel the clip of ctx lets through lies whole inside `r`
// (in ctx's space): a pixel the clip or a fill of r covers in part blends
// with what lies under it.
bool clipWithinWholePixels(const gfx::Context& ctx, const Rect& r) {
    // Cheap first: the clip's box lies inside.
    const Rect clip = ctx.clipBoundingBox();
    if (clip.minX() < r.minX() || clip.minY() < r.minY() || clip.maxX() > r.maxX() || clip.maxY() > r.maxY()) {
        return false;
    }
    const AffineTransform m = ctx.ctm();
    if (m.b != 0 || m.c != 0) return false;
    const Point a = ctx.userToDevice(r.origin), z = ctx.userToDevice(Point(r.maxX(), r.maxY()));
    const double x0 = std::ceil(std::min(a.x, z.x) - 1e-6), x1 = std::floor(std::max(a.x, z.x) + 1e-6);
    const double y0 = std::ceil(std::min(a.y, z.y) - 1e-6), y1 = std::floor(std::max(a.y, z.y) + 1e-6);
    std::vector<Rect> boxes;
    if (!gfx::clipPixelBoxes(ctx, boxes)) return false;
    return std::all_of(boxes.begin(), boxes.end(), [&](const Rect& c) {
        return c.minX() >= x0 && c.minY() >= y0 && c.maxX() <= x1 && c.maxY() <= y1;
    });
}

}  // namespace

bool View::Internals::paintsOverClip(const gfx::Context& ctx, const View& v, const AffineTransform& toCtx) {
    if (v.hidden_ || v.cornerRadius_ > 0 || toCtx.b != 0 || toCtx.c != 0) return false;
    const std::optional<Color> bg = shownBackground(v);
    if (!bg || bg->a < 1) return false;
    if (v.presentationAlpha() * explicitOpacity(v, anim::now()) < 0.999) return false;
    return clipWithinWholePixels(ctx, toCtx.applyToRect(v.presentationBounds()));
}

bool View::Internals::subviewsPaintOverClip(const gfx::Context& ctx, const View& v) {
    const bool covers = std::any_of(v.subviews_.begin(), v.subviews_.end(), [&](const std::shared_ptr<View>& s) {
        return paintsOverClip(ctx, *s, presentationToSuperview(*s));
    });
    // A clip of v's own that cuts pixels in part would keep some of what is
    // under its subviews.
    return covers && (!v.clips_ || (v.cornerRadius_ <= 0 && clipWithinWholePixels(ctx, v.presentationBounds())));
}

void View::renderInContext(gfx::Context& ctx) {
    double scale = ctx.scale() > 0 ? ctx.scale() : 1.0;
    View::Internals::render(ctx, *this, scale);
}

gfx::Image View::snapshot(double scale) {
    if (scale <= 0) scale = 1;
    Rect b = presentationBounds();
    if (b.isEmpty()) return gfx::Image();
    gfx::Context ctx = gfx::Context::bitmap(b.size, scale);
    ctx.translate(-b.x(), -b.y());
    View::Internals::render(ctx, *this, scale);
    return ctx.makeImage();
}

// ---------------------------------------------------------------- coordinates

Point View::convertPointTo(Point point, const View* view) const {
    if (view == this) return point;
    Point inRoot = toRoot(this).apply(point);
    if (!view) return inRoot;
    return toRoot(view).inverted().apply(inRoot);
}

Point View::convertPointFrom(Point point, const View* view) const {
    if (view == this) return point;
    Point inRoot = view ? toRoot(view).apply(point) : point;
    return toRoot(this).inverted().apply(inRoot);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
    if (view == this) return rect;
    AffineTransform t = toRoot(this);
    if (view) t = t.concat(toRoot(view).inverted());
    return t.applyToRect(rect);
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
    if (view == this) return rect;
    AffineTransform t = view ? toRoot(view) : AffineTransform();
    t = t.concat(toRoot(this).inverted());
    return t.applyToRect(rect);
}

// ---------------------------------------------------------------- hit-testing

bool View::pointInside(Point point, const Event*) const { return bounds_.contains(point); }

View* View::hitTest(Point point, const Event* event) {
    if (hidden_ || !interaction_ || alpha_ < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    auto subs = subviews_;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        View* s = it->get();
        AffineTransform t = s->transformToSuperview();
        if (isSingular(t)) continue;
        Point p = t.inverted().apply(point);
        if (View* hit = s->hitTest(p, event)) return hit;
    }
    return this;
}

// ---------------------------------------------------------------- recognisers

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    ZB_ASSERT_MAIN_THREAD();
    if (!recognizer) return;
    if (recognizer->view_ == this) return;
    if (View* old = recognizer->view_) old->removeGestureRecognizer(recognizer.get());
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    ZB_ASSERT_MAIN_THREAD();
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [&](const std::shared_ptr<GestureRecognizer>& r) { return r.get() == recognizer; });
    if (it == recognizers_.end()) return;
    auto keep = *it;
    recognizers_.erase(it);
    if (keep->state() == GestureState::Began || keep->state() == GestureState::Changed) {
        keep->setState(GestureState::Cancelled);
    }
    keep->reset();
    keep->view_ = nullptr;
}

// ---------------------------------------------------------------- responder

Responder* View::nextResponder() const {
    if (controller_) return controller_;
    return superview_;
}

// ---------------------------------------------------------------- animations

void View::animate(double duration, const std::function<void()>& changes) {
    animate(duration, AnimationOptions{}, changes, {}, {});
}

void View::animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes) {
    animate(duration, delay, curve, changes, {}, {});
}

void View::animate(double duration, const AnimationOptions& options, const std::function<void()>& changes) {
    animate(duration, options, changes, {}, {});
}

void View::animate(double duration, const std::function<void()>& changes, AnimationOwner owner,
                   AnimationCompletion completion) {
    animate(duration, AnimationOptions{}, changes, std::move(owner), std::move(completion));
}

void View::animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes,
                   AnimationOwner owner, AnimationCompletion completion) {
    AnimationOptions o;
    o.delay = delay;
    o.curve = curve;
    animate(duration, o, changes, std::move(owner), std::move(completion));
}

void View::addAnimation(const std::string& key, BasicAnimation animation) {
    ZB_ASSERT_MAIN_THREAD();
    anim::addExplicit(*this, key, std::move(animation));
    setNeedsComposite();
}

void View::removeAnimation(const std::string& key) {
    ZB_ASSERT_MAIN_THREAD();
    anim::removeExplicit(*this, key);
    setNeedsComposite();
}

void View::removeAllAnimations() {
    ZB_ASSERT_MAIN_THREAD();
    anim::removeAll(*this);
    setNeedsComposite();
}

bool View::isAnimating() const { return View::Internals::hasPresentation(*this); }

Point View::presentationCenter() const {
    if (!View::Internals::hasPresentation(*this)) return center_;
    return std::get<Point>(anim::presented(*this, AnimProp::Center, center_));
}

Rect View::presentationBounds() const {
    if (!View::Internals::hasPresentation(*this)) return bounds_;
    return std::get<Rect>(anim::presented(*this, AnimProp::Bounds, bounds_));
}

double View::presentationAlpha() const {
    if (!View::Internals::hasPresentation(*this)) return alpha_;
    return std::get<double>(anim::presented(*this, AnimProp::Alpha, alpha_));
}

AffineTransform View::presentationTransform() const {
    if (!View::Internals::hasPresentation(*this)) return transform_;
    return std::get<AffineTransform>(anim::presented(*this, AnimProp::Transform, transform_));
}

Rect View::presentationFrame() const {
    if (!View::Internals::hasPresentation(*this)) return frame();
    Rect b = presentationBounds();
    return View::Internals::presentationToSuperview(*this).applyToRect(b);
}

View::Presentation& View::Internals::presentation(View& v) {
    if (!v.presentation_) v.presentation_ = std::make_unique<View::Presentation>();
    return *v.presentation_;
}

void View::Internals::clearPresentationIfEmpty(View& v) {
    if (v.presentation_ && v.presentation_->empty()) v.presentation_.reset();
}

}  // namespace ui
