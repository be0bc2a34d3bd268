// The run-length coder and decoder of RLA blocks.
#include "ZuxRlaCodec.h"

#include <algorithm>
#include <cstring>

// Widening the control byte to int before negating it lets 0x80 give a count of 128, which int8_t
// cannot hold.
int ZuxRlaCodec::unpack(const uint8_t* src, size_t len, size_t& pos, uint8_t* dst, int n) {
    int filled = 0;
    while (filled < n && pos < len) {
        const int c = int(int8_t(src[pos++]));
        if (c < 0) {
            const size_t count = size_t(-c);
            // The copy is cut to the room left in the row, but pos skips all the packet's literals
            // that src holds. With c = -5 and room for 2, 2 bytes are copied and pos moves 5.
            const size_t avail = std::min(count, len - pos);
            const size_t take = std::min(avail, size_t(n - filled));
            std::memcpy(dst + filled, src + pos, take);
            filled += int(take);
            pos += avail;
        } else {
            if (pos >= len) break;
            const int take = std::min(c + 1, n - filled);
            std::memset(dst + filled, src[pos++], size_t(take));
            filled += take;
        }
    }
    if (filled < n) std::memset(dst + filled, 0, size_t(n - filled));
    return filled;
}

size_t ZuxRlaCodec::pack(const uint8_t* src, int n, uint8_t* dst) {
    size_t out = 0;
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && src[i + run] == src[i]) run++;
        // A run of 130 gives one repeat packet of 128, and the 2 bytes left over go to the literal
        // scan below.
        while (run > 2) {
            const int count = std::min(run, 128);
            dst[out++] = uint8_t(count - 1);
            dst[out++] = src[i];
            i += count;
            run -= count;
        }
        // A literal up to where three equal bytes begin, or to the end of the row.
        int j = i;
        while (j < n) {
            // Fewer than three bytes cannot start a repeat, and leaving here keeps the j + 2 read
            // below inside src.
            if (n - j < 3) {
                j = n;
                break;
            }
            if (src[j] == src[j + 1] && src[j] == src[j + 2]) break;
            j++;
        }
        while (i < j) {
            const int count = std::min(j - i, 128);
            dst[out++] = uint8_t(int8_t(-count));
            std::memcpy(dst + out, src + i, size_t(count));
            out += size_t(count);
            i += count;
        }
    }
    return out;
}
