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
    // Whether the fields, in host order, pass the header test: storage types 0 or 4, a
    // channel count other than 2 and bit depths of at most 32. The translator's recognition
    // asks for all of that and the revision mark; the converter's reader (presentOnly)
    // tests the types and depths of the channel kinds present only, and a channel count
    // that is not negative, whatever the revision.
    bool plausible(bool presentOnly = false) const;
    // Fills every field, in host order, for a file written by this system: windows over the
    // whole image, frame 1, the revision mark, gamma " 1.0", the standard primaries, job 1,
    // the given name, machine and user (cut to their fields, "unknown" for a missing user),
    // aspect "unknown", the aspect ratio (ratio) printed "%7.5f", channel names "rgb". bytes is the
    // sample size (4: float colour and matte); depth is written as floats ("depth") unless
    // rpf, when it goes into four byte-plane records and the program text says so.
    void fill(int width, int height, int bytes, int channels, int mattes, bool depth, bool rpf,
              const char* fileName, const char* machineName, const char* userName,
              double ratio = 1.0);
    // Whether the program field marks a file whose auxiliary data is a depth stored as four
    // byte planes: it begins with "3DStudioMAX :" in any letter case and byte 16 is 'Z'.
    bool isRpf() const;
};

static_assert(sizeof(ZuxRlaHeader) == 740, "the RLA header is 740 bytes");
