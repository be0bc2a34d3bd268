// The SGI translator ("Sgi"): files of magic number 474, one to four planes of 8 or 16 bits,
// verbatim or run-length coded, big-endian (and, for reading, little-endian). Found by the
// suffixes sgi, bw, rgb, rgba and icon, or by the two magic bytes in either order; its
// writer (ZuxSgiWriter.h) run-length codes by default.
#pragma once

#include "ZuxImageTranslator.h"

class ZuxSgiTranslator : public ZuxImageTranslator {
public:
    ZuxSgiTranslator();
    // True when the first two bytes are 01 DA or DA 01.
    int checkHeader(ZuiFile& file) const override;

protected:
    // The verbatim translator's: its own row and nodes, this header check.
    using ZuxImageTranslator::ZuxImageTranslator;
};
