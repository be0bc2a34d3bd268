// The RLA header: byte order and the plausibility tests shared by the translator and the
// reader.
#include "ZuxRlaHeader.h"

#include <strings.h>

#include <cstddef>

namespace {

// Working on bytes lets one helper serve signed and unsigned fields alike.
inline void swap16(void* p) {
    unsigned char* b = static_cast<unsigned char*>(p);
    const unsigned char t = b[0];
    b[0] = b[1];
    b[1] = t;
}

inline void swap32(void* p) {
    unsigned char* b = static_cast<unsigned char*>(p);
    unsigned char t = b[0];
    b[0] = b[3];
    b[3] = t;
    t = b[1];
    b[1] = b[2];
    b[2] = t;
}

bool isBigEndianHost() {
    const uint16_t one = 1;
    return *reinterpret_cast<const unsigned char*>(&one) == 0;
}

} // namespace

void ZuxRlaHeader::swap() {
    if (isBigEndianHost()) return;
    unsigned char* base = reinterpret_cast<unsigned char*>(this);
    // Fourteen 16-bit fields lie back to back from offset 0 to revision at 26, so a step of 2
    // meets each once. A field of another width put among them would break the loop.
    for (size_t o = 0; o <= offsetof(ZuxRlaHeader, revision); o += 2) swap16(base + o);
    swap32(&jobNum);
    swap16(&field);
    for (size_t o = offsetof(ZuxRlaHeader, chanBits); o <= offsetof(ZuxRlaHeader, auxBits); o += 2)
        swap16(base + o);
    swap32(&next);
}

// Call it in host order: unswapped on a little-endian host, the revision mark reads 0xFEFF and the
// test fails.
bool ZuxRlaHeader::plausible() const {
    auto typeOk = [](uint16_t t) { return t == 0 || t == 4; };
    return typeOk(storageType) && revision == revisionMark && numChannels != 2 &&
           chanBits <= 32 && typeOk(matteType) && matteBits <= 32 && typeOk(auxType) &&
           auxBits <= 32;
}

// Only text bytes are looked at, which swap() leaves alone, so the answer is the same before and
// after it.
bool ZuxRlaHeader::isRpf() const {
    return ::strncasecmp(program, "3DStudioMAX :", 13) == 0 && program[16] == 'Z';
}
