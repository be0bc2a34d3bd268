// The TIFF reader node: decodes a stripped TIFF through libtiff, one strip at a time, into
// the hidden image "_oOut" in the file's geometry (its rows in the file's order, which the
// reader base turns into the system's bottom-up order for a file stored top row first; its
// columns mirrored as the Orientation tag asks), which the reader base turns by a quarter
// turn for the transposed orientations. 8-bit, 16-bit and 32-bit float samples, 1 to 4 samples per pixel; grey
// stored with white as zero is inverted, and colour the file tags as straight (unassociated
// alpha) is multiplied by its alpha (ZuxTiffAlpha.h). The rows
// of an uncompressed plain file are read by the workers straight into the request, each
// converted where it lands. The strips of a compressed plain file are decoded by the
// workers, each through a libtiff handle of its own on a view of the file, when a request
// reaches several of them; the reader's output asks requests of many strips
// (ZuiIPlug::setStripScale) for that.
#pragma once

#include "ZuiFile.h"
#include "ZuxImageReader.h"
#include "ZuxTiffTranslator.h"

#include <tiffio.h>

#include <map>
#include <memory>
#include <vector>

class ZuiOrient;

class ZuxTiffReader : public ZuxImageReader {
public:
    // "ZuxTiffReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxTiffReader();
    ~ZuxTiffReader() override;

    // How the decoded samples of a file row become pixels of the internal order: their layout
    // and what the file's tags ask of them.
    struct RowForm {
        int samples = 0, bytes = 1;
        bool minIsWhite = false;  // grey stored with white as zero
        bool premultiply = false; // straight colour: multiplied by its alpha
        // n pixels from the packed samples at `from` (in the machine's byte order unless
        // `native` is 0) into the internal order at `to`, which may be the same place.
        void convert(void* from, void* to, int n, int native) const;
    };

    ZuiIPlug* getOOut() const { return m_oOut; }
    ZuiOrient* getOrient() const { return m_orient; }
    // The orientation code of the file: 1 rows top-down, 2 mirrored, 4 transposed.
    int getOrientationCode() const { return m_code; }

private:
    // The identity reads the header, which decides the inner node's turn.
    ZuiName identity() override;
    void forgetFile() override;
    void readHeaderOnce() override;
    ZuiIBuf* serve() override;
    // Reports the file's failure, its header's fault when headerText is given (else the
    // system's error, or `why` when given), and leaves the reader without an image.
    void fail(const char* headerText, const char* why = nullptr);
    bool loadStrip(int strip, int& badRow);
    // The first file row of a strip that could not be decoded (m_height for a strip whose
    // rows all were or were not tried yet).
    int lostFrom(int strip) const;
    // A strip's data ends before file row `row`: its rows from there on are the background.
    // The first such loss of the file is told, the file name in error.
    void loseRows(int strip, int row);
    // Notes where the rows of an uncompressed file lie, for reading them straight into a
    // request (m_rawStrips); leaves the list empty when the file is read through libtiff.
    void findRawStrips(uint16_t compression);
    // Reads the rows of `in` straight from the file into their places and converts them there,
    // split over the workers; false when a row could not be read whole.
    bool readRaw(const ZuiStrip& in, int column);
    // Decodes the strips of a compressed file that `in` reaches over the workers and
    // converts the rows of `in` out of them; false when it was not worth the workers, a
    // decoder could not be opened, or a strip did not decode whole (the caller then reads
    // the rows through the reader's own handle, which words the fault).
    bool decodeInParallel(const ZuiStrip& in, int column);
    // libtiff's first warning about the file, told once per file.
    void reportWarning();

    ZuiIPlug* m_oOut;
    ZuiOrient* m_orient;
    ZuiFile m_file;
    TIFF* m_tif = nullptr;
    bool m_error = false;
    bool m_headerRead = false;
    int m_code = 0;
    int m_samples = 0, m_rowsPerStrip = 0;
    RowForm m_form;
    size_t m_rowBytes = 0; // bytes of one decoded file row
    std::vector<unsigned char> m_strip;
    // Uncompressed files: the file offset of each strip's first row, and whether the
    // samples are in the other byte order than the machine's.
    std::vector<uint64_t> m_rawStrips;
    bool m_swapped = false;
    bool m_coded = false; // compressed: strips go through a codec
    // The workers' decoders of a compressed file, made as forks need them: a handle each on
    // a view of the file, with its messages; and a strip of decoded rows for each.
    struct Decoder {
        ZuxTiffFileView view;
        ZuxTiffMessages messages;
        TIFF* tif = nullptr;
        ~Decoder();
    };
    std::vector<std::unique_ptr<Decoder>> m_decoders;
    std::vector<unsigned char> m_decoded;
    int m_stripIndex = -1;
    ZuxTiffMessages m_messages; // libtiff's texts about m_tif
    bool m_warned = false;
    // The strips whose data ended early, with their first row lost; m_readFailed once that
    // was told.
    std::map<int, int> m_lost;
    bool m_readFailed = false;
};
