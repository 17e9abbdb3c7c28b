/*
 * Lays the page out as a grouped table whose content sits mostly in section headers: 0 holds the
 * icon, name and version, 1 the description, 2 the social button and 4 the credit line, while
 * section 3 has the single real row. Texts come from the settings store with a built-in fallback,
 * and both link actions end in openAddress. Header heights and header views are asked for
 * separately, so the two methods have to agree on their measurements. Frames are fixed when a
 * header is built, which is why appearing and turning both reload the table.
 */
#include "settings/ZBAboutViewController.h"

#include "settings/ZBSettingsController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Format.h"
#include "core/Settings.h"
#include "graphics/Image.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "shell/AppDelegate.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenStyles.h"
#include "shell/ThemeColors.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TableViewCell.h"

namespace settings {

namespace aboutdetail {

std::string aboutTr(std::string_view text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

constexpr const char* kDefaultDescription =
    "Zubrik reads and takes part in many discussion forums from one place: topics, posts, private messages and "
    "conversations of every forum you have an account with.";
constexpr const char* kDefaultCredit = "Made by the Zubrik team";
constexpr const char* kDefaultTellAFriend = "I'm using Zubrik to read and post in my forums. Have a look!";

// An empty stored value counts as none and gives the fallback. Only the fallback goes through
// translation; a stored text is shown exactly as it stands.
std::string settingOr(const char* key, const char* fallback) {
    const std::string value = core::Settings::shared().stringForKey(key);
    return value.empty() ? aboutTr(fallback) : value;
}

// Prefers the running application's own device record; with no delegate, one is put together from
// the tablet setting, so the page can still be built.
shell::DeviceInfo aboutDevice() {
    if (shell::AppDelegate* app = shell::AppDelegate::shared()) return app->device();
    return shell::DeviceInfo::current(core::Settings::shared().boolForKey("IsOniPad"), false, 1);
}

std::shared_ptr<ui::Label> clearLabel(const std::string& text, const gfx::Font& font) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(font);
    label->setBackgroundColor(shell::settingsStyle().clear);
    return label;
}

}  // namespace aboutdetail

using namespace aboutdetail;

ZBAboutViewController::ZBAboutViewController() : NamedScreen("ZBAboutViewController", "About") {}

void ZBAboutViewController::loadView() {
    // table_ is handed over to be filled here and is set nowhere else in these methods, so the
    // callbacks that dereference it need loadView to have run first.
    setView(groupedTableRoot(*this, table_));
}

void ZBAboutViewController::viewWillAppear(bool) { applySettingsChrome(*this, table_.get()); }

void ZBAboutViewController::viewDidAppear(bool) {
    // Deselecting comes before the reload, while the index path still refers to the rows on show.
    if (auto selected = table_->indexPathForSelectedRow()) table_->deselectRowAtIndexPath(*selected, true);
    table_->reloadData();
}

// The headers hold frames computed from the old screen width, so a turn needs them built again.
void ZBAboutViewController::willAnimateRotationToInterfaceOrientation(int, double) { table_->reloadData(); }

std::string ZBAboutViewController::description() const { return settingOr(kMakerDescriptionKey, kDefaultDescription); }

// Measures the description in a label that is never shown. Its font, unlimited lines and width of
// w - 36 must match the label built for section 1, or the text would be cut off or leave a gap. On
// a 320 wide screen both wrap at 284. The result is rounded up and capped at 2000, or 5000 on a
// tablet.
double ZBAboutViewController::descriptionHeight() const {
    const double w = ShellState::screenWidth();
    ui::Label probe(description());
    probe.setFont(shell::settingsStyle().aboutTextFont);
    probe.setNumberOfLines(0);
    const double limit = core::Settings::shared().boolForKey("IsOniPad") ? 5000 : 2000;
    return std::min(limit, std::ceil(probe.sizeThatFits(ui::Size(w - 36, limit)).height));
}

double ZBAboutViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    switch (section) {
        case 0: return 80;
        // The extra 10 is the space below the text and matches the holder's h + 10 in the header
        // view.
        case 1: return descriptionHeight() + 10;
        default: return 28;
    }
}

std::shared_ptr<ui::View> ZBAboutViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    const double w = ShellState::screenWidth();
    const shell::SettingsStyle style = shell::settingsStyle();
    // The buttons' actions are kept by views that the table, and so this screen, owns. A strong
    // pointer in them would form a cycle and keep the screen alive for good; with the weak one, a
    // tap after the screen is gone finds null and does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<ZBAboutViewController>(weak.lock()); };
    switch (section) {
        case 0: {
            auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, w, 80));
            holder->setBackgroundColor(style.clear);
            auto strip = std::make_shared<ui::View>(ui::Rect(0, 10, w, 70));
            strip->setBackgroundColor(style.clear);
            auto icon = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 57, 57));
            // Without the picture the image view stays empty and the rest of the strip keeps its
            // place.
            if (auto image = gfx::Image::named("Icon")) icon->setImage(*image);
            icon->setClipsToBounds(true);
            icon->setCornerRadius(5);
            strip->addSubview(icon);
            const shell::DeviceInfo d = aboutDevice();
            auto name = clearLabel(d.displayName, style.aboutNameFont);
            const ui::Size fit = name->sizeThatFits(ui::Size(10000, 100));
            // A name up to 200 wide gets its own width rounded up, a longer one all the room but
            // 45 at the right edge. At w = 320, a name measuring 150.3 gets 151, and one measuring
            // 240 gets 200.
            const double nameWidth = fit.width > 200 ? w - 120 : std::ceil(fit.width);
            name->setFrame(ui::Rect(75, 15, nameWidth, std::ceil(fit.height)));
            strip->addSubview(name);
            auto version = clearLabel("V" + d.version, style.aboutVersionFont);
            // Placed right under the name with the same height and width: a name 20 high puts the
            // version at y 35.
            version->setFrame(ui::Rect(75, 15 + name->frame().height(), nameWidth, name->frame().height()));
            strip->addSubview(version);
            holder->addSubview(strip);
            return holder;
        }
        case 1: {
            const double h = descriptionHeight();
            auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, w, h + 10));
            holder->setBackgroundColor(style.clear);
            auto text = clearLabel(description(), style.aboutTextFont);
            text->setNumberOfLines(0);
            text->setTextColor(style.secondaryText);
            text->setShadowColor(style.noteShadow);
            text->setShadowOffset(ui::Size(0, 1));
            text->setFrame(ui::Rect(18, 0, w - 36, h));
            holder->addSubview(text);
            return holder;
        }
        case 2: {
            auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, w, 28));
            holder->setBackgroundColor(style.clear);
            auto button = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
            button->setFrame(ui::Rect(core::Settings::shared().boolForKey("IsOniPad") ? 46 : 10, 0, 160, 27));
            button->setTitle(aboutTr("Follow Us"));
            button->setAccessibilityLabel(aboutTr("Follow Us"));
            button->addAction(ui::TouchDown, [self] {
                if (auto s = self()) s->openSocialPage();
            });
            holder->addSubview(button);
            return holder;
        }
        case 4: {
            auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, w, 44));
            holder->setBackgroundColor(style.clear);
            const std::string credit = settingOr(kMakerCreditKey, kDefaultCredit);
            auto probe = clearLabel(credit, style.aboutCreditFont);
            // The credit is set against the right edge, so its width has to be known before either
            // button is placed. With w = 320 and a text 150 wide, the line runs from 160 to 310
            // and the info button from 135 to 157, leaving a gap of 3 between them.
            const double textWidth = std::ceil(probe->sizeThatFits(ui::Size(10000, 44)).width);
            auto line = std::make_shared<ui::Button>(ui::ButtonType::Custom);
            line->setFrame(ui::Rect(w - 10 - textWidth, 0, textWidth, 44));
            line->setTitle(credit);
            line->setTitleColor(style.secondaryText);
            // A button may have no title label, hence the check before the font is set.
            if (ui::Label* t = line->titleLabel()) t->setFont(style.aboutCreditFont);
            line->addAction(ui::TouchDown, [self] {
                if (auto s = self()) s->openInfoView();
            });
            auto info = std::make_shared<ui::Button>(ui::ButtonType::InfoDark);
            info->setFrame(ui::Rect(w - textWidth - 35, 10, 22, 22));
            info->setAccessibilityLabel(aboutTr("Info"));
            info->addAction(ui::TouchDown, [self] {
                if (auto s = self()) s->openInfoView();
            });
            holder->addSubview(line);
            holder->addSubview(info);
            return holder;
        }
        // Section 3 comes here: it has no header view, only the default height of 28 as space
        // above its row.
        default: return nullptr;
    }
}

std::shared_ptr<ui::TableViewCell> ZBAboutViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                         const ui::IndexPath&) {
    // The index path is not looked at, because section 3's single row is the table's only one.
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setBackgroundColor(shell::settingsStyle().cellBackground);
    cell->textLabel().setTextColor(shell::settingsStyle().rowTitle);
    cell->textLabel().setText(aboutTr("Tell A Friend"));
    cell->textLabel().setTextAlignment(gfx::TextAlign::Center);
    return cell;
}

void ZBAboutViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 3) openEmailAppForTellingFriends();
}

void ZBAboutViewController::openAddress(const std::string& key) {
    const std::string address = core::Settings::shared().stringForKey(key);
    ui::NavigationController* nav = navigationController();
    // With no address stored, or with the screen outside a navigation controller, the tap does
    // nothing.
    if (address.empty() || !nav) return;
    UINavigationControllerZubrik::openLink(*nav, UINavigationControllerZubrik::LinkRequest{address, false});
}

void ZBAboutViewController::openInfoView() { openAddress(kMakerWebPageKey); }

void ZBAboutViewController::openSocialPage() { openAddress(kMakerSocialPageKey); }

void ZBAboutViewController::openEmailAppForTellingFriends() {
    if (!ui::MailComposer::canSendMail()) {
        // Held in a member so that the alert outlives this call and lastAlert() can return it.
        alert_ = std::make_shared<ui::AlertView>(aboutTr("No Mail Accounts"),
                                                 aboutTr("Please set up a Mail account in order to send email."), aboutTr("OK"));
        alert_->show();
        return;
    }
    ui::MailMessage mail;
    mail.subject = core::format(aboutTr("I'm using %@"), {core::Value(aboutDevice().displayName)});
    mail.body = settingOr(kTellAFriendBodyKey, kDefaultTellAFriend);
    core::Status sent = ui::MailComposer::compose(mail);
    // A failed handover is written to stderr only; the user sees no alert for it.
    if (!sent.ok()) std::fprintf(stderr, "zubrik: the mail could not be handed over: %s\n", sent.error().describe().c_str());
}

}  // namespace settings
