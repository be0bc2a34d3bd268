// The DPX header record (ZuxDpxFile.h).
#include "ZuxDpxFile.h"

void ZuxDpxFile::initHeader() {
    std::memset(m_bytes, 0xFF, size);
    // Text fields of the file header.
    std::memset(m_bytes + 8, 0, 8);
    std::memset(m_bytes + 36, 0, 660 - 36);
    // The description of each element record.
    for (size_t i = 0; i < 8; i++) std::memset(m_bytes + 820 + 72 * i, 0, 32);
    // Text fields of the orientation header.
    std::memset(m_bytes + 1432, 0, 1620 - 1432);
    // The film header, apart from five numeric fields.
    std::memset(m_bytes + 1664, 0, 1920 - 1664);
    std::memset(m_bytes + 1712, 0xFF, 20);
}

const char* ZuxDpxFile::check() const {
    if (std::memcmp(at(Version), "V1.0", 4) != 0) return "unsupported version";
    const uint16_t orientation = get<uint16_t>(Orientation);
    if (orientation != 0 && orientation != 2) return "unsupported orientation";
    if (get<uint16_t>(Elements) != 1) return "unsupported number of element";
    if (get<uint32_t>(element(DataSign)) != 0) return "signed data not supported";
    if (*at(element(Descriptor)) != 50) return "non-RGB elements not supported";
    if (*at(element(BitSize)) != 10) return "unsupported bit-depth";
    if (get<uint16_t>(element(Packing)) != 1) return "unsupported packing";
    if (get<uint16_t>(element(Encoding)) != 0) return "unsupported encoding";
    return nullptr;
}
