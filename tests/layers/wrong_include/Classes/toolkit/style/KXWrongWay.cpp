// A toolkit source that reaches up into the services in every way an include
// can be written (quoted from a root, in angle brackets, relative): the
// include checker must refuse those and nothing else (the layer tests compare
// what it reports on this folder with wrong_include.expected).
#include "core/Value.h"
#include "services/ShellState.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/style/KXHost.h"
#include <services/ZBDataManager.h>
#include "../../services/ShellState.h"
#  include   <toolkit/loading/KXURLRequest.h>
#include "KXHost.h"
#include "../loading/KXURLRequest.h"
// A library's header in a folder named like one of ours, and the system's:
// no file of ours, not checked.
#include <json/json.h>
#include <string>
