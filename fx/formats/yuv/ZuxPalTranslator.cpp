// The PAL translator (ZuxPalTranslator.h).
#include "ZuxPalTranslator.h"

#include "ZuxPalWriter.h"
#include "ZuxYuvReader.h"
#include "ZuxYuvTranslator.h"

ZUX_DEFINE_TRANSLATOR(ZuxPalTranslator)

ZuiName ZuxPalTranslator::getName() const {
    static const ZuiName name("Pal");
    return name;
}

ZuiName ZuxPalTranslator::getReadableFormats() const {
    static const ZuiName formats("Pal{pal;qnt}");
    return formats;
}

ZuiName ZuxPalTranslator::getWritableFormats() const {
    return getReadableFormats();
}

int ZuxPalTranslator::checkHeader(ZuiFile& file) const {
    return ZuxYuvTranslator::sizeCheck(file);
}

ZuxImageReader* ZuxPalTranslator::createReader() const {
    return new ZuxYuvReader;
}

ZuxImageWriter* ZuxPalTranslator::createWriter() const {
    return new ZuxPalWriter;
}
