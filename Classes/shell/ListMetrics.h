// The sizes of a list screen in one table, and the frames they give for the
// width and height (W × H) the screen is laid out for: its view's bounds, or
// the screen's size in the orientation it turns to. A screen whose numbers
// differ takes a copy of standard() and changes those fields.
#pragma once

#include "graphics/Geometry.h"
#include "ui/View.h"

namespace shell {

struct ListMetrics {
    // What the device is, for the numbers that depend on it.
    enum class Device { Phone, TallPhone, Tablet };
    struct ByDevice {
        double phone;
        double tallPhone;
        double tablet;
        double operator()(Device d) const { return d == Device::Tablet ? tablet : d == Device::TallPhone ? tallPhone : phone; }
    };
    struct ByOrientation {
        double portrait;
        double landscape;
        double operator()(bool isPortrait) const { return isPortrait ? portrait : landscape; }
    };

    // The sub-tab bar heading a table.
    double tabBarHeight = 41;
    // The pull-to-refresh header above the first row, and how far a pull
    // arms it.
    double refreshHeaderHeight = 200;
    double pullThreshold = 60;
    // The load-more footer below the last row.
    double footerHeight = 200;
    // How far past the content's height a pull up arms the footer.
    ByDevice loadMorePortrait{-270, -400, -814};
    ByDevice loadMoreLandscape{-160, -160, -588};
    // The empty-list label: inset from both sides, height, and top below the
    // middle of the screen.
    double emptyLabelInset = 10;
    double emptyLabelHeight = 122;
    ByOrientation emptyLabelTop{-80, -30};
    // The empty-list picture's top, from the middle of the screen.
    ByOrientation emptyPictureTop{-170, -110};
    // The loading label's top, from the middle of the screen.
    double activityLabelTop = -90;
    // Height taken from the screen by the bars around the tables.
    ByOrientation tableCutPhone{113, 100};
    ByOrientation tableCutTablet{113, 113};
    // Width taken from the screen around the title view.
    ByOrientation titleCut{180, 170};

    static const ListMetrics& standard();

    // ---- frames ----
    // Whole points: the middle of a height of odd points rounds down.
    static double middle(double height);
    ui::Rect tableFrame(gfx::Size extent, bool portrait, Device device) const;
    ui::Rect tabBarFrame(double width) const { return ui::Rect(0, 0, width, tabBarHeight); }
    ui::Rect refreshHeaderFrame(double width) const {
        return ui::Rect(0, -refreshHeaderHeight, width, refreshHeaderHeight);
    }
    ui::Rect footerFrame(double contentHeight, double width) const {
        return ui::Rect(0, contentHeight, width, footerHeight);
    }
    ui::Rect emptyLabelFrame(gfx::Size extent, bool portrait) const;
    // The picture centred across the width.
    ui::Rect emptyPictureFrame(gfx::Size extent, bool portrait, gfx::Size picture) const;
    double titleWidth(double width, bool portrait) const { return width - titleCut(portrait); }
    // The content offset past which a pull up arms the footer.
    double loadMoreThreshold(double contentHeight, bool portrait, Device device) const {
        return contentHeight + (portrait ? loadMorePortrait(device) : loadMoreLandscape(device));
    }
    // The device from the shell's settings ("IsOniPad", "IsOniPhone5").
    static Device currentDevice();
};

}  // namespace shell
