/*
 * Runs the Zubrik ID card and the forms that sign in, register, change a password and reset one.
 * Each form describes its rows in its constructor, and the shared base turns them into cells,
 * footers and keyboard movement. Submitting copies the field texts, then runRequest performs a
 * task that talks to the directory and updates stored credentials, followed by a completion that
 * shows the outcome; a shared reply carries the answer between the two. A finished sign-up stores
 * its credentials and then notifies the sign-in form that opened it, which reads them back and
 * signs in.
 */
#include "directory/IdentityScreens.h"

#include <algorithm>
#include <cmath>

#include "core/Settings.h"
#include "core/Worker.h"
#include "directory/DirectoryRows.h"
#include "directory/IdentitySync.h"
#include "graphics/Image.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBDirManager.h"
#include "shell/ScreenStyles.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

namespace directory {

namespace {

constexpr const char* kCardText = "Zubrik ID saves your favorite forums and keep you notified with forum updates";

// The portrait width is used so that turning the device does not switch between the tablet and
// phone layouts.
bool isTablet() { return ShellState::screenMetrics().portraitWidth >= 768; }

std::string resultText(const core::Value& answer) { return records::CallAnswer(answer).resultText(); }

// A missing image still gives a view, just an empty one, so callers can add it and lay it out
// without a null check.
std::shared_ptr<ui::ImageView> pictureView(const std::string& name) {
    auto view = std::make_shared<ui::ImageView>();
    if (auto image = gfx::Image::named(name)) view->setImage(*image);
    view->setBackgroundColor(ui::Color::clear());
    return view;
}

// Presents `form` modally from `from`, in a navigation controller of its own.
void presentInNavigation(ui::ViewController& from, std::shared_ptr<ui::ViewController> form) {
    // The form needs a navigation controller of its own to have a bar for its buttons.
    // dismissModalVC relies on the same arrangement and dismisses through that controller.
    auto nav = std::make_shared<ui::NavigationController>(std::move(form));
    from.presentViewController(nav, true);
}

}  // namespace

// ---- the card ----

ZBIDView::ZBIDView(const ui::Rect& frame) : View(frame) {
    // The background goes in first so that it lies beneath the other subviews. No frames are given
    // here; layoutSubviews sets them all.
    background_ = pictureView("id_bg");
    addSubview(background_);
    closeButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    closeButton_->setBackgroundColor(ui::Color::clear());
    if (auto image = gfx::Image::named("id_close_bg")) closeButton_->setImage(*image);
    closeButton_->setAccessibilityLabel(displayText("Close"));
    closeButton_->addAction(ui::TouchUpInside, [this] { respondsToCloseIDViewButton(); }, this);
    addSubview(closeButton_);
    icon_ = pictureView("id_Icon");
    addSubview(icon_);
    description_ = std::make_shared<ui::Label>(displayText(kCardText));
    description_->setBackgroundColor(ui::Color::clear());
    const shell::FormStyle style = shell::formStyle();
    description_->setTextColor(style.cardText);
    description_->setFont(style.cardFont);
    description_->setNumberOfLines(0);
    addSubview(description_);
    createButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    if (auto image = gfx::Image::named("createID_normal_bg")) createButton_->setBackgroundImage(*image);
    if (auto image = gfx::Image::named("createID_hightLight_bg"))
        createButton_->setBackgroundImage(*image, ui::StateHighlighted);
    createButton_->setTitle(displayText("Sign In or Create One"));
    createButton_->setTitleColor(style.cardButtonText);
    if (ui::Label* title = createButton_->titleLabel()) title->setFont(style.cardFont);
    createButton_->addAction(ui::TouchUpInside, [this] { respondsToCreateIDButton(); }, this);
    addSubview(createButton_);
    setNeedsLayout();
}

void ZBIDView::layoutSubviews() {
    const double w = bounds().width();
    const double h = bounds().height();
    // The left edge at w - 24 and the width of 16 leave a margin of 8 at the right.
    closeButton_->setFrame(ui::Rect(w - 24, 8, 16, 17));
    // The parts are stacked from the top, each placed from the one above. For a card 320 wide the
    // icon sits at x 131 and ends at y 65, the text starts at 73, and with a full 40-point text
    // the button starts at 121.
    icon_->setFrame(ui::Rect(std::round((w - 58) / 2), 8, 58, 57));
    // The text is measured on a separate label because the measuring font is its own style entry;
    // the visible label keeps the font it is drawn with.
    ui::Label probe(description_->text());
    probe.setFont(shell::formStyle().cardMeasureFont);
    probe.setNumberOfLines(0);
    const double textHeight = std::min(40.0, std::ceil(probe.sizeThatFits(ui::Size(290, 40)).height));
    description_->setFrame(ui::Rect(std::round((w - 290) / 2), icon_->frame().maxY() + 8, 290, textHeight));
    createButton_->setFrame(ui::Rect(std::round((w - 153) / 2), description_->frame().maxY() + 8, 153, 29));
    background_->setFrame(ui::Rect(0, 0, w, h));
}

void ZBIDView::respondsToCloseIDViewButton() {
    // Without a delegate the tap does nothing; the card does not remove itself.
    if (auto d = delegate()) d->closeZubrikIDView();
}

void ZBIDView::respondsToCreateIDButton() {
    if (auto d = delegate()) d->createZubrikID();
}

// ---- the underlined link ----

ZBUnderlineButton::ZBUnderlineButton() : Button(ui::ButtonType::Custom) {
    if (ui::Label* title = titleLabel()) title->setShadowOffset(ui::Size(0, 1));
}

// Works out the line from the title label's present state on each call. Layout, drawing and
// describe all use it, so they agree on where the line is, and an absent, hidden or empty title
// means no line.
std::optional<std::pair<ui::Point, ui::Point>> ZBUnderlineButton::underline() const {
    const ui::Label* title = titleLabel();
    if (!title || title->isHidden() || title->text().empty()) return std::nullopt;
    // With a title frame at y 0, a height of 18 and a descender of -4, the line lies at 0 + 18 + 2
    // - 4 = 16. It spans the title and not the whole button.
    const ui::Rect f = title->frame();
    // The descender is below the baseline, so negative: the line sits 2
    // points under the baseline.
    const double y = f.y() + f.height() + 2 + title->font().descender();
    return std::make_pair(ui::Point(f.x(), y), ui::Point(f.x() + f.width(), y));
}

void ZBUnderlineButton::layoutSubviews() {
    // The base class places the title first; only then can the new line be compared with the one
    // last drawn. A repaint is requested only when they differ.
    Button::layoutSubviews();
    if (underline() != drawn_) setNeedsDisplay();
}

void ZBUnderlineButton::drawRect(gfx::Context& ctx, const ui::Rect& dirty) {
    Button::drawRect(ctx, dirty);
    const auto line = underline();
    // Remembered even when there is no line, so that a title appearing later counts as a change
    // and is repainted.
    drawn_ = line;
    if (!line) return;
    ctx.beginPath();
    ctx.moveTo(line->first.x, line->first.y);
    ctx.lineTo(line->second.x, line->second.y);
    ctx.setStrokeColor(titleLabel()->textColor());
    ctx.setLineWidth(1);
    ctx.strokePath();
}

std::string ZBUnderlineButton::describe() const {
    std::string out = Button::describe();
    if (const auto line = underline())
        out += " underline=" + ui::describeNumber(line->first.x) + "," + ui::describeNumber(line->first.y) + "-" +
               ui::describeNumber(line->second.x) + "," + ui::describeNumber(line->second.y);
    return out;
}

void ZBUnderlineButton::stateDidChange() {
    Button::stateDidChange();
    // The title's shadow is reversed while the button is held.
    if (ui::Label* title = titleLabel()) title->setShadowOffset(ui::Size(0, isHighlighted() ? -1 : 1));
    // A change of state can alter the title's colour while the line stays in place. The comparison
    // in layoutSubviews would miss that, so the repaint is requested directly.
    setNeedsDisplay();
}

// ---- the shared form ----

IdentityForm::IdentityForm(std::string className) : NamedScreen(std::move(className), "Zubrik ID") {}

IdentityForm::~IdentityForm() = default;

void IdentityForm::loadView() {
    const double w = ShellState::screenWidth();
    const double h = ShellState::screenHeight();
    auto root = std::make_shared<shell::ScreenView>(ui::Rect(0, 0, w, h), className());
    root->setAutoresizingMask(ui::FlexibleSize);
    table_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    table_->setAutoresizingMask(ui::FlexibleSize);
    // shared_from_this requires that a shared pointer already owns the form, which is why this
    // happens here and not in the constructor. The table gets weak references, so it does not keep
    // the form alive.
    auto self = std::static_pointer_cast<IdentityForm>(shared_from_this());
    table_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    root->addSubview(table_);
    setView(root);
}

void IdentityForm::viewWillAppear(bool) {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    // The false is a value for the bar's hidden state, so the bar is shown even if the previous
    // screen had hidden it.
    tintNavigationBar(*this, false);
    view()->setBackgroundColor(chrome.background);
    table_->setBackgroundColor(chrome.background);
    // Colours are applied on each appearance and the cells are asked for again, so a style changed
    // while the form was covered takes effect.
    table_->reloadData();
}

void IdentityForm::willAnimateRotationToInterfaceOrientation(int, double) {
    // Cells size their fields from the screen width when they are made, so a rotation needs a
    // reload. The table does not exist before loadView, hence the check.
    if (table_) table_->reloadData();
}

std::shared_ptr<ui::TextField> IdentityForm::makeField(const std::string& placeholder, ui::ReturnKeyType returnKey,
                                                       bool secure, bool email) {
    auto field = std::make_shared<ui::TextField>();
    field->setPlaceholder(displayText(placeholder));
    field->setReturnKeyType(returnKey);
    field->setSecureTextEntry(secure);
    if (email) field->setKeyboardType(ui::KeyboardType::EmailAddress);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setBackgroundColor(ui::Color::clear());
    // Automatic capitals and corrections would alter addresses and passwords as they are typed.
    field->setAutocapitalizationType(ui::AutocapitalizationType::None);
    field->setAutocorrectionType(ui::AutocorrectionType::No);
    return field;
}

void IdentityForm::setBarButtons(const std::string& rightTitle, std::function<void()> right, bool cancel) {
    rightItem_ = ui::BarButtonItem::withTitle(displayText(rightTitle), ui::BarButtonItemStyle::Bordered,
                                              [right = std::move(right)](ui::BarButtonItem&) { right(); });
    navigationItem().setRightBarButtonItem(rightItem_);
    // Without Cancel leftItem_ stays null, which enableButtons allows for.
    if (!cancel) return;
    // Made in the constructor, before anything owns the form: the form is
    // looked up when the button is tapped (the item is the form's own and
    // never outlives it), and held through the dismissal it starts.
    leftItem_ = ui::BarButtonItem::withTitle(displayText("Cancel"), ui::BarButtonItemStyle::Bordered,
                                             [this](ui::BarButtonItem&) {
                                                 if (auto self = std::static_pointer_cast<IdentityForm>(
                                                         weak_from_this().lock()))
                                                     self->dismissModalVC();
                                             });
    navigationItem().setLeftBarButtonItem(leftItem_);
}

void IdentityForm::enableButtons(bool on) {
    if (rightItem_) rightItem_->setEnabled(on);
    if (leftItem_) leftItem_->setEnabled(on);
}

void IdentityForm::showResultText(const std::string& text) { showAlert(displayText("System Message"), text); }

void IdentityForm::showAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>(title, message, displayText("OK"));
    alert->show();
}

// Shows the alert itself when the address is rejected, so a caller that gets false has nothing to
// do but stop.
bool IdentityForm::acceptEmail(const std::string& email, const std::string& failureTitle) {
    if (NSStringZubrik::NSStringIsValidEmail(email)) return true;
    showAlert(displayText(failureTitle), displayText("Invalid email address."));
    return false;
}

// True means the reply has been dealt with by an alert. Completions ask this first and return on
// true, so that no second message about the same reply follows.
bool IdentityForm::showInsecureDirectory(const identity::Reply& reply, const std::string& title) {
    if (!reply.insecureDirectory) return false;
    showAlert(displayText(title), displayText(kInsecureDirectoryText));
    return true;
}

void IdentityForm::dismissModalVC() {
    // A form shown by presentInNavigation was presented as part of its navigation controller, so
    // the dismissal goes through that controller; a form without one dismisses itself.
    ui::ViewController* host = navigationController();
    if (!host) host = this;
    host->dismissViewController(true);
}

// Runs `task` behind a progress display and then `done`. False means that nothing was started,
// because there is no view yet or the display refused, and `done` will not be called. The task
// should work on copied values and leave the form's views to `done`.
bool IdentityForm::runRequest(const std::string& label, std::function<void()> task, std::function<void()> done) {
    ui::View* host = view();
    if (!host) return false;
    if (!hud_) hud_ = std::make_shared<ui::ProgressHUD>();
    hud_->setLabelText(displayText(label));
    // Switched off before the start, so that a second tap cannot submit again while the request
    // runs.
    enableButtons(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const bool started = hud_->showWhileExecuting(*host, std::move(task), [weak, done = std::move(done)] {
        // The completions passed in capture a bare `this`. The strong reference taken here keeps
        // the form alive while `done` runs, and if the form has gone `done` is skipped.
        auto self = std::static_pointer_cast<IdentityForm>(weak.lock());
        if (!self) return;
        // The buttons come back before the outcome is handled, so a form that stays open after a
        // failure can be submitted again.
        self->enableButtons(true);
        done();
    });
    // If the start failed, the completion that would restore the buttons does not come, so they
    // are restored here.
    if (!started) enableButtons(true);
    return started;
}

int IdentityForm::numberOfSectionsInTableView(ui::TableView&) {
    return int(sections_.size());
}

int IdentityForm::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section >= 0 && size_t(section) < sections_.size() ? int(sections_[size_t(section)].rows.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> IdentityForm::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    // Walks a copy of the subviews because removing a field changes the original list. A reused
    // cell may still hold the field of another row, which would show through the new content.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(cell->contentView().subviews()))
        if (dynamic_cast<ui::TextField*>(sub.get())) sub->removeFromSuperview();
    // These three settings undo what an earlier row may have left in a reused cell; the branch for
    // action rows sets its own values again.
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->textLabel().setText("");
    const Row& row = sections_[size_t(indexPath.section)].rows[size_t(indexPath.row)];
    const double w = ShellState::screenWidth();
    if (row.field) {
        // The row owns the field and the cell merely displays it, so typed text survives a reload.
        // The field is first taken out of the cell that held it before.
        row.field->removeFromSuperview();
        // On a screen 320 wide the field is 290 wide and runs from 10 to 300.
        row.field->setFrame(ui::Rect(10, 10, w - 30, 25));
        row.field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(
            std::static_pointer_cast<IdentityForm>(shared_from_this())));
        cell->contentView().addSubview(row.field);
    } else {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
        cell->textLabel().setText(displayText(row.text));
        cell->textLabel().setTextAlignment(gfx::TextAlign::Center);
        cell->textLabel().setFont(shell::formStyle().actionRowFont);
    }
    // Called for each cell made, so an implementation must tolerate repeated calls; the sign-in
    // form uses a flag to act once.
    fieldsLaidOut();
    return cell;
}

double IdentityForm::tableViewHeightForFooterInSection(ui::TableView&, int section) {
    // The height applies even to a section without footer text. The Register section relies on
    // this: its footer view is null, yet the space below the row remains.
    return section >= 0 && size_t(section) < sections_.size() ? sections_[size_t(section)].footerHeight : 0;
}

std::shared_ptr<ui::View> IdentityForm::tableViewViewForFooterInSection(ui::TableView& tableView, int section) {
    if (section < 0 || size_t(section) >= sections_.size() || sections_[size_t(section)].footer.empty())
        return nullptr;
    const Section& s = sections_[size_t(section)];
    const double w = tableView.bounds().width();
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, w, 64));
    footer->setBackgroundColor(ui::Color::clear());
    // The label keeps equal margins on both sides: with a width of 320 it is 296 wide between
    // margins of 12, and with 768 it is 674 wide between margins of 47.
    const ui::Rect labelFrame = isTablet() ? ui::Rect(47, 5, w - 94, 44) : ui::Rect(12, 5, w - 24, 44);
    auto label = std::make_shared<ui::Label>(displayText(s.footer), labelFrame);
    label->setTag(kIdentityFooterLabelTag);
    label->setBackgroundColor(ui::Color::clear());
    const shell::FormStyle style = shell::formStyle();
    label->setFont(style.footerFont);
    label->setTextColor(style.footerText);
    label->setShadowColor(style.footerShadow);
    label->setShadowOffset(ui::Size(0, 1));
    label->setNumberOfLines(0);
    footer->addSubview(label);
    if (s.forgotLink) {
        const double top = labelFrame.maxY();
        auto link = std::make_shared<ZBUnderlineButton>();
        link->setFrame(isTablet() ? ui::Rect(w - 170, top - 5, 140, 20) : ui::Rect(w - 140, top, 140, 20));
        // The left margin is the flexible one, so the link keeps its distance from the right edge
        // when the footer widens: 30 points on a tablet and none on a phone.
        link->setAutoresizingMask(ui::FlexibleLeftMargin);
        link->setTitle(displayText("Forgot Password?"));
        link->setTitleColor(style.linkText);
        link->setTitleShadowColor(style.footerShadow);
        link->setBackgroundColor(ui::Color::clear());
        if (ui::Label* title = link->titleLabel()) title->setFont(style.linkFont);
        // The link sits in a view handed to the table, so its action holds the form weakly and
        // does nothing once the form has gone.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        link->addAction(
            ui::TouchUpInside,
            [weak] {
                if (auto self = std::static_pointer_cast<IdentityForm>(weak.lock())) self->forgotPasswordTapped();
            },
            this);
        footer->addSubview(link);
    }
    return footer;
}

void IdentityForm::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const Row& row = sections_[size_t(indexPath.section)].rows[size_t(indexPath.row)];
    // Rows with a field take their input through that field, so a tap on the cell around it is
    // ignored, as is a tap on a row without an action.
    if (row.field || !row.action) return;
    // The row is deselected before its action runs, since the action may cover this form with
    // another one.
    tableView.deselectRowAtIndexPath(indexPath, true);
    row.action();
}

// Moves the keyboard through the fields in the order of sections and rows, whatever label the
// return key shows. In the sign-up form it goes from the address to the password to the repeated
// password, and return in that last field calls returnPressedInLastField. A field that belongs to
// no row moves nothing.
bool IdentityForm::textFieldShouldReturn(ui::TextField& field) {
    std::vector<ui::TextField*> fields;
    for (const Section& s : sections_)
        for (const Row& r : s.rows)
            if (r.field) fields.push_back(r.field.get());
    auto it = std::find(fields.begin(), fields.end(), &field);
    if (it == fields.end()) return true;
    if (std::next(it) != fields.end()) {
        (*std::next(it))->becomeFirstResponder();
    } else {
        returnPressedInLastField();
    }
    return true;
}

// ---- sign-in ----

ZBLoginIDViewController::ZBLoginIDViewController(int loginViewType)
    : IdentityForm("ZBLoginIDViewController"), loginViewType_(loginViewType) {
    email_ = makeField("Email Address", ui::ReturnKeyType::Next, false, true);
    password_ = makeField("Password", ui::ReturnKeyType::Go, true, false);
    // The height has to hold the text and the link below it. On a phone the label ends at 5 + 44 =
    // 49 and the link at 69, within 74; on a tablet the link runs from 44 to 64, within 84.
    const double footer = isTablet() ? 84 : 74;
    Section fields{{Row{email_, {}, {}}, Row{password_, {}, {}}}, kCardText, footer, true};
    sections_.push_back(std::move(fields));
    // This row has no field, so it is drawn as a centred action row and its tap opens the sign-up
    // form.
    sections_.push_back(Section{{Row{nullptr, "Register", [this] { createZubrikId(); }}}, "", footer, false});
    // Only type 1 is presented modally and needs Cancel; otherwise the form is popped from the
    // navigation stack.
    setBarButtons("Login", [this] { loginZubrikID(); }, loginViewType_ == 1);
    // A sign-up that this screen opened asks it (and only it) to sign in.
    observations_.push_back(core::NotificationCenter::shared().addObserver(
        kZubrikIDLoginNow, this, [this](const core::Notification&) { loginZubrikIDWhenRgisterSuccess(); }));
}

ZBLoginIDViewController::~ZBLoginIDViewController() = default;

void ZBLoginIDViewController::viewDidAppear(bool) {
    // The first cell or the appearance, whichever comes first, starts the lookup of the stored
    // address.
    fieldsLaidOut();
}

void ZBLoginIDViewController::fieldsLaidOut() {
    // The stored address (read off the main thread) is shown greyed out and
    // the password takes the keyboard; without one the address does.
    if (storedEmailAsked_) return;
    // Set before the background read starts, so the calls that follow for further cells do not
    // start it again.
    storedEmailAsked_ = true;
    (void)core::runInBackground(
        core::weakOwner(*this),
        [] { return PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::kZubrikIDEmailField).value_or(""); },
        [](ZBLoginIDViewController& self, std::string email) {
            if (!email.empty()) {
                self.email_->setText(email);
                self.email_->setEnabled(false);
                self.password_->becomeFirstResponder();
            } else {
                self.email_->becomeFirstResponder();
            }
        },
        "ZBIdentityEmail");
}

// Signs in with what the two fields hold. The Login button and the follow-up to a sign-up both end
// here, so the checks apply to each. If either field is empty it returns without a message.
void ZBLoginIDViewController::loginZubrikID() {
    const std::string email = email_->text();
    const std::string password = password_->text();
    if (email.empty() || password.empty()) return;
    if (email_->isFirstResponder()) email_->resignFirstResponder();
    if (!acceptEmail(email, "Failed to Login")) return;
    // The password keeps the keyboard until the address has been accepted, so after a rejected
    // address the user can go on typing.
    if (password_->isFirstResponder()) password_->resignFirstResponder();
    // The task writes the reply and the completion reads it afterwards. Shared ownership keeps it
    // alive for both, even if the form disappears in between.
    auto reply = std::make_shared<identity::Reply>();
    runRequest(
        "Signing in...",
        [reply, email, password] {
            ZBDirManager dir;
            *reply = identity::replyOf(dir.ZubrikIDLoginWithEmailPassword(core::Value(email), core::Value(password)));
            const core::Value& answer = reply->answer;
            // A refused sign-in ends here, before the credentials and flags are touched, so
            // whatever was stored earlier stays.
            if (!identity::succeeded(answer)) return;
            // The credentials go in first, then the linking runs, and the flags are set after both
            // calls have returned. Code that sees the login flag set by this task therefore finds
            // the credentials already stored.
            identity::storeCredentials(email, password, answer);
            identity::linkEverything(dir);
            core::Settings& settings = core::Settings::shared();
            settings.set(identity::kIsLoginKey, true);
            settings.set(identity::kIsFirstLoginKey, true);
        },
        [this, reply] {
            if (showInsecureDirectory(*reply, "Failed to Login")) return;
            // The answer's text is shown for a success as well as for a failure, and only a
            // success also closes the form.
            if (!resultText(reply->answer).empty()) showResultText(resultText(reply->answer));
            if (identity::succeeded(reply->answer)) respondsToLeftBarButtonItem();
        });
}

void ZBLoginIDViewController::respondsToLeftBarButtonItem() {
    // Leaving mirrors how the form was opened: the modal variant is dismissed, the other is
    // popped, and without a navigation controller the latter does nothing.
    if (loginViewType_ == 1) {
        dismissModalVC();
    } else if (ui::NavigationController* nav = navigationController()) {
        nav->popViewController(true);
    }
}

void ZBLoginIDViewController::createZubrikId() {
    auto self = std::static_pointer_cast<ZBLoginIDViewController>(shared_from_this());
    // The sign-up form receives a weak reference to this one, so that it can ask exactly this form
    // to sign in afterwards.
    presentInNavigation(*this, std::make_shared<ZBRegisterIDViewController>(self));
}

void ZBLoginIDViewController::resetZubrikIDPassword() {
    // No reference to this form is passed along: a reset ends with its own alert and starts no
    // sign-in here.
    presentInNavigation(*this, std::make_shared<ZBZubrikIDResetPasswordViewController>());
}

void ZBLoginIDViewController::loginZubrikIDWhenRgisterSuccess() {
    (void)core::runInBackground(
        core::weakOwner(*this),
        [] {
            // The sign-up form has stored both values before it sends its notice, so they are read
            // back from the keeper and not passed in the notice.
            PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
            return std::make_pair(keeper.objectForKey(PasswordKeeper::kZubrikIDEmailField).value_or(""),
                                  keeper.objectForKey(PasswordKeeper::kZubrikIDPasswordField).value_or(""));
        },
        [](ZBLoginIDViewController& self, std::pair<std::string, std::string> stored) {
            // Filling the fields lets loginZubrikID follow its usual path. If nothing was stored
            // both texts are empty, and it returns at its first check.
            self.email_->setText(stored.first);
            self.password_->setText(stored.second);
            self.loginZubrikID();
        },
        "ZBIdentityStored");
}

// ---- sign-up ----

ZBRegisterIDViewController::ZBRegisterIDViewController(std::weak_ptr<ZBLoginIDViewController> opener)
    : IdentityForm("ZBRegisterIDViewController"), opener_(std::move(opener)) {
    email_ = makeField("Email Address", ui::ReturnKeyType::Next, false, true);
    password_ = makeField("Password", ui::ReturnKeyType::Next, true, false);
    password_->setTag(9998);
    confirm_ = makeField("Re-enter Password", ui::ReturnKeyType::Go, true, false);
    confirm_->setTag(9998);
    // The order of these rows is also the order in which the return key moves through the fields.
    sections_.push_back(Section{{Row{email_, {}, {}}, Row{password_, {}, {}}, Row{confirm_, {}, {}}}, kCardText, 74,
                                false});
    setBarButtons("Join", [this] { respondsToRightBarButtonItem(); }, true);
}

void ZBRegisterIDViewController::viewDidAppear(bool) {
    // The form can appear again while a password is being typed; the address takes the keyboard
    // only if neither password field has it.
    if (!password_->isFirstResponder() && !confirm_->isFirstResponder()) email_->becomeFirstResponder();
}

// Collects every problem, so that one alert can name them together. A rejected address with the
// passwords "x" and "y" gives two lines, one for the address and one for the mismatch. The request
// for a password appears only when both password texts are empty, since differing ones are
// reported as a mismatch. An empty result means the input may be sent.
std::string ZBRegisterIDViewController::registerProblems(const std::string& email, const std::string& password,
                                                         const std::string& confirm) {
    std::string message;
    auto add = [&message](const std::string& line) {
        // The line break goes in front of each line but the first, so the message neither starts
        // nor ends with one.
        if (!message.empty()) message += "\n";
        message += displayText(line);
    };
    if (!NSStringZubrik::NSStringIsValidEmail(email)) add("Invalid email address.");
    if (password != confirm)
        add("Passwords don't match.");
    else if (password.empty())
        add("Please enter a password.");
    return message;
}

void ZBRegisterIDViewController::respondsToRightBarButtonItem() {
    const std::string email = email_->text();
    const std::string password = password_->text();
    const std::string confirm = confirm_->text();
    // An untouched form is ignored without a message; as soon as one field has text, all the
    // checks apply.
    if (email.empty() && password.empty() && confirm.empty()) return;
    const std::string problems = registerProblems(email, password, confirm);
    if (!problems.empty()) {
        showAlert(displayText("Failed to Register"), problems);
        return;
    }
    // The keyboard is put away only after the checks have passed, so a reported problem leaves the
    // user in the same field.
    for (ui::TextField* f : {email_.get(), password_.get(), confirm_.get()})
        if (f->isFirstResponder()) f->resignFirstResponder();
    auto reply = std::make_shared<identity::Reply>();
    runRequest(
        "Registering...",
        [reply, email, password] {
            ZBDirManager dir;
            *reply = identity::replyOf(dir.ZubrikIDRegisterWithEmailPassword(core::Value(email), core::Value(password)));
            // Storing belongs to the task because the completion notifies the sign-in form, which
            // reads these credentials straight away.
            if (identity::succeeded(reply->answer)) identity::storeCredentials(email, password, reply->answer);
        },
        [this, reply] {
            if (showInsecureDirectory(*reply, "Failed to Register")) return;
            if (!resultText(reply->answer).empty()) showResultText(resultText(reply->answer));
            if (!identity::succeeded(reply->answer)) return;
            // The strong reference is taken before the dismissal and held until the notice is
            // posted, so the sign-in form cannot vanish in between. If it has already gone, the
            // account exists and the credentials are stored, but no sign-in follows.
            std::shared_ptr<ZBLoginIDViewController> opener = opener_.lock();
            dismissModalVC();
            // The sign-in form's address goes along as the notice's object, matching the object
            // that form observes; other open sign-in forms do not react.
            if (opener) core::NotificationCenter::shared().post(kZubrikIDLoginNow, opener.get());
        });
}

// ---- password change ----

ZBChangeIDPasswordViewController::ZBChangeIDPasswordViewController()
    : IdentityForm("ZBChangeIDPasswordViewController") {
    old_ = makeField("Old Password", ui::ReturnKeyType::Next, true, false);
    new_ = makeField("New Password", ui::ReturnKeyType::Next, true, false);
    confirm_ = makeField("Re-enter New Password", ui::ReturnKeyType::Go, true, false);
    sections_.push_back(
        Section{{Row{old_, {}, {}}, Row{new_, {}, {}}, Row{confirm_, {}, {}}}, kCardText, 74, false});
    setBarButtons("Change", [this] { resetZubrikIDPassword(); }, true);
}

void ZBChangeIDPasswordViewController::resetZubrikIDPassword() {
    const std::string oldPassword = old_->text();
    const std::string newPassword = new_->text();
    const std::string confirm = confirm_->text();
    for (ui::TextField* f : {old_.get(), new_.get(), confirm_.get()})
        if (f->isFirstResponder()) f->resignFirstResponder();
    // The comparison happens before any request, so two differing entries never reach the
    // directory and the form stays open for correction.
    if (newPassword != confirm) {
        showAlert(displayText("Failed to Change Password"), displayText("Passwords don't match."));
        return;
    }
    auto reply = std::make_shared<identity::Reply>();
    runRequest(
        "Changing password...",
        [reply, oldPassword, newPassword] {
            ZBDirManager dir;
            *reply = identity::replyOf(
                dir.ZubrikIDChangePasswordNewPassword(core::Value(oldPassword), core::Value(newPassword)));
            // After a refused change the stored password must remain the old one, because that is
            // still the valid one.
            if (!identity::succeeded(reply->answer)) return;
            PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
            // The stored address is left alone, as it does not change. The token is replaced only
            // if the answer carries a new one; otherwise the previous token stays in the keeper.
            keeper.setObjectForKey(newPassword, PasswordKeeper::kZubrikIDPasswordField);
            if (auto token = records::IdentityAnswer(reply->answer).token())
                keeper.setObjectForKey(*token, PasswordKeeper::kZubrikIDTokenField);
        },
        [this, reply] {
            if (showInsecureDirectory(*reply, "Failed to Change Password")) return;
            if (!resultText(reply->answer).empty()) showResultText(resultText(reply->answer));
            // A failure keeps the form and its entries in place, so the user can correct them and
            // try again.
            if (identity::succeeded(reply->answer)) dismissModalVC();
        });
}

// ---- password reset ----

ZBZubrikIDResetPasswordViewController::ZBZubrikIDResetPasswordViewController()
    : IdentityForm("ZBZubrikIDResetPasswordViewController") {
    email_ = makeField("name@example.com", ui::ReturnKeyType::Default, false, true);
    sections_.push_back(
        Section{{Row{email_, {}, {}}}, "Please enter your email address so we can send you a new password.", 74,
                false});
    setBarButtons("Reset", [this] { ZubrikIDResetPassword(); }, true);
}

void ZBZubrikIDResetPasswordViewController::ZubrikIDResetPassword() {
    const std::string email = email_->text();
    // The address is checked before the keyboard is put away, so after the alert the user can go
    // on editing it.
    if (!acceptEmail(email, "Failed to Reset Password")) return;
    if (email_->isFirstResponder()) email_->resignFirstResponder();
    auto reply = std::make_shared<identity::Reply>();
    runRequest(
        "Resetting password...",
        [reply, email] {
            ZBDirManager dir;
            *reply = identity::replyOf(dir.ZubrikIDResetPassword(core::Value(email)));
            // A failed reset must leave the stored credentials and flags as they are, since the
            // old password has not been replaced.
            if (!identity::succeeded(reply->answer)) return;
            // The identity is forgotten on this device: its credentials and
            // both flags, so nothing goes on using the old password.
            identity::forgetCredentials();
            core::Settings& settings = core::Settings::shared();
            settings.set(identity::kIsLoginKey, false);
            settings.set(identity::kIsFirstLoginKey, false);
        },
        [this, reply] {
            if (showInsecureDirectory(*reply, "Failed to Reset Password")) return;
            // On failure the answer's own text is shown, if it has one, and the form stays open.
            // On success a fixed text is shown instead, so the answer's text is not used.
            if (!identity::succeeded(reply->answer)) {
                if (!resultText(reply->answer).empty()) showResultText(resultText(reply->answer));
                return;
            }
            auto alert = std::make_shared<ui::AlertView>(
                displayText("Password Reset"), displayText("A new password has been sent to the email address you specified."),
                displayText("OK"));
            // The form closes when the alert is answered, not when it is shown, so the message is
            // read over the form it belongs to. The handler holds the form weakly, and if the form
            // has already gone the click just closes the alert.
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            alert->setClickedHandler([weak](ui::AlertView&, int) {
                if (auto self = std::static_pointer_cast<IdentityForm>(weak.lock())) self->dismissModalVC();
            });
            alert->show();
        });
}

}  // namespace directory
