// The program's own storage refusing a write (a full or read-only disk): said
// once per run.
//
// The settings store and the cache store note each write the file system
// refuses here; the program goes on with what it holds in memory. The first
// refusal of a run goes to the handler the user interface installs (which
// tells the user once that changes cannot be saved); later ones are only
// counted. A refusal noted before any handler is installed is handed to the
// handler when it comes.
#pragma once

#include <functional>

#include "core/Error.h"

namespace core {

using StorageRefusedHandler = std::function<void(const Error& why)>;

// Any thread. An empty handler takes the current one away.
void setStorageRefusedHandler(StorageRefusedHandler handler);
// Any thread: a write of the program's own files failed for `why`.
void noteStorageRefused(const Error& why);
// Refusals noted in this run.
int storageRefusals();
// Forgets the refusals and the handler (tests).
void resetStorageRefusedForTesting();

}  // namespace core
