/*
 * Supplies the constant 1 through a function taking no arguments.
 */
#include "toolkit/style/KXStyle.h"

int styleNumber() { return 1; }
