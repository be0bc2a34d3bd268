// The Targa translator: the format name "Targa" with the extension tga, and the reader and
// writer nodes (ZuxTgaReader.h, ZuxTgaWriter.h). Targa files carry no reliable signature at
// their start, so the header check claims nothing: a Targa file is found only by its
// extension or by the format name.
#pragma once

#include "ZuxImageTranslator.h"

class ZuxTgaTranslator : public ZuxImageTranslator {
public:
    ZuxTgaTranslator();
};
