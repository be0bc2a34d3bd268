// A file whose text stays in memory: what is written to it (through write or printf) is kept
// as one text. Saving writes into one of these first, so a selection can be had as text and a
// script's saved form can be compared or written out in one piece.
#pragma once

#include "ZuiFile.h"

#include <cstdarg>
#include <cstdio>
#include <string>

class ZuiMemoryFile : public ZuiFile {
public:
    size_t write(const void* buf, size_t n) override {
        if (buf && n) m_text.append(static_cast<const char*>(buf), n);
        return n;
    }
    int vprintf(const char* fmt, va_list args) override {
        if (!fmt) return -1;
        va_list copy;
        va_copy(copy, args);
        int n = vsnprintf(nullptr, 0, fmt, copy);
        va_end(copy);
        if (n < 0) return n;
        size_t at = m_text.size();
        m_text.resize(at + size_t(n) + 1);
        vsnprintf(&m_text[at], size_t(n) + 1, fmt, args);
        m_text.resize(at + size_t(n));
        return n;
    }
    int close() override { return 0; }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};
