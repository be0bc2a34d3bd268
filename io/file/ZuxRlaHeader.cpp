// The RLA header: byte order and the plausibility tests shared by the translator and the
// reader.
#include "ZuxRlaHeader.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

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
    for (size_t o = 0; o <= offsetof(ZuxRlaHeader, revision); o += 2) swap16(base + o);
    swap32(&jobNum);
    swap16(&field);
    for (size_t o = offsetof(ZuxRlaHeader, chanBits); o <= offsetof(ZuxRlaHeader, auxBits); o += 2)
        swap16(base + o);
    swap32(&next);
}

bool ZuxRlaHeader::plausible(bool presentOnly) const {
    auto typeOk = [](uint16_t t) { return t == 0 || t == 4; };
    auto kindOk = [&](int count, uint16_t type, int16_t bits) {
        return (presentOnly && count <= 0) || (typeOk(type) && bits <= 32);
    };
    if (presentOnly && numChannels < 0) return false;
    return (presentOnly || revision == revisionMark) && numChannels != 2 &&
           kindOk(numChannels, storageType, chanBits) && kindOk(numMattes, matteType, matteBits) &&
           kindOk(numAux, auxType, auxBits);
}

namespace {

// A text into a zeroed field, cut to leave its last byte NUL.
void putText(char* field, size_t size, const char* text) {
    if (text) std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

} // namespace

void ZuxRlaHeader::fill(int width, int height, int bytes, int channels, int mattes, bool depth,
                        bool rpf, const char* fileName, const char* machineName,
                        const char* userName, double ratio) {
    std::memset(this, 0, sizeof *this);
    windowRight = activeRight = int16_t(width - 1);
    windowTop = activeTop = int16_t(height - 1);
    frame = 1;
    storageType = bytes == 4 ? 4 : 0;
    numChannels = int16_t(channels);
    numMattes = int16_t(mattes);
    numAux = depth && !rpf ? 1 : 0;
    revision = revisionMark;
    putText(gamma, sizeof gamma, " 1.0");
    putText(redPri, sizeof redPri, " 0.6700  0.6700  0.3300");
    putText(greenPri, sizeof greenPri, " 0.2100  0.2100  0.7100");
    putText(bluePri, sizeof bluePri, " 0.1400  0.1400  0.0800");
    putText(whitePt, sizeof whitePt, " 0.3100  0.3100  0.3160");
    jobNum = 1;
    putText(name, sizeof name, fileName);
    putText(program, sizeof program, depth && rpf ? "3DStudioMAX : ( Z )" : "orvik");
    putText(machine, sizeof machine, machineName);
    putText(user, sizeof user, userName && *userName ? userName : "unknown");
    putText(aspect, sizeof aspect, "unknown");
    char text[64];
    std::snprintf(text, sizeof text, "%7.5f", ratio);
    putText(aspectRatio, sizeof aspectRatio, text);
    putText(chan, sizeof chan, "rgb");
    chanBits = int16_t(8 * bytes);
    matteType = bytes == 4 ? 4 : 0;
    matteBits = int16_t(8 * bytes);
    auxType = depth && rpf ? 0 : 4;
    auxBits = depth && rpf ? 8 : 31;
    if (!(depth && rpf)) putText(aux, sizeof aux, "depth");
}

bool ZuxRlaHeader::isRpf() const {
    return ::strncasecmp(program, "3DStudioMAX :", 13) == 0 && program[16] == 'Z';
}
