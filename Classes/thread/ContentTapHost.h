// The content drawer's host for a screen that shows drawn posts: the taps on
// the drawn content (pictures, embedded pages, videos, links, spoilers) go to
// the screen's methods of the same names. The screen owns its host, so the
// drawer's weak hold on it ends with the screen.
#pragma once

#include "content/ZBContentDrawer.h"

namespace threadpage {

template <class Screen>
class ContentTapHost : public ZBContentHost {
public:
    explicit ContentTapHost(Screen& owner) : owner_(owner) {}
    void fullScreenShowTime(const ZBContentAction& a) override { owner_.fullScreenShowTime(a); }
    void gotoEmbedURL(const ZBContentAction& a) override { owner_.gotoEmbedURL(a); }
    void gotoYoutube(const ZBContentAction& a) override { owner_.gotoYoutube(a); }
    void gotoURL(const ZBContentAction& a) override { owner_.gotoURL(a); }
    void spoilerShowTime(const ZBContentAction& a) override { owner_.spoilerShowTime(a); }

private:
    Screen& owner_;
};

}  // namespace threadpage
