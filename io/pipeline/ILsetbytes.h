// The byte-depth operator: converts the colour samples of its input to 1 byte, 2 bytes or
// float ("Bytes" 1, 2 or 4); depth and aux pass untouched. Widening converts in place in the
// caller's line; narrowing reads the input's colour into a line buffer of its own.
#pragma once

#include "ILfx.h"

class ILsetbytes : public ILfx {
public:
    ILsetbytes();
    ~ILsetbytes() override;

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int readline(ILline* line) override;
    ILfx* instanciate() override { return new ILsetbytes; }

    void* buffer;
    long buffersize;
    int mode; // 0 none; 1 16-bit to 8, 2 float to 8, 3 8 to 16, 5 float to 16, 6 8 to float,
              // 7 16 to float

private:
    int m_inbytes;
};
