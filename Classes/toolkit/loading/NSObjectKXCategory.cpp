/*
 * Finds the address of an object in the URL map of the shared navigator; the member function and
 * the unnamed form both end in the same named lookup.
 */
#include "toolkit/loading/NSObjectKXCategory.h"

#include "toolkit/loading/KXNavigator.h"

namespace NSObjectKXCategory {

std::optional<std::string> URLValue(const KXURLObject& object) { return URLValueWithName(object, {}); }

std::optional<std::string> URLValueWithName(const KXURLObject& object, std::string_view name) {
    return KXNavigator::navigator().URLMap().URLForObjectWithName(object, name);
}

}  // namespace NSObjectKXCategory

std::optional<std::string> KXURLObject::URLValueWithName(std::string_view name) const {
    return NSObjectKXCategory::URLValueWithName(*this, name);
}
