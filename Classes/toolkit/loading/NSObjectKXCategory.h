// NSObject(KXCategory): the address of an object through the shared
// navigator's URL map (its generator patterns, KXURLMap::fromToURL).
//
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/loading/KXURLPattern.h"

namespace NSObjectKXCategory {

// The address the map writes for the object; nothing when no generator fits.
std::optional<std::string> URLValue(const KXURLObject& object);
// The same for a named mapping.
std::optional<std::string> URLValueWithName(const KXURLObject& object, std::string_view name);

}  // namespace NSObjectKXCategory
