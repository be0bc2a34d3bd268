// The Targa translator.
#include "ZuxTgaTranslator.h"

#include "ZuxTgaReader.h"
#include "ZuxTgaWriter.h"

// Ties the Targa reader and writer nodes into one translator.
ZUX_DEFINE_TRANSLATOR(ZuxTgaTranslator, ZuxTgaReader, ZuxTgaWriter)
