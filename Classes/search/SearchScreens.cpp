#include "search/SearchScreens.h"

#include "shell/Screens.h"

namespace search {

void registerScreens() {}

}  // namespace search
