// The fields of a compact ISO 8601 date-time, "yyyyMMddTHH:mm:ss", read at
// their fixed positions. Callers decide how strict a text must be and how a
// field's digits are read; this only knows where each field stands.
#pragma once

#include <cstddef>

#include "core/DateFormat.h"

namespace services {

// `field(start, count)` reads the field at character `start`, `count` long.
template <class Field>
core::date::Components compactDateComponents(Field field) {
    core::date::Components c;
    c.year = field(size_t{0}, size_t{4});
    c.month = field(size_t{4}, size_t{2});
    c.day = field(size_t{6}, size_t{2});
    c.hour = field(size_t{9}, size_t{2});
    c.minute = field(size_t{12}, size_t{2});
    c.second = field(size_t{15}, size_t{2});
    return c;
}

}  // namespace services
