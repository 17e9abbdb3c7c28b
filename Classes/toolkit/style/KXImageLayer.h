// What backs an image view: while it has an override view, it shows that
// view's image as the host view's contents and nothing is drawn; without
// one, the host draws through drawRect as any view does.
//
// Main thread only.
#pragma once

namespace ui {
class View;
}

class KXImageView;

class KXImageLayer {
public:
    // The layer of `host` (not owned; the host owns the layer).
    explicit KXImageLayer(ui::View& host) : host_(host) {}

    KXImageView* overrideView() const { return override_; }
    // Not owned: the image view sets itself and clears it.
    void setOverrideView(KXImageView* view) { override_ = view; }

    // Marks the layer for display; it displays at once.
    void setNeedsDisplay() { display(); }
    // With an override view: its image (or none) becomes the contents, no
    // drawing. Otherwise the contents go and the host redraws.
    void display();

private:
    ui::View& host_;
    KXImageView* override_ = nullptr;
};
