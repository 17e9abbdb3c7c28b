#include "forums/ForumScreens.h"

namespace forums {

void registerScreens() {}

}  // namespace forums
