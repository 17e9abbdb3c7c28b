// ZBColorPreviewController: what the current theme looks like. A private
// message page with one fixed sample message ("Preview Post" from "Your
// friend": plain, bold and italic text, smilies, a quote, a link and a
// picture), laid out and drawn with the post drawer as the thread page draws
// its posts, in the theme's global colours. The sample is built here: no
// forum is asked, and its picture is drawn by the program (never fetched).
//
// Each appearance builds the sample again (on the worker road), so the
// preview always shows the colours of that moment. The drawn content's taps
// (links, videos, pictures, spoilers) do nothing here.
//
// Rows: none until the sample is in; then the title row and the message row.
// The message row's header is 20 points high with the thread layout set,
// else 54 with avatars shown and 40 without; the row is never lower than 68.
//
// Registered by name ("ZBColorPreviewController"); the colour editor pushes
// it titled "Preview". Main thread only.
#pragma once

#include <memory>
#include <string>

#include "content/ZBContentDrawer.h"
#include "core/Value.h"
#include "graphics/Image.h"
#include "settings/ColourScreenRotation.h"
#include "shell/Screens.h"
#include "ui/TableView.h"

namespace settings {

class ZBColorPreviewController : public colourscreens::TurningScreen,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZBColorPreviewController";
    // Views of the rows.
    static constexpr int kTitleLabelTag = 2;
    static constexpr int kSenderLabelTag = 4;
    static constexpr int kTimeLabelTag = 5;
    static constexpr int kAvatarTag = 6;
    static constexpr int kPostPanelTag = 7;
    // The sample's link and the address its picture is known by.
    static constexpr const char* kSampleLinkAddress = "https://www.example.com/";
    static constexpr const char* kSamplePictureAddress = "https://www.example.com/zubrik-preview-picture.png";

    static std::shared_ptr<ZBColorPreviewController> create();
    ~ZBColorPreviewController() override;

    // The sample message record, as the connector sends a private message
    // (built anew at every call; `now` is its sending time).
    static core::Value sampleMessage(double now);
    // A message record's body as content parts.
    static core::Value partsOfMessage(const core::Value& message, const std::string& forumURL = {});
    // The sample's picture (drawn, the same every time): a landscape of sky,
    // sun and hill, 154 pixels square.
    static gfx::Image samplePicture();
    // The picture's sky and hill colours.
    static gfx::Color samplePictureSky();
    static gfx::Color samplePictureHill();

    const core::Value& cellContentArray() const { return cellContentArray_; }
    const std::string& msgTitle() const { return msgTitle_; }
    bool isLoaded() const { return isLoaded_; }
    bool isPortrait() const { return isPortrait_; }
    double cellIndent() const { return cellIndent_; }
    ui::TableView* messageTableView() const { return messageTableView_.get(); }
    // The header height H of the message row for the present display settings.
    static double headerHeight();
    // The message row's height for content parts drawn `width` points wide
    // (the screen's width less the indent) under a header of `header`
    // points, at the present font size: never below 68.
    static double messageRowHeight(const core::Value& parts, double width, double header,
                                   ZBPostDrawingState& state);

    // Builds the sample on a worker; the table shows it when it is in.
    void getMessageInAnotherThread();
    void UpdateLandScapeMode();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- table ----
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return isLoaded_ ? 2 : 0; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& path) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    ZBColorPreviewController();
    class Host;
    class Pictures;
    struct Loaded {
        std::string title;
        core::Value parts;
        double sentDate = 0;
    };
    void sampleLoaded(Loaded loaded);
    double width() const;
    std::shared_ptr<ui::TableViewCell> titleCell();
    std::shared_ptr<ui::TableViewCell> messageCell();
    void DrawCellContent(ui::TableViewCell& cell, double width, double headerHeight);

    std::shared_ptr<ui::TableView> messageTableView_;
    core::Value cellContentArray_ = core::Value::array();
    std::string msgTitle_;
    std::string loadingText_;
    double sentDate_ = 0;
    bool isPortrait_ = true;
    bool isLoaded_ = false;
    double cellIndent_ = 0;
    ZBPostDrawingState drawing_;
    std::shared_ptr<Host> host_;
    std::unique_ptr<Pictures> pictures_;
};

}  // namespace settings
