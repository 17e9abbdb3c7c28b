// ZBColorSettingsController: the colour picker the colour editor opens for
// one slot of the theme. A grouped table of four rows: the sample of the
// colour being picked, then red, green and blue, each a slider from 0 to 1
// beside a number field that shows the component from 0 to 255.
//
// A slider sets its component and its field; a number typed into a field
// sets the component and its slider when it is at most 255 (an empty field
// gives 0); a larger number is refused by putting the field back to the
// component (truncated). Tapping the sample row or moving a slider ends the
// typing. Opening the picker turns custom colours on; each time it goes away
// it posts kSetColorParameterNotification with the picked colour as a theme
// colour entry (its payload, a core::Value), whether or not it changed.
//
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/Notifications.h"
#include "core/Value.h"
#include "settings/ColourScreenRotation.h"
#include "shell/Screens.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace ui {
class Slider;
}

namespace settings {

// Posted by the picker as it goes away; the payload is the picked colour's
// theme colour entry ({"Red", "Green", "Blue"} numbers), no user info.
inline constexpr const char* kSetColorParameterNotification = "setColorParameter";

class ZBColorSettingsController : public colourscreens::TurningScreen,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "ZBColorSettingsController";
    // The number fields (red, green, blue) and their sliders.
    static constexpr int kRedFieldTag = 1000;
    static constexpr int kSliderTagOffset = 3;
    static constexpr int kSampleViewTag = 1010;

    // Components are fractions from 0 to 1.
    static std::shared_ptr<ZBColorSettingsController> initWithRedGreenBlue(double red, double green, double blue);
    ~ZBColorSettingsController() override;

    double red() const { return rgb_[0]; }
    double green() const { return rgb_[1]; }
    double blue() const { return rgb_[2]; }
    // The number field of a component (0 red, 1 green, 2 blue).
    ui::TextField& field(int component) const { return *fields_[size_t(component)]; }
    // The slider of a component (null before its row was shown).
    ui::Slider* slider(int component) const;
    ui::View& sampleColorView() const { return *sample_; }
    ui::TableView* table() const { return table_.get(); }
    bool isPortrait() const { return isPortrait_; }

    // The slider actions.
    void setRed();
    void setGreen();
    void setBlue();
    // A field's text changed.
    void textFieldDidChange(ui::TextField& field);
    void updateSampleColor();
    // Ends the typing in all three fields.
    void resignActive();
    // The entry that goes out when the picker goes away.
    core::Value pickedEntry() const;

    // The text a field shows for a component (0 to 1): "%3.f" of it × 255.
    static std::string componentText(double component);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView&) override { return 4; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& path) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 30; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // ---- fields ----
    bool textFieldShouldReturn(ui::TextField&) override { return false; }

private:
    ZBColorSettingsController(double red, double green, double blue);
    void sliderMoved(int component);
    double screenWidth() const;

    std::array<double, 3> rgb_{};
    bool isPortrait_ = true;
    std::shared_ptr<ui::View> sample_;
    std::array<std::shared_ptr<ui::TextField>, 3> fields_;
    std::array<std::shared_ptr<ui::Slider>, 3> sliders_;
    std::shared_ptr<ui::TableView> table_;
    std::array<core::Observation, 3> textChanges_;
};

}  // namespace settings
