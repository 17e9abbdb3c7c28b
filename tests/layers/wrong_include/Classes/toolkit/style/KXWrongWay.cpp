// A toolkit source that reaches up into the services: the include checker
// must refuse it (the layer tests run it on this folder).
#include "core/Value.h"
#include "services/ShellState.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/style/KXHost.h"
