// The windows a screen is tried in, each made by a script step's resize: a
// tablet upright, the tablet sideways and the phone, with the screen's width
// then.
#pragma once

namespace shelltest {

struct TriedWindow {
    const char* resize;
    double width;
};

inline constexpr TriedWindow kTabletAndPhoneWindows[] = {
    {"[800, 1100]", 768},
    {"[1100, 800]", 1024},
    {"[320, 480]", 320},
};

}  // namespace shelltest
