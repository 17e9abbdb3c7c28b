// HTML's named character references ("eacute", "rsquo", "nbsp", ...): the
// entity sets of HTML 4.01 and XML's apos. Names are case-sensitive ("Eacute"
// and "eacute" differ). The table is constant; any thread may read it.
#pragma once

#include <cstddef>
#include <string_view>

// The code point a name (without "&" and ";") stands for; 0 for a name
// outside the table.
char32_t KXHTMLEntityCodePoint(std::string_view name);
// How many names the table holds.
size_t KXHTMLEntityCount();
