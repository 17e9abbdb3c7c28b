// Touches live with the other input events.
#pragma once

#include "ui/Event.h"
