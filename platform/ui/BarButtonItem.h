// A bar button item: what a toolbar or a navigation bar shows as a button — a
// title, an image, a system item (with its own glyph or text), a custom view
// (a spinner, a field, a segmented control) or a space. The bar makes the
// button; the item keeps the settings and the action, and changes made to it
// show on the bar at once.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {

class Control;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// The platform's system items and numbering.
enum class BarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9,
    Organize = 10,
    Bookmarks = 11,
    Search = 12,
    Refresh = 13,
    Stop = 14,
    Camera = 15,
    Trash = 16,
    Play = 17,
    Pause = 18,
    Rewind = 19,
    FastForward = 20,
    Undo = 21,
    Redo = 22,
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& item)>;
    using Ptr = std::shared_ptr<BarButtonItem>;

    BarButtonItem();
    ~BarButtonItem();
    BarButtonItem(const BarButtonItem&) = delete;
    BarButtonItem& operator=(const BarButtonItem&) = delete;

    static Ptr withTitle(std::string title, BarButtonItemStyle style = BarButtonItemStyle::Plain, Action action = {});
    static Ptr withImage(const gfx::Image& image, BarButtonItemStyle style = BarButtonItemStyle::Plain,
                         Action action = {});
    static Ptr withSystemItem(BarButtonSystemItem item, Action action = {});
    static Ptr withCustomView(ViewPtr view);
    static Ptr flexibleSpace();
    static Ptr fixedSpace(double width);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const gfx::Image& image() const { return image_; }
    void setImage(const gfx::Image& image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    std::optional<BarButtonSystemItem> systemItem() const { return system_; }
    const ViewPtr& customView() const { return customView_; }
    void setCustomView(ViewPtr view);
    // The width the item takes (0: its natural width); a fixed space's width.
    double width() const { return width_; }
    void setWidth(double width);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The ink of the item's title or glyph (none: the bar's).
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    const std::any& userData() const { return userData_; }
    void setUserData(std::any data) { userData_ = std::move(data); }

    bool isSpace() const;
    bool isFlexibleSpace() const;
    // The text shown: the title, or a system item's own word ("Done" …).
    std::string displayTitle() const;
    // Runs the action, when enabled (as a tap does).
    void trigger();

    // The view that shows the item on a bar now (its button, or the custom
    // view), for anchoring sheets and popovers; null when not on a bar.
    View* view() const;

    // ---- used by the bars ----
    void attach(View* bar, const std::shared_ptr<Control>& button);
    void detach(const View* bar);

private:
    void changed(bool resize);

    std::string title_;
    gfx::Image image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> system_;
    ViewPtr customView_;
    double width_ = 0;
    int tag_ = 0;
    bool enabled_ = true;
    std::optional<Color> tint_;
    Action action_;
    std::any userData_;
    std::weak_ptr<View> bar_;
    std::weak_ptr<Control> button_;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

}  // namespace ui
