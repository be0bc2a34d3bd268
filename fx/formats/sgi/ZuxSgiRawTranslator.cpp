// The verbatim SGI translator: the SGI reader and the verbatim writer.
#include "ZuxSgiRawTranslator.h"

#include "ZuxSgiRawWriter.h"
#include "ZuxSgiReader.h"

ZuxSgiRawTranslator::ZuxSgiRawTranslator()
    : ZuxSgiTranslator(ZuxSgiRawTranslatorRow,
                       ZuxTranslatorNodes::of<ZuxSgiReader, ZuxSgiRawWriter>()) {}

ZUX_REGISTER_TRANSLATOR(ZuxSgiRawTranslator)
