// The view: a rectangle on the screen with a position in a tree of views.
//
// Geometry follows the familiar model: `center` (in the superview's
// coordinates), `bounds` (the view's own coordinate space: its origin is what
// the top-left corner shows, its size the view's size) and a 2-D `transform`
// about the centre. `frame` is derived: the box the view covers in its
// superview (with an identity transform: centre − size / 2 and the size).
//
// Views are made with std::make_shared (or View::make) and owned by
// std::shared_ptr; a superview owns its subviews; superview() is a plain back
// pointer that the superview clears when it lets go. Subclasses override the
// virtuals: drawRect, layoutSubviews, sizeThatFits, hitTest, pointInside, the
// touch handlers of Responder.
//
// Drawing: a view that overrides drawRect draws its content once into a cached
// picture, and again only after setNeedsDisplay (or the dirty part after
// setNeedsDisplayInRect). The cached pictures share one memory budget
// (drawingBudget(), PictureBudget.h): a view in a window keeps its picture; out
// of one, the pictures drawn least recently are let go first when the budget
// is full, and such a view draws again when it is next shown. The window composites background colours, cached
// pictures, layer images, subviews (in order, later ones on top), borders,
// alpha, transforms, corner radii and clipping once per turn of the main queue,
// after a layout pass over the views marked with setNeedsLayout.
//
// Everything here runs on the main thread; debug builds stop the program when
// a mutator is called from another one (ZB_ASSERT_MAIN_THREAD).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/LruBudget.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "ui/Animation.h"
#include "ui/PictureBudget.h"
#include "ui/Responder.h"

namespace gfx {
class Context;
}

namespace ui {

using gfx::AffineTransform;
using gfx::Color;
using gfx::ContentMode;
using gfx::EdgeInsets;
using gfx::Point;
using gfx::Rect;
using gfx::Size;

class Window;
class GestureRecognizer;

using ViewPtr = std::shared_ptr<View>;

// Autoresizing: what stretches when the superview's size changes.
enum AutoresizingMask : unsigned {
    AutoresizeNone = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
    FlexibleSize = FlexibleWidth | FlexibleHeight,  // 18
};

// Accessibility traits (data only: nothing reads them aloud).
enum AccessibilityTrait : uint64_t {
    TraitNone = 0,
    TraitButton = 1,
    TraitLink = 2,
    TraitImage = 4,
    TraitSelected = 8,
    TraitStaticText = 64,
    TraitNotEnabled = 256,
    TraitHeader = 65536,
};

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    ~View() override;

    // A new view of this class: View::make<Label>(frame, …) is std::make_shared.
    template <class T = View, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // ---- geometry ----
    Rect frame() const;
    // Moves and sizes the view (keeping the transform); subviews autoresize.
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    virtual void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    virtual void setTransform(const AffineTransform& transform);

    // Edge and size shortcuts on the frame (setters keep the other values).
    double left() const { return frame().minX(); }
    double top() const { return frame().minY(); }
    double right() const { return frame().maxX(); }
    double bottom() const { return frame().maxY(); }
    double width() const { return frame().width(); }
    double height() const { return frame().height(); }
    void setLeft(double x);
    void setTop(double y);
    void setRight(double x);    // origin x becomes x − width
    void setBottom(double y);   // origin y becomes y − height
    void setWidth(double w);
    void setHeight(double h);
    void setOrigin(Point p);
    void setSize(Size s);

    // ---- appearance ----
    double alpha() const { return alpha_; }
    virtual void setAlpha(double alpha);  // limited to 0..1
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool clips);
    // None (the default) draws no background.
    std::optional<Color> backgroundColor() const { return background_; }
    virtual void setBackgroundColor(std::optional<Color> color);
    // Whether the view promises to fill its bounds opaquely (a hint).
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // Rounds the background and border (and the content when clipping).
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    // A border drawn inside the bounds, above content and subviews.
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color color);
    // How cached content and the layer image are placed when the bounds differ
    // from the size they were drawn for; Redraw (3) redraws on every resize.
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    // A picture shown as the view's content in place of drawRect, placed by
    // the content mode (null: draw with drawRect as usual).
    const gfx::Image& layerContents() const { return layerContents_; }
    void setLayerContents(const gfx::Image& image);

    // ---- tags ----
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view when it has the tag, else the first match depth first among the
    // subviews in order; null when none.
    View* viewWithTag(int tag) const;
    std::shared_ptr<View> viewPtrWithTag(int tag) const;

    // ---- the tree ----
    View* superview() const { return superview_; }
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    // The window at the root of the tree, or null.
    Window* window() const;
    // Adds on top (a view with another superview moves here).
    void addSubview(ViewPtr view);
    // At `index` (0 is the bottom; past the end adds on top).
    void insertSubview(ViewPtr view, size_t index);
    // Just above or below `sibling` (on top / at the bottom when it is not a subview).
    void insertSubviewAbove(ViewPtr view, const View* sibling);
    void insertSubviewBelow(ViewPtr view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t index1, size_t index2);
    void removeFromSuperview();
    // Removes every subview, the last first.
    void removeAllSubviews();
    // True for the view itself too.
    bool isDescendantOf(const View* ancestor) const;
    // The shared pointer that owns this view (null before one owns it).
    ViewPtr sharedPtr() { return weak_from_this().lock(); }

    // Hooks around tree changes (empty by default).
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}

    // ---- layout ----
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    // Asks for layoutSubviews in the layout pass at the end of this turn (one
    // call however often it was asked). A change of size asks by itself.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out now when marked: this view, then its subviews, top down.
    void layoutIfNeeded();
    // Places the subviews; empty by default (autoresizing has already run).
    virtual void layoutSubviews() {}
    // The size the view would like within `size`; by default its current size.
    virtual Size sizeThatFits(Size size) const;
    // Resizes to sizeThatFits(current size), keeping the frame's origin.
    void sizeToFit();

    // ---- drawing ----
    // Draws the content in the view's coordinates. `dirty` is the part asked
    // for (the bounds after setNeedsDisplay). The base draws nothing; a view
    // that does not override it has no cached picture. Overrides draw their
    // own content and do not call this base.
    virtual void drawRect(gfx::Context& ctx, const Rect& dirty);
    // Redraw all the content in the next pass.
    void setNeedsDisplay();
    // Redraw this part of the content (view coordinates) in the next pass.
    void setNeedsDisplayInRect(const Rect& rect);
    bool needsDisplay() const { return !dirty_.isEmpty() || contentState_ == ContentState::Unknown; }
    // Whether drawings are kept between passes (on). Off: drawRect runs at
    // every pass for the visible part only (very tall content).
    bool cachesDrawing() const { return cachesDrawing_; }
    void setCachesDrawing(bool on);
    // Draws the view and its subviews (as the window does) into `ctx`, whose
    // user space is this view's bounds coordinates: a snapshot.
    void renderInContext(gfx::Context& ctx);
    // A picture of the view and its subviews at `scale` pixels per point.
    gfx::Image snapshot(double scale = 1.0);
    // A name for everything this view's drawing depends on but its bounds
    // and scale (empty, the default: none). Views with equal names, bounds
    // and scale draw the same pixels, so a drawing made for one serves the
    // others (SharedDrawings.h).
    virtual std::string drawingKey() const { return {}; }
    // How often the view's drawing was made: drawRect ran, or the view took
    // a drawing of the same name (tests, diagnostics).
    uint64_t drawCount() const { return drawCount_; }
    uint64_t layoutCount() const { return layoutCount_; }

    // ---- coordinates (null: the window's, or the root's outside a window) ----
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    // The bounding box of the converted rectangle.
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;
    // Maps this view's coordinates into its superview's.
    AffineTransform transformToSuperview() const;

    // ---- hit-testing and touches ----
    bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool on) { interaction_ = on; }
    // Whether more than one finger is delivered to this view (off: only the first).
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
    // Whether a touch held by one view keeps others from taking touches (off).
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }
    // The deepest visible, interactive view that contains `point` (in this
    // view's coordinates): subviews last to first, then this view; null when
    // the point is outside, or this view is hidden, nearly transparent (alpha
    // below 0.01) or takes no interaction.
    virtual View* hitTest(Point point, const Event* event = nullptr);
    // Whether the point (this view's coordinates) lies inside: the bounds by default.
    virtual bool pointInside(Point point, const Event* event = nullptr) const;

    // ---- gesture recognisers ----
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // ---- responder chain ----
    // Set by a view controller on its own view: it then comes between this
    // view and the superview in the chain. Null to clear.
    void setOwningController(Responder* controller) { controller_ = controller; }
    Responder* owningController() const { return controller_; }
    Responder* nextResponder() const override;
    Window* responderWindow() const override { return window(); }
    std::shared_ptr<Responder> sharedResponder() override { return sharedPtr(); }

    // ---- accessibility (data only) ----
    virtual bool isAccessibilityElement() const { return accessibilityElement_; }
    void setIsAccessibilityElement(bool on) { accessibilityElement_ = on; }
    virtual std::string accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    virtual std::string accessibilityHint() const { return accessibilityHint_; }
    void setAccessibilityHint(std::string hint) { accessibilityHint_ = std::move(hint); }
    virtual uint64_t accessibilityTraits() const { return accessibilityTraits_; }
    void setAccessibilityTraits(uint64_t traits) { accessibilityTraits_ = traits; }

    // ---- animations (see Animation.h) ----
    // Animates what `changes` changes; nothing of the call outlives it.
    static void animate(double duration, const std::function<void()>& changes);
    static void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes);
    static void animate(double duration, const AnimationOptions& options, const std::function<void()>& changes);
    // The same with a completion that belongs to `owner` (weak_from_this() of
    // the view or controller whose work it finishes): it runs only while the
    // owner lives, which is kept alive meanwhile, and is dropped unrun once the
    // owner has died. The completion may therefore use the owner's `this`.
    static void animate(double duration, const std::function<void()>& changes, AnimationOwner owner,
                        AnimationCompletion completion);
    static void animate(double duration, double delay, AnimationCurve curve, const std::function<void()>& changes,
                        AnimationOwner owner, AnimationCompletion completion);
    static void animate(double duration, const AnimationOptions& options, const std::function<void()>& changes,
                        AnimationOwner owner, AnimationCompletion completion);
    // A presentation-only animation under `key`; one with the same key is
    // replaced. Its completion belongs to this view: it never runs once the
    // view has died.
    void addAnimation(const std::string& key, BasicAnimation animation);
    void removeAnimation(const std::string& key);
    // Stops every animation of this view (block ones jump to their ends).
    void removeAllAnimations();
    bool isAnimating() const;
    // What the screen shows now: the values part-way through animations.
    Rect presentationFrame() const;
    Point presentationCenter() const;
    Rect presentationBounds() const;
    double presentationAlpha() const;
    AffineTransform presentationTransform() const;

    // ---- diagnostics ----
    // One line about the view: the class name, the frame "(x,y,w,h)", "hidden"
    // when hidden, "alpha=0.5" when below 1, "first-responder"; subclasses add
    // their text (quoted, escaped, cut to 80 characters), image name and state
    // words (selected, highlighted, disabled, editing …).
    virtual std::string describe() const;
    // The subviews a dump walks, in order (default: all of them).
    virtual void describeSubviews(std::vector<const View*>& out) const;
    // A text the view draws itself: the text, its ink and where it lies
    // (view points).
    struct DrawnText {
        std::string text;
        Color ink;
        Rect rect;
    };
    // The texts this view draws itself, for the colour dump (TextColours.h);
    // none by default.
    virtual void drawnTexts(std::vector<DrawnText>& out) const {}

    // ---- used by the window and the animation engine ----
    struct Presentation;
    struct Internals;

protected:
    // Marks the window for a new composite (appearance changed without a redraw).
    void setNeedsComposite();
    // Runs when the drawing budget lets this view's kept drawing go (the view
    // is out of any window, or memory ran low): a subclass drops here other
    // caches it rebuilds at its next layout or draw.
    virtual void drawingWasReleased() {}

private:
    enum class ContentState { Unknown, None, Cached, Uncached };

    void attachSubview(ViewPtr view, size_t index);
    void detachFromSuperview(bool notify);
    void moveToWindow(Window* w);
    void resizeSubviews(Size oldSize);
    void applyGeometry(Point center, Rect bounds, bool animateCenter, bool animateBounds);
    void noteAnimatable(int property);
    void resetContentCache();
    // Puts the cached picture into the drawing budget (after a new drawing),
    // or takes it out when the view keeps none.
    // A drawing taken from SharedDrawings shares its charge `shared`.
    void budgetContent(bool drewNow, const SharedCharge::Hold* shared = nullptr);
    // Marks the part of the window where this rectangle of the content shows.
    void damageContent(const Rect& rect);

    friend struct Internals;
    friend class Window;

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    double alpha_ = 1.0;
    bool hidden_ = false;
    bool clips_ = false;
    bool opaque_ = false;
    bool interaction_ = true;
    bool multipleTouch_ = false;
    bool exclusiveTouch_ = false;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool cachesDrawing_ = true;
    bool accessibilityElement_ = false;
    std::optional<Color> background_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    gfx::Image layerContents_;
    int tag_ = 0;
    unsigned autoresizingMask_ = AutoresizeNone;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    Responder* controller_ = nullptr;
    std::vector<ViewPtr> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::string accessibilityLabel_;
    std::string accessibilityHint_;
    uint64_t accessibilityTraits_ = TraitNone;

    // Content cache.
    ContentState contentState_ = ContentState::Unknown;
    bool baseDrawRan_ = false;
    Rect dirty_;
    gfx::Image cache_;
    SharedCharge::Hold cacheEntry_;
    Size cacheSize_;
    double cacheScale_ = 0;
    uint64_t drawCount_ = 0;
    uint64_t layoutCount_ = 0;

    std::unique_ptr<Presentation> presentation_;
};

// The tree below `root` as text: one describe() line per view, two spaces of
// indent per level, following describeSubviews.
std::string dumpViewTree(const View& root);
// For describe() overrides: the text in double quotes with C-style escapes
// (\n, \t, \", \\, \xNN for other control bytes), cut after 80
// characters with "…".
std::string describeQuoted(std::string_view text);
// For describe() overrides: a number with at most two decimals, no trailing zeros.
std::string describeNumber(double value);

}  // namespace ui
