// The Cineon translator: makes Cineon files (ZuxCineonHeader.h) readable and writable through the
// translator registry, and names the flavors that tie a node's `flavor` setting to a packing
// and the attachment that carries a file's film header.
#pragma once

#include "ZuxImageTranslator.h"

class ZuxCineonTranslator : public ZuxImageTranslator {
public:
    ZuxCineonTranslator();
    // True when the file has at least 2048 bytes and its first four, read big-endian, are the
    // magic number; nothing else is looked at.
    int checkHeader(ZuiFile& file) const override;

    // The packing that a flavor gives for a number of channels: "Matador / Illusion" stores
    // one channel one sample per 16 bits and four channels in 40 bits per pixel; "Standard",
    // and any other text, three samples per 32-bit word.
    static int getPacking(const ZuiName& flavor, int channels);

    // The flavors, in menu order: "Standard" and "Matador / Illusion".
    static const char* const types[2];
    // "CineonFilmInfo": the attachment holding the file's 1024-byte film header.
    static const char* const filmInfoNm;
    // The orientation names of the writers' menus: "Bottom-Up" and "Top-Down".
    static const char* const orientations[2];
};

// Script functions for the menus: "Standard|Matador / Illusion" and "Bottom-Up|Top-Down".
extern "C" {
const char* xfxGetCineonTypes();
const char* xfxGetCineonOrientations();
}
