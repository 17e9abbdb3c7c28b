// A module's source that reaches into its own sub-folder, which is a layer
// above it: the quoted include opens the file beside it first.
#include "screens/ZBQueueController.h"
