// The 740-byte header at the start of an RLA file, field for field as it lies in the file.
// Numbers are big-endian in the file; swap() converts the numeric fields between file order
// and host order, in place and in both directions. Texts are NUL-padded. It lives in libzuio
// for the RLA translator of libzufx and the RLA converters of libzuxt to share.
#pragma once

#include <cstdint>

struct ZuxRlaHeader {
    int16_t windowLeft, windowRight, windowBottom, windowTop;
    int16_t activeLeft, activeRight, activeBottom, activeTop;
    uint16_t frame;
    uint16_t storageType; // colour channels: 0 integer, 4 float
    int16_t numChannels;
    int16_t numMattes;
    int16_t numAux;
    uint16_t revision; // 0xFFFE
    char gamma[16];
    char redPri[24];
    char greenPri[24];
    char bluePri[24];
    char whitePt[24];
    int32_t jobNum;
    char name[128];
    char desc[128];
    char program[64];
    char machine[32];
    char user[32];
    char date[20];
    char aspect[24];
    char aspectRatio[8];
    char chan[32];
    int16_t field;
    char time[12];
    char filter[32];
    int16_t chanBits;
    uint16_t matteType;
    int16_t matteBits;
    uint16_t auxType;
    int16_t auxBits;
    char aux[32];
    char space[36];
    int32_t next;

    static const uint16_t revisionMark = 0xFFFE;

    void swap();
    // Whether the fields, in host order, pass the translator's header test: storage types 0
    // or 4, the revision mark, a channel count other than 2 and bit depths of at most 32.
    bool plausible() const;
    // Whether the program field marks a file whose auxiliary data is a depth stored as four
    // byte planes: it begins with "3DStudioMAX :" in any letter case and byte 16 is 'Z'.
    bool isRpf() const;
};

static_assert(sizeof(ZuxRlaHeader) == 740, "the RLA header is 740 bytes");
