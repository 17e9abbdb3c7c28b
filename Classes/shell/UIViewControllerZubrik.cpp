#include "shell/UIViewControllerZubrik.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Format.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "graphics/Text.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ScreenStyles.h"
#include "shell/Screens.h"
#include "ui/AlertView.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/ViewController.h"

namespace UIViewControllerZubrik {

namespace {

void titleViewStyleLabel(ui::Label& label, double size, gfx::Color ink) {
    label.setFont(gfx::Font::boldSystem(size));
    label.setShadowColor(shell::shellScreenStyle().titleShadow);
    label.setShadowOffset(gfx::Size(0, -1));
    label.setTextColor(ink);
    label.setBackgroundColor(gfx::Color::clear());
    label.setTextAlignment(gfx::TextAlign::Center);
    label.setNumberOfLines(1);
}

bool titleViewLoggedIn() {
    return ZBDataManager::shared().checkLoginStatus();
}

bool titleViewIsTablet() { return core::Settings::shared().boolForKey("IsOniPad"); }

// A non-empty prompt opens the prompt area above the title.
constexpr const char* kTitleViewOpenPrompt = " ";

}  // namespace

TitleFit fitTitle(const std::string& title, double width, bool tablet, bool landscape) {
    TitleFit fit;
    fit.width = width + 10;
    if (tablet) {
        fit.height = 50;
        return fit;
    }
    if (title.empty()) return fit;
    struct Step {
        double size, limit, height;
    };
    for (const Step step : {Step{20, 24, 40}, Step{18, 22, 40}, Step{16, 20, 30}, Step{14, 18, 30}}) {
        const gfx::Size measured = gfx::measureText(title, gfx::Font::boldSystem(step.size), width);
        if (measured.height <= step.limit) {
            fit.fontSize = step.size;
            fit.height = step.height;
            return fit;
        }
    }
    fit.width = width;
    fit.height = 50;
    if (!landscape) {
        fit.fontSize = 14;
        fit.lines = 2;
    } else {
        fit.fontSize = 12;
        fit.lines = gfx::measureText(title, shell::shellScreenStyle().narrowTitleFont, width).height > 16 ? 2 : 1;
    }
    return fit;
}

TitleView::TitleView() : ui::Button(ui::ButtonType::Custom) {
    setBackgroundColor(gfx::Color::clear());
    title_ = std::make_shared<ui::Label>();
    titleViewStyleLabel(*title_, 20, shell::shellScreenStyle().titleText);
    addSubview(title_);
}

TitleView::~TitleView() = default;

void TitleView::layoutSubviews() {
    ui::Button::layoutSubviews();
    const ui::Rect b = bounds();
    title_->setFrame(ui::Rect(0, 0, b.width(), title_->frame().height()));
    for (ui::Label* line : {prompt_.get(), message_.get()}) {
        if (!line) continue;
        const ui::Rect f = line->frame();
        line->setFrame(ui::Rect(std::round((b.width() - promptWidth_) / 2), f.y(), promptWidth_, f.height()));
    }
}

TitleView* titleViewOf(ui::ViewController& screen) {
    return dynamic_cast<TitleView*>(screen.navigationItem().titleView().get());
}

void SetTitleViewWidth(ui::ViewController& screen, const std::string& title, double width) {
    const bool tablet = titleViewIsTablet();
    const TitleFit fit = fitTitle(title, width, tablet, !ShellState::isPortrait());
    auto view = std::make_shared<TitleView>();
    ui::Label& label = *view->title_;
    label.setFont(gfx::Font::boldSystem(fit.fontSize));
    label.setNumberOfLines(fit.lines);
    label.setText(title);
    // As wide as the text (with a little slack against rounding), never wider
    // than the fitted width: the bar centres the view, so this centres the text.
    const double textWidth = fit.lines > 1 ? gfx::measureText(title, label.font(), fit.width, fit.lines).width
                                           : gfx::lineWidth(title, label.font());
    const double viewWidth = std::min(fit.width, std::ceil(textWidth) + 10);
    label.setFrame(ui::Rect(0, 0, viewWidth, fit.height));
    view->setFrame(label.frame());

    const double promptHeight = tablet ? 35 : 30;
    view->promptWidth_ = width + 180;
    const ui::Rect promptFrame(std::round((viewWidth - view->promptWidth_) / 2), -promptHeight, view->promptWidth_,
                               promptHeight);
    view->prompt_ = std::make_shared<ui::Label>(promptFrame);
    titleViewStyleLabel(*view->prompt_, 12, shell::shellScreenStyle().titlePrompt);
    view->prompt_->setTag(kPromptLabelTag);
    view->addSubview(view->prompt_);

    const auto* named = dynamic_cast<const shell::NamedScreen*>(&screen);
    if (named && named->className() == "ZBMoveController") {
        view->setUserInteractionEnabled(false);
    } else {
        // The account in use now on the screen's own forum (the reader may
        // have signed in since the screen was made).
        const std::string account = ForumRef::of(shell::forumOf(screen).url).account;
        view->prompt_->setText(core::format("%@ @ %@", {core::Value(account), core::Value(ShellState::currentForumName())}));
    }

    view->message_ = std::make_shared<ui::Label>(promptFrame);
    titleViewStyleLabel(*view->message_, 12, shell::shellScreenStyle().titlePrompt);
    view->message_->setTag(kMessageLabelTag);
    view->message_->setHidden(true);
    view->addSubview(view->message_);

    std::weak_ptr<ui::ViewController> weak = screen.shared_from_this();
    view->addAction(ui::TouchUpInside, [weak] {
        if (auto s = weak.lock()) showWhereAmIPromptAction(*s);
    });
    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        if (r.state() != ui::GestureState::Ended) return;
        if (auto s = weak.lock()) FlashQuitForum(*s);
    });
    doubleTap->setNumberOfTapsRequired(2);
    view->addGestureRecognizer(doubleTap);
    screen.navigationItem().setTitleView(view);
}

void setPrompt(ui::ViewController& screen, const std::string& text) {
    if (TitleView* v = titleViewOf(screen)) v->promptLabel().setText(text);
}

void setPMNotification(ui::ViewController& screen, const std::string& text) {
    if (TitleView* v = titleViewOf(screen)) v->messageLabel().setText(text);
}

namespace {

// Opens the prompt above the title with one of its two labels (the message
// notice or the where-am-I line) and closes it after kPromptSeconds while the
// screen lives.
void showTitlePrompt(ui::ViewController& screen, bool message) {
    if (!titleViewLoggedIn()) return;
    TitleView* v = titleViewOf(screen);
    if (!v) return;
    v->messageLabel().setHidden(!message);
    v->promptLabel().setHidden(message);
    screen.navigationItem().setPrompt(kTitleViewOpenPrompt);
    std::weak_ptr<ui::ViewController> weak = screen.shared_from_this();
    v->hideTimer = core::MainQueue::shared().after(
        kPromptSeconds, [weak] {
            if (auto s = weak.lock()) hideWhereAmIPrompt(*s);
        },
        v);
}

}  // namespace

void showWhereAmIPrompt(ui::ViewController& screen) { showTitlePrompt(screen, false); }

void hideWhereAmIPrompt(ui::ViewController& screen) {
    if (!titleViewLoggedIn()) return;
    screen.navigationItem().setPrompt("");
}

void showWhereAmIPromptAction(ui::ViewController& screen) {
    if (!screen.navigationItem().prompt().empty())
        hideWhereAmIPrompt(screen);
    else
        showWhereAmIPrompt(screen);
}

void showPMPrompt(ui::ViewController& screen) { showTitlePrompt(screen, true); }

void hidePMPrompt(ui::ViewController& screen) { hideWhereAmIPrompt(screen); }

void FlashQuitForum(ui::ViewController& screen) {
    std::fprintf(stderr, "FlashQuitForum\n");
    core::Settings& settings = core::Settings::shared();
    if (settings.valueForKey(kOneTimeAlertQuitForumKey).isNull()) {
        settings.set(kOneTimeAlertQuitForumKey, core::Value(true));
        auto alert = std::make_shared<ui::AlertView>(
            core::format(NSStringZubrik::ZBdisplayInEnglish("Did you know..."), {core::Value(kZBAppDisplayName)}),
            NSStringZubrik::ZBdisplayInEnglish("Double-tapping the navigation bar can take you back to Accounts tab."),
            NSStringZubrik::ZBdisplayInEnglish("Okay"));
        (void)alert->show();
    }
    core::NotificationCenter::shared().post("flash quit forum", &screen);
}

}  // namespace UIViewControllerZubrik
