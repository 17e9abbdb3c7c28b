// A photo thumbnail: a style-drawn button ("thumbView:" of the global style
// sheet) on the sheet's thumbnail background, showing the picture at an
// address (loaded through the request queue and the URL cache).
#pragma once

#include <string>

#include "toolkit/style/KXTButton.h"

class KXThumbView : public KXTButton {
public:
    explicit KXThumbView(const ui::Rect& frame = {});
    ~KXThumbView() override;

    // The thumbnail's address (empty: none).
    std::string thumbURL() const { return imageForState(0); }
    void setThumbURL(const std::string& url) { setImageForState(url, 0); }
};
