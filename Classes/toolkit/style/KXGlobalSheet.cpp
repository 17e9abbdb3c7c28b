/*
 * Looks up the installed sheet on each call, so a later replacement is picked up; the fallback is
 * built once.
 */
#include "toolkit/style/KXGlobalSheet.h"

std::shared_ptr<const KXDefaultStyleSheet> KXGlobalDefaultSheet() {
    if (auto sheet = std::dynamic_pointer_cast<const KXDefaultStyleSheet>(KXStyleSheet::globalStyleSheet())) {
        return sheet;
    }
    static const auto fallback = std::make_shared<const KXDefaultStyleSheet>();
    return fallback;
}
