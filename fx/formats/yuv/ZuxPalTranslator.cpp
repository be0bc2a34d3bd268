// The PAL translator (ZuxPalTranslator.h).
#include "ZuxPalTranslator.h"

#include "ZuxPalWriter.h"
#include "ZuxYuvReader.h"
#include "ZuxYuvTranslator.h"

ZUX_DEFINE_TRANSLATOR(ZuxPalTranslator, ZuxYuvReader, ZuxPalWriter)

int ZuxPalTranslator::checkHeader(ZuiFile& file) const {
    // Frame sizes other than PAL pass too, matching the shared YUV reader; only writing is
    // restricted.
    return ZuxYuvTranslator::sizeCheck(file);
}
