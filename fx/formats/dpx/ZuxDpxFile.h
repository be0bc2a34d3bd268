// The DPX header: 2048 bytes laid out as in the file, in which the reader stores the fields
// it takes from a file (in host order, whatever the file's order). Fields never read keep the
// initial pattern: 0xFF, the format's mark of a field that is not set, and zero in the text
// fields. Only image element 0 is ever used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ZuxDpxFile {
public:
    static const size_t size = 2048;
    // Offsets of the fields the reader reads.
    enum Offset {
        Magic = 0,
        ImageOffset = 4,
        Version = 8,
        FileSize = 16,
        Orientation = 768,
        Elements = 770,
        PixelsPerLine = 772,
        LinesPerElement = 776,
        Element0 = 780,  // element records of 72 bytes from here
    };
    // Offsets inside an element record.
    enum ElementOffset {
        DataSign = 0,
        Descriptor = 20,
        Transfer = 21,
        Colorimetric = 22,
        BitSize = 23,
        Packing = 24,
        Encoding = 26,
        DataOffset = 28,
        ElementSize = 72,
    };

    ZuxDpxFile() { initHeader(); }
    // The initial pattern: every byte 0xFF but the text fields, which are zero.
    void initHeader();

    // Host-order values stored at or read from a header offset.
    template <class T> void set(size_t offset, T v) { std::memcpy(m_bytes + offset, &v, sizeof v); }
    template <class T> T get(size_t offset) const {
        T v;
        std::memcpy(&v, m_bytes + offset, sizeof v);
        return v;
    }
    uint8_t* at(size_t offset) { return m_bytes + offset; }
    const uint8_t* at(size_t offset) const { return m_bytes + offset; }
    // Offset of a field of the current element (element 0).
    size_t element(size_t field) const { return Element0 + m_element * ElementSize + field; }

    // The first check of the header's fields that fails, as the reason text the reader
    // prints; null when the header describes what the reader reads: one element of unsigned
    // 10-bit RGB, filled into 32-bit words, not run-length encoded, rows top or bottom first.
    const char* check() const;

private:
    uint8_t m_bytes[size];
    size_t m_element = 0;
};
