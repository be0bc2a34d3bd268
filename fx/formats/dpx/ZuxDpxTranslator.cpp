// The DPX translator (ZuxDpxTranslator.h).
#include "ZuxDpxTranslator.h"

#include "ZuiFile.h"
#include "ZuxDpxReader.h"

#include <cstring>

ZuiName ZuxDpxTranslator::getName() const {
    static const ZuiName name("DPX Image");
    return name;
}

ZuiName ZuxDpxTranslator::getReadableFormats() const {
    static const ZuiName formats("Dpx{dpx}");
    return formats;
}

ZuiName ZuxDpxTranslator::getWritableFormats() const { return ZuiName(); }

int ZuxDpxTranslator::checkHeader(ZuiFile& file) const {
    char head[768];
    if (file.read(head, sizeof head) != sizeof head) return 0;
    return std::memcmp(head, "SDPX", 4) == 0 || std::memcmp(head, "XPDS", 4) == 0;
}

ZuxImageReader* ZuxDpxTranslator::createReader() const { return new ZuxDpxReader; }

ZUX_DEFINE_TRANSLATOR(ZuxDpxTranslator)
