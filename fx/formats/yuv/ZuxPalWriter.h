// The PAL writer node: the YUV writer (ZuxYuvWriter.h) fixed to PAL 720x576 frames, its
// yuvFormat hidden (neither a control nor saved).
#pragma once

#include "ZuxYuvWriter.h"

class ZuxPalWriter : public ZuxYuvWriter {
public:
    // "ZuxPalWriter", registered under "ZuxYuvWriter".
    ZUI_NODE_CLASS();

    ZuxPalWriter();
    ~ZuxPalWriter() override;
};
