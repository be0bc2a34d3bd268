// The verbatim SGI translator: names and the verbatim writer.
#include "ZuxSgiRawTranslator.h"

#include "ZuxSgiRawWriter.h"

ZUX_DEFINE_TRANSLATOR(ZuxSgiRawTranslator);

ZuiName ZuxSgiRawTranslator::getName() const {
    return ZuiName("SgiRaw");
}
ZuiName ZuxSgiRawTranslator::getReadableFormats() const {
    return ZuiName("SgiRaw{}");
}
ZuiName ZuxSgiRawTranslator::getWritableFormats() const {
    return getReadableFormats();
}
ZuxImageWriter* ZuxSgiRawTranslator::createWriter() const {
    return new ZuxSgiRawWriter;
}
