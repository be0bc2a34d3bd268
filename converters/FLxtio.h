// Small helpers the converters share: whole reads and writes on the foreign side, which may
// be a pipe that hands out fewer bytes than asked, the big-endian fields of foreign headers,
// read and written byte by byte whatever the machine's order, and a setting's text that may
// be unset.
#pragma once

#include "FLfile.h"

#include <cstdint>
#include <cstring>
#include <vector>

// n bytes into p: true only when all of them came.
inline bool FLreadall(FLfile* f, void* p, unsigned n) {
    auto* to = static_cast<uint8_t*>(p);
    unsigned done = 0;
    while (done < n) {
        int r = f->read(to + done, n - done);
        if (r <= 0) return false;
        done += unsigned(r);
    }
    return true;
}

// n bytes from p: true only when all of them were taken.
inline bool FLwriteall(FLfile* f, const void* p, unsigned n) {
    return n == 0 || f->write(p, n) == int(n);
}

inline unsigned FLbe16(const uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

inline void FLputbe16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline uint32_t FLbe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void FLputbe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The text, or "" for none.
inline const char* FLtext(const char* s) {
    return s ? s : "";
}

// Whether native lines of these channel flags carry a colour plane: colour, grey, or alpha
// alone (flag 16 without alpha is an image of depth alone). A reading image hands out a
// pointer even for a plane it lacks, so converters decide by the flags.
inline bool FLhascolor(unsigned flags) {
    return (flags & 1) || !(flags & 16) || (flags & 2);
}

// Calls f with a value of the native sample type of `bytes` (1: 8-bit, 2: 16-bit, 4: float),
// once per line or row, so that a pixel loop is written once as a template. False for any
// other size.
template <class F> bool FLwithsample(int bytes, F&& f) {
    switch (bytes) {
    case 1: f(uint8_t()); return true;
    case 2: f(uint16_t()); return true;
    case 4: f(float()); return true;
    }
    return false;
}

// A read buffer over the foreign side for readers that take a few bytes at a time (packets,
// pixels): one file read per 32 KB rather than per pixel.
class FLinbuf {
public:
    explicit FLinbuf(FLfile* f) : m_file(f), m_buf(32768) {}
    // n bytes (at most the buffer's size) into p: false when the data end first.
    bool read(void* p, size_t n) {
        if (m_end - m_pos < n && !refill(n)) return false;
        std::memcpy(p, &m_buf[m_pos], n);
        m_pos += n;
        return true;
    }

private:
    // Moves the unread bytes to the start and fills the rest: true when n bytes are there.
    bool refill(size_t n) {
        if (n > m_buf.size()) return false;
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
        while (m_end < n) {
            const int r = m_file->read(m_buf.data() + m_end, unsigned(m_buf.size() - m_end));
            if (r <= 0) return false;
            m_end += size_t(r);
        }
        return true;
    }
    FLfile* m_file;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0, m_end = 0;
};
