// The end of the flipbook's operator tree: a sink line operator that hands every line of
// every rendered frame to its display (ILviewshare), which keeps the frames and plays them
// in a window. "Compare" names a label of the tree or an image file shown beside the frame,
// brought to 8 bits and cropped to the frame's size.
#pragma once

#include "ILfx.h"

#include <string>

class ILviewshare;

class ILviewer : public ILfx {
public:
    ILviewer();
    ~ILviewer() override;

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int readline(ILline* line) override;
    int skipline(int n) override;
    int flush() override;
    ILfx* instanciate() override { return new ILviewer; }

    // The process-wide monitor flag, the default of every viewer's "Monitor".
    static int monitorflag;

    ILviewshare* display = nullptr;
    ILfx* comparesrc = nullptr;
    ILfx* comparebytes = nullptr;
    ILfx* comparecrop = nullptr;
    std::string comparename;
    ILline compareline = {nullptr, nullptr, nullptr};
    ILline inputline = {nullptr, nullptr, nullptr};
    int inready = 0;
    int passthrough = 0;

private:
    void dropcompare();
    std::string m_imagename, m_comparename;
};
