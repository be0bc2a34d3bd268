// The flipbook program's option words (t, fps, nofork, fullscreen, view, compare, monitor,
// z, zoom and the display word), registered with the command-word registry.
#pragma once

#include "LKfx.h"

class ILtree;

// The view word; calling it makes sure every word of the program is registered.
LKfx* orvvViewWord();
// The program's tree before its options: the properties that its operators read (motion
// blur off, no input or output file yet, the box preview filter, square pixels), "t" = 0 in
// its scope, and the tree as the default object of XL code run in that scope.
ILtree* orvvNewTree();
