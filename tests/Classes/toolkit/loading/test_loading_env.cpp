// The program's folders (settings above all: the navigator saves its history
// there) live in a temporary folder for the whole test program.
#include "support/TestSupport.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::TempFoldersEnvironment);

}  // namespace
