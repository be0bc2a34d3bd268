// One run of the YUV reader over arbitrary bytes, shared by its fuzz target and by the unit
// test that replays the kept inputs. A raw video frame is recognised by its exact size alone,
// so the input does not become the file as it is: its first eight bytes choose the file and
// the request, and the rest is its content, repeated over the first and last 128 KB of the
// file (the rest of a large file reads as zeros).
//  - byte 0 (low four bits): 0 to 8 one of the nine frame sizes; 9 and 10 the size that
//    byte 1 chooses less or more one byte; 11 an empty file; 12 to 15 the content alone;
//  - byte 1: the frame of 9 and 10 (modulo 9); bit 4 verbatim decoding; bit 5 the file cut
//    to byte 7 / 256 of its lines once its size was read (a short read);
//  - bytes 2 to 6: the request's left edge (signed, × 8), bottom edge (signed, × 8), right
//    edge inwards from the frame's (signed, × 8), rows (1 to 48) and strip height (1 to 16).
// Then a few whole rows and a region past every edge. Any input must end in pixels or error
// messages, never in a crash, an out-of-bounds access or a leak.
#pragma once

#include "ZuxYuvReader.h"
#include "ZuxYuvTranslator.h"
#include "reader_fuzz_one.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace readerfuzz {

inline void fuzzYuv(const uint8_t* data, size_t size) {
    uint8_t c[8] = {};
    for (size_t i = 0; i < 8 && i < size; i++) c[i] = data[i];
    const uint8_t* content = size > 8 ? data + 8 : nullptr;
    const size_t contentSize = size > 8 ? size - 8 : 0;
    const int choice = c[0] & 15;
    const ZuxYuvTranslator::Frame& chosen =
        ZuxYuvTranslator::frames[choice <= 8 ? choice : c[1] % 9];
    size_t fileSize = chosen.fileSize;
    if (choice == 9) fileSize--;
    if (choice == 10) fileSize++;
    if (choice == 11) fileSize = 0;
    if (choice >= 12) fileSize = contentSize;
    // The content fills the first and last 128 KB of the file (the rows that most requests
    // reach); the rest reads as zeros, which costs no writing, so that each input runs fast.
    const size_t edge = size_t(128) << 10;
    std::vector<uint8_t> head(std::min(fileSize, edge)), tail(std::min(fileSize, edge));
    for (size_t i = 0; contentSize && i < head.size(); i++) head[i] = content[i % contentSize];
    const size_t tailAt = fileSize - tail.size();
    for (size_t i = 0; contentSize && i < tail.size(); i++)
        tail[i] = content[(tailAt + i) % contentSize];
    const bool verbatim = c[1] & 16, cut = c[1] & 32;
    const size_t cutTo = fileSize / 256 * c[7];
    withFile(head.data(), head.size(), [&](const std::string& path) {
        if (fileSize > head.size()) {
            const int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            const bool made = ftruncate(fd, off_t(fileSize)) == 0 &&
                              pwrite(fd, tail.data(), tail.size(), off_t(tailAt)) ==
                                  ssize_t(tail.size());
            close(fd);
            if (!made) return;
        }
        ZuxYuvReader r;
        r.getYuvDecode()->set(verbatim ? 0 : 1);
        readFile(&r, path, [&](int w, int h) -> std::vector<Request> {
            // The size is read: a file that ends early from here on reads short.
            if (cut && truncate(path.c_str(), off_t(cutTo)) != 0) return {};
            const int8_t* s = reinterpret_cast<const int8_t*>(c);
            const int y1 = s[3] * 8;
            return {{ZuiIRect(s[2] * 8, y1, w - s[4] * 8, y1 + 1 + c[5] % 48), 1 + c[6] % 16, 15},
                    {ZuiIRect(0, h - 5, w, h), 2, 14},
                    {ZuiIRect(-3, -2, w + 3, 3), 5, 15}};
        });
    });
}

} // namespace readerfuzz
