// The flipbook program's option words (t, fps, nofork, fullscreen, view, compare, monitor,
// z, zoom and the display word), registered with the command-word registry.
#pragma once

#include "LKfx.h"

// The view word; calling it makes sure every word of the program is registered.
LKfx* orvvViewWord();
