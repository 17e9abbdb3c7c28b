// The colours and fonts of the global style sheet, as the toolkit's views
// read them: the installed sheet when it is a KXDefaultStyleSheet (or one of
// its subclasses), else a default sheet kept for that purpose.
#pragma once

#include <memory>

#include "toolkit/style/KXDefaultStyleSheet.h"

std::shared_ptr<const KXDefaultStyleSheet> KXGlobalDefaultSheet();
