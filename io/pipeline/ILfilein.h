// The file source: reads a named image file (or an image stream handed to it) through an
// inner image reader. Properties "FileName" (frame placeholders allowed), "FrameNumber"
// (unset: the frame time), "Extension" (an explicit file type); from the tree's list,
// "PreviewScale" and "PreviewFilter".
//
// The source announces its file name as a label of its tree, so that a second source of the
// tree naming the same file reads through a connector on the first one's reader (the file
// is opened and decoded once), and a source naming the file that a sink of the tree writes
// reads the lines the sink writes rather than the file's old content. A "PreviewScale" other
// than 1 puts a resampler behind the reader ("PreviewFilter", else "auto" filters).
#pragma once

#include "ILfx.h"

class ILfield;
class ILimage;
class ILimgin;
class ILresampler;

class ILfilein : public ILfx {
public:
    ILfilein();
    // Reads the stream, taken over by the inner reader. One image is read: the stream is
    // closed at the end of the frame.
    explicit ILfilein(ILimage* stream);
    ~ILfilein() override;

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int readline(ILline* line) override;
    int skipline(int n) override;
    int flush() override;
    ILfx* instanciate() override { return new ILfilein; }

    ILimgin* reader;      // own reader; null while a shared one is read
    ILresampler* preview; // kept from frame to frame while previews are wanted
    ILfx* source;         // connector on the reader being read, own or shared
    ILfx* current;        // what lines are pulled from
    int external;
    void* label;
    float frame;

private:
    void droplabel();
    // Reads through a connector on the reader (or writer) of another operator of the tree
    // that announced the file name: 1 when done, 0 when there is none, -1 on failure.
    // `prepared` tells whether the operator read is a reader that this source initialised.
    int share(const char* name, float t, bool& prepared);
    // Puts the preview resampler behind the connector, or drops it: 0 or -1.
    int setpreview(float t);
    ILfield* m_fields; // own copy of the header fields handed downstream
};
