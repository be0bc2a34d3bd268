// The row constants of the table rows that docs/writing-a-translator.md adds to
// ZuxTranslators.def, for every compilation of the guides' program (the row's file is
// extracted ahead of the library's table on the program's include path): in the library,
// ZuxImageTranslator.h makes them from the table itself.
#pragma once

#include "ZuxImageTranslator.h"

#define ZUX_TRANSLATOR ZUX_TRANSLATOR_ROW
#include "ZuxTranslators.def"
#undef ZUX_TRANSLATOR
