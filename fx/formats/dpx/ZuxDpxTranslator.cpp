// The DPX translator (ZuxDpxTranslator.h).
#include "ZuxDpxTranslator.h"

#include "ZuiFile.h"
#include "ZuxDpxReader.h"

#include <cstring>

// Accepts a file by its first four bytes, in either byte order, leaving the field checks to
// ZuxDpxReader's header pass.
ZUX_DEFINE_TRANSLATOR(ZuxDpxTranslator, ZuxDpxReader, void)

int ZuxDpxTranslator::checkHeader(ZuiFile& file) const {
    char head[768];
    if (file.read(head, sizeof head) != sizeof head) return 0;
    return std::memcmp(head, "SDPX", 4) == 0 || std::memcmp(head, "XPDS", 4) == 0;
}
