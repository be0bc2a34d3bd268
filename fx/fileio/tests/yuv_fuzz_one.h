// One run of the YUV reader over arbitrary bytes, shared by its fuzz target and by the unit
// test that replays the kept inputs. A raw video frame is recognised by its exact size alone,
// so the input does not become the file as it is: its first eight bytes choose the file and
// the request, and the rest is its content, repeated to the file's size.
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

#include <unistd.h>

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
    std::vector<uint8_t> bytes(fileSize, 0);
    for (size_t i = 0; contentSize && i < fileSize; i++) bytes[i] = content[i % contentSize];
    const bool verbatim = c[1] & 16, cut = c[1] & 32;
    const size_t cutTo = fileSize / 256 * c[7];
    withFile(bytes.data(), bytes.size(), [&](const std::string& path) {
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
