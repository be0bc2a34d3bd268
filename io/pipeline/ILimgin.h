// The image reader: delivers the lines of one native image stream, opened from a named file
// ("FileName" with frame placeholders, "FrameNumber" unset: the frame time, "Extension": an
// explicit file type) or handed in at construction. It hands downstream the stream's header
// fields with the file name ('NAM') and the stream's two version numbers ('VRS', 'REV')
// added. The stream is closed at the end of each frame; a stream read from standard input
// is first drained to the end of its image, so that the next frame reads the next image.
#pragma once

#include "ILfx.h"

class ILimage;

class ILimgin : public ILfx {
public:
    ILimgin();
    // Takes over a stream; the reader then never opens a file itself.
    explicit ILimgin(ILimage* stream);
    ~ILimgin() override;

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int readline(ILline* line) override;
    int skipline(int n) override;
    int flush() override;
    // A reader is never copied.
    ILfx* instanciate() override { return nullptr; }

    int refcount;
    ILimage* image;
    int external;
    int linesread;
    int skiplines;
    float frame;

private:
    // Reports a failed read (not for standard input) and closes the stream: -1.
    int failed();
    void freefields();
};
