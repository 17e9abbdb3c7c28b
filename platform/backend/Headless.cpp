/*
 * Drives a ui::Window from code instead of a desktop: the input methods hand it events, with times
 * from a manual clock where they carry one, then run a turn of the main queue so that timers,
 * layout and drawing follow. The window answers through present(), which either notes the frame's
 * size or queues its changed pixels for a worker thread that keeps a copy. Both threads reach the
 * pixel buffers without a lock, so settlePicture() has to come before either buffer is touched
 * again. snapshot() brings the window up to date, waits for the worker and builds the image.
 */
#include "backend/Headless.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "core/Files.h"
#include "core/MainQueue.h"
#include "graphics/Context.h"
#include "ui/Clipboard.h"
#include "ui/Device.h"
#include "ui/MenuController.h"

namespace backend {

// The thread that keeps the screen's picture up to date: each job moves the
// kept pixels as the window moved its own (a scroll), then copies in the
// parts the frame changed straight from the window's picture, which the
// window leaves alone until the screen has them (willDraw waits for the jobs).
struct HeadlessScreen::PictureWork {
    // Holds plain pointers into the window's picture and the screen's pixels, so neither buffer
    // may be freed, resized or redrawn until the job is done.
    struct Job {
        std::optional<ui::Frame::Move> move;
        std::vector<ui::PixelRect> parts;
        // The window's picture and its row length.
        const uint8_t* from = nullptr;
        size_t fromRow = 0;
        // The screen's pixels, their row length and size.
        uint8_t* data = nullptr;
        size_t row = 0;
        int width = 0, height = 0;
    };
    std::mutex mutex;
    // Serves both directions: the worker waits on it for a job or the stop, settle() for an idle
    // worker. That is why the calls are notify_all.
    std::condition_variable changed;
    std::deque<Job> jobs;
    // True while a job has left the queue but is still being applied; without it settle() would
    // see an empty queue and return in the middle of a copy.
    bool busy = false;
    bool stop = false;
    // Declared last because members are set up in order of declaration: run() starts at once and
    // needs the mutex, the condition and the queue ready.
    std::thread thread;

    PictureWork() : thread([this] { run(); }) {}
    ~PictureWork() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }
    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || !jobs.empty(); });
            // The wait ends with an empty queue only on stop, so jobs still queued at a stop are
            // carried out first and the buffers have to outlive the join.
            if (jobs.empty()) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            lock.unlock();
            apply(job);
            lock.lock();
            busy = false;
            // settle() needs an empty queue, so it is woken then and not between jobs.
            if (jobs.empty()) changed.notify_all();
        }
    }
    static void apply(const Job& job) {
        uint8_t* data = job.data;
        const size_t row = job.row;
        // The move comes first: the parts were drawn at their final place and would otherwise be
        // shifted along with the old pixels.
        if (const auto& m = job.move)
            gfx::movePixelRows(data, row, job.width, job.height, m->area.x, m->area.y, m->area.width, m->area.height,
                               m->dx, m->dy);
        for (const ui::PixelRect& r : job.parts) {
            // A pixel takes four bytes, so a part at x 10 and 20 wide copies 80 bytes from offset
            // 40 of its rows. Nothing is clipped: the parts have to lie inside both pictures.
            const size_t bytes = size_t(r.width) * 4;
            for (int y = r.y; y < r.y + r.height; ++y) {
                std::memcpy(data + size_t(y) * row + size_t(r.x) * 4, job.from + size_t(y) * job.fromRow + size_t(r.x) * 4,
                            bytes);
            }
        }
    }
    void add(Job job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
        }
        changed.notify_all();
    }
    // Every job done.
    void settle() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return jobs.empty() && !busy; });
    }
};

void HeadlessScreen::settlePicture() {
    // The worker is made with the first kept frame; before that, or with keepsPicture off, there
    // is nothing to wait for.
    if (work_) work_->settle();
}

namespace {
// Tenths of a second a right click's long press may take at most.
constexpr int kRightClickSteps = 600;
}  // namespace

HeadlessScreen::HeadlessScreen(const HeadlessOptions& options)
    : clock_(std::make_shared<core::ManualClock>(options.startTime)),
      keepsPicture_(options.keepsPicture),
      preferredScale_(options.scale > 0 ? options.scale : 1) {
    // The clock goes in before the window is made, so that what the window schedules while it is
    // built follows manual time. The host is set before the window is shown, so that its first
    // requests reach this screen.
    core::MainQueue::shared().setClock(clock_);
    ui::Device::configure(options.device, options.scale);
    ui::Clipboard::setGeneral(std::make_shared<ui::MemoryClipboard>());
    window_ = std::make_shared<ui::Window>(options.device, options.scale);
    window_->setHost(this);
    ui::Application::shared().setStatusBarHidden(options.statusBarHidden);
    window_->makeKeyAndVisible();
}

HeadlessScreen::~HeadlessScreen() {
    // Joining the worker comes first, as its last jobs still read the window's picture. The host
    // is cleared so that the window no longer calls into an object being destroyed, and the clock
    // is given back last, after the window is let go.
    work_.reset();
    window_->cancelAllTouches();
    window_->setHost(nullptr);
    ui::MenuController::shared().reset();
    ui::Clipboard::setGeneral(nullptr);
    ui::Application::shared().resetForTesting();
    window_.reset();
    core::MainQueue::shared().setClock(nullptr);
}

double HeadlessScreen::now() const { return clock_->now(); }

void HeadlessScreen::runTurn() { core::MainQueue::shared().runOnce(); }

void HeadlessScreen::advance(double seconds) {
    clock_->advance(seconds);
    runTurn();
}

gfx::Image HeadlessScreen::snapshot() {
    runTurn();
    window_->updateIfNeeded();
    // Waits only after the turn and the update, since either may present another frame and so add
    // a job.
    settlePicture();
    // The frames' pixels: the screen's copy, or the window's own picture.
    gfx::Image picture;
    const uint8_t* from = pixels_.data();
    size_t stride = size_t(pixelWidth_) * 4;
    int pixelWidth = pixelWidth_, pixelHeight = pixelHeight_;
    // No kept pixels means that the option is off or no frame has come yet; the window's own
    // picture is used then.
    if (pixels_.empty()) {
        picture = window_->picture();
        if (!host_ || picture.isNull()) return picture;
        from = picture.data();
        stride = size_t(picture.stride());
        pixelWidth = picture.pixelWidth();
        pixelHeight = picture.pixelHeight();
    }
    if (!host_) return gfx::Image::fromARGB32(pixelWidth_, pixelHeight_, pixels_.data(), pixelWidth_ * 4, scale_);
    // The window's picture in the resized area, pixel for pixel, as the
    // desktop window shows it.
    const int w = int(host_->width), h = int(host_->height);
    const gfx::Color c = ui::windowMarginColor().clamped();
    // Turns a channel from 0 to 1 into a byte: 0.5 gives 127.5, rounded to 128. The colour is
    // clamped before, so the result fits in eight bits.
    auto byte = [](double v) { return uint32_t(std::lround(v * 255)); };
    const uint32_t margin = 0xff000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    std::vector<uint32_t> area(size_t(w) * size_t(h), margin);
    const gfx::Point at = ui::pictureOriginInHost(*host_, gfx::Size(pixelWidth, pixelHeight));
    const int x0 = int(at.x), y0 = int(at.y);
    // Cuts the picture at the area's right and bottom edges: one 640 wide placed at 0 in an area
    // of 500 copies 500 columns.
    const int cols = std::min(pixelWidth, w - x0), rows = std::min(pixelHeight, h - y0);
    for (int y = 0; y < rows; ++y) {
        // cols can be negative, and a negative count turned into size_t would be huge, so it is
        // held at zero.
        std::memcpy(area.data() + size_t(y0 + y) * size_t(w) + size_t(x0), from + size_t(y) * stride,
                    size_t(std::max(0, cols)) * 4);
    }
    return gfx::Image::fromARGB32(w, h, reinterpret_cast<const uint8_t*>(area.data()), w * 4, scale_);
}

ui::DeviceLayout HeadlessScreen::resize(gfx::Size points) {
    // Whole pixels, at least one a side: 400.3 points at scale 2 are 800.6, rounded to 801.
    const gfx::Size pixels(std::max(1.0, std::round(points.width * preferredScale_)),
                           std::max(1.0, std::round(points.height * preferredScale_)));
    host_ = pixels;
    const ui::DeviceLayout layout = ui::showFittingLayout(*window_, pixels, preferredScale_);
    window_->setNeedsComposite();
    runTurn();
    return layout;
}

gfx::Size HeadlessScreen::hostPixels() const {
    if (host_) return *host_;
    return gfx::Size(std::ceil(window_->bounds().width() * window_->scale()),
                     std::ceil(window_->bounds().height() * window_->scale()));
}

core::Status HeadlessScreen::writePNG(const std::string& path) {
    gfx::Image img = snapshot();
    ZB_TRY(const core::Bytes bytes, img.encodePNG());
    auto slash = path.rfind('/');
    // Makes the folder part where there is one: "out/a.png" needs "out", while "a.png" and
    // "/a.png" need nothing.
    if (slash != std::string::npos && slash > 0)
        ZB_TRY_STATUS(core::createDirectories(path.substr(0, slash), core::Access::Shared));
    return core::writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                 core::Access::Shared);
}

void HeadlessScreen::tap(gfx::Point p, int taps) {
    for (int i = 0; i < taps; ++i) {
        if (i > 0) advance(0.1);
        touchDown(p);
        advance(0.05);
        touchUp(p);
    }
    runTurn();
}

void HeadlessScreen::touchDown(gfx::Point p, uint64_t id) {
    window_->handleTouchDown(id, p, now());
    runTurn();
}

void HeadlessScreen::touchMove(gfx::Point p, uint64_t id) {
    window_->handleTouchMove(id, p, now());
    runTurn();
}

void HeadlessScreen::touchUp(gfx::Point p, uint64_t id) {
    window_->handleTouchUp(id, p, now());
    runTurn();
}

void HeadlessScreen::drag(const std::vector<gfx::Point>& path, double duration, uint64_t id) {
    if (path.empty()) return;
    touchDown(path.front(), id);
    // The time is split over the gaps between points: four points in 0.3 s move every 0.1 s. A
    // single point has no gap and lifts at once.
    double step = path.size() > 1 ? duration / double(path.size() - 1) : 0;
    for (size_t i = 1; i < path.size(); ++i) {
        advance(step);
        touchMove(path[i], id);
    }
    touchUp(path.back(), id);
}

void HeadlessScreen::longPress(gfx::Point p, double seconds) {
    touchDown(p);
    advance(seconds);
    touchUp(p);
}

void HeadlessScreen::pinch(gfx::Point c, double from, double to, int steps) {
    if (steps < 1) steps = 1;
    const uint64_t a = 1001, b = 1002;
    touchDown(gfx::Point(c.x - from / 2, c.y), a);
    touchDown(gfx::Point(c.x + from / 2, c.y), b);
    for (int i = 1; i <= steps; ++i) {
        // Linear steps: from 100 to 200 in 5 gives 120, 140, 160, 180 and 200, with each finger
        // half of that from the centre.
        double d = from + (to - from) * i / steps;
        advance(0.02);
        touchMove(gfx::Point(c.x - d / 2, c.y), a);
        touchMove(gfx::Point(c.x + d / 2, c.y), b);
    }
    touchUp(gfx::Point(c.x - to / 2, c.y), a);
    touchUp(gfx::Point(c.x + to / 2, c.y), b);
}

void HeadlessScreen::trackpadPinch(gfx::Point p, double scale, int steps) {
    // Keeps the division below from having a zero divisor and makes sure that the last step
    // reaches the full scale.
    if (steps < 1) steps = 1;
    window_->handlePinch(ui::PinchEvent{ui::PinchPhase::Began, p, 1.0, now()});
    for (int i = 1; i <= steps; ++i) {
        advance(0.02);
        window_->handlePinch(ui::PinchEvent{ui::PinchPhase::Changed, p, 1.0 + (scale - 1.0) * i / steps, now()});
    }
    window_->handlePinch(ui::PinchEvent{ui::PinchPhase::Ended, p, scale, now()});
    runTurn();
}

bool HeadlessScreen::rightClick(gfx::Point p) {
    // Touches already down are counted first, so that a finger the caller holds does not keep the
    // loop below running. That loop moves the clock by 60 s at most.
    const size_t before = window_->activeTouchCount();
    bool taken = window_->handleSecondaryClick(p);
    runTurn();
    // A right click held as a long press lifts once the press had its time.
    for (int i = 0; i < kRightClickSteps && window_->activeTouchCount() > before; ++i) advance(0.1);
    return taken;
}

bool HeadlessScreen::key(int32_t k, unsigned modifiers) {
    ui::KeyEvent e;
    e.key = k;
    e.modifiers = modifiers;
    e.timestamp = now();
    bool taken = window_->handleKey(e);
    // The release is sent whether or not the press was taken, but the answer is the press's.
    e.down = false;
    window_->handleKey(e);
    runTurn();
    return taken;
}

bool HeadlessScreen::text(const std::string& t) {
    bool taken = window_->handleText(t);
    runTurn();
    return taken;
}

bool HeadlessScreen::marked(const std::string& t, int cursor) {
    bool taken = window_->handleMarkedText(t, cursor);
    runTurn();
    return taken;
}

bool HeadlessScreen::wheel(gfx::Point p, double dx, double dy, unsigned modifiers) {
    ui::ScrollEvent e;
    e.windowLocation = p;
    e.dx = dx;
    e.dy = dy;
    // Forty units count as one line, so a dy of 120 gives 3.
    e.lines = dy / 40.0;
    e.modifiers = modifiers;
    e.timestamp = now();
    bool taken = window_->handleScroll(e);
    runTurn();
    return taken;
}

bool HeadlessScreen::wheelNotches(gfx::Point p, double notches, unsigned modifiers) {
    bool taken = window_->handleScroll(ui::wheelScroll(p, notches, 0, modifiers, now()));
    runTurn();
    return taken;
}

void HeadlessScreen::shake() {
    window_->shake();
    runTurn();
}

bool HeadlessScreen::rotate(int orientation) {
    bool ok = window_->setOrientation(orientation);
    runTurn();
    return ok;
}

void HeadlessScreen::launch(std::shared_ptr<ui::ApplicationDelegate> delegate, const core::Value& options) {
    auto& app = ui::Application::shared();
    // The delegate goes in before launch(), so that it is there for the launch and the activation.
    app.setDelegate(std::move(delegate));
    app.launch(options);
    app.becomeActive();
    runTurn();
}

void HeadlessScreen::minimize() {
    ui::Application::shared().enterBackground();
    runTurn();
}

void HeadlessScreen::restore() {
    auto& app = ui::Application::shared();
    // A program that merely lost the focus is not in the background and stays inactive here.
    if (app.state() == ui::ApplicationState::Background) {
        app.enterForeground();
        app.becomeActive();
    }
    runTurn();
}

void HeadlessScreen::setFocused(bool focused) {
    auto& app = ui::Application::shared();
    if (focused) {
        if (app.state() == ui::ApplicationState::Background) app.enterForeground();
        app.becomeActive();
    } else {
        app.resignActive();
    }
    runTurn();
}

void HeadlessScreen::present(ui::Window&, const ui::Frame& frame) {
    // Counted before the checks, so a frame without data counts too.
    ++presents_;
    if (!frame.data || frame.pixelWidth <= 0 || frame.pixelHeight <= 0) return;
    size_t row = size_t(frame.pixelWidth) * 4;
    // A new size changes the rows' layout, so the kept pixels can't be patched and the whole
    // picture is copied.
    bool full = frame.full || frame.pixelWidth != pixelWidth_ || frame.pixelHeight != pixelHeight_;
    if (!keepsPicture_) {
        // snapshot() reads the window's own picture.
        pixelWidth_ = frame.pixelWidth;
        pixelHeight_ = frame.pixelHeight;
        scale_ = frame.scale;
        return;
    }
    // The frame's pixels are copied in on the screen's own thread, as a
    // display takes its texture off the program's main thread: a scroll
    // moves the kept pixels as the window's moved and copies what was drawn
    // afresh; any other frame copies its changed parts.
    settlePicture();
    PictureWork::Job job;
    if (full) {
        pixelWidth_ = frame.pixelWidth;
        pixelHeight_ = frame.pixelHeight;
        // A full frame writes every pixel: the old ones need no clearing.
        pixels_.resize(row * size_t(pixelHeight_));
        job.parts.push_back(ui::PixelRect{0, 0, pixelWidth_, pixelHeight_});
    } else if (frame.moved) {
        // The parts drawn afresh are enough here, since the moved pixels are shifted inside the
        // kept copy.
        job.move = frame.moved;
        job.parts = frame.drawn;
    } else {
        job.parts = frame.damage;
    }
    scale_ = frame.scale;
    job.from = frame.data;
    job.fromRow = size_t(frame.stride);
    job.data = pixels_.data();
    job.row = row;
    job.width = pixelWidth_;
    job.height = pixelHeight_;
    if (!work_) work_ = std::make_unique<PictureWork>();
    work_->add(std::move(job));
}

void HeadlessScreen::willDraw(ui::Window&) { settlePicture(); }

void HeadlessScreen::setTextInputActive(bool active, const gfx::Rect& windowRect, ui::TextInputKind kind) {
    // Counts changes alone; a call with the same state just updates the rectangle and the kind.
    if (active != textInput_) ++textInputSwitches_;
    textInput_ = active;
    textInputRect_ = windowRect;
    textInputKind_ = kind;
}

}  // namespace backend
