// Captures what libzuio prints on the standard error stream: while a StderrCapture lives,
// descriptor 2 writes into a temporary file; text() answers what was written so far.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

class StderrCapture {
public:
    StderrCapture() : m_file(std::tmpfile()) {
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const {
        std::fflush(stderr);
        std::string s;
        char buf[4096];
        std::rewind(m_file);
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0) s.append(buf, n);
        std::fseek(m_file, 0, SEEK_END);
        return s;
    }

private:
    FILE* m_file;
    int m_saved;
};
