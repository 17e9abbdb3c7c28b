// printf-style formatting with Values as arguments.
//
// Formats are program constants (or their translations), never outside text.
// Conversions: %@ (Value::description), %d %i %u %o %x %X, %f %F %e %E %g %G,
// %s, %c, %%; flags '-', '+', ' ', '0', '#'; a width and a precision (digits or
// '*'); length modifiers hh h l ll q j z t L. Positional arguments "%2$@" are
// read too.
//
// Integers: %d and %i print the whole 64-bit value; hh and h narrow to 8 and 16
// bits as printf does (so "%02.2hhX" writes a byte as two hex digits); %u %x %X
// %o without a length modifier print a negative value that fits 32 bits as its
// 32-bit two's complement, as printf's unsigned int would. A double given to an
// integer conversion is truncated; an integer given to %f is widened.
//
// Widths and precisions of %@, %s and %c count characters, not bytes.
// A missing argument formats as nothing; an unknown conversion is copied as it is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"

namespace core {

std::string format(std::string_view fmt, std::initializer_list<Value> args);
std::string formatArgs(std::string_view fmt, const std::vector<Value>& args);

}  // namespace core
