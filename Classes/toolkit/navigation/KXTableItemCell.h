// The cells of the text-based table items: a linked base and the cells for
// text, caption, subtext, right-caption, subtitle, "load more", message and
// image items.
//
// Each cell class answers a row height for an item (rowHeightForObject; W is
// the table's width, m its cell margin: 10 grouped, 0 plain) and shows an
// item handed to it with setObject. Fonts, colours and the selection style
// come from the global style sheet.
//
// A cell that is reused shows only the new item: every label and image of
// the previous item is cleared when the cell receives nothing before reuse,
// and when it is handed another item.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableView.h"

namespace ui {
class Label;
class ActivityIndicatorView;
}  // namespace ui
class KXImageView;

// The base of the item cells: keeps the item and sets the accessory and the
// selection style from its addresses.
class KXTableLinkedItemCell : public KXTableViewCell {
public:
    static constexpr const char* kClassName = "KXTableLinkedItemCell";
    using KXTableViewCell::KXTableViewCell;

    KXObject object() const override { return item_; }
    void setObject(const KXObject& object) override;

protected:
    const std::shared_ptr<KXTableLinkedItem>& linkedItem() const { return item_; }
    // Whether `object` is the item shown now.
    bool isShowing(const KXObject& object) const { return object.item() == item_; }

private:
    std::shared_ptr<KXTableLinkedItem> item_;
};

class KXTableTextItemCell : public KXTableLinkedItemCell {
public:
    static constexpr const char* kClassName = "KXTableTextItemCell";
    KXTableTextItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                        std::string reuseIdentifier = {});

    // The sheet's font for long-text and gray-text items, tableFont otherwise.
    static gfx::Font textFontForItem(const KXTableItem* item);
    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);

    void setObject(const KXObject& object) override;
    void layoutSubviews() override;
};

class KXTableCaptionItemCell : public KXTableLinkedItemCell {
public:
    static constexpr const char* kClassName = "KXTableCaptionItemCell";
    KXTableCaptionItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value2,
                           std::string reuseIdentifier = {});

    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);

    ui::Label& captionLabel() { return textLabel(); }
    void setObject(const KXObject& object) override;
    void layoutSubviews() override;
};

class KXTableSubtextItemCell : public KXTableLinkedItemCell {
public:
    static constexpr const char* kClassName = "KXTableSubtextItemCell";
    KXTableSubtextItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value2,
                           std::string reuseIdentifier = {});

    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);

    ui::Label& captionLabel() { return textLabel(); }
    void setObject(const KXObject& object) override;
    void layoutSubviews() override;
};

class KXTableRightCaptionItemCell : public KXTableLinkedItemCell {
public:
    static constexpr const char* kClassName = "KXTableRightCaptionItemCell";
    KXTableRightCaptionItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value2,
                                std::string reuseIdentifier = {});

    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object) { return 44; }

    ui::Label& captionLabel() { return textLabel(); }
    void setObject(const KXObject& object) override;
};

class KXTableSubtitleItemCell : public KXTableLinkedItemCell {
public:
    static constexpr const char* kClassName = "KXTableSubtitleItemCell";
    KXTableSubtitleItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value2,
                            std::string reuseIdentifier = {});
    ~KXTableSubtitleItemCell() override;

    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);

    ui::Label& subtitleLabel() { return *detailTextLabel(); }
    // Made on first use.
    KXImageView& imageView2();
    KXImageView* imageView2IfMade() const { return imageView2_.get(); }

    void setObject(const KXObject& object) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<KXImageView> imageView2_;
};

class KXTableMoreButtonCell : public KXTableSubtitleItemCell {
public:
    static constexpr const char* kClassName = "KXTableMoreButtonCell";
    KXTableMoreButtonCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                          std::string reuseIdentifier = {});
    ~KXTableMoreButtonCell() override;

    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);

    // The gray spinner, made when the cell first animates.
    ui::ActivityIndicatorView* activityIndicatorView() const { return spinner_.get(); }
    bool animating() const { return animating_; }
    void setAnimating(bool on);

    void setObject(const KXObject& object) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    bool animating_ = false;
};

class KXTableMessageItemCell : public KXTableLinkedItemCell {
public:
    static constexpr const char* kClassName = "KXTableMessageItemCell";
    KXTableMessageItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value2,
                           std::string reuseIdentifier = {});
    ~KXTableMessageItemCell() override;

    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object) { return 90; }

    ui::Label& captionLabel() { return textLabel(); }
    // Made on first use.
    ui::Label& titleLabel();
    ui::Label& timestampLabel();
    KXImageView& imageView2();
    ui::Label* titleLabelIfMade() const { return titleLabel_.get(); }
    ui::Label* timestampLabelIfMade() const { return timestampLabel_.get(); }
    KXImageView* imageView2IfMade() const { return imageView2_.get(); }

    void setObject(const KXObject& object) override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> timestampLabel_;
    std::shared_ptr<KXImageView> imageView2_;
};

class KXTableImageItemCell : public KXTableTextItemCell {
public:
    static constexpr const char* kClassName = "KXTableImageItemCell";
    KXTableImageItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                         std::string reuseIdentifier = {});
    ~KXTableImageItemCell() override;

    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);

    KXImageView& imageView2() { return *imageView2_; }

    void setObject(const KXObject& object) override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    std::shared_ptr<KXImageView> imageView2_;
};
