/*
 * Runs a window: it keeps the device shape and orientation, routes touches, keys and focus, and
 * turns its view tree into pixels for a host. Input arrives through the handle methods, which pass
 * it to gesture recognisers, views or the first responder. Changes made on the way are noted as
 * damage, or as a pending scroll move, in the state kept behind st_. At the end of a turn the
 * driver ticks the animations, then has the windows lay out, composite the noted parts into a kept
 * bitmap and present it. The status strip is a view beside the window's subviews, so layout,
 * hit-testing and drawing each name it separately. Main thread only, since nothing here locks.
 */
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>

#include "core/DateFormat.h"
#include "core/Notifications.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/GestureRecognizer.h"
#include "ui/KeyCommands.h"
#include "ui/Overlay.h"
#include "ui/ViewInternal.h"

namespace ui {

namespace {

// A touch continues a tap series when it comes down at most this long, in seconds, after the last
// finger was lifted, and within kMultiTapDistance points of where that was.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 20;
constexpr double kRotationDuration = 0.3;
// The touch a right click holds down as a long press, and how much longer
// than the press needs it stays down.
constexpr uint64_t kSecondaryClickTouch = 0x5ec0'0000'0001ull;
constexpr double kSecondaryClickExtraHold = 0.05;

// The list is allocated once and not freed, so a window destroyed while the program exits can
// still take itself out of it.
std::vector<Window*>& windowList() {
    static std::vector<Window*>* list = new std::vector<Window*>();
    return *list;
}

// A recogniser in one of these states takes no more touches until reset() puts it back, which
// happens once its last finger has left.
bool terminal(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}

core::Value rectValue(const Rect& r) {
    core::Value v = core::Value::array();
    v.push(r.x());
    v.push(r.y());
    v.push(r.width());
    v.push(r.height());
    return v;
}

// Both values are orientation numbers from 1 to 4. They are equal when turn() runs for a new
// device kind without a rotation.
core::Value orientationInfo(int now, int previous) {
    core::Value info = core::Value::dict();
    info.set("orientation", int64_t(now));
    info.set("previous", int64_t(previous));
    return info;
}

}  // namespace

// ---------------------------------------------------------------- driver

namespace driver {

// The static makes repeated calls harmless: the observer is added once. Animations tick before the
// windows update, so a completion's changes are laid out and drawn in the same turn. The loop
// walks a copy, because an update may create or destroy windows. A pointer is used only after it
// is found in the live list, and a window made meanwhile waits for the next turn.
void ensure() {
    static core::TurnObserver* observer = new core::TurnObserver(core::MainQueue::shared().addTurnObserver([] {
        anim::tick();
        auto list = windowList();
        for (Window* w : list) {
            auto& live = windowList();
            if (std::find(live.begin(), live.end(), w) == live.end()) continue;
            w->updateIfNeeded();
        }
    }));
    (void)observer;
}

}  // namespace driver

// Sizes are in points and upright; callers swap width and height for landscape. An unknown kind
// gets the small phone's size.
Size deviceScreenSize(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::TallPhone:
            return Size(320, 568);
        case DeviceKind::Tablet:
            return Size(768, 1024);
        case DeviceKind::Phone:
        default:
            return Size(320, 480);
    }
}

bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }

namespace {

// fitDeviceLayout for a window turned `landscape` or upright, whatever the
// shape of its host area.
DeviceLayout fitDeviceLayoutTurned(Size pixels, double scale, int orientation, bool landscape) {
    // The wanted orientation is kept when it agrees with the shape, else the shape's default is
    // taken. Landscape with 4 stays 4 and with 1 becomes 3; upright with 2 stays 2, while 4 or an
    // out-of-range 0 becomes 1.
    DeviceLayout out;
    if (landscape) {
        out.orientation = isLandscape(orientation) ? orientation : 3;
    } else {
        out.orientation = isLandscape(orientation) || orientation < 1 || orientation > 4 ? 1 : orientation;
    }
    // Written as a negation so that NaN also becomes 1.
    if (!(scale >= 1)) scale = 1;
    // The wanted scale is tried with the devices from large to small, and then 1. With 700 × 1000
    // pixels at scale 2 the tablet and the tall phone (640 × 1136) are too big, and the phone (640
    // × 960) fits. With 600 × 900 nothing fits at 2, so the second round gives the tall phone at
    // 1.
    for (double s : {scale, 1.0}) {
        for (DeviceKind kind : {DeviceKind::Tablet, DeviceKind::TallPhone, DeviceKind::Phone}) {
            Size need = deviceScreenSize(kind);
            if (landscape) std::swap(need.width, need.height);
            // Whole pixels: a window exactly the layout's size fits it.
            if (need.width * s <= pixels.width + 0.5 && need.height * s <= pixels.height + 0.5) {
                out.kind = kind;
                out.scale = s;
                return out;
            }
        }
        // When the wanted scale was 1 already, a second round would only repeat the first.
        if (s == 1.0) break;
    }
    // Nothing fits even at 1: the smallest device is used all the same, and the picture is then
    // larger than the pixels given.
    out.kind = DeviceKind::Phone;
    out.scale = 1;
    return out;
}

// fitDesktopLayout for a window turned `landscape` or upright.
DeviceLayout fitDesktopLayoutTurned(Size pixels, double fixedScale, int orientation, bool landscape) {
    // A fixed scale below 1 means that the scale is free. The device is then chosen at scale 1, so
    // a larger device wins over a larger scale, and the scale grows afterwards into the room left.
    if (fixedScale >= 1) return fitDeviceLayoutTurned(pixels, fixedScale, orientation, landscape);
    DeviceLayout out = fitDeviceLayoutTurned(pixels, 1, orientation, landscape);
    Size need = deviceScreenSize(out.kind);
    if (landscape) std::swap(need.width, need.height);
    // Whole pixels, as above: a window exactly the layout's size fits it.
    const double room = std::min((pixels.width + 0.5) / need.width, (pixels.height + 0.5) / need.height);
    // The scale is rounded down to a step so that the picture still fits. For 800 × 1100 pixels
    // the tablet has room for min(800.5 / 768, 1100.5 / 1024), about 1.04, and the step at or
    // below that is taken. The lower bound of 1 also covers the phone that did not fit at all.
    out.scale = std::clamp(std::floor(room / kDesktopScaleStep) * kDesktopScaleStep, 1.0, kMaxDesktopScale);
    return out;
}

}  // namespace

// A square area counts as upright, since landscape needs more width than height.
DeviceLayout fitDeviceLayout(Size pixels, double scale, int orientation) {
    return fitDeviceLayoutTurned(pixels, scale, orientation, pixels.width > pixels.height);
}

DeviceLayout fitDesktopLayout(Size pixels, double fixedScale, int orientation) {
    return fitDesktopLayoutTurned(pixels, fixedScale, orientation, pixels.width > pixels.height);
}

// Applies the best layout and returns the one really in force, which differs from the first choice
// when the rotation delegate refuses the turn. The scale is set before the layout, so a host told
// of the new size finds the matching scale in the window.
DeviceLayout showFittingLayout(Window& window, Size pixels, double fixedScale) {
    DeviceLayout layout = fitDesktopLayout(pixels, fixedScale, window.orientation());
    window.setScale(layout.scale);
    window.setDeviceLayout(layout.kind, layout.orientation);
    if (window.orientation() != layout.orientation) {
        // The screens stayed turned as they were: the largest layout that
        // fits them that way.
        const int kept = window.orientation();
        layout = fitDesktopLayoutTurned(pixels, fixedScale, kept, isLandscape(kept));
        window.setScale(layout.scale);
        window.setDeviceLayout(layout.kind, kept);
    }
    layout.orientation = window.orientation();
    return layout;
}

// Centres the picture on whole pixels: a host 1001 wide with a picture 640 wide gives floor(180.5)
// = 180. When the host is too small in a direction the origin there is 0, so the top or left part
// stays in sight.
Point pictureOriginInHost(Size host, Size picture) {
    auto along = [](double room, double size) { return room > size ? std::floor((room - size) / 2) : 0.0; };
    return Point(along(host.width, picture.width), along(host.height, picture.height));
}

Color windowMarginColor() { return Color::grey(0.2); }

RotationDelegate::~RotationDelegate() = default;
WindowHost::~WindowHost() = default;

// ---------------------------------------------------------------- state

struct Window::State {
    // The bitmap lives from one composite to the next. A partial composite draws only the damage,
    // so the other pixels must still be those of the last frame.
    std::unique_ptr<gfx::Context> surface;
    Size surfaceSize;
    double surfaceScale = 0;
    gfx::Image picture;  // made from the surface when asked for, until the next composite
    // What the next composite redraws: everything, or these window rectangles.
    bool fullDamage = true;
    // In window points, cut to the window. The list stays empty while fullDamage is set, and also
    // while a move is pending, when changes are kept as the move's marks instead.
    std::vector<Rect> damage;
    Frame frame;

    // A clipping view whose content moved since the last composite (a
    // scroll): the pixels kept of it move, and only what that leaves wrong
    // is drawn. While it is pending, every change is noted with how far the
    // content had moved by then, and folded into the damage at the composite.
    struct Move {
        enum class Kind {
            Fixed,    // a view that stays put on the window
            Content,  // a view inside the moving one (moves with its pixels)
            Unknown,  // either
        };
        struct Mark {
            Rect rect;
            // The value of `moved` when the mark was made. The difference from the final value
            // tells how far the marked content has travelled since.
            Point movedThen;
            Kind kind;
        };
        // Weak, so a pending scroll does not keep a removed view alive; when the view has died,
        // the composite redraws everything.
        std::weak_ptr<View> view;
        Rect area;    // where its content shows (window points)
        Point moved;  // how far the content moved (window points)
        std::vector<Mark> marks;
    };
    std::optional<Move> move;

    // One finger that is down. Its recognisers are chosen when it lands and stay the same until it
    // is lifted. viewCancelled means the view has been told of a cancel and gets nothing more;
    // deliverToView is false for a further finger on a view that takes one at a time.
    struct TouchRecord {
        std::shared_ptr<Touch> touch;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool viewCancelled = false;
        bool deliverToView = true;
    };
    std::vector<TouchRecord> touches;
    // Negative means that no earlier tap counts, so the next touch starts a new series.
    double lastTapTime = -1;
    Point lastTapPoint;
    int lastTapCount = 0;

    // This and the next two fields are what the host was last told; updateTextInput() compares
    // with them and passes on changes only.
    bool textInputActive = false;
    Rect textRect;
    TextInputKind textKind = TextInputKind::Default;

    // Chosen when the pinch begins, and weak because a recogniser may die before the pinch ends.
    std::vector<std::weak_ptr<GestureRecognizer>> pinchTargets;
    bool wheelPinching = false;
    double wheelPinchScale = 1;
    Point wheelPinchPoint;
    core::ScopedTimer wheelPinchEnd;
    // Lifts the finger a right click put down.
    core::ScopedTimer secondaryLift;

    // The pointer leads into the vector and is good only until a touch is added or removed.
    // Handlers can cause both, so callers look the touch up again after calling out.
    TouchRecord* find(uint64_t id) {
        for (auto& r : touches) {
            if (r.touch->identifier() == id) return &r;
        }
        return nullptr;
    }
    TouchList all() const {
        TouchList out;
        for (const auto& r : touches) out.push_back(r.touch);
        return out;
    }
};

// ---------------------------------------------------------------- life

Window::Window(DeviceKind kind, double scale) : Window(deviceScreenSize(kind), scale) { kind_ = kind; }

// A scale that is not above zero becomes 1. The kind starts as Phone whatever the size; the
// constructor that takes a kind delegates here and then overwrites it.
Window::Window(Size size, double scale)
    : View(Rect(0, 0, size.width, size.height)),
      kind_(DeviceKind::Phone),
      scale_(scale > 0 ? scale : 1.0),
      portraitSize_(size),
      st_(std::make_unique<State>()) {
    window_ = this;
    // The strip is not among the subviews, so its window link is set by hand here and cleared by
    // hand in the destructor.
    statusBar_ = std::make_shared<StatusBar>(this);
    statusBar_->window_ = this;
    // Not done in the strip's constructor, because the clock's timer needs weak_from_this(), which
    // is empty until make_shared has finished.
    statusBar_->startClock();
    windowList().push_back(this);
    driver::ensure();
}

Window::~Window() {
    // The root controller (and what it presents) goes while the window is whole.
    rotationDelegate_ = nullptr;
    { auto record = std::move(rootRecord_); }
    // From here on the driver, which may be in the middle of its loop, no longer finds this window
    // and skips it.
    auto& list = windowList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Application& app = Application::shared();
    if (app.keyWindow_ == this) app.keyWindow_ = nullptr;
    st_->wheelPinchEnd.cancel();
    st_->secondaryLift.cancel();
    // Fingers still down are cancelled: their recognisers let go of them
    // (a touch, its view and its recognisers would otherwise keep each other).
    cancelAllTouches();
    // Subviews leave the window while it is still whole.
    for (auto& s : subviews_) View::Internals::setWindowTree(*s, nullptr);
    // The link runs both ways. A responder that outlives the window must not keep pointing at it.
    if (firstResponder_) {
        firstResponder_->firstResponderOf_ = nullptr;
        firstResponder_ = nullptr;
    }
    statusBar_->window_ = nullptr;
    window_ = nullptr;
}

std::vector<Window*> Window::allWindows() { return windowList(); }

// The size in points stays as it is; the next composite sees the new scale and makes a new bitmap.
// Zero, negative and unchanged scales are ignored. Device describes the key window, so other
// windows leave it alone.
void Window::setScale(double scale) {
    if (scale <= 0 || scale == scale_) return;
    scale_ = scale;
    if (isKeyWindow()) Device::configure(kind_, scale);
    setNeedsComposite();
}

void Window::setHost(WindowHost* host) {
    ZB_ASSERT_MAIN_THREAD();
    // The host let go may still be reading the last frame it was given.
    if (host_ && host_ != host) host_->willDraw(*this);
    host_ = host;
    setNeedsComposite();
    // A new host knows nothing of the focus. With the flag off, a focused text field counts as a
    // change and updateTextInput() tells the host about it.
    st_->textInputActive = false;
    updateTextInput();
}

void Window::makeKeyAndVisible() {
    ZB_ASSERT_MAIN_THREAD();
    Application::shared().setKeyWindow(this);
    setHidden(false);
    setNeedsComposite();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

size_t Window::activeTouchCount() const { return st_->touches.size(); }

// ---------------------------------------------------------------- orientation

void Window::setSizeForOrientation() {
    // The size is derived from the upright one: a tall phone, 320 × 568, becomes 568 × 320 in
    // orientations 3 and 4. The frame jumps even when the caller is inside an animation block, and
    // the host hears of it after the window and its strip have their new sizes.
    Size s = portraitSize_;
    if (isLandscape(orientation_)) std::swap(s.width, s.height);
    performWithoutAnimation([&] { setFrame(Rect(0, 0, s.width, s.height)); });
    statusBar_->relayout();
    if (host_) host_->windowSizeChanged(*this, s);
}

// Answers whether the window now has the orientation asked for: true at once when it already had
// it, false when the number is out of range or the delegate refuses.
bool Window::setOrientation(int orientation) {
    ZB_ASSERT_MAIN_THREAD();
    if (orientation < 1 || orientation > 4) return false;
    if (orientation == orientation_) return true;
    if (rotationDelegate_ && !rotationDelegate_->shouldRotateTo(orientation)) return false;
    turn(orientation);
    return true;
}

// Does the turn without asking; setOrientation() asks first. setDeviceLayout() also calls it with
// the present orientation when only the device kind changed. Delegate and observers hear "will"
// while the old size holds and "did" once the new one is in place.
void Window::turn(int orientation) {
    int old = orientation_;
    Rect oldStrip = statusBar_->stripFrame();
    if (rotationDelegate_) rotationDelegate_->willRotateTo(orientation, kRotationDuration);
    auto& nc = core::NotificationCenter::shared();
    Size before = bounds().size;
    Size after = portraitSize_;
    if (isLandscape(orientation)) std::swap(after.width, after.height);
    // A turn from 1 to 2 keeps 320 × 480, so the strip's frame does not change and its two
    // notifications are left out.
    bool sizeChanges = before != after;
    if (sizeChanges) {
        core::Value info = core::Value::dict();
        info.set("frame", rectValue(oldStrip));
        nc.post(kStatusBarWillChangeFrameNotification, this, info);
    }
    // Must come before setSizeForOrientation(), which reads it to decide whether to swap the
    // sides.
    orientation_ = orientation;
    setSizeForOrientation();
    layoutPending_ = true;
    if (rotationDelegate_) rotationDelegate_->didRotateFrom(old);
    nc.post(kDeviceOrientationDidChangeNotification, this, orientationInfo(orientation, old));
    nc.post(kApplicationDidChangeStatusBarOrientationNotification, &Application::shared(),
            orientationInfo(orientation, old));
    if (sizeChanges) {
        core::Value info = core::Value::dict();
        info.set("frame", rectValue(statusBar_->stripFrame()));
        nc.post(kStatusBarDidChangeFrameNotification, this, info);
    }
}

// Changes device kind and orientation together. It returns whether the orientation was reached; on
// a refusal it returns false, but the new kind is in force all the same.
bool Window::setDeviceLayout(DeviceKind kind, int orientation) {
    ZB_ASSERT_MAIN_THREAD();
    if (orientation < 1 || orientation > 4) return false;
    const bool kindChanges = kind != kind_;
    if (kindChanges) {
        const DeviceKind previous = kind_;
        kind_ = kind;
        // Set before any turn, so that one turn brings both the new size and the new orientation
        // and the screens are laid out for the final shape.
        portraitSize_ = deviceScreenSize(kind);
        if (isKeyWindow()) Device::configure(kind, scale_);
        core::Value info = core::Value::dict();
        info.set("kind", int64_t(kind));
        info.set("previous", int64_t(previous));
        // Observers run before the frame changes: they see the new kind with the old bounds.
        core::NotificationCenter::shared().post(kWindowDeviceKindDidChangeNotification, this, info);
    }
    if (orientation != orientation_ && setOrientation(orientation)) return true;
    // The orientation stays: a new kind still changes the size, and the
    // screens hear of it as of a rotation to where they are.
    if (kindChanges) turn(orientation_);
    return orientation == orientation_;
}

bool Window::rotateClockwise() {
    // Indexed by the present orientation; entry 0 is a filler. The steps go 1, 4, 2, 3 and back to
    // 1, and the other method's table walks the same ring backwards. A refused step is not
    // skipped: the window stays where it is.
    static const int next[5] = {1, 4, 3, 1, 2};
    return setOrientation(next[orientation_]);
}

bool Window::rotateCounterClockwise() {
    static const int next[5] = {1, 3, 4, 2, 1};
    return setOrientation(next[orientation_]);
}

// What the strip leaves free. A hidden strip has height 0, which gives the full bounds. Since
// stripFrame() follows the flag and not the animated view, the answer is final as soon as hiding
// starts.
Rect Window::applicationFrame() const {
    Rect b = bounds();
    Rect strip = statusBar_->stripFrame();
    double h = strip.height();
    return Rect(0, h, b.width(), std::max(0.0, b.height() - h));
}

// ---------------------------------------------------------------- first responder

void Window::setFirstResponderRaw(Responder* r) {
    // Moves only the links between window and responder; neither the old nor the new responder is
    // asked.
    if (firstResponder_ == r) return;
    if (firstResponder_) firstResponder_->firstResponderOf_ = nullptr;
    firstResponder_ = r;
    if (r) {
        // A responder has the focus in one window at a time. The other window lets go before the
        // new link is written, because letting go sets that same link to null.
        if (r->firstResponderOf_ && r->firstResponderOf_ != this) r->firstResponderOf_->setFirstResponderRaw(nullptr);
        r->firstResponderOf_ = this;
    }
    updateTextInput();
}

// Does not touch the responder itself, which setFirstResponderRaw() would do to clear its back
// link.
void Window::responderGone(Responder* r) {
    if (firstResponder_ != r) return;
    firstResponder_ = nullptr;
    updateTextInput();
}

// Null also when the focus is held by a responder that is not a view, such as a controller.
View* Window::firstResponderView() const { return dynamic_cast<View*>(firstResponder_); }

namespace {

bool shownModalLayer(const View& v) {
    return dynamic_cast<const ModalLayer*>(&v) && !v.isHidden() && v.alpha() >= 0.01;
}

}  // namespace

// Whether the view is in sight for typing: in this window, with no hidden or nearly clear view on
// its way up, and not under a shown modal layer. With subviews root, modal layer and a third view
// on top, views inside the last two pass and those inside root are refused.
bool Window::acceptsFocus(const View& view) const {
    if (&view == this) return true;
    if (view.window() != this) return false;
    const View* top = &view;
    for (const View* v = &view; v && v != this; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
        top = v;
    }
    // Front to back: the view's own part of the window comes before any
    // modal layer, or a layer covers it.
    const auto& subs = subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (it->get() == top) return true;
        if (shownModalLayer(**it)) return false;
    }
    return false;
}

void Window::dropFocusOutOfSight() {
    View* v = firstResponderView();
    // A responder that is not a view gives null here and keeps its focus.
    if (!v || acceptsFocus(*v)) return;
    // Giving up the focus runs the view's own code, which may remove it from its superview; this
    // reference keeps it alive until the check after it.
    ViewPtr keep = v->sharedPtr();
    // The focus goes even when the view would keep it: what is out of sight
    // takes no typing.
    if (!v->resignFirstResponder() && firstResponder_ == v) setFirstResponderRaw(nullptr);
}

void Window::updateTextInput() {
    // While handover_ is above zero the host hears nothing. The stored values stay too, so the
    // next call after that compares with what the host really knows.
    if (handover_ > 0) return;
    Responder* fr = firstResponder_;
    bool want = fr && fr->wantsTextInput();
    Rect r = want ? fr->textInputRect() : Rect();
    TextInputKind kind = want ? fr->textInputKind() : TextInputKind::Default;
    if (want == st_->textInputActive && r == st_->textRect && kind == st_->textKind) return;
    st_->textInputActive = want;
    st_->textRect = r;
    st_->textKind = kind;
    if (host_) host_->setTextInputActive(want, r, kind);
}

// ---------------------------------------------------------------- rendering

void Window::updateIfNeeded() {
    ZB_ASSERT_MAIN_THREAD();
    // The order matters: focus and keyboard can change the layout, layout can move the text field
    // and damage views, and the composite has to see the result of all that.
    dropFocusOutOfSight();
    updateKeyboard();
    // Laying out may ask for layout again, hence the repeats. The limit of 10 keeps views that ask
    // each time from holding up the turn; what is still pending then waits for the next one.
    for (int pass = 0; layoutPending_ && pass < 10; ++pass) {
        layoutPending_ = false;
        layoutIfNeeded();
    }
    statusBar_->layoutIfNeeded();
    // The focused field may have moved in the layout, and the host is told its new rectangle.
    if (firstResponder_) updateTextInput();
    if (!needsComposite_) return;
    composite();
    presentFrame();
}

// ---- damage

namespace {

// Beyond this many separate rectangles they are merged into their union.
constexpr size_t kMaxDamageRects = 12;
// Damage covering more than this share of the window redraws all of it.
constexpr double kFullDamageShare = 0.6;

double area(const Rect& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

}  // namespace

// A full redraw covers the noted rectangles and the pending move, so both are dropped. Later
// partial requests return early until the composite.
void Window::setNeedsComposite() {
    needsComposite_ = true;
    st_->fullDamage = true;
    st_->damage.clear();
    st_->move.reset();
}

namespace {

// Beyond this many changes noted while a scroll waits, everything is drawn again.
constexpr size_t kMaxMoveMarks = 64;

}  // namespace

// The caller names a rectangle but no view. While a scroll waits it is therefore marked Unknown,
// and planMove() treats it both as content that moves and as something that stays.
void Window::setNeedsCompositeInRect(const Rect& rect) {
    needsComposite_ = true;
    if (st_->fullDamage) return;
    if (auto& m = st_->move) {
        if (m->marks.size() >= kMaxMoveMarks) return setNeedsComposite();
        m->marks.push_back({rect.standardized(), m->moved, State::Move::Kind::Unknown});
        return;
    }
    addDamage(rect);
}

void Window::addDamage(const Rect& rect) {
    if (st_->fullDamage) return;
    Rect r = rect.standardized().intersection(bounds());
    if (r.isEmpty()) return;
    auto& list = st_->damage;
    // Fold overlapping rectangles together (a union can reach others: repeat).
    for (bool merged = true; merged;) {
        // After a merge the search starts again, because erasing ends the iteration and the larger
        // rectangle can reach others. With x ranges 0–10 and 20–30 in the list, adding 5–25 first
        // gives 0–25 and then 0–30.
        merged = false;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->intersects(r)) {
                r = r.united(*it);
                list.erase(it);
                merged = true;
                break;
            }
        }
    }
    list.push_back(r);
    if (list.size() > kMaxDamageRects) {
        Rect all = list.front();
        for (const Rect& d : list) all = all.united(d);
        list.assign(1, all);
    }
    // The rectangles do not overlap after the folding, so the sum is the true area. On a 320 × 480
    // window the limit is 92160 square points: a strip 320 × 300 redraws everything.
    double covered = 0;
    for (const Rect& d : list) covered += area(d);
    if (covered > kFullDamageShare * area(bounds())) setNeedsComposite();
}

void Window::damageView(const View& view) {
    needsComposite_ = true;
    // Returns before the extent is worked out, which would walk the subviews for nothing.
    if (st_->fullDamage) return;
    damageViewRect(view, View::Internals::windowExtent(view));
}

void Window::damageViewRect(const View& view, const Rect& rect) {
    needsComposite_ = true;
    if (st_->fullDamage) return;
    auto& m = st_->move;
    if (!m) return addDamage(rect);
    if (m->marks.size() >= kMaxMoveMarks) return setNeedsComposite();
    using Kind = State::Move::Kind;
    // A view inside the scrolling one moves with its pixels; one elsewhere stays. The scrolling
    // view itself and its ancestors are both at once, as their own part stays while the content
    // moves, so they get Unknown, which redraws for either case.
    Kind kind = Kind::Fixed;
    const View* moving = m->view.lock().get();
    for (const View* p = &view; p; p = p->superview_) {
        if (p == moving) {
            kind = p == &view ? Kind::Unknown : Kind::Content;
            break;
        }
    }
    // A view holding the moving one covers it too.
    if (kind == Kind::Fixed && moving && moving->isDescendantOf(&view)) kind = Kind::Unknown;
    m->marks.push_back({rect.standardized(), m->moved, kind});
}

// The part of the window where this view's pixels may simply be shifted, or an empty rectangle
// when they may not. planMove() asks again at the composite, so a view that was faded, turned or
// moved in between is caught.
Rect Window::movableArea(const View& view) const {
    const View* v = &view;
    if (v->window_ != this || v == this) return {};
    auto visibleBorder = [](const View& p) { return p.borderWidth_ > 0 && p.borderColor_.a > 0; };
    // The view: clipped to its bounds, square, filled with an opaque colour,
    // drawing nothing of its own (what it would draw stays where it is).
    if (!v->clips_ || v->cornerRadius_ > 0 || visibleBorder(*v)) return {};
    // Through a clear background the pixels of whatever lies behind would be carried along with
    // the scroll.
    if (!v->background_ || v->background_->a < 1) return {};
    if (!v->layerContents_.isNull() || v->contentState_ != View::ContentState::None) return {};
    Rect area = v->bounds_;
    for (const View* p = v;; p = p->superview_) {
        // Shown as it is (no fading, no animation), and moved only (no turn or scale) on its way up.
        if (p->hidden_ || p->alpha_ < 0.999 || View::Internals::hasPresentation(*p)) return {};
        if (p == this) break;
        if (!p->transform_.isIdentity()) return {};
        const View* parent = p->superview_;
        if (!parent) return {};
        // Carries the area up one level at a time, cutting it to each clipping superview, and ends
        // in window coordinates.
        area = View::Internals::presentationToSuperview(*p).applyToRect(area);
        if (parent->clips_) {
            if (parent->cornerRadius_ > 0) return {};
            area = area.intersection(parent->bounds_);
        }
        // A border is drawn over the subviews.
        if (visibleBorder(*parent)) return {};
    }
    return area.intersection(bounds());
}

// Notes that the view's content moved by `delta` window points. False means the shift is not
// recorded as a pixel move; true also covers the case where a full redraw makes it needless.
bool Window::noteContentMoved(const View& view, Point delta) {
    needsComposite_ = true;
    if (st_->fullDamage) return true;  // everything is drawn again anyway
    Rect area = movableArea(view);
    if (area.isEmpty()) return false;
    auto& m = st_->move;
    if (m) {
        // One moving view at a time; another one is drawn again.
        if (m->view.lock().get() != &view || m->area != area) return false;
    } else {
        m.emplace();
        m->view = const_cast<View&>(view).sharedPtr();
        m->area = area;
        // What was marked before the move: the pixels it covers move too.
        for (const Rect& r : st_->damage) m->marks.push_back({r, Point(), State::Move::Kind::Unknown});
        st_->damage.clear();
    }
    // Several scrolls before one composite add up: −10 and then −15 give a single move of −25.
    m->moved = Point(m->moved.x + delta.x, m->moved.y + delta.y);
    return true;
}

// Works out the pixel move and appends to toDraw what must be drawn afterwards. It returns
// nothing, with toDraw untouched, when the move cannot be done. It changes no state, so
// pendingDamage() can ask without using up the move.
std::optional<Window::PixelMove> Window::planMove(std::vector<Rect>& toDraw) const {
    if (!st_->move || st_->fullDamage) return std::nullopt;
    const State::Move& m = *st_->move;
    auto view = m.view.lock();
    if (!view || movableArea(*view) != m.area) return std::nullopt;
    // Whole pixels only: the kept pixels then stand where a new drawing puts them.
    auto whole = [this](double points, int& pixels) {
        // At scale 1.5 a shift of 10 points is 15 pixels and passes; 5 points are 7.5 pixels and
        // the move is given up. The small tolerance absorbs rounding in the product.
        double px = points * scale_;
        pixels = int(std::lround(px));
        return std::fabs(px - pixels) < 1e-6;
    };
    PixelMove out;
    int x1 = 0, y1 = 0;
    if (!whole(m.area.minX(), out.area.x) || !whole(m.area.minY(), out.area.y) || !whole(m.area.maxX(), x1) ||
        !whole(m.area.maxY(), y1) || !whole(m.moved.x, out.dx) || !whole(m.moved.y, out.dy)) {
        return std::nullopt;
    }
    out.area.width = x1 - out.area.x;
    out.area.height = y1 - out.area.y;
    const Rect& shown = m.area;
    const Point shift = m.moved;
    auto moveInArea = [&](const Rect& r, Point by) {
        // Pixels move only inside the shown area, so the rectangle is cut to it before the shift
        // and again after it.
        Rect in = r.intersection(shown);
        if (!in.isEmpty()) toDraw.push_back(in.offsetBy(by.x, by.y).intersection(shown));
    };
    // The changes noted meanwhile, where their pixels are after the move.
    using Kind = State::Move::Kind;
    for (const auto& mark : m.marks) {
        // A content mark made when the move stood at −10, with −25 at the end, has −15 still to
        // go: a rectangle at y 100 is drawn again at y 85.
        const Point since(shift.x - mark.movedThen.x, shift.y - mark.movedThen.y);
        if (mark.kind != Kind::Content) {
            // A view that stays is drawn where it is, and also where the shift carried the pixels
            // it had left in the area.
            toDraw.push_back(mark.rect);
            moveInArea(mark.rect, shift);
        }
        if (mark.kind != Kind::Fixed) moveInArea(mark.rect, since);
    }
    // What the move uncovers.
    if (shown.offsetBy(shift.x, shift.y).intersection(shown).isEmpty()) {
        // The shift is as long as the area or longer, so no old pixel remains in it.
        toDraw.push_back(shown);
    } else {
        // Content moving down bares a strip at the top, moving up one at the bottom, and likewise
        // sideways. An area 400 high shifted by −25 needs its lowest 25 points drawn.
        if (shift.y > 0) toDraw.push_back(Rect(shown.minX(), shown.minY(), shown.width(), shift.y));
        if (shift.y < 0) toDraw.push_back(Rect(shown.minX(), shown.maxY() + shift.y, shown.width(), -shift.y));
        if (shift.x > 0) toDraw.push_back(Rect(shown.minX(), shown.minY(), shift.x, shown.height()));
        if (shift.x < 0) toDraw.push_back(Rect(shown.maxX() + shift.x, shown.minY(), -shift.x, shown.height()));
    }
    // What is drawn over the moving view stays where it is: drawn again
    // there, and where the move took its pixels.
    std::function<void(const View&)> over = [&](const View& v) {
        Rect e = View::Internals::windowExtent(v);
        if (!e.intersects(shown)) return;
        const bool drawsNothing = (!v.background_ || v.background_->a <= 0) && v.layerContents_.isNull() &&
                                  v.contentState_ == View::ContentState::None &&
                                  !(v.borderWidth_ > 0 && v.borderColor_.a > 0);
        if (drawsNothing) {
            // A container that draws nothing itself: only what its subviews draw.
            for (const auto& s : v.subviews_) {
                if (!s->hidden_) over(*s);
            }
            return;
        }
        toDraw.push_back(e);
        moveInArea(e, shift);
    };
    for (const View* p = view.get(); p && p != this; p = p->superview_) {
        const auto& siblings = p->superview_->subviews_;
        auto at = std::find_if(siblings.begin(), siblings.end(), [p](const ViewPtr& s) { return s.get() == p; });
        // Later siblings lie on top. Doing this at each level up to the window finds what covers
        // the moving view, while its own subviews are left out because they move with it.
        for (auto it = at == siblings.end() ? at : at + 1; it != siblings.end(); ++it) {
            if (!(*it)->hidden_) over(**it);
        }
    }
    // The strip is drawn above the whole window but is nobody's sibling, so the walk above does
    // not meet it.
    if (!statusBar_->isHidden()) over(*statusBar_);
    return out;
}

std::vector<Rect> Window::turnedAreas() const {
    std::vector<Rect> out;
    std::function<void(const View&)> walk = [&](const View& v) {
        for (const auto& s : v.subviews_) {
            if (s->hidden_) continue;
            const AffineTransform t = View::Internals::presentationToSuperview(*s);
            // No b and c terms means the view is neither turned nor slanted: its edges stay
            // upright, and the search goes on inside it. Below a turned view it stops.
            if (t.b == 0 && t.c == 0) {
                walk(*s);
                continue;
            }
            // Its subviews lie in its extent.
            Rect e = View::Internals::windowExtent(*s).intersection(bounds());
            if (!e.isEmpty()) out.push_back(e);
        }
    };
    walk(*this);
    return out;
}

// An empty answer stands for a full redraw as well as for no damage at all.
std::vector<Rect> Window::pendingDamage() const {
    if (st_->fullDamage) return {};
    if (!st_->move) return st_->damage;
    std::vector<Rect> out = st_->damage;
    if (!planMove(out)) return {};
    return out;
}

void Window::composite() {
    // The host may still be reading the bitmap from the last frame; it is told before a pixel
    // changes or the bitmap is replaced.
    if (host_) host_->willDraw(*this);
    needsComposite_ = false;
    ++compositeCount_;
    Size size = bounds().size;
    bool full = st_->fullDamage;
    if (!st_->surface || st_->surfaceSize != size || st_->surfaceScale != scale_) {
        // The old picture goes first: a turn asks for as many pixels again,
        // and the memory just freed serves them. A full composite draws every
        // pixel, so they need no clearing.
        st_->surface.reset();
        st_->surface = std::make_unique<gfx::Context>(gfx::Context::bitmap(size, scale_, false));
        st_->surfaceSize = size;
        st_->surfaceScale = scale_;
        full = true;
    }
    gfx::Context& ctx = *st_->surface;
    std::optional<PixelMove> move;
    if (!full && st_->move) {
        std::vector<Rect> toDraw;
        move = planMove(toDraw);
        st_->move.reset();
        if (!move) setNeedsComposite();
        // addDamage() cuts and merges the rectangles, and may decide that so much is covered that
        // everything is redrawn. That is why `full` is read again after the loop.
        for (const Rect& r : toDraw) addDamage(r);
        // Past the share that redraws everything, nothing moves.
        full = st_->fullDamage;
    }
    st_->move.reset();
    if (!full) {
        // A turned view is drawn whole or not at all. Cairo cuts what it
        // fills at a clip's edges, and where the cut crosses a slanted
        // edge the smoothed pixels along that edge come out a shade off
        // what an unclipped drawing gives (a full redraw). A clip that holds
        // the whole view leaves its shapes whole.
        const std::vector<Rect> turned = turnedAreas();
        // Adding one turned area can produce a union that cuts into another, so the check repeats
        // until no area is cut. Damage (90, 90, 30, 30) cuts a turned area (100, 100, 50, 50) and
        // grows to (90, 90, 60, 60).
        for (bool grew = !turned.empty(); grew && !st_->fullDamage;) {
            grew = false;
            for (const Rect& e : turned) {
                auto cuts = [&e](const Rect& d) { return d.intersects(e) && d.intersection(e) != e; };
                if (std::any_of(st_->damage.begin(), st_->damage.end(), cuts)) {
                    addDamage(e);
                    grew = true;
                }
            }
        }
        full = st_->fullDamage;
    }
    if (full) move.reset();
    gfx::Context::Pixels px = ctx.pixels();
    Frame& frame = st_->frame;
    frame.full = full;
    frame.damage.clear();
    frame.drawn.clear();
    frame.moved.reset();
    std::vector<PixelRect> drawn;
    if (!full) {
        // Whole pixels around each damaged rectangle: inside them the picture
        // is drawn afresh, exactly as a full composite draws it.
        for (const Rect& r : st_->damage) {
            // Rounded outwards: at scale 1.5, y from 5 to 15 is 7.5 to 22.5 and takes rows 7 to
            // 22. The small tolerance keeps a rounding error from adding another row or column.
            int x0 = std::max(0, int(std::floor(r.minX() * scale_ + 1e-6)));
            int y0 = std::max(0, int(std::floor(r.minY() * scale_ + 1e-6)));
            int x1 = std::min(px.width, int(std::ceil(r.maxX() * scale_ - 1e-6)));
            int y1 = std::min(px.height, int(std::ceil(r.maxY() * scale_ - 1e-6)));
            if (x1 > x0 && y1 > y0) drawn.push_back(PixelRect{x0, y0, x1 - x0, y1 - y0});
        }
        frame.damage = drawn;
        if (move && (move->dx != 0 || move->dy != 0)) {
            // The move comes before the drawing: it shifts last frame's pixels, and the fresh
            // drawing then covers what the shift left wrong.
            ctx.movePixels(move->area.x, move->area.y, move->area.width, move->area.height, move->dx, move->dy);
            ++movedCompositeCount_;
            // A host may take the moved part whole, or move its own pixels.
            frame.damage.push_back(move->area);
            // Filled only with a move. A host that shifts its own pixels needs just these
            // rectangles, while `damage` also holds the whole moved area for a host that does not.
            frame.drawn = drawn;
            frame.moved = Frame::Move{move->area, move->dx, move->dy};
        }
    }
    // Cleared before the drawing starts, so that a change noted while views draw is kept for the
    // next composite.
    st_->fullDamage = false;
    st_->damage.clear();
    st_->picture = gfx::Image();
    if (!full && drawn.empty()) return;
    {
        gfx::ContextSaver saver(ctx);
        if (!full) {
            ctx.beginPath();
            // The rectangles go back from pixels to points, so the clip's edges lie exactly on
            // pixel borders.
            for (const PixelRect& d : drawn) {
                ctx.addRect(Rect(d.x / scale_, d.y / scale_, d.width / scale_, d.height / scale_));
            }
            ctx.clip();
        }
        // Cleared unless the window's background or its views paint over
        // every pixel drawn.
        const bool opaque =
            !isHidden() && presentationAlpha() * View::Internals::explicitOpacity(*this, anim::now()) >= 0.999;
        if (!opaque || (!View::Internals::paintsOverClip(ctx, *this, AffineTransform()) &&
                        !View::Internals::subviewsPaintOverClip(ctx, *this))) {
            // Copy replaces last frame's pixels with black where blending would let them show
            // through. The saver takes colour and blend mode back before the views are drawn.
            gfx::ContextSaver clear(ctx);
            ctx.setFillColor(Color::black());
            ctx.setBlendMode(gfx::BlendMode::Copy);
            // Every pixel of the bitmap, the last row and column whole too.
            ctx.fillRect(Rect(Point(), ctx.size()));
        }
        View::Internals::render(ctx, *this, scale_);
        // Drawn last, so the strip lies above the window's views, as hitTest() also assumes.
        if (!statusBar_->isHidden()) {
            gfx::ContextSaver bar(ctx);
            ctx.concat(View::Internals::presentationToSuperview(*statusBar_));
            View::Internals::render(ctx, *statusBar_, scale_);
        }
    }
}

void Window::presentFrame() {
    if (!host_ || !st_->surface) return;
    Frame& frame = st_->frame;
    // A composite that found nothing to draw leaves the frame without damage, and the host is not
    // called.
    if (!frame.full && frame.damage.empty()) return;
    gfx::Context::Pixels px = st_->surface->pixels();
    if (!px.data) return;
    // The host gets a pointer to the window's own bitmap, not a copy. It holds until the next
    // willDraw(), after which the pixels may change or go.
    frame.data = px.data;
    frame.stride = px.stride;
    frame.pixelWidth = px.width;
    frame.pixelHeight = px.height;
    frame.scale = scale_;
    host_->present(*this, frame);
}

// Brings the picture up to date outside the turn when something is pending, and presents that
// frame to the host too, so the composite is not lost to it. The image is then kept until the next
// composite drops it.
gfx::Image Window::picture() {
    if (needsComposite_ || !st_->surface) {
        for (int pass = 0; layoutPending_ && pass < 10; ++pass) {
            layoutPending_ = false;
            layoutIfNeeded();
        }
        composite();
        presentFrame();
    }
    if (st_->picture.isNull() && st_->surface) st_->picture = st_->surface->makeImage();
    return st_->picture;
}

// ---------------------------------------------------------------- hit-testing

View* Window::hitTest(Point point, const Event* event) {
    // The strip is asked first because it lies on top; when nothing in it takes the point, the
    // views below get their chance.
    if (!statusBar_->isHidden() && statusBar_->stripFrame().contains(point)) {
        Point p = statusBar_->convertPointFrom(point, nullptr);
        if (View* v = statusBar_->hitTest(p, event)) return v;
    }
    return View::hitTest(point, event);
}

Responder* Window::nextResponder() const {
    if (controller_) return controller_;
    return &Application::shared();
}

// ---------------------------------------------------------------- touches

void Window::Internals::recognizerBegan(Window& w, GestureRecognizer& r) {
    // Goes through the touches that `r` follows. For each one the view is cancelled first, if `r`
    // wants that, and then the rivals are stopped.
    for (auto& rec : w.st_->touches) {
        bool mine = std::any_of(rec.recognizers.begin(), rec.recognizers.end(),
                                [&](const auto& p) { return p.get() == &r; });
        if (!mine) continue;
        if (r.cancelsTouchesInView() && !rec.viewCancelled) {
            // Set before the view is called, so a second recogniser that begins on this touch does
            // not cancel the view again.
            rec.viewCancelled = true;
            if (rec.deliverToView) {
                if (auto v = rec.touch->view()) {
                    TouchPhase phase = rec.touch->phase();
                    // The phase is Cancelled only for the view's sake and is put back after the
                    // call: the finger is still down, and recognisers go on following it.
                    rec.touch->setPhase(TouchPhase::Cancelled);
                    Event ev(EventType::Touches, rec.touch->timestamp(), w.st_->all());
                    v->touchesCancelled({rec.touch}, ev);
                    rec.touch->setPhase(phase);
                }
            }
        }
        auto others = rec.recognizers;
        for (auto& o : others) {
            if (o.get() == &r) continue;
            // A yes from either of the two is enough for both to run.
            bool together = (r.shouldRecognizeSimultaneously && r.shouldRecognizeSimultaneously(r, *o)) ||
                            (o->shouldRecognizeSimultaneously && o->shouldRecognizeSimultaneously(*o, r));
            if (together) continue;
            // One that waits for `r` to fail learns of it through its dependency.
            bool waits = std::any_of(o->requires_.begin(), o->requires_.end(),
                                     [&](const auto& wp) { return wp.lock().get() == &r; });
            if (waits) continue;
            // A rival that has not begun fails, one in progress is cancelled, and one already
            // finished is left as it is.
            if (o->state() == GestureState::Possible) {
                o->pending_ = GestureState::Possible;
                o->setState(GestureState::Failed);
            } else if (o->state() == GestureState::Began || o->state() == GestureState::Changed) {
                o->setState(GestureState::Cancelled);
            }
        }
    }
}

void Window::handleTouchDown(uint64_t id, Point location, double timestamp) {
    ZB_ASSERT_MAIN_THREAD();
    if (Application::shared().isIgnoringInteractionEvents()) return;
    // An id that is still down is lifted first, so that find() has one record per id.
    if (st_->find(id)) handleTouchUp(id, location, timestamp);
    View* hit = hitTest(location, nullptr);
    if (!hit) hit = this;
    // A view moving in a block animation takes no touches (unless the block allowed them).
    for (View* v = hit; v; v = v->superview()) {
        // The touch leaves no record, so its later moves and its lift find nothing and are ignored
        // as well, even if the animation ends meanwhile.
        if (anim::blocksInteraction(*v)) return;
    }
    ViewPtr hitPtr = hit->sharedPtr();

    int taps = 1;
    // Counted from the last lift: after a lift at 1.00 s, a touch nearby at 1.30 s is the second
    // tap and one at 1.40 s a first tap again.
    if (st_->lastTapTime >= 0 && timestamp - st_->lastTapTime <= kMultiTapInterval &&
        std::hypot(location.x - st_->lastTapPoint.x, location.y - st_->lastTapPoint.y) <= kMultiTapDistance) {
        taps = st_->lastTapCount + 1;
    }
    auto touch = std::make_shared<Touch>(id, hitPtr, this, location, timestamp, taps);

    State::TouchRecord rec;
    rec.touch = touch;
    for (View* v = hit; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            // A finished recogniser still waiting for its other fingers to leave takes no new one.
            if (!r->isEnabled() || terminal(r->state())) continue;
            if (r->shouldReceiveTouch && !r->shouldReceiveTouch(*r, *touch)) continue;
            rec.recognizers.push_back(r);
        }
    }
    touch->setRecognizers(rec.recognizers);
    if (!hit->isMultipleTouchEnabled()) {
        for (auto& other : st_->touches) {
            // Recognisers still follow this further finger; only the view is spared it.
            if (other.touch->view().get() == hit && other.deliverToView) rec.deliverToView = false;
        }
    }
    // The record goes in before anyone is called: the event lists the touch, and recognizerBegan()
    // finds it if a recogniser begins at once.
    st_->touches.push_back(rec);

    Event ev(EventType::Touches, timestamp, st_->all());
    auto recognizers = rec.recognizers;
    for (auto& r : recognizers) {
        // One recogniser may have failed a later one in this same loop.
        if (terminal(r->state())) continue;
        r->touches_.push_back(touch);
        r->touchesBegan({touch}, ev);
    }
    // Looked up again because the handlers may have changed the list. Recognisers come before the
    // view, so one that claims the touch at once keeps touchesBegan from it.
    State::TouchRecord* now = st_->find(id);
    if (now && now->deliverToView && !now->viewCancelled && hitPtr) hitPtr->touchesBegan({touch}, ev);
}

void Window::handleTouchMove(uint64_t id, Point location, double timestamp) {
    ZB_ASSERT_MAIN_THREAD();
    State::TouchRecord* rec = st_->find(id);
    if (!rec) return;
    auto touch = rec->touch;
    touch->update(TouchPhase::Moved, location, timestamp);
    Event ev(EventType::Touches, timestamp, st_->all());
    auto recognizers = rec->recognizers;
    for (auto& r : recognizers) {
        if (terminal(r->state()) || !r->isEnabled()) continue;
        // A recogniser no longer holding the touch gets nothing more of it, though the record
        // still names it.
        if (std::find(r->touches_.begin(), r->touches_.end(), touch) == r->touches_.end()) continue;
        r->touchesMoved({touch}, ev);
    }
    rec = st_->find(id);
    if (!rec || !rec->deliverToView || rec->viewCancelled) return;
    if (auto v = touch->view()) v->touchesMoved({touch}, ev);
}

void Window::handleTouchUp(uint64_t id, Point location, double timestamp) {
    ZB_ASSERT_MAIN_THREAD();
    State::TouchRecord* found = st_->find(id);
    if (!found) return;
    // A copy, since the handlers below may add or remove touches and leave a pointer into the list
    // dangling.
    State::TouchRecord rec = *found;
    auto touch = rec.touch;
    touch->update(TouchPhase::Ended, location, timestamp);
    Event ev(EventType::Touches, timestamp, st_->all());
    for (auto& r : rec.recognizers) {
        if (terminal(r->state()) || !r->isEnabled()) continue;
        if (std::find(r->touches_.begin(), r->touches_.end(), touch) == r->touches_.end()) continue;
        r->touchesEnded({touch}, ev);
    }
    // The copy would not show a cancel made just now: a recogniser that recognises on the lift
    // sets viewCancelled on the record in the list, and the view must then not get touchesEnded.
    found = st_->find(id);
    if (found && found->deliverToView && !found->viewCancelled) {
        if (auto v = touch->view()) v->touchesEnded({touch}, ev);
    }
    auto& list = st_->touches;
    // Compared by touch and not by id, so a new touch begun by a handler under the same id is
    // kept.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.touch == touch; }), list.end());
    for (auto& r : rec.recognizers) {
        r->touches_.erase(std::remove(r->touches_.begin(), r->touches_.end(), touch), r->touches_.end());
        // Waits for the last finger: a two-finger recogniser that failed early stays failed until
        // both have been lifted, and does not start over with the one left.
        if (r->touches_.empty() && terminal(r->state())) r->reset();
    }
    st_->lastTapTime = timestamp;
    st_->lastTapPoint = location;
    st_->lastTapCount = touch->tapCount();
}

void Window::cancelAllTouches() {
    ZB_ASSERT_MAIN_THREAD();
    // Taken out of the state first, so handlers find no touch down and cannot have the same finger
    // lifted or cancelled a second time.
    auto records = std::move(st_->touches);
    st_->touches.clear();
    TouchList all;
    for (auto& rec : records) all.push_back(rec.touch);
    Event ev(EventType::Touches, core::MainQueue::shared().now(), all);
    for (auto& rec : records) {
        rec.touch->setPhase(TouchPhase::Cancelled);
        for (auto& r : rec.recognizers) {
            if (std::find(r->touches_.begin(), r->touches_.end(), rec.touch) == r->touches_.end()) continue;
            if (!terminal(r->state())) r->touchesCancelled({rec.touch}, ev);
            r->touches_.erase(std::remove(r->touches_.begin(), r->touches_.end(), rec.touch), r->touches_.end());
            if (r->touches_.empty() && terminal(r->state())) r->reset();
        }
        if (rec.deliverToView && !rec.viewCancelled) {
            if (auto v = rec.touch->view()) v->touchesCancelled({rec.touch}, ev);
        }
    }
    st_->lastTapTime = -1;
}

// ---------------------------------------------------------------- keys, text, wheel

bool Window::handleKey(const KeyEvent& event) {
    ZB_ASSERT_MAIN_THREAD();
    // These shortcuts come before the focus, so a text field cannot take them. Alt or Meta held as
    // well makes it a different key press, which goes on to the responders.
    if (event.down && event.has(ModCtrl) && !(event.modifiers & (ModAlt | ModMeta))) {
        bool shift = event.has(ModShift);
        if (event.key == 'r') {
            if (shift) {
                rotateCounterClockwise();
            } else {
                rotateClockwise();
            }
            return true;
        }
        if (shift && event.key == 's') {
            shake();
            return true;
        }
        if (shift && event.key == 'm') {
            Application::shared().receiveMemoryWarning();
            return true;
        }
    }
    if (isCloseKey(event)) {
        Application::shared().close();
        return true;
    }
    dropFocusOutOfSight();
    Responder* target = firstResponder_ ? firstResponder_ : static_cast<Responder*>(this);
    // A key release goes to the responder alone; shortcuts and key commands act on the press.
    if (!event.down) return target->keyUp(event);
    // A key handler may close this window, and performKeyCommand() still uses it afterwards.
    ViewPtr keep = sharedPtr();
    return target->keyDown(event) || performKeyCommand(*this, event);
}

bool Window::handleText(const std::string& text) {
    ZB_ASSERT_MAIN_THREAD();
    dropFocusOutOfSight();
    if (text.empty() || !firstResponder_) return false;
    return firstResponder_->insertText(text);
}

bool Window::handleMarkedText(const std::string& text, int cursor) {
    ZB_ASSERT_MAIN_THREAD();
    dropFocusOutOfSight();
    // Unlike handleText(), this passes an empty text on to the responder.
    if (!firstResponder_) return false;
    return firstResponder_->setMarkedText(text, cursor);
}

bool Window::handleScroll(const ScrollEvent& event) {
    ZB_ASSERT_MAIN_THREAD();
    if (event.modifiers & ModCtrl) {
        // Ctrl + wheel pinches about the pointer.
        double steps = event.lines != 0 ? event.lines : event.dy / 40.0;
        // One step is a wheel line, or 40 points of dy when no lines are given. A dy of 80 makes
        // two steps, and the scale grows by 1.1 × 1.1 = 1.21.
        if (steps == 0) return false;
        if (!st_->wheelPinching) {
            st_->wheelPinching = true;
            st_->wheelPinchScale = 1;
            // The centre stays where the pinch began, even if the pointer drifts while the wheel
            // turns.
            st_->wheelPinchPoint = event.windowLocation;
            handlePinch(PinchEvent{PinchPhase::Began, event.windowLocation, 1.0, event.timestamp});
        }
        st_->wheelPinchScale *= std::pow(1.1, steps);
        handlePinch(PinchEvent{PinchPhase::Changed, st_->wheelPinchPoint, st_->wheelPinchScale, event.timestamp});
        // A wheel reports no end, so 0.3 s without a step ends the pinch. Each step replaces the
        // timer and so starts the wait anew.
        st_->wheelPinchEnd = core::MainQueue::shared().after(
            0.3,
            [this] {
                st_->wheelPinching = false;
                handlePinch(PinchEvent{PinchPhase::Ended, st_->wheelPinchPoint, st_->wheelPinchScale,
                                       core::MainQueue::shared().now()});
            },
            weak_from_this());
        return true;
    }
    View* hit = hitTest(event.windowLocation, nullptr);
    if (!hit) hit = this;
    return hit->scrollWheel(event);
}

void Window::handlePinch(const PinchEvent& event) {
    ZB_ASSERT_MAIN_THREAD();
    // Targets are chosen once, from the hit view upwards. Later phases go to the same recognisers
    // wherever the pointer is by then, and the end clears them.
    if (event.phase == PinchPhase::Began) {
        st_->pinchTargets.clear();
        View* hit = hitTest(event.windowLocation, nullptr);
        for (View* v = hit; v; v = v->superview()) {
            for (auto& r : v->gestureRecognizers()) {
                if (r->isEnabled() && dynamic_cast<PinchGestureRecognizer*>(r.get())) st_->pinchTargets.push_back(r);
            }
        }
    }
    auto targets = st_->pinchTargets;
    for (auto& wp : targets) {
        if (auto r = wp.lock()) r->pinchEvent(event);
    }
    if (event.phase == PinchPhase::Ended) st_->pinchTargets.clear();
}

bool Window::handleSecondaryClick(Point location) {
    ZB_ASSERT_MAIN_THREAD();
    if (Application::shared().isIgnoringInteractionEvents()) return false;
    View* hit = hitTest(location, nullptr);
    if (!hit) hit = this;
    // Where the views under the pointer know a long press, the click is one:
    // a finger held there as long as the press needs, then lifted.
    double hold = -1;
    for (View* v = hit; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            auto* press = dynamic_cast<LongPressGestureRecognizer*>(r.get());
            // The longest press among the views wins: with presses of 0.5 s and 1 s the finger is
            // lifted after 1.05 s, when both have had their time. A press of 0 s still counts,
            // because `hold` starts below zero.
            if (press && r->isEnabled() && !terminal(r->state())) hold = std::max(hold, press->minimumPressDuration());
        }
    }
    if (hold < 0) return hit->secondaryClick(location);
    const double now = core::MainQueue::shared().now();
    // The id is reserved for this finger. A second click during the hold lifts the first in
    // handleTouchDown(), and the new timer then takes the old one's place.
    handleTouchDown(kSecondaryClickTouch, location, now);
    st_->secondaryLift = core::MainQueue::shared().after(
        hold + kSecondaryClickExtraHold,
        [this, location] { handleTouchUp(kSecondaryClickTouch, location, core::MainQueue::shared().now()); },
        weak_from_this());
    return true;
}

void Window::shake() {
    ZB_ASSERT_MAIN_THREAD();
    Responder* target = firstResponder_ ? firstResponder_ : static_cast<Responder*>(this);
    Event ev(EventType::Motion, core::MainQueue::shared().now(), {}, Motion::Shake);
    target->motionBegan(Motion::Shake, ev);
    // Asked for again, since motionBegan may have moved the focus or destroyed the responder that
    // had it.
    Responder* after = firstResponder_ ? firstResponder_ : static_cast<Responder*>(this);
    after->motionEnded(Motion::Shake, ev);
}

// ---------------------------------------------------------------- status strip

namespace {
gfx::Font timeFont() { return gfx::Font::boldSystem(12); }
}  // namespace

StatusBar::StatusBar(Window* window) : View(Rect(0, 0, window->bounds().width(), kHeight)), owner_(window) {
    setBackgroundColor(Color::grey(0.82));
    // Drawn again for every new size: a drawing stretched from the last
    // width (a turn, another device) spreads the time and cuts its rows.
    setContentMode(ContentMode::Redraw);
    // Its text is the time: a screen reader (and a script) names it so.
    setAccessibilityLabel("Status Bar");
}

void StatusBar::startClock() {
    // The time in the middle is redrawn now and then.
    tick_ = core::MainQueue::shared().every(30, [this] { setNeedsDisplay(); }, weak_from_this());
}

void StatusBar::relayout() {
    // Keeps the position and takes the new width, so a strip slid out above the window stays out
    // through a turn.
    Rect f = frame();
    performWithoutAnimation([&] { setFrame(Rect(f.x(), f.y(), owner_->bounds().width(), kHeight)); });
}

// Answers from the flag and not from the view's frame: during the slide it already gives the final
// strip, and layout does not follow the animation.
Rect StatusBar::stripFrame() const {
    if (stripHidden_) return Rect(0, 0, owner_->bounds().width(), 0);
    return Rect(0, 0, owner_->bounds().width(), kHeight);
}

void StatusBar::setStyle(StatusBarStyle style, bool animated) {
    if (style == style_) return;
    style_ = style;
    std::optional<Color> bg;
    switch (style) {
        case StatusBarStyle::Default:
            bg = Color::grey(0.82);
            break;
        case StatusBarStyle::BlackOpaque:
            bg = Color::black();
            break;
        case StatusBarStyle::BlackTranslucent:
            bg = Color(0, 0, 0, 0.5);
            break;
    }
    if (animated) {
        View::animate(0.25, [&] { setBackgroundColor(bg); });
    } else {
        setBackgroundColor(bg);
    }
    // The text colour depends on the style as well, so the content is redrawn and not just the
    // background.
    setNeedsDisplay();
}

void StatusBar::setStripHidden(bool hidden, bool animated) {
    if (hidden == stripHidden_) return;
    auto& nc = core::NotificationCenter::shared();
    core::Value before = core::Value::dict();
    before.set("frame", rectValue(stripFrame()));
    nc.post(kStatusBarWillChangeFrameNotification, owner_, before);
    // Flipped between the two notifications, so stripFrame() gives the old frame to the first
    // observers and the new one to the second.
    stripHidden_ = hidden;
    double w = owner_->bounds().width();
    if (hidden) {
        if (animated) {
            View::animate(0.25, [&] { setFrame(Rect(0, -kHeight, w, kHeight)); }, weak_from_this(), [this](bool) {
                // The strip may have been shown again during the slide; its view must then stay
                // visible.
                if (stripHidden_) setHidden(true);
            });
        } else {
            setHidden(true);
            performWithoutAnimation([&] { setFrame(Rect(0, -kHeight, w, kHeight)); });
        }
    } else {
        // Made visible before the slide in, which could not be seen otherwise.
        setHidden(false);
        if (animated) {
            View::animate(0.25, [&] { setFrame(Rect(0, 0, w, kHeight)); });
        } else {
            performWithoutAnimation([&] { setFrame(Rect(0, 0, w, kHeight)); });
        }
    }
    owner_->setNeedsCompositeInRect(Rect(0, 0, w, kHeight));
    core::Value after = core::Value::dict();
    after.set("frame", rectValue(stripFrame()));
    nc.post(kStatusBarDidChangeFrameNotification, owner_, after);
}

void StatusBar::setNetworkActivityIndicatorVisible(bool visible) {
    if (visible == activity_) return;
    activity_ = visible;
    // Stops a running timer in either case; a new one is made only for a visible spinner.
    spinner_ = core::ScopedTimer();
    if (visible) {
        spinner_ = core::MainQueue::shared().every(
            0.1,
            [this] {
                // Twelve steps of 0.1 s bring the spinner round once in 1.2 s.
                spinnerStep_ = (spinnerStep_ + 1) % 12;
                setNeedsDisplay();
            },
            weak_from_this());
    }
    setNeedsDisplay();
}

void StatusBar::setTitleText(std::string text) {
    if (text == title_) return;
    title_ = std::move(text);
    setNeedsDisplay();
}

void StatusBar::drawRect(gfx::Context& ctx, const Rect&) {
    bool dark = style_ != StatusBarStyle::Default;
    Color ink = dark ? Color::white() : Color::grey(0.15);
    Rect b = bounds();
    // Only the default style paints a gradient; the dark ones show the background colour set by
    // setStyle().
    if (!dark) {
        gfx::Gradient g({Color::grey(0.9), Color::grey(0.72)});
        ctx.save();
        ctx.clipToRect(b);
        ctx.drawLinearGradient(g, Point(0, 0), Point(0, b.height()));
        ctx.restore();
    }
    gfx::TextStyle style;
    style.color = ink;
    if (activity_) {
        // The network spinner at the left edge: twelve spokes, the current one darkest.
        Point c(12, b.height() / 2);
        ctx.save();
        ctx.setLineWidth(1.5);
        ctx.setLineCap(gfx::LineCap::Round);
        for (int i = 0; i < 12; ++i) {
            double a = (i * 30.0 - 90.0) * M_PI / 180.0;
            // How many steps ago the spoke was the current one; adding 12 keeps the remainder from
            // going negative. At step 3, spoke 3 has age 0 and full ink, spoke 2 has 1 − 1/13, and
            // spoke 4 has age 11 and about 0.15. Dividing by 13 keeps the oldest spoke faintly
            // visible.
            int age = (spinnerStep_ - i + 12) % 12;
            ctx.setStrokeColor(ink.withAlpha(1.0 - age / 13.0));
            ctx.beginPath();
            ctx.moveTo(c.x + 2.5 * std::cos(a), c.y + 2.5 * std::sin(a));
            ctx.lineTo(c.x + 5.5 * std::cos(a), c.y + 5.5 * std::sin(a));
            ctx.strokePath();
        }
        ctx.restore();
    }
    // Only what is true here: the time of day (or the title a screen set).
    // No carrier, no signal, no battery: a desktop has none of them.
    const std::string mid = shownText();
    const Rect time = timeRect(b, mid);
    gfx::drawText(ctx, mid, time.origin, timeFont(), style);
    // Remembered for describe(), which can then show whether the last drawing was made for the
    // present size.
    drawnFor_ = b.size;
    drawnTimeTop_ = time.y();
    drawnTimeHeight_ = time.height();
}

// Shared by drawing and drawnTexts(), so the reported place is the drawn one. A text 50 wide in a
// strip of 320 starts at x 135; one wider than the strip starts left of it.
Rect StatusBar::timeRect(const Rect& b, const std::string& text) {
    const gfx::Font font = timeFont();
    const double w = font.widthOf(text);
    return Rect((b.width() - w) / 2, (b.height() - font.lineHeight()) / 2, w, font.lineHeight());
}

// Reports the text as it would be drawn now, with the same ink rule as drawRect().
void StatusBar::drawnTexts(std::vector<DrawnText>& out) const {
    const std::string text = shownText();
    const Color ink = style_ != StatusBarStyle::Default ? Color::white() : Color::grey(0.15);
    out.push_back({text, ink, timeRect(bounds(), text)});
}

std::string StatusBar::describe() const {
    // Rows only: the time's width changes with the hour, and a dump holds no real time.
    std::string out = View::describe();
    // Before the first drawing there are no rows to report.
    if (drawnFor_.isEmpty()) return out;
    return out + " time-rows=(" + describeNumber(drawnTimeTop_) + "," + describeNumber(drawnTimeHeight_) +
           ") drawn-for=(" + describeNumber(drawnFor_.width) + "," + describeNumber(drawnFor_.height) + ")";
}

std::string StatusBar::shownText() const {
    if (!title_.empty()) return title_;
    // The time as the lists write theirs: the short time of the user's locale.
    const auto locale = core::date::Locale::current();
    // A title set by a screen has been returned above. The clock falls back to English when there
    // is no current locale.
    return core::date::formatStyle(core::date::now(), core::date::Style::None, core::date::Style::Short,
                                   locale ? *locale : core::date::Locale::english());
}

// Posted for a finger lifted from the strip, with the window and not the strip as the sender, so
// observers can tell windows apart.
void StatusBar::touchesEnded(const TouchList&, const Event&) {
    core::NotificationCenter::shared().post(kStatusBarTappedNotification, owner_);
}

}  // namespace ui
