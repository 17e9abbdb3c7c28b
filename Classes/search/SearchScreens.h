// The forum's search screens, registered with the shell by class name:
// ZBNewSearchController (the Search tab) and the search results.
#pragma once

namespace search {

// Main thread, at start (and by tests after clearing the registry).
void registerScreens();

}  // namespace search
