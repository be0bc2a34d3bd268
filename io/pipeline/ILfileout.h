// The file sink: writes every line that passes through it into a named image file (the
// native image stream, or a foreign format through the file layer's converters) and hands
// the same lines on, so that it may also stand inside a chain. Properties "FileName" (frame
// placeholders allowed), "FrameNumber" (unset: the frame time), "Extension" (an explicit
// file type), and "Passthrough" (from the tree's list: non-zero writes nothing). The file
// always receives the whole image: lines its consumer does not pull are pulled and written
// at the end of the frame. A failed write or close is reported with the file name and makes
// the frame fail.
#pragma once

#include "ILfx.h"

class ILimage;

class ILfileout : public ILfx {
public:
    ILfileout();
    ~ILfileout() override;

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int readline(ILline* line) override;
    int skipline(int n) override;
    int flush() override;
    ILfx* instanciate() override { return new ILfileout; }

    ILimage* image;
    int lineswritten;
    void* label;
    float frame;
    ILline outline;
    void** slots[3]; // addresses of outline's parts, null for a part the image lacks
    int passthrough;

private:
    // Pulls one line from the input into the stream, copies the region's part of it to the
    // caller's buffers (none for null) and writes it: 0 or -1.
    int writeline(ILline* line);
    // Deletes the stream after closing it: 0, or -1 after a message when the close failed.
    int closeimage();
    char* m_name; // the file name of the current frame
};
