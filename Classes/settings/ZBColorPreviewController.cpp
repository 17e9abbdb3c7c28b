/*
 * Shows a built-in sample post in the current theme colours and layout settings, as a table of two
 * rows: the title and the message. After appearing, the screen parses the sample in the
 * background; sampleLoaded then stores the title, the parts and the date, and UpdateLandScapeMode
 * fits and reloads the table. Row heights and cells are worked out separately from the same stored
 * values, so a size changed in one has to be changed in the other. drawing_ is shared by measuring
 * and drawing, and each starts it afresh with beginPost(0).
 */
#include "settings/ZBColorPreviewController.h"

#include <algorithm>
#include <cmath>

#include "content/ZBContentParser.h"
#include "content/ZBImageLoader.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/Worker.h"
#include "graphics/Context.h"
#include "graphics/Pictures.h"
#include "graphics/Text.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "settings/ColourScreenRotation.h"
#include "shell/ActivityLabel.h"
#include "shell/AppSettings.h"
#include "shell/PostStyle.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/ThemeColors.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace settings {

using NSStringZubrik::ZBdisplayInEnglish;

namespace {

constexpr const char* kPreviewSender = "Your friend";
constexpr const char* kPreviewSubject = "Preview Post";
constexpr double kPreviewMinMessageRow = 68;

// Mixes HTML tags, BBCode and smiley codes, so that one post shows bold and italic text, a quote,
// a link and a picture together. The picture's address is the same constant that Pictures compares
// against; with a different one the placeholder would appear instead.
std::string previewSampleBody() {
    return std::string("This post is only show preview<br/> :confused: This is <b> black font :D </b>  <br/> "
                       "<i> italic font </i> :( [QUOTE]Oops, this is a quote!\n and this is <b> black quote </b> "
                       "[/QUOTE][URL]") +
           ZBColorPreviewController::kSampleLinkAddress + "[/URL]\n[IMG]" +
           ZBColorPreviewController::kSamplePictureAddress + "[/IMG]";
}

// Fields such as text_body are stored as data, so that form is tried first, then a plain string.
// Any other value gives an empty string.
std::string previewText(const core::Value& v) {
    if (auto s = ShellState::getStrFromData(v)) return *s;
    return v.isString() ? v.stringValue() : std::string();
}

std::shared_ptr<ui::Label> previewLabel(const ui::Rect& frame, const gfx::Font& font, const gfx::Color& color) {
    auto l = std::make_shared<ui::Label>();
    l->setFrame(frame);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(shell::settingsStyle().clear);
    return l;
}

bool previewAvatarsShown() { return !shell::displayGlobals().hideAvatars; }

}  // namespace

// The drawn content's taps do nothing on this screen.
class ZBColorPreviewController::Host : public ZBContentHost {
public:
    void fullScreenShowTime(const ZBContentAction&) override {}
    void gotoEmbedURL(const ZBContentAction&) override {}
    void gotoYoutube(const ZBContentAction&) override {}
    void gotoURL(const ZBContentAction&) override {}
    void spoilerShowTime(const ZBContentAction&) override {}
};

// The pictures of the sample: its own picture, drawn here; nothing is
// downloaded (any other address shows the broken-picture placeholder).
class ZBColorPreviewController::Pictures : public ZBContentImageSource {
public:
    void getImageFromURLImageViewPostInfo(const std::string& url, const std::shared_ptr<ui::ImageView>& view,
                                          const core::Value&) override {
        if (!view) return;
        view->setImage(url == kSamplePictureAddress ? samplePicture()
                                                    : ZBLoaderPictures::placeholder("brokenImage79x79", 154));
    }
};

ZBColorPreviewController::ZBColorPreviewController()
    : TurningScreen(kClassName, ""), host_(std::make_shared<Host>()), pictures_(std::make_unique<Pictures>()) {
    isPortrait_ = ShellState::isPortrait();
    // Only the thread layout with avatars shown moves the message to the right, clear of the
    // avatar column. At a width of 320 this leaves 276 for the message.
    cellIndent_ = previewAvatarsShown() && shell::displayGlobals().threadLayout ? 44 : 0;
}

std::shared_ptr<ZBColorPreviewController> ZBColorPreviewController::create() {
    return std::shared_ptr<ZBColorPreviewController>(new ZBColorPreviewController());
}

ZBColorPreviewController::~ZBColorPreviewController() {
    // The table does not exist if loadView never ran. Otherwise it is cut loose, so that a table
    // still held elsewhere does not call back into a destroyed screen.
    if (messageTableView_) {
        messageTableView_->setDataSource({});
        messageTableView_->setDelegate({});
    }
}

// Has the shape of a private message record. getMessageInAnotherThread takes text_body and
// msg_subject from it; the cell's sender and time come from kPreviewSender and sentDate_ instead.
core::Value ZBColorPreviewController::sampleMessage(double now) {
    return core::Value{
        {"text_body", core::Value::data(previewSampleBody())},
        {"allow_smilies", "1"},
        {"icon_url", "https://www.example.com/avatar.png"},
        {"is_online", "1"},
        {"msg_from", core::Value::data(kPreviewSender)},
        {"msg_id", "4736"},
        {"msg_subject", core::Value::data(kPreviewSubject)},
        {"sent_date", core::Value::date(now)},
        {"msg_to", core::Value::array({core::Value{{"username", core::Value::data(kPreviewSender)}}})},
    };
}

// Turns the body into the list of parts that the drawer measures and draws. It uses nothing but
// its arguments and the shared parser, so it can run on the worker.
core::Value ZBColorPreviewController::partsOfMessage(const core::Value& message, const std::string& forumURL) {
    std::string text = previewText(message["text_body"]);
    // An empty body still gives one text part, so the message row has something to show.
    if (text.empty())
        return core::Value::array({core::Value{{"str", ZBdisplayInEnglish("Sorry, content not available.")}}});
    while (!text.empty() && text.front() == '\n') text.erase(text.begin());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Allows at most one blank line in a row. Each pass takes out one newline, so the loop ends:
    // five in a row become four, then three, then two.
    for (size_t at; (at = text.find("\n\n\n")) != std::string::npos;) text.replace(at, 3, "\n\n");
    // The flags follow the order in the method's name: BBCode and smilies are allowed, the forum
    // does not disable BBCode, and the post is not deleted.
    return ZBContentParser::sharedInstance().parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
        text, true, true, false, false, forumURL);
}

gfx::Color ZBColorPreviewController::samplePictureSky() { return shell::settingsStyle().pictureSky; }
gfx::Color ZBColorPreviewController::samplePictureHill() { return shell::settingsStyle().pictureHill; }

gfx::Image ZBColorPreviewController::samplePicture() {
    constexpr int side = 154;
    auto ctx = gfx::Context::bitmap(side, side);
    // The sky covers the whole bitmap, so it has to be painted before the sun and the hill.
    ctx.setFillColor(samplePictureSky());
    ctx.fillRect(gfx::Rect(0, 0, side, side));
    // The sun, upper right.
    ctx.setFillColor(shell::settingsStyle().pictureSun);
    ctx.fillEllipse(gfx::Rect(100, 18, 34, 34));
    // The hill fills the lower half and rises to the left.
    ctx.setFillColor(samplePictureHill());
    ctx.beginPath();
    // The hill's edge runs from y 70 at the left to 90 at the right, with y growing downward. No
    // point of the curve lies above 55, the highest of its control points, so it stays clear of
    // the sun, which ends at 52.
    ctx.moveTo(0, 70);
    ctx.curveTo(50, 55, 100, 80, side, 90);
    ctx.lineTo(side, side);
    ctx.lineTo(0, side);
    ctx.closePath();
    ctx.fillPath();
    return ctx.makeImage();
}

// The space above the message text: 54 leaves room for the avatar, which ends at 51, and 40 is
// enough without one. The row height and DrawCellContent both start from this value, so they stay
// in step.
double ZBColorPreviewController::headerHeight() {
    if (shell::displayGlobals().threadLayout) return 20;
    return previewAvatarsShown() ? 54 : 40;
}

double ZBColorPreviewController::width() const { return colourscreens::screenWidth(); }

void ZBColorPreviewController::loadView() {
    NamedScreen::loadView();
    const ShellState::ScreenMetrics m = ShellState::screenMetrics();
    const gfx::Color background = shell::themeColors().GlobalThreadBGColor;
    view()->setBackgroundColor(background);
    // Starts with the portrait size; UpdateLandScapeMode corrects it when landscape is allowed and
    // takes off the same 113.
    messageTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, m.portraitWidth, m.portraitHeight - 113),
                                                        ui::TableViewStyle::Plain);
    auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 1));
    footer->setBackgroundColor(shell::settingsStyle().clear);
    messageTableView_->setTableFooterView(footer);
    messageTableView_->setBackgroundColor(background);
    messageTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // shared_from_this works only while a shared_ptr owns the screen, which create() sees to.
    auto self = std::dynamic_pointer_cast<ZBColorPreviewController>(shared_from_this());
    messageTableView_->setDataSource(self);
    messageTableView_->setDelegate(self);
    view()->addSubview(messageTableView_);
}

void ZBColorPreviewController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::themeColors().GlobalNavBarColor);
    // Cleared at each appearance, so that viewDidAppear loads the sample again. The update that
    // follows then hides the separators until the new load is done.
    isLoaded_ = false;
    UpdateLandScapeMode();
}

void ZBColorPreviewController::viewDidAppear(bool animated) {
    NamedScreen::viewDidAppear(animated);
    // The flag was cleared in viewWillAppear, so it is set here only if a load has finished since
    // then.
    if (isLoaded_) return;
    // Kept in a member because UpdateLandScapeMode shows the same text again after a turn. The
    // title "Preview" gives "Loading" and, on the next line, "Preview...".
    loadingText_ = core::format(ZBdisplayInEnglish("Loading\n%@..."), {core::Value(title())});
    shell::showActivityLabelOn(*this, loadingText_);
    getMessageInAnotherThread();
}

void ZBColorPreviewController::getMessageInAnotherThread() {
    // The time and the forum address are read here, before the work starts. The worker gets copies
    // and touches no member of the screen; its results travel back in Loaded, and only
    // sampleLoaded writes them to the members.
    const double now = core::date::now();
    (void)core::runInBackground(
        core::weakOwner(*this),
        [now, url = forum().url] {
            const core::Value message = sampleMessage(now);
            return Loaded{previewText(message["msg_subject"]), partsOfMessage(message, url), now};
        },
        [](ZBColorPreviewController& s, Loaded loaded) { s.sampleLoaded(std::move(loaded)); }, "preview");
}

void ZBColorPreviewController::sampleLoaded(Loaded loaded) {
    msgTitle_ = std::move(loaded.title);
    cellContentArray_ = std::move(loaded.parts);
    sentDate_ = loaded.sentDate;
    // The content and this flag must be in place before the update, which reads the flag for the
    // separators and reloads the rows from the new parts. The loading label goes last, because the
    // update may take it down and put it up again.
    isLoaded_ = true;
    UpdateLandScapeMode();
    shell::hideActivityLabelOn(*this);
}

void ZBColorPreviewController::UpdateLandScapeMode() {
    // Does nothing until loadView has made the table.
    if (!messageTableView_) return;
    if (shell::displayGlobals().landscape) {
        isPortrait_ = ShellState::isPortrait();
        const ShellState::ScreenMetrics m = ShellState::screenMetrics();
        const double W = isPortrait_ ? m.portraitWidth : m.landscapeWidth;
        // Landscape adds 13 to the height except on a tablet: a landscapeHeight of 320 gives a
        // table 220 high on a phone and 207 on a tablet.
        const double H = isPortrait_ ? m.portraitHeight : m.landscapeHeight + (colourscreens::onTablet() ? 0 : 13);
        messageTableView_->setFrame(ui::Rect(0, 0, W, H - 113));
        // A shown loading label is laid out again for the new width.
        if (view()->viewWithTag(shell::kActivityLabelViewTag)) {
            shell::hideActivityLabelOn(*this);
            shell::showActivityLabelOn(*this, loadingText_);
        }
    }
    // Separators only with the thread layout, in the theme's colour.
    const bool lines = isLoaded_ && shell::displayGlobals().threadLayout;
    messageTableView_->setSeparatorStyle(lines ? ui::TableViewCellSeparatorStyle::SingleLine
                                               : ui::TableViewCellSeparatorStyle::None);
    messageTableView_->setSeparatorColor(shell::themeColors().GlobalSeparateLineColor);
    // Runs with landscape off as well, since sampleLoaded relies on it to bring the new content
    // into view.
    messageTableView_->reloadData();
}

double ZBColorPreviewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    const shell::DisplayGlobals& g = shell::displayGlobals();
    const double F = g.postFontSize;
    const double W = width();
    if (path.row == 0) {
        const gfx::Size s = gfx::measureText(msgTitle_, shell::settingsStyle().previewTitleFont.at(F), W - cellIndent_, 0,
                                             gfx::LineBreak::WordWrap, g.maxPostHeightLimit);
        // The title label starts at y 14, so the 30 leaves 16 below it: a title 20 high makes a
        // row of 50.
        return 30 + s.height;
    }
    return messageRowHeight(cellContentArray_, W - cellIndent_, headerHeight(), drawing_);
}

// Measures the message with the same inner width, width - 30, that DrawCellContent draws with. A
// header of 54 and a body of 100 give 164; a header of 20 and a body of 10 give only 40, which is
// raised to the minimum of 68.
double ZBColorPreviewController::messageRowHeight(const core::Value& parts, double width, double header,
                                                  ZBPostDrawingState& state) {
    const shell::DisplayGlobals& g = shell::displayGlobals();
    // Starts the state over, so that nothing left from an earlier measuring or drawing of the post
    // counts in this one.
    state.beginPost(0);
    const double body = ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
        parts, width - 30, 2.0 * g.maxPostHeight - header, 0, g.postFontSize, false, core::Value::dict(), state);
    return std::max(kPreviewMinMessageRow, header + 10 + body);
}

std::shared_ptr<ui::TableViewCell> ZBColorPreviewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    return path.row == 0 ? titleCell() : messageCell();
}

std::shared_ptr<ui::TableViewCell> ZBColorPreviewController::titleCell() {
    const shell::ThemeColors theme = shell::themeColors();
    const double F = shell::displayGlobals().postFontSize;
    const double W = width();
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    cell->setBackgroundColor(theme.GlobalCellBGColor);
    const gfx::Font font = shell::settingsStyle().previewTitleFont.at(F);
    const double h = gfx::measureText(msgTitle_, font, W - cellIndent_, 0, gfx::LineBreak::WordWrap,
                                      shell::displayGlobals().maxPostHeightLimit)
                         .height;
    auto label = previewLabel(ui::Rect(10, 14, W - 20, h), font, theme.themeTimeTextColor);
    label->setTag(kTitleLabelTag);
    label->setTextAlignment(gfx::TextAlign::Center);
    label->setNumberOfLines(0);
    // Replaces the clear background from previewLabel, so the title stands on the thread colour
    // within a cell of GlobalCellBGColor.
    label->setBackgroundColor(theme.GlobalThreadBGColor);
    label->setHighlightedTextColor(shell::settingsStyle().highlightedText);
    label->setText(msgTitle_);
    cell->contentView().addSubview(label);
    return cell;
}

std::shared_ptr<ui::TableViewCell> ZBColorPreviewController::messageCell() {
    const shell::ThemeColors theme = shell::themeColors();
    const shell::DisplayGlobals& g = shell::displayGlobals();
    const double F = g.postFontSize;
    const double W = width();
    const bool avatars = previewAvatarsShown();
    const double H = headerHeight();
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    ui::View& content = cell->contentView();

    // Grows with the font so that the date keeps its room: size 14 gives 130, size 20 gives 195.
    const double timeWidth = (F - 2) * 130 / 12;
    // Keeps the sender line inside headerHeight(): it starts 20 above the header's end in the
    // plain layout (34 of 54, or 20 of 40) and at 5 of 20 in the thread layout.
    const double senderY = g.threadLayout ? 5 : (avatars ? 34 : 20);
    auto sender = previewLabel(ui::Rect(avatars ? 59 : 15, senderY, W - (avatars ? 54 : 10) - timeWidth, F + 5),
                               shell::settingsStyle().previewTitleFont.at(F), theme.GlobalTitleColor);
    sender->setTag(kSenderLabelTag);
    sender->setText(kPreviewSender);
    content.addSubview(sender);

    std::string time;
    // Without a locale the time stays empty and the cell is built all the same.
    if (auto locale = core::date::Locale::current())
        time = shell::stringFromISODate(sentDate_, *locale, core::date::now());
    auto timeLabel = previewLabel(ui::Rect(W - timeWidth - 10, senderY + 4, timeWidth, F + 1),
                                  shell::settingsStyle().previewTimeFont.at(F), theme.themeTimeTextColor);
    timeLabel->setTag(kTimeLabelTag);
    timeLabel->setTextAlignment(gfx::TextAlign::Right);
    timeLabel->setHighlightedTextColor(shell::settingsStyle().highlightedText);
    timeLabel->setText(time);
    content.addSubview(timeLabel);

    if (avatars) {
        auto avatar = std::make_shared<ui::Button>(ui::ButtonType::Custom, ui::Rect(5, 5, 46, 46));
        avatar->setTag(kAvatarTag);
        auto frame = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 46, 46));
        if (auto picture = gfx::Pictures::image("square52x52"); picture.ok()) frame->setImage(*picture);
        avatar->addSubview(frame);
        // Set in by 1 on each side and added after the frame picture, so the frame shows as a thin
        // edge around the face.
        auto face = std::make_shared<ui::ImageView>(ui::Rect(1, 1, 44, 44));
        face->setContentMode(ui::ContentMode::AspectFill);
        face->setClipsToBounds(true);
        // The placeholder stands in for a face; the icon_url of the sample record is not loaded.
        face->setImage(ZBLoaderPictures::placeholder("avatar50x50", 88));
        avatar->addSubview(face);
        content.addSubview(avatar);
    }
    DrawCellContent(*cell, W - cellIndent_, H);
    return cell;
}

void ZBColorPreviewController::DrawCellContent(ui::TableViewCell& cell, double width, double H) {
    const shell::ThemeColors theme = shell::themeColors();
    const shell::DisplayGlobals& g = shell::displayGlobals();
    const double M = g.maxPostHeight;
    // Colours and limits are set on the state before drawing starts, and anew for each cell, so a
    // reload takes up a changed theme or setting.
    shell::applyPostTextColors(drawing_);
    drawing_.hideQuoteImages = g.hideQuoteImages;
    drawing_.maxDrawnHeight = 2 * M;
    drawing_.beginPost(0);
    ui::View& content = cell.contentView();
    // The text keeps 15 free at each side of its column. At a screen width of 320 with an indent
    // of 44, width is 276, so the text starts at 59, is 246 wide and ends at 305. The returned
    // bottom edge gives the panel its height below.
    const double bottom =
        ZBContentDrawer::sharedInstance()
            .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
                content, host_, cellIndent_ + 15, width - 30, H + 5, 2 * M, 0, cellContentArray_, g.postFontSize,
                {.ImageLoader = pictures_.get(), .SpoilFlag = core::Value::dict(), .state = &drawing_});
    // The thread layout has no panel; there the table's separator lines set the rows apart.
    if (g.threadLayout) return;
    // The panel behind the drawn message.
    auto panel = std::make_shared<ui::View>(
        ui::Rect(5, H + 5, width + cellIndent_ - 10, std::max(bottom + 5, kPreviewMinMessageRow) - H - 10));
    panel->setTag(kPostPanelTag);
    panel->setBackgroundColor(theme.GlobalThreadFrameColor);
    panel->setBorderWidth(1);
    panel->setBorderColor(shell::settingsStyle().previewBorder);
    // Index 0 puts the panel behind the text and labels already added; on top it would cover them.
    content.insertSubview(panel, 0);
    content.setBackgroundColor(theme.GlobalThreadBGColor);
}

void ZBColorPreviewController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    // The flag must be set first, because UpdateLandScapeMode reads it back through
    // ShellState::isPortrait to choose the frame. Orientation 3 sets it to false, which picks the
    // landscape sizes.
    colourscreens::notePortraitFor(orientation);
    UpdateLandScapeMode();
}

}  // namespace settings
