// VTRFileOut: the file-writing form of the video-tape output (ZuiVtrOut.h). Instead of
// filling a deck's frame buffer it writes each rendered frame as a raw YUV file whose name it
// looks up, frame by frame, in a frame list. It builds a graph of existing nodes, all
// children of the current root, and has no class of its own:
//
//     In -> conform (Fit, Window or Resampler to width x height) -> Resampler (impulse, to
//     width x height) -> FileOut (format "Yuv", imageName the expression
//     : zufxGetDBFileName("<list>",time), yuvFormat by the height, yuvEncode 1)
//
// The conform mode is chosen once, when the graph is built: "fit", "crop" or "resize" in
// any case, else the setting gui._vhViewerConform as it is then (0 or less Fit, 1 the
// window centring a smaller image, 2 or more Resampler). The frame list is a text file of
// lines "<frame>,<file name>" (the frame in C notation: decimal, 0x hexadecimal or 0 octal;
// the name up to the first white space); a frame whose file already exists, or that no line
// lists, gets the empty name, for which FileOut writes nothing: a render over a range
// writes the listed frames not yet on disk.
#pragma once

#include "ZuiFx.h"
#include "ZuiIPlug.h"
#include "ZuiName.h"

extern "C" {
// In, then the texts timecodeMode, inTimecode, outTimecode, duration and yuvEncode (accepted
// and not read), conformMode, conformFilter, the frame list's name, width and height (numbers
// or expressions); answers FileOut's output.
#define ZUI_VTRFILEOUT_CALL(T, I)                                                                  \
    I(In)                                                                                          \
    T(TimecodeMode) T(InTimecode) T(OutTimecode) T(Duration) T(YuvEncode) T(ConformMode)           \
        T(ConformFilter) T(FrameListFileName) T(Width) T(Height)
ZUI_CREATOR_OF_CALL_DECL(VTRFileOut, ZUI_VTRFILEOUT_CALL);
// The file the frame list names for the frame nearest to `time` (halves upward), the first
// line for that frame winning, while that file does not exist; else the empty name. The list
// is read at every call; a list that cannot be read lists nothing.
ZuiName zufxGetDBFileName(const char* frameListFileName, float time);
}
