// The SGI translator: the header check and the reader and writer it makes.
#include "ZuxSgiTranslator.h"

#include "ZuiFile.h"
#include "ZuxSgiReader.h"
#include "ZuxSgiWriter.h"

ZUX_DEFINE_TRANSLATOR(ZuxSgiTranslator, ZuxSgiReader, ZuxSgiWriter)

int ZuxSgiTranslator::checkHeader(ZuiFile& file) const {
    unsigned char b[2];
    if (file.read(b, 2) != 2) return 0;
    return (b[0] == 0x01 && b[1] == 0xDA) || (b[0] == 0xDA && b[1] == 0x01);
}
