// The fonts of the Latest screen's own rows: the forum group row (its name
// and its topic count) and the load-more row (its title and its count). Their
// colours are the topic rows' (shell::TopicRowStyle). Read when a row is
// built; main thread.
#pragma once

#include "graphics/Font.h"

namespace latest {

struct LatestRowStyle {
    gfx::Font groupName;
    gfx::Font groupCount;
    gfx::Font loadMoreTitle;
    gfx::Font loadMoreCount;
};
LatestRowStyle latestRowStyle();

}  // namespace latest
