// The TIFF translator: the format names, the header check ("II" 42 or "MM" 42), the reader
// and writer nodes (ZuxTiffReader.h, ZuxTiffWriter.h), the libtiff client procedures that let
// libtiff read and write through the system's file objects, and the lists of the writer's
// choices for the user interface.
#pragma once

#include "ZuxImageTranslator.h"

#include <tiffio.h>

class ZuxTiffTranslator : public ZuxImageTranslator {
public:
    ZuiName getName() const override;
    ZuiName getReadableFormats() const override;
    ZuiName getWritableFormats() const override;
    int checkHeader(ZuiFile& file) const override;
    ZuxImageReader* createReader() const override;
    ZuxImageWriter* createWriter() const override;

    // libtiff on an open ZuiFile, with mode "rm", "wml", ...: the client procedures read,
    // write, seek and size the file; closing the handle leaves the file open. Null when
    // libtiff refuses the file.
    static TIFF* open(const char* name, const char* mode, ZuiFile* file);

    // The entry names of the writer's lists, interned once; the writer compares with them.
    static const ZuiName& bottomUp();
    static const ZuiName& topDown();
    static const ZuiName& bigEndian();
    static const ZuiName& littleEndian();
    static const ZuiName& native();

    // The codecs the writer offers, in list order, with their Compression values.
    struct Codec {
        const char* name;
        uint16_t compression;
    };
    static const Codec codecs[3];
};

extern "C" {
const char* xfxGetTiffOrientations();
const char* xfxGetTiffByteOrders();
const char* xfxGetTiffCodecs();
}
