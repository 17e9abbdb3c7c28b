/*
 * Declares the int function whose definition in ShellState.cpp returns 2.
 */
#pragma once

int shellStateNumber();
