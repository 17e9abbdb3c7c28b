/*
 * Shows a ui::Window in a desktop window through SDL and feeds SDL's events back into it. While
 * run() is going, the main queue sleeps in SdlWaiter, which waits for SDL events; a busy queue
 * gets them from a turn observer instead, and both paths end in Impl::dispatch(). Drawing comes
 * the other way: the window calls present(), which updates a texture, centres it and records where
 * it sits, and toPoints() uses that origin and the scale to place the mouse. The last part parses
 * the start options, chooses device and scale, and runs the program from launch to close.
 */
#include "backend/SdlScreen.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/MainQueue.h"
#include "ui/Clipboard.h"
#include "ui/Device.h"

namespace backend {

namespace {

// Keys with a name in ui::key go through the switch; the rest are sorted by range below it.
// Unknown makes dispatch() drop the event.
int32_t mapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_RETURN: return ui::key::Return;
        case SDLK_KP_ENTER: return ui::key::KeypadEnter;
        case SDLK_ESCAPE: return ui::key::Escape;
        case SDLK_BACKSPACE: return ui::key::Backspace;
        case SDLK_TAB: return ui::key::Tab;
        case SDLK_SPACE: return ui::key::Space;
        case SDLK_DELETE: return ui::key::Delete;
        case SDLK_LEFT: return ui::key::Left;
        case SDLK_RIGHT: return ui::key::Right;
        case SDLK_UP: return ui::key::Up;
        case SDLK_DOWN: return ui::key::Down;
        case SDLK_HOME: return ui::key::Home;
        case SDLK_END: return ui::key::End;
        case SDLK_PAGEUP: return ui::key::PageUp;
        case SDLK_PAGEDOWN: return ui::key::PageDown;
        case SDLK_INSERT: return ui::key::Insert;
        default: break;
    }
    // Relies on both sets of function keys being consecutive: F5 is SDLK_F1 + 4 and becomes
    // ui::key::F1 + 4.
    if (k >= SDLK_F1 && k <= SDLK_F12) return ui::key::F1 + (k - SDLK_F1);
    // SDL gives a character key its Unicode value and marks the others with the scancode bit, so
    // what passes is a code point, below 0x110000.
    if (k > 0 && k < 0x110000 && !(k & SDLK_SCANCODE_MASK)) return int32_t(k);
    return ui::key::Unknown;
}

unsigned mapModifiers(Uint16 mod) {
    unsigned m = ui::ModNone;
    // The KMOD masks cover the left and the right key, so either one sets the flag.
    if (mod & KMOD_SHIFT) m |= ui::ModShift;
    if (mod & KMOD_CTRL) m |= ui::ModCtrl;
    if (mod & KMOD_ALT) m |= ui::ModAlt;
    if (mod & KMOD_GUI) m |= ui::ModMeta;
    return m;
}

// Room left around a window for its frame and the desktop's panels.
constexpr double kFrameRoom = 40;

// The smallest window (pixels): below it a phone is shown cut.
constexpr int kMinimumWindowSide = 320;

// Asks for the first display, without panels and docks. A failure gives an empty size, which the
// layout code below treats as not known.
gfx::Size usableDisplayPixels() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return gfx::Size();
    return gfx::Size(usable.w, usable.h);
}

// The desktop's clipboard through SDL.
class SdlClipboard final : public ui::Clipboard {
public:
    std::string text() const override {
        char* got = SDL_GetClipboardText();
        if (!got) return {};
        std::string out(got);
        // SDL hands over an allocated copy, which has to go back through SDL_free once the string
        // has its own.
        SDL_free(got);
        return out;
    }
    void setText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
    bool hasText() const override { return SDL_HasClipboardText() == SDL_TRUE; }
};

}  // namespace

// The state behind SdlScreen, held by a shared pointer so that timers and posted closures can name
// it as their owner through a weak one. The SDL handles are plain pointers that ~SdlScreen
// destroys; each stays null until open() or present() has made it.
struct SdlScreen::Impl : std::enable_shared_from_this<SdlScreen::Impl> {
    SDL_Window* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Where the renderer can draw into textures: the second picture a scroll
    // is copied into (the shown one's pixels, the moved area shifted), so the
    // moved pixels stay on the renderer and only the parts drawn afresh are
    // uploaded. Null: every changed pixel is uploaded.
    SDL_Texture* spare = nullptr;
    // The size the textures were made for; present() makes new ones when a frame's size differs.
    int texW = 0, texH = 0;
    std::shared_ptr<ui::Window> window;
    double scale = 1;
    // The event type registered for wake(); it carries nothing and is dropped before dispatch().
    Uint32 wakeEvent = 0;
    // Set while the left button acts as a finger, so that plain mouse motion sends no touch moves
    // and a release without a press sends no touch up.
    bool mouseDown = false;
    bool pinching = false;
    // The product of the steps since the pinch began, as SDL reports changes of distance and the
    // window takes a total scale.
    double pinchScale = 1;
    gfx::Point pinchPoint;
    core::ScopedTimer pinchEnd;
    bool textInput = false;
    // Set once open() has installed the clipboard, so that a screen that failed to open does not
    // clear someone else's.
    bool ownsClipboard = false;
    // The scale asked for on the command line (0: the window's size chooses).
    double fixedScale = 0;
    // The drawable area (pixels) and where the picture sits in it.
    int hostW = 0, hostH = 0;
    gfx::Point origin;
    // While the window follows a resize by the user, its size changes are not
    // handed back to SDL.
    bool fitting = false;

    // Undoes what present() does to place the picture: with the origin at 10 and scale 2, pixel
    // 110 is point 50. Clicks in the margin give points outside the window's bounds.
    gfx::Point toPoints(int x, int y) const { return gfx::Point((x - origin.x) / scale, (y - origin.y) / scale); }

    // The window was resized: the layout that fits, drawn afresh.
    void refit() {
        int w = 0, h = 0;
        if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
        hostW = w;
        hostH = h;
        // showFittingLayout() may call windowSizeChanged() before it returns; the flag keeps that
        // from setting the size the user is just dragging.
        fitting = true;
        scale = ui::showFittingLayout(*window, gfx::Size(w, h), fixedScale).scale;
        fitting = false;
        window->setNeedsComposite();
    }
    // The queue's own clock, so that touch times and timers run on one scale.
    double now() const { return core::MainQueue::shared().now(); }

    // Turns one SDL event into calls on the window or the application. It is reached from the
    // waiter, from pumpEvents() and from the closure that run() posts, and expects wake events to
    // be filtered out already.
    void dispatch(const SDL_Event& e) {
        ui::Window& w = *window;
        ui::Application& app = ui::Application::shared();
        switch (e.type) {
            case SDL_QUIT:
                app.close();
                // Makes queue.run() return, which lets run() and then runApplication() finish.
                core::MainQueue::shared().stop();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        // The focus can arrive while the program still counts as in the
                        // background, so it is brought to the foreground before it becomes active.
                        if (app.state() == ui::ApplicationState::Background) app.enterForeground();
                        app.becomeActive();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        app.resignActive();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        app.enterBackground();
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        // The check keeps a shown or restored event from activating the program
                        // again when a focus event has already done so.
                        if (app.state() == ui::ApplicationState::Background) {
                            app.enterForeground();
                            app.becomeActive();
                        }
                        w.setNeedsComposite();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        w.setNeedsComposite();
                        break;
                    // SDL sends this one for changes by the user and by the program alike, so a
                    // size set through resizeWindow() is followed too.
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        refit();
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        app.close();
                        core::MainQueue::shared().stop();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    mouseDown = true;
                    w.handleTouchDown(0, toPoints(e.button.x, e.button.y), now());
                } else if (e.button.button == SDL_BUTTON_RIGHT) {
                    w.handleSecondaryClick(toPoints(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown) w.handleTouchMove(0, toPoints(e.motion.x, e.motion.y), now());
                break;
            case SDL_MOUSEBUTTONUP:
                // A release is passed on only after a press, so each touch down is matched by one
                // touch up.
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                    mouseDown = false;
                    w.handleTouchUp(0, toPoints(e.button.x, e.button.y), now());
                }
                break;
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                // With a flipped direction SDL's values have the opposite sign; the factor turns
                // them back. A preciseY of 1 is passed on as -1, a flipped one as 1.
                double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                w.handleScroll(ui::wheelScroll(toPoints(mx, my), -e.wheel.preciseY * flip,
                                               -e.wheel.preciseX * flip, mapModifiers(Uint16(SDL_GetModState())),
                                               now()));
                break;
            }
            case SDL_MULTIGESTURE: {
                // Other finger counts are no pinch, and a distance that did not change has nothing
                // to report.
                if (e.mgesture.numFingers != 2 || e.mgesture.dDist == 0) break;
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                if (!pinching) {
                    pinching = true;
                    pinchScale = 1;
                    // The point is taken once at the start and kept for the whole pinch, so its
                    // centre does not wander with the mouse.
                    pinchPoint = toPoints(mx, my);
                    w.handlePinch(ui::PinchEvent{ui::PinchPhase::Began, pinchPoint, 1.0, now()});
                }
                // A dDist of 0.04 multiplies the scale by 1.1, two in a row give 1.21. A dDist of
                // -0.4 would make it 0, hence the lower limit of 0.05.
                pinchScale *= 1 + 2.5 * e.mgesture.dDist;
                if (pinchScale < 0.05) pinchScale = 0.05;
                w.handlePinch(ui::PinchEvent{ui::PinchPhase::Changed, pinchPoint, pinchScale, now()});
                // SDL reports no end of the gesture, so the pinch ends once a quarter of a second
                // has passed, with the last scale reached. Clearing pinching makes the next
                // gesture begin afresh.
                pinchEnd = core::MainQueue::shared().after(
                    0.25,
                    [this] {
                        pinching = false;
                        window->handlePinch(ui::PinchEvent{ui::PinchPhase::Ended, pinchPoint, pinchScale, now()});
                    },
                    weak_from_this());
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                ui::KeyEvent k;
                k.key = mapKey(e.key.keysym.sym);
                k.modifiers = mapModifiers(e.key.keysym.mod);
                k.down = e.type == SDL_KEYDOWN;
                k.repeat = e.key.repeat != 0;
                k.timestamp = now();
                if (k.key != ui::key::Unknown) w.handleKey(k);
                break;
            }
            case SDL_TEXTINPUT:
                // Typed characters come here as finished text, apart from the key events, so
                // layouts and dead keys are already resolved.
                w.handleText(e.text.text);
                break;
            case SDL_TEXTEDITING:
                w.handleMarkedText(e.edit.text, e.edit.start);
                break;
            case SDL_TEXTEDITING_EXT:
                // A composition too long for the plain event; SDL allocated the text.
                w.handleMarkedText(e.editExt.text ? e.editExt.text : "", e.editExt.start);
                // The event owns its text, so an event of this type may be dispatched only once.
                SDL_free(e.editExt.text);
                break;
            default:
                break;
        }
    }
};

namespace {

// Lets the main queue sleep inside SDL, so that input ends the sleep as soon as it comes. It keeps
// a plain pointer to the Impl; run() takes the waiter off the queue before it returns.
class SdlWaiter final : public core::Waiter {
public:
    explicit SdlWaiter(SdlScreen::Impl* impl) : impl_(impl) {}
    void wait(double timeoutSeconds) override {
        SDL_Event e;
        int got;
        // A negative timeout means that no timer is due: wait until an event comes.
        if (timeoutSeconds < 0) {
            got = SDL_WaitEvent(&e);
        } else {
            // Rounded up to whole milliseconds: 0.0004 s would otherwise become 0, and the queue
            // would spin until its timer is due.
            got = SDL_WaitEventTimeout(&e, int(std::ceil(timeoutSeconds * 1000)));
        }
        if (!got) return;
        // The event that ended the wait is followed by those already queued, so a burst of input
        // is handled before the queue goes on.
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
    }
    void wake() override {
        SDL_Event e{};
        e.type = impl_->wakeEvent;
        // Pushing an event is allowed from other threads and ends SDL's wait; handle() then drops
        // it.
        SDL_PushEvent(&e);
    }

private:
    void handle(const SDL_Event& e) {
        if (e.type == impl_->wakeEvent) return;
        impl_->dispatch(e);
    }
    SdlScreen::Impl* impl_;
};

}  // namespace

SdlScreen::SdlScreen() : d_(std::make_shared<Impl>()) {}

// Builds the screen step by step and answers an error at the first step that fails. From the point
// where the screen object exists, its destructor clears up what was made so far.
core::Result<std::shared_ptr<SdlScreen>> SdlScreen::open(const SdlOptions& options) {
    // The picture is drawn on the CPU; SDL's software renderer only copies it
    // (the SDL_RENDER_DRIVER environment variable still chooses another).
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Input methods may compose texts of any length.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return core::Error("backend.sdl", 1, std::string("SDL could not start: ") + SDL_GetError());
    }
    // On X11 the software renderer's window surface is the display's own
    // shared image. Left to itself SDL backs it with an OpenGL renderer,
    // which without a graphics card is Mesa's software GL: about 100 MB of
    // libraries and a thread per core to copy a picture already drawn. (A
    // driver without a surface of its own, Wayland, keeps the texture; the
    // SDL_FRAMEBUFFER_ACCELERATION environment variable still decides.)
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::shared_ptr<SdlScreen> screen(new SdlScreen());
    Impl& d = *screen->d_;
    const ui::DeviceLayout start = chooseStartLayout(options, usableDisplayPixels());
    d.scale = start.scale;
    // Takes the scale the layout settled on, not the raw option. Without a scale asked for it
    // stays 0, and refit() may choose a new one at each resize.
    d.fixedScale = options.scale >= 1 ? d.scale : 0;
    ui::Device::configure(start.kind, d.scale);
    d.window = std::make_shared<ui::Window>(start.kind, d.scale);
    // The rotation comes before bounds() is read, so that the desktop window opens with its sides
    // already swapped.
    if (start.orientation != 1) d.window->setOrientation(start.orientation);
    gfx::Size size = d.window->bounds().size;
    d.sdl = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             int(size.width * d.scale), int(size.height * d.scale),
                             SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!d.sdl) {
        return core::Error("backend.sdl", 2, std::string("SDL could not open a window: ") + SDL_GetError());
    }
    SDL_SetWindowMinimumSize(d.sdl, kMinimumWindowSide, kMinimumWindowSide);
    if (!options.icon.isNull()) {
        const gfx::Image& icon = options.icon;
        // The icon's rows as SDL reads them (premultiplied alpha undone).
        std::vector<uint32_t> argb(size_t(icon.pixelWidth()) * size_t(icon.pixelHeight()));
        for (int y = 0; y < icon.pixelHeight(); ++y)
            for (int x = 0; x < icon.pixelWidth(); ++x) argb[size_t(y) * size_t(icon.pixelWidth()) + size_t(x)] = icon.pixelARGB(x, y);
        // The surface only points at argb, which therefore has to live until it is freed. SDL
        // keeps its own copy of the icon.
        if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), icon.pixelWidth(), icon.pixelHeight(),
                                                                      32, icon.pixelWidth() * 4, SDL_PIXELFORMAT_ARGB8888)) {
            SDL_SetWindowIcon(d.sdl, surface);
            SDL_FreeSurface(surface);
        }
    }
    d.renderer = SDL_CreateRenderer(d.sdl, -1, 0);
    // The first call takes whichever driver the hints lead to; should that fail, the software
    // renderer is asked for by name.
    if (!d.renderer) d.renderer = SDL_CreateRenderer(d.sdl, -1, SDL_RENDERER_SOFTWARE);
    if (!d.renderer) {
        return core::Error("backend.sdl", 3, std::string("SDL could not draw: ") + SDL_GetError());
    }
    d.wakeEvent = SDL_RegisterEvents(1);
    // SDL may start with text input already on; stopping it makes SDL agree with textInput, which
    // begins false.
    SDL_StopTextInput();
    // dispatch() has no case for dropped files, and SDL allocates a name for each such event.
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    // The host has to be in place before the window is shown, or its first requests would reach
    // nobody.
    d.window->setHost(screen.get());
    d.window->makeKeyAndVisible();
    ui::Clipboard::setGeneral(std::make_shared<SdlClipboard>());
    d.ownsClipboard = true;
    return screen;
}

SdlScreen::~SdlScreen() {
    if (d_->window) {
        // Touches are cancelled while the window still has its host. The host is cleared next,
        // because others may hold the window longer than this screen lives.
        d_->window->cancelAllTouches();
        d_->window->setHost(nullptr);
    }
    // The timer's closure calls the window, so it must not fire any more.
    d_->pinchEnd.cancel();
    if (d_->ownsClipboard) ui::Clipboard::setGeneral(nullptr);
    // Textures belong to the renderer and the renderer to the window, so they are destroyed in
    // that order.
    if (d_->texture) SDL_DestroyTexture(d_->texture);
    if (d_->spare) SDL_DestroyTexture(d_->spare);
    if (d_->renderer) SDL_DestroyRenderer(d_->renderer);
    if (d_->sdl) SDL_DestroyWindow(d_->sdl);
    // SDL's video subsystem stays up until the process ends: shutting it down
    // unloads the display libraries, which keep allocations of their own.
}

ui::Window& SdlScreen::window() { return *d_->window; }
std::shared_ptr<ui::Window> SdlScreen::windowPtr() { return d_->window; }

// Handles what is queued now without waiting for more.
void SdlScreen::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type != d_->wakeEvent) d_->dispatch(e);
    }
}

// Reads back what the renderer holds, margins included, unlike the window's own picture. A null
// image means that there is no renderer, no size or no pixels to read.
gfx::Image SdlScreen::screenshot() {
    Impl& d = *d_;
    if (!d.renderer) return gfx::Image();
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(d.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return gfx::Image();
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    if (SDL_RenderReadPixels(d.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) != 0) {
        return gfx::Image();
    }
    return gfx::Image::fromARGB32(w, h, pixels.data(), w * 4, d.scale);
}

void SdlScreen::resizeWindow(int pixelWidth, int pixelHeight) {
    // The size event that follows leads to refit(), just as when the user drags the edge.
    if (d_->sdl) SDL_SetWindowSize(d_->sdl, pixelWidth, pixelHeight);
}

// Blocks until the queue is stopped. The waiter and the observer are in place for that time only.
void SdlScreen::run() {
    auto& queue = core::MainQueue::shared();
    queue.setWaiter(std::make_shared<SdlWaiter>(d_.get()));
    // While the queue stays busy it never waits; input collected at the end of
    // each turn is then handled in the next one.
    core::TurnObserver poll = queue.addTurnObserver([this, &queue] {
        // Events are collected here and dispatched from a posted closure, in the order they came,
        // so that no handler runs inside the observer. A single closure takes the whole batch.
        std::vector<SDL_Event> got;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type != d_->wakeEvent) got.push_back(e);
        }
        if (!got.empty()) {
            // Names the Impl as the closure's owner without keeping it alive.
            std::weak_ptr<Impl> owner = d_;
            queue.post(
                [d = d_.get(), got] {
                    for (const auto& ev : got) d->dispatch(ev);
                },
                owner);
        }
    });
    // Handles what came in between open() and the first turn, such as the window's shown and focus
    // events.
    pumpEvents();
    queue.run();
    // The observer captures this screen and the queue reference, so it has to go before the
    // function returns.
    poll.remove();
    queue.setWaiter(nullptr);
}

namespace {

// The shown picture's pixels copied into `to`, the moved area shifted as the
// window shifted its own; false where the renderer could not.
bool moveOnRenderer(SDL_Renderer* renderer, SDL_Texture* from, SDL_Texture* to, const ui::Frame::Move& m) {
    if (SDL_SetRenderTarget(renderer, to) != 0) return false;
    // Both copies read the shown texture and write the other one, so source and target may
    // overlap. An area at y 100, 400 high, moved by dy -50 copies the 350 rows from y 150 to y
    // 100; rows 450 to 499 are left for the upload.
    bool ok = SDL_RenderCopy(renderer, from, nullptr, nullptr) == 0;
    // The part of the area whose pixels stay inside it.
    SDL_Rect src{m.area.x + std::max(-m.dx, 0), m.area.y + std::max(-m.dy, 0), m.area.width - std::abs(m.dx),
                 m.area.height - std::abs(m.dy)};
    // A move as long as the area or longer leaves no pixels to shift.
    if (ok && src.w > 0 && src.h > 0) {
        SDL_Rect dst{src.x + m.dx, src.y + m.dy, src.w, src.h};
        ok = SDL_RenderCopy(renderer, from, &src, &dst) == 0;
    }
    // The target is set back even after a failed copy, or present() would draw its next steps into
    // the texture.
    return SDL_SetRenderTarget(renderer, nullptr) == 0 && ok;
}

}  // namespace

void SdlScreen::present(ui::Window&, const ui::Frame& frame) {
    Impl& d = *d_;
    if (!frame.data || !d.renderer) return;
    int w = frame.pixelWidth, h = frame.pixelHeight;
    bool full = frame.full;
    if (!d.texture || d.texW != w || d.texH != h) {
        if (d.texture) SDL_DestroyTexture(d.texture);
        if (d.spare) SDL_DestroyTexture(d.spare);
        d.texture = d.spare = nullptr;
        if (SDL_RenderTargetSupported(d.renderer)) {
            d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
            d.spare = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
            // Both or neither: one alone could not take part in the swap, so the streaming texture
            // below is used instead.
            if (!d.texture || !d.spare) {
                if (d.texture) SDL_DestroyTexture(d.texture);
                if (d.spare) SDL_DestroyTexture(d.spare);
                d.texture = d.spare = nullptr;
            }
        }
        if (!d.texture) {
            d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        }
        d.texW = w;
        d.texH = h;
        // A new texture has no defined content, so the frame's changed parts alone would not fill
        // it.
        full = true;
        if (!d.texture) return;
        // The window's pixels are opaque: copies replace, never blend.
        SDL_SetTextureBlendMode(d.texture, SDL_BLENDMODE_NONE);
        if (d.spare) SDL_SetTextureBlendMode(d.spare, SDL_BLENDMODE_NONE);
    }
    auto upload = [&](const ui::PixelRect& r) {
        // Uploads one part into whatever d.texture is at the time, so it works after the swap too.
        // With a stride of 1280, a part at x 10, y 2 starts at byte 2600.
        SDL_Rect rect{r.x, r.y, r.width, r.height};
        const uint8_t* from = frame.data + size_t(r.y) * size_t(frame.stride) + size_t(r.x) * 4;
        SDL_UpdateTexture(d.texture, &rect, from, frame.stride);
    };
    // Only the changed parts travel to the texture; a scroll's moved pixels
    // move on the renderer.
    if (full) {
        SDL_UpdateTexture(d.texture, nullptr, frame.data, frame.stride);
    } else if (frame.moved && d.spare && moveOnRenderer(d.renderer, d.texture, d.spare, *frame.moved)) {
        // The moved copy becomes the shown texture, and only the strips drawn afresh are missing
        // from it. The old one may go stale, as the next move overwrites it in full.
        std::swap(d.texture, d.spare);
        for (const ui::PixelRect& r : frame.drawn) upload(r);
    } else {
        // Also taken when the renderer could not do the move: d.texture was only read until then,
        // so the damage still applies to it.
        for (const ui::PixelRect& r : frame.damage) upload(r);
    }
    // Pixel for pixel, centred; the margin in the window's margin colour.
    if (d.hostW <= 0 || d.hostH <= 0) SDL_GetRendererOutputSize(d.renderer, &d.hostW, &d.hostH);
    d.origin = ui::pictureOriginInHost(gfx::Size(d.hostW, d.hostH), gfx::Size(w, h));
    const gfx::Color margin = ui::windowMarginColor().clamped();
    SDL_SetRenderDrawColor(d.renderer, Uint8(std::lround(margin.r * 255)), Uint8(std::lround(margin.g * 255)),
                           Uint8(std::lround(margin.b * 255)), 255);
    // The whole output is painted anew for each frame, since SDL does not promise to keep it after
    // a present.
    SDL_RenderClear(d.renderer);
    SDL_Rect to{int(d.origin.x), int(d.origin.y), w, h};
    SDL_RenderCopy(d.renderer, d.texture, nullptr, &to);
    SDL_RenderPresent(d.renderer);
}

void SdlScreen::windowSizeChanged(ui::Window&, gfx::Size points) {
    // A rotation asked for by the program (Ctrl+R) brings the desktop window
    // along; one that follows the user's resize leaves it as the user made it.
    if (d_->sdl && !d_->fitting) {
        SDL_SetWindowSize(d_->sdl, int(points.width * d_->scale), int(points.height * d_->scale));
        // Noted at once, so that a frame presented before SDL's size event is already centred for
        // the new size. Should the desktop grant another size, refit() corrects it.
        d_->hostW = int(points.width * d_->scale);
        d_->hostH = int(points.height * d_->scale);
    }
}

void SdlScreen::setTextInputActive(bool active, const gfx::Rect& r, ui::TextInputKind) {
    if (active) {
        SDL_Rect rect{int(r.x() * d_->scale), int(r.y() * d_->scale), int(r.width() * d_->scale),
                      int(r.height() * d_->scale)};
        SDL_SetTextInputRect(&rect);
        // The rectangle is passed on at every call so that it follows the field, while starting
        // and stopping happen on a change alone.
        if (!d_->textInput) SDL_StartTextInput();
    } else if (d_->textInput) {
        SDL_StopTextInput();
    }
    d_->textInput = active;
}

void SdlScreen::setTitle(const std::string& title) {
    if (d_->sdl) SDL_SetWindowTitle(d_->sdl, title.c_str());
}

void SdlScreen::bringToFront() {
    if (!d_->sdl) return;
    // A minimised window has to be restored before raising it shows anything.
    SDL_RestoreWindow(d_->sdl);
    SDL_RaiseWindow(d_->sdl);
}

// ---------------------------------------------------------------- start-up

bool showStartupNotice(const std::string& title, const std::string& text) {
    // Has no parent window and works before SDL is started, so it can report that a start failed.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr) == 0;
}

// Reads the options in order, a later one replacing an earlier one of its kind. What it does not
// know goes to rest unchanged, without an error.
core::Result<StartOptions> parseStartOptions(const std::vector<std::string>& args) {
    StartOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool hasValue = false;
        if (a.rfind("--", 0) == 0) {
            auto eq = a.find('=');
            // Splits at the first equals sign: "--out=a=b" gives the option "--out" and the value
            // "a=b".
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasValue = true;
            }
        }
        // Gives the value after the equals sign, or else the next argument, which it skips by
        // moving i. An option at the end of the list without one is an error.
        auto take = [&]() -> core::Result<std::string> {
            if (hasValue) return value;
            if (i + 1 >= args.size()) return core::Error("backend.options", 1, a + " needs a value");
            return args[++i];
        };
        if (a == "--phone") {
            o.device = ui::DeviceKind::Phone;
            o.deviceAsked = true;
        } else if (a == "--tall-phone") {
            o.device = ui::DeviceKind::TallPhone;
            o.deviceAsked = true;
        } else if (a == "--tablet") {
            o.device = ui::DeviceKind::Tablet;
            o.deviceAsked = true;
        } else if (a == "--landscape") {
            o.orientation = 3;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--scale") {
            auto scale = take();
            if (!scale.ok()) return std::move(scale).error();
            const std::string& v = *scale;
            if (v == "1") {
                o.scale = 1;
            } else if (v == "2") {
                o.scale = 2;
            } else {
                return core::Error("backend.options", 2, "--scale takes 1 or 2, not \"" + v + "\"");
            }
        } else if (a == "--out") {
            ZB_TRY(std::string v, take());
            if (v.empty()) return core::Error("backend.options", 3, "--out needs a folder");
            o.outDir = std::move(v);
        } else {
            // Takes the argument as it came, since a may have lost its value in the split above.
            o.rest.push_back(args[i]);
        }
    }
    return o;
}

gfx::Size windowRoomOnDisplay(gfx::Size usable) {
    // A display of 1920 by 1040 leaves 1880 by 1000; one smaller than the room kept free gives 0,
    // not a negative size.
    return gfx::Size(std::max(0.0, usable.width - kFrameRoom), std::max(0.0, usable.height - kFrameRoom));
}

double chooseWindowScale(double asked, gfx::Size points, gfx::Size usable) {
    // A scale asked for becomes 1 or 2, whatever the display holds: 1.5 gives 1 and 3 gives 2.
    if (asked >= 1) return asked >= 2 ? 2.0 : 1.0;
    if (points.width <= 0 || points.height <= 0) return 1.0;
    const gfx::Size room = windowRoomOnDisplay(usable);
    const double fits = std::min(room.width / points.width, room.height / points.height);
    // Rounds down to a step so that the window still fits: 320 by 480 points in a room of 1000 by
    // 960 allow 3.125 and 2, and the smaller counts. An unknown display gives 0, which the clamp
    // lifts to 1.
    return std::clamp(std::floor(fits / ui::kDesktopScaleStep) * ui::kDesktopScaleStep, 1.0, ui::kMaxDesktopScale);
}

ui::DeviceLayout chooseStartLayout(const SdlOptions& options, gfx::Size usable) {
    const double asked = options.scale >= 1 ? (options.scale >= 2 ? 2.0 : 1.0) : 0;
    if (!options.device) {
        // Without a device or a known display there is nothing to fit, so an upright phone is the
        // start.
        if (usable.width <= 0 || usable.height <= 0) return ui::DeviceLayout{ui::DeviceKind::Phone, 1, asked >= 1 ? asked : 1};
        return ui::fitDesktopLayout(windowRoomOnDisplay(usable), asked, options.orientation);
    }
    ui::DeviceLayout out;
    out.kind = *options.device;
    // An orientation outside 1 to 4 counts as 1.
    out.orientation = options.orientation >= 1 && options.orientation <= 4 ? options.orientation : 1;
    gfx::Size points = ui::deviceScreenSize(out.kind);
    // The device's size is given upright, so a landscape start swaps its sides before the scale is
    // chosen.
    if (ui::isLandscape(out.orientation)) std::swap(points.width, points.height);
    out.scale = chooseWindowScale(asked, points, usable);
    return out;
}

// Runs the program from opening the screen to closing and answers its exit code: 1 when the screen
// could not open, in which case the delegate is not called, otherwise 0.
int runApplication(std::shared_ptr<ui::ApplicationDelegate> delegate, const SdlOptions& options,
                   const core::Value& launchOptions) {
    auto opened = SdlScreen::open(options);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 1;
    }
    // Held until the function returns, so the window is still there while the application closes.
    std::shared_ptr<SdlScreen> screen = opened.value();
    ui::Application& app = ui::Application::shared();
    app.setDelegate(std::move(delegate));
    app.launch(launchOptions);
    app.becomeActive();
    screen->run();
    app.close();
    return 0;
}

}  // namespace backend
