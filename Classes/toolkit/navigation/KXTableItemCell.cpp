/*
 * Turns table items into rows. A static rowHeightForObject sizes a row from the item and the table
 * alone, without a cell; setObject then copies the item into labels and images, and layoutSubviews
 * places them. A derived setObject first calls its parent's, which sets accessory, selection and
 * shared text, and then overrides what differs, so the order of those calls matters. Cells are
 * reused for other items, so values an item lacks have to be cleared. Paddings and column widths
 * appear both in the height sums and in the layouts and have to change together.
 */
#include "toolkit/navigation/KXTableItemCell.h"

#include <algorithm>
#include <cmath>

#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/navigation/KXTableCellSupport.h"
#include "toolkit/style/KXImageView.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/NSDateKXCategory.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"

using KXTableCellSupport::hasText;
using KXTableCellSupport::measuredHeight;
using KXTableCellSupport::sheet;

namespace {

// Space on one side of a text. The row heights add it twice, as the literal 20.
constexpr double kItemCellMargin = 10;

double kxItemCellMargin(ui::TableView& tableView) { return UITableViewKXCategory::tableCellMargin(tableView); }

// Missing text becomes an empty string, so that setting it on a reused label wipes the old text.
std::string kxItemCellText(const std::optional<std::string>& s) { return s ? *s : std::string(); }

// The four values are rounded separately, so the right edge is the rounded x plus the rounded
// width. With x 0.4 and w 10.4 the rectangle ends at 10, although 10.8 alone would round to 11.
gfx::Rect kxRoundRect(double x, double y, double w, double h) {
    return gfx::Rect(std::round(x), std::round(y), std::round(w), std::round(h));
}

// A label's height for one line of its font.
double kxLineHeight(const ui::Label& label) { return label.font().lineHeight(); }

}  // namespace

// ---- linked ----

void KXTableLinkedItemCell::setObject(const KXObject& object) {
    // An object without an item never takes this shortcut, so setting it always runs on and clears
    // the cell. Derived cells make the same test before calling up, because this method replaces
    // item_.
    if (isShowing(object) && object.item()) return;
    item_ = object.itemAs<KXTableLinkedItem>();
    // Without a URL the row gets neither accessory nor selection, even if the item has an
    // accessory URL.
    if (item_ && item_->URL()) {
        ui::TableViewCellAccessoryType accessory = ui::TableViewCellAccessoryType::None;
        // The accessory URL is looked at first, so the disclosure button wins over the indicator
        // that the navigation mode would give.
        if (item_->accessoryURL()) {
            accessory = ui::TableViewCellAccessoryType::DetailDisclosureButton;
        } else if (KXNavigator::navigator().URLMap().navigationModeForURL(*item_->URL()) == 1) {
            accessory = ui::TableViewCellAccessoryType::DisclosureIndicator;
        }
        setAccessoryType(accessory);
        setSelectionStyle(KXTableCellSupport::selectionStyle());
    } else {
        setAccessoryType(ui::TableViewCellAccessoryType::None);
        setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
}

// ---- text ----

KXTableTextItemCell::KXTableTextItemCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KXTableLinkedItemCell(style, std::move(reuseIdentifier)) {
    ui::Label& label = textLabel();
    // These settings don't depend on the item, so they are made once here; font, colour and
    // alignment are left to setObject.
    label.setHighlightedTextColor(sheet()->highlightedTextColor());
    label.setLineBreakMode(gfx::LineBreak::WordWrap);
    label.setNumberOfLines(0);
}

// Used to measure a row before a cell exists. Long and gray texts are measured in the font that
// setObject gives their labels. A null item matches neither cast and gets the table font.
gfx::Font KXTableTextItemCell::textFontForItem(const KXTableItem* item) {
    if (dynamic_cast<const KXTableLongTextItem*>(item) || dynamic_cast<const KXTableGrayTextItem*>(item)) {
        return sheet()->font();
    }
    return sheet()->tableFont();
}

double KXTableTextItemCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    auto item = object.itemAs<KXTableTextItem>();
    // With nothing to show, the row shrinks to its padding, 10 above and 10 below.
    if (!item || !hasText(item->text())) return 20;
    // The table's margin comes off both sides, then the label's own 10 on either side. A table 320
    // wide with a margin of 10 leaves 280 for the text.
    double width = tableView.bounds().size.width - (2 * kxItemCellMargin(tableView) + 20);
    double height = measuredHeight(*item->text(), textFontForItem(item.get()), width, gfx::LineBreak::TruncateTail);
    // The cap applies to the text and the padding comes on top: a text 36 high gives a row of 56,
    // one 2500 high gives 2020.
    return std::min(height, 2000.0) + 20;
}

void KXTableTextItemCell::layoutSubviews() {
    KXTableLinkedItemCell::layoutSubviews();
    // The row is as tall as the text plus 10 above and below; the content
    // view stops above the separator line, so the label takes its height
    // from the row itself, or its last line would not fit.
    gfx::Rect frame = contentView().bounds().insetBy(kItemCellMargin, kItemCellMargin);
    // Takes the larger height, so the label never gets less than the inset content view offers.
    // With a row of 60 and a content view of 59, the inset gives 39 and the row gives 40, so the
    // label is 40 high.
    frame.size.height = std::max(frame.size.height, bounds().size.height - 2 * kItemCellMargin);
    textLabel().setFrame(frame);
}

void KXTableTextItemCell::setObject(const KXObject& object) {
    if (isShowing(object) && object.item()) return;
    // Has to run before the branches below, since the button branch replaces the accessory and
    // selection set there.
    KXTableLinkedItemCell::setObject(object);
    auto item = object.itemAs<KXTableTextItem>();
    ui::Label& label = textLabel();
    label.setText(item ? kxItemCellText(item->text()) : std::string());
    auto s = sheet();
    // The first matching type wins, so a kind derived from another one has to be tested before its
    // base. Each branch, including the last, sets font, colour and alignment, because a reused
    // cell still carries those of its former item. A null item fails all the casts and gets the
    // plain look.
    if (dynamic_cast<KXTableButton*>(item.get())) {
        label.setFont(s->tableButtonFont());
        label.setTextColor(s->linkTextColor());
        label.setTextAlignment(gfx::TextAlign::Center);
        // A button shows no accessory whatever its URL asks for, and stays selectable even without
        // a URL.
        setAccessoryType(ui::TableViewCellAccessoryType::None);
        setSelectionStyle(KXTableCellSupport::selectionStyle());
    } else if (dynamic_cast<KXTableLink*>(item.get())) {
        label.setFont(s->tableFont());
        label.setTextColor(s->linkTextColor());
        label.setTextAlignment(gfx::TextAlign::Left);
    } else if (dynamic_cast<KXTableSummaryItem*>(item.get())) {
        label.setFont(s->tableSummaryFont());
        label.setTextColor(s->tableSubTextColor());
        label.setTextAlignment(gfx::TextAlign::Center);
    } else if (dynamic_cast<KXTableLongTextItem*>(item.get())) {
        label.setFont(s->font());
        label.setTextColor(s->textColor());
        label.setTextAlignment(gfx::TextAlign::Left);
    } else if (dynamic_cast<KXTableGrayTextItem*>(item.get())) {
        label.setFont(s->font());
        label.setTextColor(s->tableSubTextColor());
        label.setTextAlignment(gfx::TextAlign::Left);
    } else {
        label.setFont(s->tableFont());
        label.setTextColor(s->textColor());
        label.setTextAlignment(gfx::TextAlign::Left);
    }
}

namespace {

// The caption kinds: the caption in the text label, the text in the detail label.
void kxShowCaptionItem(ui::TableViewCell& cell, const KXObject& object) {
    // An item that is not a caption kind comes back null and empties both labels. The detail label
    // is dereferenced unchecked, so the cell's style has to provide one; the callers here all
    // build theirs with Value2.
    auto item = object.itemAs<KXTableCaptionItem>();
    cell.textLabel().setText(item ? kxItemCellText(item->caption()) : std::string());
    cell.detailTextLabel()->setText(item ? kxItemCellText(item->text()) : std::string());
}

}  // namespace

// ---- caption ----

KXTableCaptionItemCell::KXTableCaptionItemCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : KXTableLinkedItemCell(ui::TableViewCellStyle::Value2, std::move(reuseIdentifier)) {
    // The style passed in is ignored in favour of Value2, since the code below and the layout rely
    // on a detail label being there.
    auto s = sheet();
    ui::Label& caption = textLabel();
    caption.setFont(s->tableTitleFont());
    caption.setTextColor(s->linkTextColor());
    caption.setHighlightedTextColor(s->highlightedTextColor());
    caption.setTextAlignment(gfx::TextAlign::Right);
    caption.setLineBreakMode(gfx::LineBreak::TruncateTail);
    caption.setNumberOfLines(1);
    // The caption has a fixed column of 75 and a single line, so a long one shrinks its font
    // before it is cut off.
    caption.setAdjustsFontSizeToFitWidth(true);
    ui::Label& text = *detailTextLabel();
    text.setFont(s->tableSmallFont());
    text.setTextColor(s->textColor());
    text.setHighlightedTextColor(s->highlightedTextColor());
    text.setAdjustsFontSizeToFitWidth(true);
    text.setMinimumFontSize(8);
    text.setLineBreakMode(gfx::LineBreak::WordWrap);
    text.setNumberOfLines(0);
}

double KXTableCaptionItemCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    auto item = object.itemAs<KXTableCaptionItem>();
    // Only the text decides the height. A row with a caption but no text gets the bare padding of
    // 20.
    if (!item || !hasText(item->text())) return 20;
    // The 107 is the text's left edge at 97 plus 10 free on the right, the same amount
    // layoutSubviews subtracts. A table 320 wide with a margin of 10 measures the text at 193.
    double width = tableView.bounds().size.width - (2 * kxItemCellMargin(tableView) + 107);
    return measuredHeight(*item->text(), sheet()->tableSmallFont(), width, gfx::LineBreak::WordWrap) + 20;
}

void KXTableCaptionItemCell::layoutSubviews() {
    KXTableLinkedItemCell::layoutSubviews();
    gfx::Size content = contentView().bounds().size;
    // The caption column runs from 10 to 85, which leaves a gap of 12 before the text at 97. It is
    // one line high, level with the top of the text.
    textLabel().setFrame(kxRoundRect(10, 10, 75, kxLineHeight(textLabel())));
    // The text's height from the row, as in the text cell.
    detailTextLabel()->setFrame(kxRoundRect(97, 10, content.width - 107, bounds().size.height - 20));
}

void KXTableCaptionItemCell::setObject(const KXObject& object) {
    if (isShowing(object) && object.item()) return;
    KXTableLinkedItemCell::setObject(object);
    kxShowCaptionItem(*this, object);
}

// ---- subtext ----

KXTableSubtextItemCell::KXTableSubtextItemCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : KXTableLinkedItemCell(ui::TableViewCellStyle::Value2, std::move(reuseIdentifier)) {
    // The text goes in the detail label and sits on top; the caption goes in the text label and
    // wraps below it.
    auto s = sheet();
    ui::Label& text = *detailTextLabel();
    text.setFont(s->tableFont());
    text.setTextColor(s->textColor());
    text.setHighlightedTextColor(s->highlightedTextColor());
    text.setAdjustsFontSizeToFitWidth(true);
    ui::Label& caption = textLabel();
    caption.setFont(s->font());
    caption.setTextColor(s->tableSubTextColor());
    caption.setHighlightedTextColor(s->highlightedTextColor());
    caption.setTextAlignment(gfx::TextAlign::Left);
    caption.setContentMode(gfx::ContentMode::Top);
    caption.setLineBreakMode(gfx::LineBreak::WordWrap);
    caption.setNumberOfLines(0);
}

double KXTableSubtextItemCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    auto item = object.itemAs<KXTableCaptionItem>();
    double width = tableView.bounds().size.width - 20;
    // Without a matching item both heights are 0 and the row is 20. Otherwise the two are stacked:
    // a text of 22 and a caption of 36 give 22 + 20 + 36 = 78.
    double text = item ? measuredHeight(kxItemCellText(item->text()), sheet()->tableFont(), width,
                                        gfx::LineBreak::TruncateTail)
                       : 0;
    double caption = item ? measuredHeight(kxItemCellText(item->caption()), sheet()->font(), width,
                                           gfx::LineBreak::WordWrap)
                          : 0;
    return text + 20 + caption;
}

void KXTableSubtextItemCell::layoutSubviews() {
    KXTableLinkedItemCell::layoutSubviews();
    gfx::Size content = contentView().bounds().size;
    ui::Label& caption = textLabel();
    ui::Label& text = *detailTextLabel();
    // Comes first because both branches read the fitted size, and the caption is hung from the
    // text's lower edge.
    text.sizeToFit();
    if (caption.text().empty()) {
        double top = std::floor(content.height / 2 - (caption.frame().size.height + text.frame().size.height) / 2);
        gfx::Rect f = text.frame();
        f.origin = gfx::Point(top * 2, top);
        text.setFrame(f);
    } else {
        gfx::Rect f = text.frame();
        f.origin = gfx::Point(10, 10);
        text.setFrame(f);
        // The caption is measured at the content width less 10 on each side. The lower bound of 1
        // keeps that width positive when the content view is still very narrow, such as before its
        // first real layout.
        gfx::Size size = gfx::measureText(caption.text(), caption.font(), std::max(1.0, content.width - 20), 0,
                                          caption.lineBreakMode());
        // The caption starts right where the text ends: a text 22 high at 10 puts it at 32.
        caption.setFrame(kxRoundRect(10, f.maxY(), size.width, size.height));
    }
}

void KXTableSubtextItemCell::setObject(const KXObject& object) {
    if (isShowing(object) && object.item()) return;
    KXTableLinkedItemCell::setObject(object);
    kxShowCaptionItem(*this, object);
}

// ---- right caption ----

KXTableRightCaptionItemCell::KXTableRightCaptionItemCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : KXTableLinkedItemCell(ui::TableViewCellStyle::Value2, std::move(reuseIdentifier)) {
    // Sets only highlight colours and wrapping; fonts, normal colours and alignment stay as the
    // Value2 cell starts out with them.
    auto s = sheet();
    textLabel().setHighlightedTextColor(s->highlightedTextColor());
    textLabel().setLineBreakMode(gfx::LineBreak::WordWrap);
    textLabel().setNumberOfLines(0);
    detailTextLabel()->setHighlightedTextColor(s->highlightedTextColor());
}

void KXTableRightCaptionItemCell::setObject(const KXObject& object) {
    if (isShowing(object) && object.item()) return;
    KXTableLinkedItemCell::setObject(object);
    kxShowCaptionItem(*this, object);
}

// ---- subtitle ----

KXTableSubtitleItemCell::KXTableSubtitleItemCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : KXTableLinkedItemCell(ui::TableViewCellStyle::Value2, std::move(reuseIdentifier)) {
    // The style argument is dropped here too, so the More button's cell, which passes Subtitle, is
    // also built with Value2.
    auto s = sheet();
    ui::Label& text = textLabel();
    text.setFont(s->tableFont());
    text.setTextColor(s->textColor());
    text.setHighlightedTextColor(s->highlightedTextColor());
    text.setTextAlignment(gfx::TextAlign::Left);
    text.setLineBreakMode(gfx::LineBreak::TruncateTail);
    text.setAdjustsFontSizeToFitWidth(true);
    ui::Label& subtitle = *detailTextLabel();
    subtitle.setFont(s->font());
    subtitle.setTextColor(s->tableSubTextColor());
    subtitle.setHighlightedTextColor(s->highlightedTextColor());
    subtitle.setTextAlignment(gfx::TextAlign::Left);
    subtitle.setContentMode(gfx::ContentMode::Top);
    subtitle.setLineBreakMode(gfx::LineBreak::TruncateTail);
    subtitle.setNumberOfLines(2);
}

KXTableSubtitleItemCell::~KXTableSubtitleItemCell() = default;

double KXTableSubtitleItemCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    auto s = sheet();
    // Counts a single line for the text and, if there is one, a single line for the subtitle,
    // matching the one-line frames in layoutSubviews. Lines of 22 and 17 give 22 + 20 + 17 = 59.
    // Texts are not measured, so long ones don't make the row grow.
    double height = s->tableFont().lineHeight() + 20;
    auto item = object.itemAs<KXTableSubtitleItem>();
    if (item && hasText(item->subtitle())) height += s->font().lineHeight();
    return height;
}

KXImageView& KXTableSubtitleItemCell::imageView2() {
    // Created on first use and added to the content view. Calling this has an effect on the
    // layout, which indents the labels whenever the view exists, so code that only wants to look
    // has to test imageView2_ instead.
    if (!imageView2_) {
        imageView2_ = std::make_shared<KXImageView>();
        contentView().addSubview(imageView2_);
    }
    return *imageView2_;
}

void KXTableSubtitleItemCell::setObject(const KXObject& object) {
    if (isShowing(object) && object.item()) return;
    KXTableLinkedItemCell::setObject(object);
    auto item = object.itemAs<KXTableSubtitleItem>();
    // Every label and the image follow the new item: what it leaves empty
    // is cleared, so a reused cell shows nothing of the row it showed before.
    textLabel().setText(item ? kxItemCellText(item->text()) : std::string());
    detailTextLabel()->setText(item ? kxItemCellText(item->subtitle()) : std::string());
    // A default image alone is enough to get an image view; the URL may be missing.
    bool hasImage = item && (!item->defaultImage().isNull() || hasText(item->imageURL()));
    if (hasImage) {
        KXImageView& image = imageView2();
        image.setDefaultImage(item->defaultImage());
        image.setURL(kxItemCellText(item->imageURL()));
    } else if (imageView2_) {
        imageView2_->setURL(std::string());
        // Emptying the URL is not enough: layoutSubviews takes the mere existence of the view as
        // the sign to indent the labels, so it is taken out of the content view and the pointer
        // dropped.
        imageView2_->removeFromSuperview();
        imageView2_.reset();
    }
    // The frames depend on whether there is an image and a subtitle, and either can change with
    // the item while the cell's size stays the same.
    setNeedsLayout();
}

void KXTableSubtitleItemCell::layoutSubviews() {
    KXTableLinkedItemCell::layoutSubviews();
    gfx::Size content = contentView().bounds().size;
    double h = content.height;
    // Subtracts the room of a square image plus a gap of 6, whether or not there is an image. At
    // 320 by 44 the labels are 270 wide, and beside an image they start at 50 and end at the right
    // edge.
    double available = content.width - (h + 6);
    ui::Label& text = textLabel();
    ui::Label& subtitle = *detailTextLabel();
    double start = 10;
    double imageRight = 0;
    if (imageView2_) {
        imageView2_->setFrame(kxRoundRect(0, 0, h, h));
        imageRight = h;
        start = imageRight + 6;
    }
    if (!subtitle.text().empty()) {
        double textHeight = kxLineHeight(text);
        double subtitleHeight = kxLineHeight(subtitle);
        // Centres both lines as one block. With h at 60 and lines of 22 and 17, top is floor(21 /
        // 2) = 10 and the subtitle follows at 32.
        double top = std::floor((h - (textHeight + subtitleHeight)) / 2);
        text.setFrame(kxRoundRect(start, top, available, textHeight));
        subtitle.setFrame(kxRoundRect(start, text.frame().maxY(), available, subtitleHeight));
    } else {
        text.setFrame(kxRoundRect(imageRight + 6, 0, available, h));
        // An empty frame takes the unused subtitle off the row while the text gets the full
        // height.
        subtitle.setFrame(gfx::Rect());
    }
}

// ---- More button ----

KXTableMoreButtonCell::KXTableMoreButtonCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : KXTableSubtitleItemCell(ui::TableViewCellStyle::Subtitle, std::move(reuseIdentifier)) {
    // Runs after the parent's constructor and so replaces the table font chosen there.
    textLabel().setFont(sheet()->tableSmallFont());
}

KXTableMoreButtonCell::~KXTableMoreButtonCell() = default;

double KXTableMoreButtonCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    // A single line of 22 would give 42, so the row is raised to 66; taller rows keep their
    // height.
    return std::max(66.0, KXTableSubtitleItemCell::rowHeightForObject(tableView, object));
}

void KXTableMoreButtonCell::setObject(const KXObject& object) {
    if (isShowing(object) && object.item()) return;
    KXTableSubtitleItemCell::setObject(object);
    auto item = object.itemAs<KXTableMoreButton>();
    // A null item counts as not loading, which stops a spinner left running by the former item.
    setAnimating(item && item->isLoading());
    textLabel().setTextColor(sheet()->moreLinkTextColor());
    // The parent chain turns selection off for an item without a URL. Setting it again afterwards
    // keeps the button selectable.
    setSelectionStyle(KXTableCellSupport::selectionStyle());
}

void KXTableMoreButtonCell::setAnimating(bool on) {
    // No change means no new layout. It also means a spinner is first created when loading first
    // starts, so a button that never loads has none.
    if (on == animating_) return;
    animating_ = on;
    if (on) {
        if (!spinner_) {
            spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
            contentView().addSubview(spinner_);
        }
        spinner_->startAnimating();
    } else if (spinner_) {
        // The spinner is stopped but kept in the content view, ready for the next load.
        spinner_->stopAnimating();
    }
    setNeedsLayout();
}

void KXTableMoreButtonCell::layoutSubviews() {
    KXTableSubtitleItemCell::layoutSubviews();
    gfx::Size content = contentView().bounds().size;
    if (spinner_) {
        gfx::Rect f = spinner_->frame();
        // Puts the spinner's right edge at 34, a gap of 6 before the labels at 40. One 20 wide and
        // high in a content view of 60 lands at x 14, y 20.
        f.origin.x = 40 - (f.size.width + 6);
        f.origin.y = std::floor(content.height / 2 - f.size.height / 2);
        spinner_->setFrame(f);
    }
    // Runs after the parent's layout and keeps the vertical position and height found there,
    // changing only the left edge and width. The labels start at 40 whether or not the spinner
    // runs, so the text doesn't jump when loading starts, and they end 6 before the right edge. An
    // empty subtitle keeps its height of 0.
    for (ui::Label* label : {&textLabel(), detailTextLabel()}) {
        gfx::Rect f = label->frame();
        label->setFrame(gfx::Rect(40, f.origin.y, content.width - 46, f.size.height));
    }
}

// ---- message ----

KXTableMessageItemCell::KXTableMessageItemCell(ui::TableViewCellStyle, std::string reuseIdentifier)
    : KXTableLinkedItemCell(ui::TableViewCellStyle::Value2, std::move(reuseIdentifier)) {
    // Only the caption, in the text label, and the text, in the detail label, are set up here.
    // Title, timestamp and image are created when an item first needs them.
    auto s = sheet();
    ui::Label& caption = textLabel();
    caption.setFont(s->font());
    caption.setTextColor(s->textColor());
    caption.setHighlightedTextColor(s->highlightedTextColor());
    caption.setTextAlignment(gfx::TextAlign::Left);
    caption.setLineBreakMode(gfx::LineBreak::TruncateTail);
    caption.setAdjustsFontSizeToFitWidth(true);
    caption.setContentMode(gfx::ContentMode::Left);
    ui::Label& text = *detailTextLabel();
    text.setFont(s->font());
    text.setTextColor(s->tableSubTextColor());
    text.setHighlightedTextColor(s->highlightedTextColor());
    text.setTextAlignment(gfx::TextAlign::Left);
    text.setContentMode(gfx::ContentMode::Left);
    text.setLineBreakMode(gfx::LineBreak::TruncateTail);
    text.setNumberOfLines(2);
}

KXTableMessageItemCell::~KXTableMessageItemCell() = default;

ui::Label& KXTableMessageItemCell::titleLabel() {
    // Creates the label on first use, so the code that clears or lays out a row tests titleLabel_
    // rather than calling this.
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<ui::Label>();
        titleLabel_->setTextColor(gfx::Color::black());
        titleLabel_->setHighlightedTextColor(gfx::Color::white());
        titleLabel_->setFont(sheet()->tableFont());
        titleLabel_->setContentMode(gfx::ContentMode::Left);
        contentView().addSubview(titleLabel_);
    }
    return *titleLabel_;
}

ui::Label& KXTableMessageItemCell::timestampLabel() {
    if (!timestampLabel_) {
        auto s = sheet();
        timestampLabel_ = std::make_shared<ui::Label>();
        timestampLabel_->setFont(s->tableTimestampFont());
        timestampLabel_->setTextColor(s->timestampTextColor());
        timestampLabel_->setHighlightedTextColor(gfx::Color::white());
        timestampLabel_->setContentMode(gfx::ContentMode::Left);
        contentView().addSubview(timestampLabel_);
    }
    return *timestampLabel_;
}

KXImageView& KXTableMessageItemCell::imageView2() {
    if (!imageView2_) {
        imageView2_ = std::make_shared<KXImageView>();
        contentView().addSubview(imageView2_);
    }
    return *imageView2_;
}

void KXTableMessageItemCell::setObject(const KXObject& object) {
    if (isShowing(object) && object.item()) return;
    KXTableLinkedItemCell::setObject(object);
    auto item = object.itemAs<KXTableMessageItem>();
    // Values the new item leaves empty clear what the previous item showed.
    if (item && hasText(item->title())) {
        titleLabel().setText(*item->title());
    } else if (titleLabel_) {
        titleLabel_->setText(std::string());
    }
    textLabel().setText(item ? kxItemCellText(item->caption()) : std::string());
    detailTextLabel()->setText(item ? kxItemCellText(item->text()) : std::string());
    if (item && item->timestamp()) {
        timestampLabel().setText(NSDateKXCategory::formatShortTime(*item->timestamp()));
    } else if (timestampLabel_) {
        timestampLabel_->setText(std::string());
    }
    if (item && hasText(item->imageURL())) {
        imageView2().setURL(*item->imageURL());
    } else if (imageView2_) {
        imageView2_->setURL(std::string());
        // Unlike the labels, the image view has to go altogether, because layoutSubviews indents
        // the row as long as it exists.
        imageView2_->removeFromSuperview();
        imageView2_.reset();
    }
    setNeedsLayout();
}

void KXTableMessageItemCell::layoutSubviews() {
    KXTableLinkedItemCell::layoutSubviews();
    gfx::Size content = contentView().bounds().size;
    double x = 10;
    if (imageView2_) {
        imageView2_->setFrame(gfx::Rect(6, 6, 34, 34));
        // The image takes 6 to 40, and a gap of 6 puts the labels at 46 instead of 10.
        x = 46;
    }
    double width = content.width - x;
    // The top of the next line. It moves down only past lines that have text, so missing ones
    // leave no hole. A title of 22 puts the caption at 28, and a caption of 17 puts the text at
    // 45; without a title the caption starts at 6.
    double y = 6;
    if (!titleLabel_ || titleLabel_->text().empty()) {
        if (titleLabel_) titleLabel_->setFrame(gfx::Rect());
    } else {
        titleLabel_->setFrame(kxRoundRect(x, 6, width, kxLineHeight(*titleLabel_)));
        y = titleLabel_->frame().size.height + 6;
    }
    ui::Label& caption = textLabel();
    if (caption.text().empty()) {
        caption.setFrame(gfx::Rect());
    } else {
        caption.setFrame(kxRoundRect(x, y, width, kxLineHeight(caption)));
        y += caption.frame().size.height;
    }
    ui::Label& text = *detailTextLabel();
    if (text.text().empty()) {
        text.setFrame(gfx::Rect());
    } else {
        // Always has room for two lines, the limit set in the constructor, even if the text fills
        // only one.
        text.setFrame(kxRoundRect(x, y, width, kxLineHeight(text) * 2));
    }
    if (!timestampLabel_ || timestampLabel_->text().empty()) {
        if (timestampLabel_) timestampLabel_->setFrame(gfx::Rect());
    } else {
        // The timestamp sits at the right edge and is made invisible while the delete confirmation
        // shows; its frame is still worked out as usual.
        timestampLabel_->setAlpha(showingDeleteConfirmation() ? 0 : 1);
        timestampLabel_->sizeToFit();
        gfx::Rect f = timestampLabel_->frame();
        f.origin.x = content.width - (f.size.width + 6);
        f.origin.y = titleLabel_ ? titleLabel_->frame().origin.y : 0;
        timestampLabel_->setFrame(f);
        if (titleLabel_) {
            gfx::Rect t = titleLabel_->frame();
            // Narrows the title so that it stops 6 before the timestamp. With content 320 wide, an
            // image and a timestamp of 50, the title goes from 274 to 212 and ends at 258, while
            // the timestamp starts at 264. This relies on the title's full width being set again
            // earlier in the same pass; otherwise it would shrink with every layout.
            t.size.width -= f.size.width + 12;
            titleLabel_->setFrame(t);
        }
    }
}

void KXTableMessageItemCell::didMoveToSuperview() {
    KXTableLinkedItemCell::didMoveToSuperview();
    // The call also comes when the cell is taken out of its parent, and then there is nothing to
    // colour.
    if (!superview()) return;
    std::optional<gfx::Color> color = backgroundColor();
    if (imageView2_) imageView2_->setBackgroundColor(color);
    if (titleLabel_) titleLabel_->setBackgroundColor(color);
    if (timestampLabel_) timestampLabel_->setBackgroundColor(color);
}

// ---- image ----

namespace {

// The row's image: the one cached for the address, else the default.
gfx::Image kxRowImage(const KXTableImageItem& item) {
    // Both the row height and the layout ask here, so they work from the same choice of image. The
    // result can still be null when nothing is cached and there is no default, and the callers
    // have to test for that.
    if (hasText(item.imageURL())) {
        gfx::Image cached = KXURLCache::sharedCache().imageForURL(*item.imageURL());
        if (!cached.isNull()) return cached;
    }
    return item.defaultImage();
}

std::shared_ptr<KXImageStyle> kxItemImageStyle(const KXTableImageItem& item) {
    // Null both when the item has no style and when its style contains no image style.
    return item.imageStyle() ? item.imageStyle()->firstStyleOfClass<KXImageStyle>() : nullptr;
}

}  // namespace

KXTableImageItemCell::KXTableImageItemCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KXTableTextItemCell(style, std::move(reuseIdentifier)), imageView2_(std::make_shared<KXImageView>()) {
    // Here the image view lives as long as the cell and is never null; a row without an image
    // gives it an empty frame instead.
    contentView().addSubview(imageView2_);
}

KXTableImageItemCell::~KXTableImageItemCell() = default;

double KXTableImageItemCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    auto item = object.itemAs<KXTableImageItem>();
    if (!item) return 20;
    double imageWidth = 0;
    double imageHeight = 0;
    auto style = kxItemImageStyle(*item);
    gfx::Image image = kxRowImage(*item);
    // The size comes from the style if it sets one, else from the image at hand, else from a 50 by
    // 50 placeholder for an image that is not there yet. The widths include the gap of 12 to the
    // text, hence 62 for the placeholder.
    if (style && !(style->size() == gfx::Size())) {
        imageWidth = style->size().width + 12;
        imageHeight = style->size().height;
    } else if (!image.isNull()) {
        imageWidth = image.size().width + 12;
        imageHeight = image.size().height;
    } else if (hasText(item->imageURL())) {
        imageWidth = 62;
        imageHeight = 50;
    }
    double textHeight = 0;
    if (hasText(item->text())) {
        // A table 320 wide with the placeholder leaves 320 - 102 = 218 for the text.
        double width = tableView.bounds().size.width - (imageWidth + 40);
        textHeight = measuredHeight(*item->text(), sheet()->tableSmallFont(), width, gfx::LineBreak::TruncateTail);
    }
    // Image and text stand side by side, so the taller one decides: an image of 50 and a text of
    // 36 give 70.
    return std::max(imageHeight, textHeight) + 20;
}

void KXTableImageItemCell::setObject(const KXObject& object) {
    if (isShowing(object) && object.item()) return;
    // The parent picks font and alignment by item type; both are set again below, so this call has
    // to come first.
    KXTableTextItemCell::setObject(object);
    auto item = object.itemAs<KXTableImageItem>();
    imageView2_->setStyle(item ? item->imageStyle() : nullptr);
    imageView2_->setDefaultImage(item ? item->defaultImage() : gfx::Image());
    imageView2_->setURL(item ? kxItemCellText(item->imageURL()) : std::string());
    auto s = sheet();
    if (dynamic_cast<KXTableRightImageItem*>(item.get())) {
        textLabel().setFont(s->tableSmallFont());
        textLabel().setTextAlignment(gfx::TextAlign::Center);
        // Drops the accessory that the linked cell may have set for the URL.
        setAccessoryType(ui::TableViewCellAccessoryType::None);
    } else {
        textLabel().setFont(s->tableFont());
        textLabel().setTextAlignment(gfx::TextAlign::Left);
    }
}

void KXTableImageItemCell::layoutSubviews() {
    KXTableTextItemCell::layoutSubviews();
    auto item = std::dynamic_pointer_cast<KXTableImageItem>(object().item());
    gfx::Size content = contentView().bounds().size;
    double cellHeight = bounds().size.height;
    ui::Label& label = textLabel();
    // With no image item or no URL the label gets the whole inset area, and the empty frame
    // removes the image of a former row.
    if (!item || imageView2_->URL().empty()) {
        label.setFrame(contentView().bounds().insetBy(kItemCellMargin, kItemCellMargin));
        imageView2_->setFrame(gfx::Rect());
        return;
    }
    gfx::Image image = kxRowImage(*item);
    // The same 50 by 50 placeholder as in the row height, so the image area fits the row before
    // the image arrives.
    gfx::Size size = image.isNull() ? gfx::Size(50, 50) : image.size();
    if (dynamic_cast<KXTableRightImageItem*>(item.get())) {
        // The 32 is 10 on either side plus the gap of 12. With content 320 wide and an image of
        // 50, the label is 238 wide and ends at 248, and the image runs from 260 to 310.
        label.setFrame(kxRoundRect(10, 10, content.width - (size.width + 32), content.height - 20));
        imageView2_->setFrame(kxRoundRect(label.frame().maxX() + 12, std::floor(cellHeight / 2 - size.height / 2),
                                          size.width, size.height));
        return;
    }
    if (auto style = kxItemImageStyle(*item)) {
        // The number is cast without a check, so the style's content modes have to line up with
        // the values of gfx::ContentMode.
        imageView2_->setContentMode(static_cast<gfx::ContentMode>(style->contentMode()));
        imageView2_->setClipsToBounds(true);
        imageView2_->setBackgroundColor(gfx::Color::clear());
        // Width and height are replaced independently, and a 0 keeps the image's own value: a
        // style of 80 by 0 on an image of 100 by 60 gives 80 by 60.
        if (style->size().width) size.width = style->size().width;
        if (style->size().height) size.height = style->size().height;
    }
    imageView2_->setFrame(kxRoundRect(10, std::floor(cellHeight / 2 - size.height / 2), size.width, size.height));
    // The mirror of the right-hand case: an image of 50 ends at 60, the label starts at 72 and,
    // with content 320 wide, ends at 310.
    label.setFrame(kxRoundRect(size.width + 22, 10, content.width - (size.width + 32), content.height - 20));
}

void KXTableImageItemCell::didMoveToSuperview() {
    KXTableTextItemCell::didMoveToSuperview();
    // Skipped when the cell is being removed and has no parent view.
    if (superview()) imageView2_->setBackgroundColor(backgroundColor());
}
