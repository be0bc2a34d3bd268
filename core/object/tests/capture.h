// Captures the system's messages in tests: while a MessageCapture lives, messages go to a
// temporary file instead of the standard error stream; text() answers what was written.
#pragma once

#include "ZuiSys.h"

#include <cstdio>
#include <string>

class MessageCapture {
public:
    MessageCapture() : m_file(std::tmpfile()) { ZuiSys::pushErrorFile(m_file); }
    ~MessageCapture() {
        ZuiSys::popErrorFile();
        std::fclose(m_file);
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    FILE* file() const { return m_file; }
    std::string text() const {
        std::fflush(m_file);
        long end = std::ftell(m_file);
        std::string s(size_t(end), '\0');
        std::rewind(m_file);
        size_t n = std::fread(&s[0], 1, s.size(), m_file);
        s.resize(n);
        std::fseek(m_file, 0, SEEK_END);
        return s;
    }

private:
    FILE* m_file;
};
