// The TIFF translator: the format names, the header check ("II" 42 or "MM" 42), the reader
// and writer nodes (ZuxTiffReader.h, ZuxTiffWriter.h), the libtiff client procedures that let
// libtiff read and write through the system's file objects, and the lists of the writer's
// choices for the user interface.
#pragma once

#include "ZuxImageTranslator.h"
#include "ZuxTiffLib.h"

#include <sys/uio.h>

#include <string>
#include <vector>

// Where libtiff's messages about one handle go. Each reader and writer holds its own and
// gives it to libtiff when it opens the handle (per-handle handlers), so that libtiff's texts
// reach the node that called it, whatever thread it runs on, and nothing is printed by
// libtiff itself. The node reports them in its own words. A codec that runs out of a strip's
// data before its rows warns and fills the rest (the fax codecs' "Premature EOF", libjpeg's
// "Premature end of JPEG file"): so that a few bytes cannot stand for a whole strip of
// filler, such a warning counts as an error here, which sets dataEnded.
struct ZuxTiffMessages {
    std::string error;      // the first error's text
    std::string warning;    // the first warning's text
    int warnings = 0;       // warnings since the last clear
    bool dataEnded = false; // a codec ran out of data since the last clear
    void clear() {
        error.clear();
        warning.clear();
        warnings = 0;
        dataEnded = false;
    }
};

// A read-only view of an open plain file for a libtiff handle of its own: reads are
// positioned (pread) at the view's own offset, so that the handles of several views (one per
// worker) decode strips of one file at once.
struct ZuxTiffFileView {
    int fd = -1;
    uint64_t at = 0;   // the view's offset
    uint64_t size = 0; // the file's size when the view was made
};

// A file in memory for a libtiff handle that only writes (a strip encoder): writes land at
// `at` and grow the bytes; `end`, where libtiff appends, may be set back so that each strip
// encoded lands at the same place.
struct ZuxTiffMemory {
    std::vector<unsigned char> bytes;
    uint64_t at = 0, end = 0;
};

class ZuxTiffTranslator : public ZuxImageTranslator {
public:
    ZuxTiffTranslator();
    int checkHeader(ZuiFile& file) const override;

    // libtiff on an open ZuiFile, with mode "rm", "wml", ...: the client procedures read,
    // write, seek and size the file; closing the handle leaves the file open. libtiff's
    // errors and warnings about the handle, those of the open included, go to `messages`,
    // which must outlive the handle. Null when libtiff refuses the file.
    static TIFF* open(const char* name, const char* mode, ZuiFile* file, ZuxTiffMessages* messages);
    // libtiff reading ("rm") through a view of the descriptor `fd`, which the view fills in;
    // the same messages as open. Null when the file cannot be sized or libtiff refuses it.
    static TIFF* openView(const char* name, int fd, ZuxTiffFileView* view,
                          ZuxTiffMessages* messages);
    // libtiff writing into `memory`, with mode "wl" or "wb"; the same messages as open.
    static TIFF* openMemory(const char* mode, ZuxTiffMemory* memory, ZuxTiffMessages* messages);
    // Reads (preadv) into, or writes (pwritev) from, the `count` pieces at `iov` the file's
    // bytes from offset `at` on, going on after short and interrupted calls; the pieces are
    // used up. The bytes moved: fewer when the file ended or a call failed (errno then its
    // error).
    static size_t readPieces(int fd, struct iovec* iov, int count, uint64_t at);
    static size_t writePieces(int fd, struct iovec* iov, int count, uint64_t at);
    // Writes strip `strip` of a handle of open() uncompressed, as TIFFWriteRawStrip writes
    // it, from `count` pieces of memory lying apart (the rows of the strip where they were
    // delivered), gathered by the file in one write; the bytes written, as
    // TIFFWriteRawStrip answers (-1 on failure, errno the write's error).
    static tmsize_t writeRawStripGathered(TIFF* tif, uint32_t strip, const struct iovec* pieces,
                                          int count);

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
