/*
 * Reads the page size from the shared settings or given ones; 0 or 101 would give 20.
 */
#include "services/StoredNumbers.h"

#include "core/Settings.h"

namespace storednumbers {

int64_t perPageSetting() { return perPageSetting(core::Settings::shared()); }

int64_t perPageSetting(const core::Settings& settings) {
    return settings.integerInRange("newKLengthKey", 1, kMaxPerPage, kDefaultPerPage);
}

}  // namespace storednumbers
