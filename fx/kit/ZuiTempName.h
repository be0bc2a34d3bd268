// Writing an image file under a temporary name beside it: every image writer writes a frame
// into a new file in the target's directory and renames it over the target only when the
// frame is complete (ZuiSafeSave.h), so that a failed or interrupted write never leaves a
// truncated file under the final name and never destroys the previous one.
//
//     ZuiTempName t;
//     if (t.begin(target) != 0) report(target, t.reason());
//     ... write t.fd(), or t.close() and open t.name() through the file layer ...
//     if (ok) { if (t.commit() != 0) report(target, t.reason()); } else t.discard();
//
// What this adds to the safe save is the file layer's view of names: names the file layer
// does not open as plain files (commands "|cmd" and "pipe:cmd", the standard streams "-",
// "stdout", "stderr", "mmap:" names, URLs, names the file layer remaps) and existing targets
// that are not regular files or links (devices, named pipes) are written in place: nothing
// to rename.
#pragma once

#include "ZuiSafeSave.h"

class ZuiTempName : public ZuiSafeSave {
public:
    // Prepares the writing of `target`: makes the temporary file (open for reading and
    // writing on fd()), or settles on writing in place. 0, or -1 (the directory is missing
    // or not writable, the target is a directory, ...). A pending temporary of an earlier
    // begin is discarded first.
    int begin(const char* target);

    // Whether a name is written in place (see above); exposed for writers that open their
    // own streams.
    static bool writesInPlace(const char* target);
};
