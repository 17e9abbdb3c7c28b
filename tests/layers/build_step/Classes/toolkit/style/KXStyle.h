/*
 * Declares the int function whose definition in KXStyle.cpp returns 1.
 */
#pragma once

int styleNumber();
