// The Cineon image file: a 2048-byte big-endian header (a 1024-byte generic header and a
// 1024-byte film header that is only carried along) followed by 10-bit samples in one of
// three packings. This file holds the header record as it lies in the file, its conversion
// to and from host order, the checks made on a header that was read, and the packings'
// bit layouts. It lives in libzuio and is shared by the Cineon translator of libzufx (whose
// reader and writer nodes use all of it; `check`, which reports through the system's
// messages, is defined there, in ZuxCineonCheck.cpp) and the Cineon converters of libzuxt.
//
// Packings (header byte 681):
//   5  three samples per big-endian 32-bit word (bits 31-22, 21-12, 11-2), the samples of the
//      whole image running on across pixels and rows; 1, 3 or 4 channels;
//   3  one sample per big-endian 16-bit unit, in bits 15-6; one channel only;
//   0  the four samples of a pixel in 5 bytes, most significant bit first; four channels.
// Samples are delivered as 16-bit values (v << 6) | (v >> 4).
#pragma once

#include <cstddef>
#include <cstdint>

class ZuiName;

// One of the eight 28-byte channel records of the header.
struct ZuxCineonChannel {
    uint8_t designator[2];
    uint8_t bitsPerPixel;
    uint8_t unused;
    uint32_t pixelsPerLine;
    uint32_t linesPerImage;
    float minData;
    float minQuantity;
    float maxData;
    float maxQuantity;

    // Converts the numeric fields between file order (big-endian) and host order, in place;
    // the same call serves both directions.
    void swap();
};

class ZuxCineonHeader {
public:
    static const uint32_t magicNumber = 0x802A5FD7u;
    static const size_t size = 2048;
    static const size_t filmHeaderOffset = 1024;
    static const size_t filmHeaderSize = 1024;

    enum Packing { FourPer40Bits = 0, OnePer16Bits = 3, ThreePerWord = 5 };

    uint32_t magic;
    uint32_t imageOffset;
    uint32_t genericLength;
    uint32_t industryLength;
    uint32_t userLength;
    uint32_t fileSize;
    char version[8];
    char fileName[100];
    char creationDate[12];
    char creationTime[12];
    uint8_t reserved1[36];
    uint8_t orientation;
    uint8_t channels;
    uint8_t unused1[2];
    ZuxCineonChannel channel[8];
    float whitePoint[2];
    float redPrimary[2];
    float greenPrimary[2];
    float bluePrimary[2];
    char label[200];
    uint8_t reserved2[28];
    uint8_t interleave;
    uint8_t packing;
    uint8_t dataSign;
    uint8_t imageSense;
    uint32_t eolPadding;
    uint32_t eocPadding;
    uint8_t reserved3[20];
    int32_t xOffset;
    int32_t yOffset;
    char originFileName[100];
    char originDate[12];
    char originTime[12];
    char inputDevice[64];
    char inputDeviceModel[32];
    char inputDeviceSerial[32];
    float xDevicePitch;
    float yDevicePitch;
    float imageGamma;
    uint8_t reserved4[40];
    uint8_t filmHeader[filmHeaderSize];

    // Every byte zero.
    void clear();
    // Converts every numeric field (and the eight channel records) between file order and
    // host order in place. Text, byte fields and the film header are never touched.
    void swap();

    // The checks made on a header in host order, in this order: magic, number of channels,
    // packing, interleave, each channel's bit depth (a fourth record that is not 10 bits is
    // taken as 10 with a warning naming the file) and size (records that differ from record
    // 0 take its size). The first that fails gives the answer, a reason text; null when all
    // pass. Whatever the outcome, a header packing other than flavorPacking (the packing the
    // reader's flavor gives for this channel count) is replaced by it, with a warning.
    const char* check(const char* imageFile, int flavorPacking);

    // The size in bytes of the image data of a width x height image with this many channels
    // in this packing (0 for a packing that holds no image of that channel count).
    static uint64_t imageDataBytes(uint64_t width, uint64_t height, int channels, int packing);
    // The packing the flavor table gives: "Matador / Illusion" (flavorIndex 1) stores one
    // channel one sample per 16 bits and four channels in 40 bits per pixel; everything else
    // is three samples per word.
    static int packingFor(int flavorIndex, int channels);

    // 10 bits to 16 bits.
    static uint16_t widen(uint32_t v) { return uint16_t((v << 6) | (v >> 4)); }

    // Where one row segment of the image data lies: `pixels` pixels from column `column` of
    // file line `line` of a `width`-pixel-wide image. offset is counted from the start of the
    // image data; bytes is how many bytes hold the segment; first is the position of its first
    // sample inside the first unit read (a sample index within a 32-bit word for packing 5,
    // else 0). Everything in 64 bits.
    struct Span {
        uint64_t offset;
        uint64_t bytes;
        int first;
    };
    static Span rowSpan(int packing, int channels, uint64_t width, uint64_t line, uint64_t column,
                        uint64_t pixels);

    // Unpacks the `pixels` pixels of a span read to the start of dst, in place: dst holds four
    // 16-bit channels per pixel (alpha, blue, green, red) and at least 8 x pixels bytes, and
    // the packed span is never longer. Works from the last pixel to the first so that every
    // packed byte is read before the pixel memory over it is written. One channel fills green;
    // three fill red, green, blue; four red, green, blue, alpha; the others keep their value.
    static void unpackInPlace(uint16_t* dst, int packing, int channels, int first, int pixels);
};

static_assert(sizeof(ZuxCineonChannel) == 28, "Cineon channel record is 28 bytes");
static_assert(sizeof(ZuxCineonHeader) == 2048, "Cineon header is 2048 bytes");
