/*
 * Runs view animations: property changes made while a group is open become timed from/to records
 * on the view, and keyed explicit animations are laid over them. Open groups form a stack, and the
 * innermost receives the changes. In-between values are worked out when they are read; tick only
 * asks for a new composite and clears out what has ended. A group counts its pending members and
 * reports through fire, at most once. All of it shares one Engine, whose set of animating views
 * decides whether the frame timer runs.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include "core/MainQueue.h"
#include "ui/View.h"
#include "ui/ViewInternal.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kFrameInterval = 1.0 / 60;
constexpr double kEpsilon = 1e-9;

struct OpenGroup {
    double duration = 0.2;
    AnimationOptions options;
    std::shared_ptr<AnimGroup> group;
    bool named = false;  // opened with beginAnimations
};

struct Engine {
    std::vector<OpenGroup> open;
    bool enabled = true;
    // A depth and not a flag, so that with nested performWithoutAnimation calls recording resumes
    // only when the outermost returns.
    int disabledDepth = 0;
    // These are raw pointers: a view must leave the set through viewDestroyed before its memory
    // goes.
    std::set<View*> animating;
    core::Timer frameTimer;

    static Engine& get() {
        // Never deleted, so views destroyed during program exit can still reach it.
        static Engine* e = new Engine();
        return *e;
    }

    bool isEnabled() const { return enabled && disabledDepth == 0; }

    void ensureFrames() {
        driver::ensure();
        if (animating.empty() || frameTimer.isActive()) return;
        // Turns at the frame rate while something moves (the turn observer
        // does the work; the timer only makes turns happen).
        frameTimer = core::MainQueue::shared().every(kFrameInterval, [] {});
    }

    void stopFramesIfIdle() {
        if (animating.empty()) frameTimer.cancel();
    }
};

double lerp(double a, double b, double t) { return a + (b - a) * t; }

struct Decomposed {
    double tx, ty, angle, sx, sy, shear;
};

// Splits the matrix into translation, rotation, scale and shear so that each can be interpolated
// alone. The sign of a mirror ends up in sy: a matrix with a = -1 and d = 1 gives an angle of pi,
// sx 1 and sy -1.
Decomposed decompose(const AffineTransform& m) {
    Decomposed d{};
    d.tx = m.tx;
    d.ty = m.ty;
    d.sx = std::hypot(m.a, m.b);
    if (d.sx < 1e-12) {
        d.angle = 0;
        d.sy = std::hypot(m.c, m.d);
        d.shear = 0;
        return d;
    }
    d.angle = std::atan2(m.b, m.a);
    double det = m.a * m.d - m.b * m.c;
    d.sy = det / d.sx;
    d.shear = (m.a * m.c + m.b * m.d) / (d.sx * d.sx);
    return d;
}

// The inverse of decompose; the steps must stay in this order for the shear and the angle to mean
// the same in both.
AffineTransform compose(const Decomposed& d) {
    // scale and shear, then rotation, then translation
    AffineTransform s{d.sx, 0, d.shear * d.sx, d.sy, 0, 0};
    AffineTransform r = AffineTransform::rotation(d.angle);
    AffineTransform m = s.concat(r);
    m.tx = d.tx;
    m.ty = d.ty;
    return m;
}

AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t) {
    // Values of different kinds cannot be blended, so the change jumps to its end.
    if (from.index() != to.index()) return to;
    switch (to.index()) {
        case 0:
            return lerp(std::get<double>(from), std::get<double>(to), t);
        case 1: {
            auto a = std::get<Point>(from), b = std::get<Point>(to);
            return Point(lerp(a.x, b.x, t), lerp(a.y, b.y, t));
        }
        case 2: {
            auto a = std::get<Rect>(from), b = std::get<Rect>(to);
            return Rect(lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
                        lerp(a.height(), b.height(), t));
        }
        case 3: {
            auto a = std::get<AffineTransform>(from), b = std::get<AffineTransform>(to);
            // The two ends return the given matrices exactly, free of rounding from the split.
            if (t <= 0) return a;
            if (t >= 1) return b;
            Decomposed da = decompose(a), db = decompose(b);
            // Blending the parts keeps a turn rigid: halfway between 0 and 90 degrees is 45
            // degrees at full scale, where blending the raw matrices would shrink it to about
            // 0.71. A full turn has the same matrix as no turn, so it shows no motion.
            Decomposed r{lerp(da.tx, db.tx, t),       lerp(da.ty, db.ty, t), lerp(da.angle, db.angle, t),
                         lerp(da.sx, db.sx, t),       lerp(da.sy, db.sy, t), lerp(da.shear, db.shear, t)};
            return compose(r);
        }
        case 4: {
            auto a = std::get<Color>(from), b = std::get<Color>(to);
            return Color(lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t));
        }
    }
    return to;
}

double progress(const PropAnim& p, double now) {
    if (now < p.start) return 0;
    if (p.duration <= 0) return 1;
    double t = (now - p.start) / p.duration;
    return std::clamp(t, 0.0, 1.0);
}

// Marks a group's member done; answers whether the group is complete.
bool memberDone(AnimGroup& g, bool finished) {
    if (!finished) g.finished = false;
    if (g.pending > 0) --g.pending;
    return g.pending == 0 && !g.fired;
}

void fire(const std::shared_ptr<AnimGroup>& g) {
    if (!g || g->fired) return;
    // Marked and emptied before any callback runs, so a callback that leads back here finds
    // nothing to run twice.
    g->fired = true;
    auto completion = std::move(g->completion);
    auto didStop = std::move(g->didStop);
    g->completion = nullptr;
    g->didStop = nullptr;
    if (!completion && !didStop) return;
    // An owner that has died takes its completion with it; a live one stays
    // alive until the completion returns.
    std::shared_ptr<const void> keep = g->owner.lock();
    if (!keep) return;
    if (completion) completion(g->finished);
    if (didStop) didStop(g->name, g->finished);
}

void fireLater(const std::shared_ptr<AnimGroup>& g) {
    // The group holds only values; fire() asks its owner.
    core::MainQueue::shared().postUnowned([g] { fire(g); });
}

// An explicit animation's completion, which belongs to its view.
struct ExplicitCompletion {
    AnimationCompletion fn;
    bool finished;
    std::weak_ptr<View> view;
};

void callExplicit(const ExplicitCompletion& c) {
    if (auto keep = c.view.lock()) c.fn(c.finished);
}

// A removed explicit animation tells its completion in the next turn, as long
// as the view lives.
void postExplicit(View& v, AnimationCompletion fn) {
    if (!fn) return;
    core::MainQueue::shared().post([fn = std::move(fn)] { fn(false); }, v.weak_from_this());
}

// Value of an explicit animation now; nullopt-like through `active`.
double explicitValue(const ExplicitAnim& e, double now, bool& active, bool& ended) {
    const BasicAnimation& a = e.anim;
    active = false;
    ended = false;
    double elapsed = now - e.start;
    if (elapsed < 0) return 0;
    double d = a.duration > 0 ? a.duration : 1e-9;
    double run = a.autoreverses ? 2 * d : d;
    // repeatCount counts the extra runs, and a negative one never ends: a duration of 1 with
    // autoreverses and repeatCount 2 ends after 6 seconds.
    if (a.repeatCount >= 0 && elapsed >= run * (a.repeatCount + 1) - kEpsilon) {
        ended = true;
        if (!a.holdAtEnd) return 0;
        active = true;
        // A run that reverses comes to rest where it began.
        return a.autoreverses ? a.from : a.to;
    }
    double phase = std::fmod(elapsed, run);
    // The second half runs backwards: with d 1, a phase of 1.5 gives t 0.5. The curve is applied
    // after this fold, so the way back retraces the way out.
    double t = phase <= d ? phase / d : 1 - (phase - d) / d;
    active = true;
    return lerp(a.from, a.to, animationCurveValue(a.curve, std::clamp(t, 0.0, 1.0)));
}

void composite(View& v) {
    if (Window* w = v.window()) w->setNeedsComposite();
}

}  // namespace

double animationCurveValue(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case AnimationCurve::Linear:
            return t;
        case AnimationCurve::EaseIn:
            return t * t;
        case AnimationCurve::EaseOut:
            return 1 - (1 - t) * (1 - t);
        case AnimationCurve::EaseInOut:
        default:
            // Two parabolas meet in the middle: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives
            // 0.875.
            return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
}

// ---------------------------------------------------------------- engine

namespace anim {

double now() { return core::MainQueue::shared().now(); }

// Only the innermost group counts, so changes in a zero-duration block inside an animated one are
// not recorded.
bool recording() {
    Engine& e = Engine::get();
    if (e.open.empty() || !e.isEnabled()) return false;
    return e.open.back().duration > 0;
}

// Call only when recording() is true, as an open group is taken for granted. A view keeps at most
// one record per property: a new change replaces the running one, which counts as unfinished in
// its own group.
void record(View& v, AnimProp prop, const AnimValue& from, const AnimValue& to) {
    Engine& e = Engine::get();
    OpenGroup& g = e.open.back();
    auto& pres = View::Internals::presentation(v);
    double t = now();
    AnimValue start = from;
    // Without beginFromCurrentState, a running animation's end is the start.
    for (auto it = pres.props.begin(); it != pres.props.end(); ++it) {
        if (it->prop != prop) continue;
        if (!g.options.beginFromCurrentState) start = it->to;
        // Copied out because the erase destroys the record. The break matters too, since the erase
        // leaves the loop's iterator invalid.
        auto old = it->group;
        pres.props.erase(it);
        if (old && memberDone(*old, false)) fireLater(old);
        break;
    }
    PropAnim p;
    p.prop = prop;
    p.from = start;
    p.to = to;
    p.start = t + std::max(0.0, g.options.delay);
    p.duration = g.duration;
    p.curve = g.options.curve;
    p.allowInteraction = g.options.allowUserInteraction;
    p.group = g.group;
    g.group->pending++;
    pres.props.push_back(std::move(p));
    e.animating.insert(&v);
    e.ensureFrames();
}

AnimValue presented(const View& v, AnimProp prop, const AnimValue& model) {
    if (!View::Internals::hasPresentation(v)) return model;
    const auto& pres = View::Internals::presentation(const_cast<View&>(v));
    double t = now();
    for (const auto& p : pres.props) {
        if (p.prop != prop) continue;
        double k = progress(p, t);
        if (k >= 1) return model;
        return interpolate(p.from, p.to, animationCurveValue(p.curve, k));
    }
    return model;
}

void tick() {
    Engine& e = Engine::get();
    if (e.animating.empty()) return;
    double t = now();
    std::vector<std::shared_ptr<AnimGroup>> done;
    std::vector<ExplicitCompletion> explicitDone;
    // A copy, since views are erased from the set during the walk.
    auto views = e.animating;
    for (View* v : views) {
        if (!View::Internals::hasPresentation(*v)) {
            View::Internals::clearPresentationIfEmpty(*v);
            e.animating.erase(v);
            continue;
        }
        auto& pres = View::Internals::presentation(*v);
        for (auto it = pres.props.begin(); it != pres.props.end();) {
            if (t + kEpsilon >= it->start + it->duration) {
                auto g = it->group;
                it = pres.props.erase(it);
                if (g && memberDone(*g, true)) done.push_back(g);
            } else {
                ++it;
            }
        }
        for (auto it = pres.explicits.begin(); it != pres.explicits.end();) {
            bool active = false, ended = false;
            explicitValue(*it, t, active, ended);
            if (ended && !it->anim.holdAtEnd) {
                if (it->anim.completion)
                    explicitDone.push_back({std::move(it->anim.completion), true, v->weak_from_this()});
                it = pres.explicits.erase(it);
            } else {
                // A held animation stays in the list and goes on giving its end value; clearing
                // the completion makes sure it is told once.
                if (ended && it->anim.completion) {
                    explicitDone.push_back({std::move(it->anim.completion), true, v->weak_from_this()});
                    it->anim.completion = nullptr;
                }
                ++it;
            }
        }
        composite(*v);
        if (pres.empty()) {
            View::Internals::clearPresentationIfEmpty(*v);
            e.animating.erase(v);
        }
    }
    e.stopFramesIfIdle();
    // Callbacks run after the walk because they may start or remove animations or destroy views.
    // An animation begun here restarts the timer through ensureFrames.
    for (auto& g : done) fire(g);
    for (auto& c : explicitDone) callExplicit(c);
}

// The delay counts as running too, while explicit animations do not block.
bool blocksInteraction(const View& v) {
    if (!View::Internals::hasPresentation(v)) return false;
    double t = now();
    for (const auto& p : View::Internals::presentation(const_cast<View&>(v)).props) {
        if (!p.allowInteraction && t + kEpsilon < p.start + p.duration) return true;
    }
    return false;
}

void viewDestroyed(View& v) {
    Engine& e = Engine::get();
    if (!e.animating.count(&v)) return;
    e.animating.erase(&v);
    if (!View::Internals::hasPresentation(v)) return;
    auto& pres = View::Internals::presentation(v);
    for (auto& p : pres.props) {
        if (p.group && memberDone(*p.group, false)) fireLater(p.group);
    }
    // The view's own completions die with it, unrun.
    pres.props.clear();
    pres.explicits.clear();
    e.stopFramesIfIdle();
}

void removeAll(View& v) {
    Engine& e = Engine::get();
    if (!View::Internals::hasPresentation(v)) return;
    auto& pres = View::Internals::presentation(v);
    auto props = std::move(pres.props);
    auto explicits = std::move(pres.explicits);
    pres.props.clear();
    pres.explicits.clear();
    View::Internals::clearPresentationIfEmpty(v);
    e.animating.erase(&v);
    e.stopFramesIfIdle();
    for (auto& p : props) {
        if (p.group && memberDone(*p.group, false)) fireLater(p.group);
    }
    for (auto& x : explicits) postExplicit(v, std::move(x.anim.completion));
}

void addExplicit(View& v, const std::string& key, BasicAnimation a) {
    Engine& e = Engine::get();
    auto& pres = View::Internals::presentation(v);
    for (auto it = pres.explicits.begin(); it != pres.explicits.end(); ++it) {
        // A key names one animation per view; the completion of the one being replaced is told
        // false.
        if (it->key == key) {
            postExplicit(v, std::move(it->anim.completion));
            pres.explicits.erase(it);
            break;
        }
    }
    ExplicitAnim x;
    x.key = key;
    x.start = now() + std::max(0.0, a.delay);
    x.anim = std::move(a);
    pres.explicits.push_back(std::move(x));
    e.animating.insert(&v);
    e.ensureFrames();
}

void removeExplicit(View& v, const std::string& key) {
    if (!View::Internals::hasPresentation(v)) return;
    auto& pres = View::Internals::presentation(v);
    for (auto it = pres.explicits.begin(); it != pres.explicits.end(); ++it) {
        if (it->key == key) {
            postExplicit(v, std::move(it->anim.completion));
            pres.explicits.erase(it);
            break;
        }
    }
    if (pres.empty()) {
        View::Internals::clearPresentationIfEmpty(v);
        Engine::get().animating.erase(&v);
        Engine::get().stopFramesIfIdle();
    }
}

}  // namespace anim

// ---------------------------------------------------------------- presentation

double View::Internals::explicitOpacity(const View& v, double now) {
    if (!hasPresentation(v)) return 1.0;
    double o = 1.0;
    for (const auto& x : v.presentation_->explicits) {
        if (x.anim.value != AnimatedValue::Opacity) continue;
        bool active, ended;
        double val = explicitValue(x, now, active, ended);
        // Several opacities multiply, so 0.5 and 0.5 give 0.25; one still in its delay is skipped.
        if (active) o *= std::clamp(val, 0.0, 1.0);
    }
    return o;
}

AffineTransform View::Internals::presentationToSuperview(const View& v) {
    if (!hasPresentation(v)) return v.transformToSuperview();
    Point c = v.presentationCenter();
    Rect b = v.presentationBounds();
    AffineTransform t = v.presentationTransform();
    double now = anim::now();
    // Applied in the order they were added, each after the ones before it, so a rotation listed
    // after a translation also swings the offset round the centre.
    for (const auto& x : v.presentation_->explicits) {
        bool active, ended;
        double val = explicitValue(x, now, active, ended);
        if (!active) continue;
        switch (x.anim.value) {
            case AnimatedValue::Rotation:
                t = t.concat(AffineTransform::rotation(val));
                break;
            case AnimatedValue::Scale:
                t = t.concat(AffineTransform::scaling(val, val));
                break;
            case AnimatedValue::TranslateX:
                t = t.concat(AffineTransform::translation(val, 0));
                break;
            case AnimatedValue::TranslateY:
                t = t.concat(AffineTransform::translation(0, val));
                break;
            case AnimatedValue::Opacity:
                break;
        }
    }
    double bcx = b.origin.x + b.size.width / 2;
    double bcy = b.origin.y + b.size.height / 2;
    // Moves the centre of the bounds to the origin, so that scale and rotation act about it, then
    // on to the view's centre. For bounds of 100 by 50 at the origin and a centre of (200, 100),
    // the corner (0, 0) lands on (150, 75) when there is no transform.
    return AffineTransform::translation(-bcx, -bcy).concat(t).concat(AffineTransform::translation(c.x, c.y));
}

// ---------------------------------------------------------------- public API

void View::animate(double duration, const AnimationOptions& options, const std::function<void()>& changes,
                   AnimationOwner owner, AnimationCompletion completion) {
    ZB_ASSERT_MAIN_THREAD();
    Engine& e = Engine::get();
    OpenGroup g;
    g.duration = std::isnan(duration) ? 0 : duration;
    g.options = options;
    g.group = std::make_shared<AnimGroup>();
    g.group->owner = std::move(owner);
    g.group->completion = std::move(completion);
    e.open.push_back(g);
    if (changes) changes();
    // The block must close the groups it opens, since the last entry is taken to be this call's
    // own.
    auto group = e.open.back().group;
    e.open.pop_back();
    // With nothing pending, no tick will end this group, so its completion is posted here.
    if (group->pending == 0) fireLater(group);
}

void beginAnimations(const std::string& name) {
    ZB_ASSERT_MAIN_THREAD();
    Engine& e = Engine::get();
    OpenGroup g;
    g.named = true;
    g.group = std::make_shared<AnimGroup>();
    g.group->name = name;
    e.open.push_back(g);
}

// This and the next three setters change the innermost open group and do nothing without one. A
// record copies the values when it is made, so settings must come before the changes they are to
// affect.
void setAnimationDuration(double seconds) {
    Engine& e = Engine::get();
    if (!e.open.empty()) e.open.back().duration = std::isnan(seconds) ? 0 : seconds;
}

void setAnimationDelay(double seconds) {
    Engine& e = Engine::get();
    if (!e.open.empty()) e.open.back().options.delay = seconds;
}

void setAnimationCurve(AnimationCurve curve) {
    Engine& e = Engine::get();
    if (!e.open.empty()) e.open.back().options.curve = curve;
}

void setAnimationBeginsFromCurrentState(bool on) {
    Engine& e = Engine::get();
    if (!e.open.empty()) e.open.back().options.beginFromCurrentState = on;
}

// The handler runs only if its owner is still alive when the group ends, so an empty owner
// silences it.
void setAnimationDidStopHandler(AnimationOwner owner, std::function<void(const std::string&, bool)> handler) {
    Engine& e = Engine::get();
    if (e.open.empty()) return;
    e.open.back().group->owner = std::move(owner);
    e.open.back().group->didStop = std::move(handler);
}

void commitAnimations() {
    Engine& e = Engine::get();
    if (e.open.empty()) return;
    auto group = e.open.back().group;
    e.open.pop_back();
    if (group->pending == 0) fireLater(group);
}

void setAnimationsEnabled(bool enabled) { Engine::get().enabled = enabled; }

bool areAnimationsEnabled() { return Engine::get().isEnabled(); }

// The changes still take effect; they are just not recorded. The enabled switch is left alone, so
// animations turned off by setAnimationsEnabled stay off afterwards.
void performWithoutAnimation(const std::function<void()>& changes) {
    Engine& e = Engine::get();
    ++e.disabledDepth;
    if (changes) changes();
    --e.disabledDepth;
}

// Counts views, so one with several moving properties adds one.
size_t runningAnimationCount() { return Engine::get().animating.size(); }

}  // namespace ui
