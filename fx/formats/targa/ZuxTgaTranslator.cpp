// The Targa translator.
#include "ZuxTgaTranslator.h"

#include "ZuxTgaReader.h"
#include "ZuxTgaWriter.h"

ZUX_DEFINE_TRANSLATOR(ZuxTgaTranslator);

namespace {

const ZuiName& formats() {
    static const ZuiName name("Targa{tga}");
    return name;
}

} // namespace

ZuiName ZuxTgaTranslator::getName() const {
    return ZuiName("Targa Image");
}
ZuiName ZuxTgaTranslator::getReadableFormats() const {
    return formats();
}
ZuiName ZuxTgaTranslator::getWritableFormats() const {
    return formats();
}

int ZuxTgaTranslator::checkHeader(ZuiFile&) const {
    return 0;
}

ZuxImageReader* ZuxTgaTranslator::createReader() const {
    return new ZuxTgaReader;
}
ZuxImageWriter* ZuxTgaTranslator::createWriter() const {
    return new ZuxTgaWriter;
}
