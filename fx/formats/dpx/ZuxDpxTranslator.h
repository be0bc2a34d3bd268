// The DPX translator: makes DPX files readable through the translator registry. It reads
// one kind of DPX file only (ZuxDpxReader.h) and writes none.
#pragma once

#include "ZuxImageTranslator.h"

class ZuxDpxTranslator : public ZuxImageTranslator {
public:
    // "DPX Image".
    ZuiName getName() const override;
    // "Dpx{dpx}".
    ZuiName getReadableFormats() const override;
    // The null name: no writable format, so findWriter never answers this translator.
    ZuiName getWritableFormats() const override;
    // True when the file has at least 768 bytes and begins with "SDPX" (big-endian) or
    // "XPDS" (little-endian).
    int checkHeader(ZuiFile& file) const override;
    ZuxImageReader* createReader() const override;
};
