// The DPX translator: makes DPX files readable through the translator registry. It reads
// one kind of DPX file only (ZuxDpxReader.h) and writes none: with no writable format,
// findWriter never answers it.
#pragma once

#include "ZuxImageTranslator.h"

class ZuxDpxTranslator : public ZuxImageTranslator {
public:
    ZuxDpxTranslator();
    // True when the file has at least 768 bytes and begins with "SDPX" (big-endian) or
    // "XPDS" (little-endian).
    int checkHeader(ZuiFile& file) const override;
};
