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
// The frame numbers of the input sequence (FLsequence's list, which the caller frees with
// FLfree), or 0 when it gives none, when it refuses, or when an item has a step of 0 (which
// would stand for one frame only: on the command line it is a mistake).
int orvvFrames(const char* sequence, float** frames);
