// The JPEG translator: the format names, the header check (0xFF 0xD8) and the reader and
// writer nodes (ZuxJPegReader.h, ZuxJPegWriter.h), which code through libjpeg (interface 62).
// libjpeg's fatal errors come back to the node that called it (ZuxJPegError) instead of
// ending the process: a bad file is an error for that file.
#pragma once

#include "ZuxImageTranslator.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

class ZuxJPegTranslator : public ZuxImageTranslator {
public:
    ZuxJPegTranslator();
    int checkHeader(ZuiFile& file) const override;
};

// libjpeg's error manager with a way back: a fatal error formats libjpeg's message into
// `message` and jumps to `jump`, which the caller set with setjmp around its libjpeg calls
// (in functions that hold no object with a destructor). Each node has its own, so that
// libjpeg's texts reach the node that called it whatever thread it runs on. Warnings are
// counted and the first one kept in `warning` for the node to report; nothing is printed.
struct ZuxJPegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];
    int warnings;
    // Installs the manager in a compression or decompression object's err.
    jpeg_error_mgr* install();
};
