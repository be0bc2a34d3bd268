// The TrueType font loader: recognises files with the suffix "ttf" (any case) by their full
// font name and builds the whole font at its first use: every glyph with its name, advance,
// side bearing and outlines (quadratic contours turned into the closed cubic contours of
// ZuiOutline, in em units), the 8-bit character map of the Macintosh platform and the
// horizontal kerning pairs.
//
// A font file is untrusted input: ZuiTrueTypeFile holds the whole file in memory and every
// read is checked against the file and against its table; counts, offsets and lengths that
// do not fit drop the glyph, the table or the font, never read outside the file.
#pragma once

#include "ZuiFontLoader.h"

#include <cstddef>
#include <cstdint>

class ZuiTrueTypeFile {
public:
    // A table of the directory: tag, checksum, offset and length (checked against the file).
    struct Table {
        uint32_t tag, checksum, offset, length;
    };

    // Reads the named file, or takes a copy of bytes in memory (for tests and fuzzing); a
    // file that cannot be read, or whose version is not 0x00010000, has no tables.
    explicit ZuiTrueTypeFile(const ZuiName& path);
    ZuiTrueTypeFile(const void* bytes, size_t n);
    ~ZuiTrueTypeFile();
    ZuiTrueTypeFile(const ZuiTrueTypeFile&) = delete;
    ZuiTrueTypeFile& operator=(const ZuiTrueTypeFile&) = delete;

    // The first table of a tag; null (error counted) when missing.
    const Table* findTable(uint32_t tag);
    // Positions the reader at the start of a table, bounded by its end; null when missing.
    const Table* seekTable(uint32_t tag);
    // Positions the reader within the current table (offset from its start); false (error
    // counted) past its end.
    bool seek(size_t offsetInTable);
    // Skips bytes of the current table.
    bool skip(size_t n);
    // The reader's offset from the start of the current table, and what is left of it.
    size_t tell() const { return m_pos - m_start; }
    size_t left() const { return m_end - m_pos; }

    // Big-endian values; a read past the table's end counts an error and yields 0.
    uint32_t readU32();
    uint16_t readU16();
    int16_t readI16();
    uint8_t readU8();
    int8_t readI8();
    int readU16(uint16_t* out, size_t n); // 0, or -1 (error counted) on a short read
    int readU8(uint8_t* out, size_t n);
    // A signed 32-bit value with 6 fraction bits.
    float readFloat();

    int errors = 0;
    unsigned nTables = 0;

    static uint32_t tag(const char* four) {
        return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 |
               uint32_t(uint8_t(four[2])) << 8 | uint32_t(uint8_t(four[3]));
    }

private:
    void readDirectory();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    Table* m_tables = nullptr;
    size_t m_start = 0, m_pos = 0, m_end = 0; // the current table's bounds and the reader
};

class ZuiTrueTypeLoader : public ZuiFontLoader {
public:
    // The 258 names of the standard Macintosh glyph order.
    static const char* const stdMacPostscriptNames[258];

    int isFont(ZuiFont* font) override;
    int loadFont(ZuiFont* font) override;

    // The same on a file in memory (tests and fuzzing): the full font name, and the build.
    static ZuiName fontName(ZuiTrueTypeFile& f);
    static int build(ZuiFont* font, ZuiTrueTypeFile& f);
};
