#include "latest/LatestStyles.h"

namespace latest {

LatestRowStyle latestRowStyle() {
    LatestRowStyle s;
    s.groupName = gfx::Font::system(16);
    s.groupCount = gfx::Font::boldSystem(12);
    s.loadMoreTitle = gfx::Font::system(18);
    s.loadMoreCount = gfx::Font::system(14);
    return s;
}

}  // namespace latest
