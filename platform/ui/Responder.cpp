/*
 * Moves the first responder role between the objects of a window and hands unhandled events along
 * the chain. firstResponderOf_ points to the window while an object holds the role, and taking or
 * giving it up goes through setFirstResponderRaw of that window. The default event handlers just
 * ask nextResponder, so an override ends the walk unless it calls the base version. FocusReturn
 * remembers a holder weakly and asks it later to take the role again.
 */
#include "ui/Responder.h"

#include "ui/Window.h"

namespace ui {

Responder::~Responder() {
    // The window must forget this object, or its pointer would dangle. The derived parts are
    // already destroyed here, so virtual calls on it reach only the versions of Responder.
    if (firstResponderOf_) firstResponderOf_->responderGone(this);
}

bool Responder::isFirstResponder() const { return firstResponderOf_ != nullptr; }

bool Responder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    Window* w = responderWindow();
    if (!w) return false;
    // A view out of sight or under a modal layer takes no focus.
    if (auto* v = dynamic_cast<const View*>(this); v && !w->acceptsFocus(*v)) return false;
    if (Responder* current = w->firstResponder()) {
        // The host's text input stays as it is while the focus moves on.
        ++w->handover_;
        // Runs between the two counter steps, and the counter comes down even when the holder
        // refuses. Being a count, it also allows for a handover started from within a hook.
        bool resigned = current->resignFirstResponder();
        --w->handover_;
        // The old responder's hook may have handed the role elsewhere.
        if (!resigned || (w->firstResponder() && w->firstResponder() != this)) {
            // This path ends without giving the role to this object, so the text input held back
            // during the handover is brought up to date here.
            w->updateTextInput();
            return false;
        }
    }
    w->setFirstResponderRaw(this);
    return true;
}

void FocusReturn::remember(const Window* window) {
    Responder* r = window ? window->firstResponder() : nullptr;
    // With no window or no holder an earlier memory is cleared too.
    responder_ = r ? r->sharedResponder() : nullptr;
}

void FocusReturn::giveBack() {
    std::shared_ptr<Responder> r = responder_.lock();
    // Forgotten before the role is offered, so each memory serves once, even if the responder then
    // declines.
    responder_.reset();
    if (!r) return;
    Window* w = r->responderWindow();
    // A responder that took the role in the meantime keeps it.
    if (w && !w->firstResponder()) (void)r->becomeFirstResponder();
}

bool Responder::resignFirstResponder() {
    // Not holding the role counts as success, so callers need not check first.
    if (!firstResponderOf_) return true;
    if (!canResignFirstResponder()) return false;
    firstResponderOf_->setFirstResponderRaw(nullptr);
    return true;
}

void Responder::touchesBegan(const TouchList& touches, const Event& event) {
    // At the end of the chain the event is dropped silently.
    if (Responder* n = nextResponder()) n->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchList& touches, const Event& event) {
    if (Responder* n = nextResponder()) n->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchList& touches, const Event& event) {
    if (Responder* n = nextResponder()) n->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchList& touches, const Event& event) {
    if (Responder* n = nextResponder()) n->touchesCancelled(touches, event);
}

void Responder::motionBegan(Motion motion, const Event& event) {
    if (Responder* n = nextResponder()) n->motionBegan(motion, event);
}
void Responder::motionEnded(Motion motion, const Event& event) {
    if (Responder* n = nextResponder()) n->motionEnded(motion, event);
}
void Responder::motionCancelled(Motion motion, const Event& event) {
    if (Responder* n = nextResponder()) n->motionCancelled(motion, event);
}

bool Responder::keyDown(const KeyEvent& event) {
    Responder* n = nextResponder();
    // False from the end of the chain tells the caller that no responder used the key.
    return n ? n->keyDown(event) : false;
}
bool Responder::keyUp(const KeyEvent& event) {
    Responder* n = nextResponder();
    return n ? n->keyUp(event) : false;
}
bool Responder::insertText(const std::string& text) {
    Responder* n = nextResponder();
    return n ? n->insertText(text) : false;
}
bool Responder::setMarkedText(const std::string& text, int cursor) {
    Responder* n = nextResponder();
    return n ? n->setMarkedText(text, cursor) : false;
}
bool Responder::scrollWheel(const ScrollEvent& event) {
    Responder* n = nextResponder();
    return n ? n->scrollWheel(event) : false;
}
bool Responder::secondaryClick(gfx::Point windowLocation) {
    Responder* n = nextResponder();
    return n ? n->secondaryClick(windowLocation) : false;
}

}  // namespace ui
