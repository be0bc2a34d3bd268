// What a TIFF file says of its alpha, as both TIFF roads take it (the translator of libzufx
// and the converter of libzuxt, each on libtiff), and the Software tag both writers write.
// Inside the system colour is premultiplied; a TIFF declares its association in ExtraSamples.
#pragma once

#include <tiffio.h>

#include <cstdint>

// The Software tag of every TIFF this system writes.
inline const char* zuxTiffSoftware() {
    return "Orvik";
}

// Whether the file's colour is straight, to be multiplied by its alpha on reading: the first
// extra sample (the alpha) is tagged unassociated (ExtraSamples 2). Associated (1) and
// unspecified (0, or no tag) alpha is kept as stored. So are the files this system wrote
// before it tagged its alpha associated, which hold premultiplied colour under the tag 2: they
// carry no Software tag and the mark of one of the two writers of the time, XResolution and
// YResolution both 0 (FileOut's TIFF writer) or XPosition without XResolution (the file
// layer's converter). A file with a Software tag is taken at its word.
inline bool zuxTiffStraightAlpha(TIFF* tif) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || !kinds ||
        kinds[0] != EXTRASAMPLE_UNASSALPHA)
        return false;
    char* software = nullptr;
    if (TIFFGetField(tif, TIFFTAG_SOFTWARE, &software) && software) return true;
    float xres = -1, yres = -1, xpos = 0;
    const bool hasXRes = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) != 0;
    const bool hasYRes = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) != 0;
    const bool hasXPos = TIFFGetField(tif, TIFFTAG_XPOSITION, &xpos) != 0;
    const bool fileOut = hasXRes && hasYRes && xres == 0 && yres == 0;
    const bool converter = hasXPos && !hasXRes;
    return !(fileOut || converter);
}
