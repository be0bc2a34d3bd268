// The PAL translator: the raw video frames of the YUV translator (ZuxYuvTranslator.h) under
// the format name "Pal" with the extensions pal and qnt. It reads all nine frame files with
// the YUV reader and writes PAL 720x576 frames only (ZuxPalWriter.h).
#pragma once

#include "ZuxImageTranslator.h"

class ZuxPalTranslator : public ZuxImageTranslator {
public:
    ZuxPalTranslator();
    // The YUV translator's check by size.
    int checkHeader(ZuiFile& file) const override;
};
