// The RLA translator (ZuxRlaTranslator.h).
#include "ZuxRlaTranslator.h"

#include "ZuiFile.h"
#include "ZuxRlaHeader.h"
#include "ZuxRlaReader.h"
#include "ZuxRlaWriter.h"

ZuiName ZuxRlaTranslator::getName() const {
    static const ZuiName name("Rla");
    return name;
}

ZuiName ZuxRlaTranslator::getReadableFormats() const {
    static const ZuiName formats("Rla{rla}|Rpf{rpf}");
    return formats;
}

ZuiName ZuxRlaTranslator::getWritableFormats() const { return getReadableFormats(); }

int ZuxRlaTranslator::checkHeader(ZuiFile& file) const {
    ZuxRlaHeader h;
    if (file.read(&h, sizeof h) != sizeof h) return 0;
    h.swap();
    return h.plausible();
}

ZuxImageReader* ZuxRlaTranslator::createReader() const { return new ZuxRlaReader; }

ZuxImageWriter* ZuxRlaTranslator::createWriter() const { return new ZuxRlaWriter; }

ZUX_DEFINE_TRANSLATOR(ZuxRlaTranslator)
