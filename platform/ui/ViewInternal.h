// Private to platform/ui: the animation state kept beside a view and the
// engine's entry points used by the view, the window and the turn driver.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/Animation.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace gfx {
class Context;
}

namespace ui {

enum class AnimProp { Center = 0, Bounds = 1, Alpha = 2, Transform = 3, Background = 4 };

using AnimValue = std::variant<double, Point, Rect, AffineTransform, Color>;

struct AnimGroup {
    AnimationCompletion completion;
    std::function<void(const std::string&, bool)> didStop;
    // Whom the completion and the did-stop handler belong to.
    AnimationOwner owner;
    std::string name;
    int pending = 0;
    bool finished = true;
    bool fired = false;
};

struct PropAnim {
    AnimProp prop;
    AnimValue from;
    AnimValue to;
    double start = 0;  // after the delay
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool allowInteraction = false;
    std::shared_ptr<AnimGroup> group;
};

struct ExplicitAnim {
    std::string key;
    BasicAnimation anim;
    double start = 0;  // after the delay
};

struct View::Presentation {
    std::vector<PropAnim> props;
    std::vector<ExplicitAnim> explicits;
    bool empty() const { return props.empty() && explicits.empty(); }
};

struct View::Internals {
    // Draws `v` and its subviews into ctx, whose user space is v's bounds
    // coordinates; `scale` is the pixels per point of the target.
    static void render(gfx::Context& ctx, View& v, double scale);
    static void layoutTree(View& v);
    static void setWindowTree(View& v, Window* w);
    static View::Presentation& presentation(View& v);
    static bool hasPresentation(const View& v) { return v.presentation_ && !v.presentation_->empty(); }
    static void clearPresentationIfEmpty(View& v);
    static AffineTransform presentationToSuperview(const View& v);
    static double explicitOpacity(const View& v, double now);
    static void markLayoutPending(View& v);
    // The box v and its visible subviews cover on the screen, in the
    // coordinates of its window (the root's outside a window), as shown now.
    static Rect windowExtent(const View& v);
    // What v itself draws over, in its bounds coordinates (its bounds, and its
    // content where the content mode places it past them).
    static Rect ownExtent(const View& v);
    // The background v fills, as shown now; none when it fills none.
    static std::optional<Color> shownBackground(const View& v);
    // Whether v, drawn next into ctx (`toCtx` taking its bounds into ctx's
    // space), fills every pixel the clip lets through with an opaque
    // background: nothing drawn there before it shows.
    static bool paintsOverClip(const gfx::Context& ctx, const View& v, const AffineTransform& toCtx);
    // Whether v's subviews, drawn next into ctx (whose space is v's bounds),
    // hide everything drawn under them where the clip lets through (one of
    // them paints over the clip, and v's own clip cuts no pixel there).
    static bool subviewsPaintOverClip(const gfx::Context& ctx, const View& v);
    // The areas v's subviews fill with an opaque background, in the space
    // `toTop` takes v's bounds to, cut to `within` when given; looks into up
    // to `depth` levels of subviews drawn without a layer of their own.
    static void addOpaqueAreas(const View& v, const AffineTransform& toTop, const Rect* within, int depth,
                               std::vector<Rect>& out);
};

struct Window::Internals {
    // A recogniser began or recognised: the hit views of its touches get
    // touchesCancelled (when it cancels touches) and the other recognisers of
    // those touches fail or are cancelled, unless they may run together.
    static void recognizerBegan(Window& w, GestureRecognizer& r);
    // The record of the window's root view controller (kept by the
    // view-controller layer; it dies with the window).
    static std::shared_ptr<void>& rootRecord(Window& w) { return w.rootRecord_; }
};

namespace anim {
// Whether a change made now should animate.
bool recording();
// Records the change of a property of `v` from `from` (what the screen showed)
// to `to` (the new model value).
void record(View& v, AnimProp prop, const AnimValue& from, const AnimValue& to);
// The value of the property as the screen shows it now (model if not animating).
AnimValue presented(const View& v, AnimProp prop, const AnimValue& model);
// Advances the engine: finishes animations that reached their end, fires
// completions. Called at the end of every turn, before layout and drawing.
void tick();
void viewDestroyed(View& v);
// Stops v's animations; block animations jump to their ends (finished = false).
void removeAll(View& v);
void addExplicit(View& v, const std::string& key, BasicAnimation a);
void removeExplicit(View& v, const std::string& key);
double now();
// Whether a running block animation of `v` keeps touches away from it.
bool blocksInteraction(const View& v);
}  // namespace anim

// The per-turn driver: lays out and redraws every window at the end of each turn.
namespace driver {
void ensure();
}

}  // namespace ui
