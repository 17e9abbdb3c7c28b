// Points the program's folders (settings, caches, documents) into a temporary
// folder for the whole test program, before anything opens the settings store.
// A test program that wants this lists the file among its sources.
#include "support/TestSupport.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::TempFoldersEnvironment);

}  // namespace
