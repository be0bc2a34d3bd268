// The RLA translator (ZuxRlaTranslator.h).
#include "ZuxRlaTranslator.h"

#include "ZuiFile.h"
#include "ZuxRlaHeader.h"
#include "ZuxRlaReader.h"
#include "ZuxRlaWriter.h"

// Joins the RLA reader and writer under one translator, which claims a file when its complete,
// swapped header looks plausible.
ZUX_DEFINE_TRANSLATOR(ZuxRlaTranslator, ZuxRlaReader, ZuxRlaWriter)

int ZuxRlaTranslator::checkHeader(ZuiFile& file) const {
    ZuxRlaHeader h;
    if (file.read(&h, sizeof h) != sizeof h) return 0;
    h.swap();
    return h.plausible();
}
