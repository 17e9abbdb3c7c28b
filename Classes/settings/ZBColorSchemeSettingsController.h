// ZBColorSchemeSettingsController: the colour scheme editor. A grouped table
// of the theme's thirteen colour slots, each with a swatch of its current
// colour, and a "Reset Color" row. Tapping a slot opens the colour picker
// (ZBColorSettingsController) with the slot's colour; when the picker goes
// away the picked colour is stored into that slot through the colour manager
// (entries and global colours). "Reset Color" stores the built-in theme as
// all thirteen slots with custom colours off. The "Preview" button opens the
// theme preview. Each appearance installs a fresh post style sheet and
// rebuilds the rows, so colours picked meanwhile show at once.
//
// Registered by name ("ZBColorSchemeSettingsController", arguments:
// {"title": the title}); the settings pages push it with the text of the row
// tapped as its title. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "core/Notifications.h"
#include "core/Value.h"
#include "graphics/Color.h"
#include "settings/ColourScreenRotation.h"
#include "shell/Screens.h"
#include "ui/TableView.h"

namespace settings {

class ZBColorSettingsController;

// The swatch of a slot's colour: a plain view whose dump line names the
// colour it shows ("rgb=128,148,176").
class ColourSwatchView : public ui::View {
public:
    ColourSwatchView(const ui::Rect& frame, const gfx::Color& color);
    const gfx::Color& color() const { return color_; }
    std::string describe() const override;

private:
    gfx::Color color_;
};

class ZBColorSchemeSettingsController : public colourscreens::TurningScreen,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZBColorSchemeSettingsController";
    static constexpr int kSwatchTag = 11;
    static constexpr int kTitleTag = 12;

    static std::shared_ptr<ZBColorSchemeSettingsController> create(std::string title = {});
    ~ZBColorSchemeSettingsController() override;

    // The slot whose picker was opened last (0 to 12).
    int selectedIndex() const { return selectedIndex_; }
    bool isPortrait() const { return isPortrait_; }
    ui::TableView* table() const { return table_.get(); }
    // The picker opened last (while it lives).
    std::shared_ptr<ZBColorSettingsController> picker() const { return picker_.lock(); }

    // Pushes the theme preview, titled "Preview".
    void PreviewThread();
    // A picked colour (the notification's payload) into slot selectedIndex();
    // a shown editor takes it at once (post styles, bar tint, rows).
    void setColorParameter(const core::Notification& notification);
    // The "Reset Color" row: the built-in theme stored as all slots, custom
    // colours off.
    void switchChanged();
    // Opens the picker of a slot, as tapping its row does.
    void openSlot(int slot);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& path) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 10; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    explicit ZBColorSchemeSettingsController(std::string title);
    void tintNavigationBar();

    bool isPortrait_ = true;
    int selectedIndex_ = 0;
    std::shared_ptr<ui::TableView> table_;
    std::weak_ptr<ZBColorSettingsController> picker_;
    core::Observation colorParameter_;
};

}  // namespace settings
