// The X Window System's colour names, compiled in from xcolors.txt: the colour of a name
// given in any case.
#pragma once

#include <cstddef>
#include <cstdint>

// True with red, green, blue in rgb when the name is one of the table's (each spelling is
// one: "light blue" and "LightBlue" are two of its 753).
bool FLxcolor(const char* name, uint8_t rgb[3]);
// How many names the table holds.
size_t FLxcolorCount();
