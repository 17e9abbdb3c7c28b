/*
 * Supplies the constant 2 through a function taking no arguments.
 */
#include "services/ShellState.h"

int shellStateNumber() { return 2; }
