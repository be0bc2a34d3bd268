// ildump: prints the chunks of a native image stream, its tile header, its fields and its
// tiles, for looking at a file by eye. Usage: ildump [-p] file ("-" reads the standard
// input); -p also reads every image's rows and reports the first error.
#include "FLsfile.h"
#include "ILimage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the four bytes of the id in memory order and puts a dot for each one outside printable
// ASCII, so a damaged id still prints as four characters.
std::string idText(uint32_t id) {
    std::string s(reinterpret_cast<const char*>(&id), 4);
    for (char& c : s)
        if (c < 32 || c > 126) c = '.';
    return s;
}

// Each byte is widened to uint32_t before its shift, since a byte of 128 or more shifted by 24 as
// an int would reach the sign bit.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

// Prints the contents of the chunk open in f that the reader knows how to show.
void showChunk(FLsfile& f, uint32_t id, uint32_t size, int depth) {
    std::string pad(size_t(depth) * 2 + 2, ' ');
    // The size comes from the file, so at most 4096 bytes are held; longer contents are shown only
    // as far as that.
    std::vector<uint8_t> d(size < 4096 ? size : 4096);
    int n = d.empty() ? 0 : f.read(d.data(), unsigned(d.size()));
    // A failed read counts as no data, which keeps the branches below from indexing into d.
    if (n < 0) n = 0;
    if (id == FLid("TBHD") && n >= 32) {
        // The bytes field is stored one less than its value: a stored 0 prints as 1.
        std::printf("%swidth %u height %u aspect %d/%d flags 0x%x bytes %d tiles %d compressor %u origin %d,%d\n",
                    pad.c_str(), be32(&d[0]), be32(&d[4]), be16(&d[8]), be16(&d[10]), be32(&d[12]),
                    be16(&d[16]) + 1, be16(&d[18]), be32(&d[20]), int32_t(be32(&d[24])), int32_t(be32(&d[28])));
    } else if (id == FLid("FVER") && n >= 4) {
        std::printf("%sversion 0x%08x\n", pad.c_str(), be32(&d[0]));
    } else if (id == FLid("AUTH") || id == FLid("DATE")) {
        // The precision n bounds the text, which need not end in a NUL.
        std::printf("%s\"%.*s\"\n", pad.c_str(), n, reinterpret_cast<const char*>(d.data()));
    } else if (id == FLid("FLDS")) {
        // Each field is an 8-byte head, id then size, and a payload padded to a multiple of four.
        // A size of 5 takes 8 payload bytes, so at moves on by 16. An all-zero head ends the list.
        for (int at = 0; at + 8 <= n;) {
            uint32_t fid = be32(&d[size_t(at)]), fsize = be32(&d[size_t(at) + 4]);
            if (fid == 0 && fsize == 0) break;
            std::printf("%sfield %c%c%c/%u size %u:", pad.c_str(), char(fid >> 24), char(fid >> 16), char(fid >> 8),
                        fid & 0xF, fsize);
            // Shows at most 24 payload bytes and stops at the end of what was read.
            for (uint32_t k = 0; k < fsize && k < 24 && at + 8 + int(k) < n; k++)
                std::printf(" %02x", d[size_t(at) + 8 + k]);
            std::printf("\n");
            at += 8 + int((fsize + 3) & ~3u);
        }
    } else if ((id == FLid("RGBA") || id == FLid("ZBUF") || id == FLid("AUXC") || id == FLid("RGB2")) && n >= 8) {
        // The corners are inclusive, so columns 0 to 63 make a width of 64. The payload leaves out
        // these 8 coordinate bytes.
        int x1 = be16(&d[0]), y1 = be16(&d[2]), x2 = be16(&d[4]), y2 = be16(&d[6]);
        std::printf("%stile %d,%d - %d,%d (%dx%d) payload %u\n", pad.c_str(), x1, y1, x2, y2, x2 - x1 + 1,
                    y2 - y1 + 1, size - 8);
    }
}

// Walks nested groups in one loop without recursion: a group is entered by its push and left at
// its GEND, with depth following for the indent. Answers 0 when push gives id 0, and 1 on an
// error.
int dumpChunks(const char* name) {
    FLsfile f;
    if (f.open(name, "r") != 0) {
        f.perror(name);
        return 1;
    }
    int depth = 0;
    for (;;) {
        uint32_t id, size, type;
        // Taken before the push, so the printed offset is where the chunk starts and not where its
        // contents do.
        long at = f.tell();
        if (f.push(&id, &size, &type) != 0) {
            f.perror("push");
            return 1;
        }
        if (id == 0) break;
        std::string pad(size_t(depth) * 2, ' ');
        if (id == FLid("GEND")) {
            std::printf("%s%08lx GEND\n", pad.c_str(), at);
        } else if (type) {
            // A nonzero type marks a group. It is not popped here, so that the next push gives its
            // first member.
            std::printf("%s%08lx %s %s size 0x%x\n", pad.c_str(), at, idText(id).c_str(), idText(type).c_str(), size);
            depth++;
            continue;
        } else {
            std::printf("%s%08lx %s size %u\n", pad.c_str(), at, idText(id).c_str(), size);
            showChunk(f, id, size, depth);
        }
        if (f.pop() != 0) {
            f.perror("pop");
            return 1;
        }
        // Lowered only after the GEND line is printed, which therefore stands at the indent of the
        // group's members.
        if (id == FLid("GEND")) depth--;
        // A group of known size ends where its length says; the reader's push then reports
        // GEND without reading, so the depth follows either way.
    }
    return 0;
}

int readRows(const char* name) {
    ILimage img(name, "r");
    if (!img.isopen()) {
        std::printf("%s: %s\n", name, img.strerror());
        return 1;
    }
    for (int n = 0;; n++) {
        int w = 0, h = 0;
        if (img.get(ILimage::K_SIZE, &w, &h) != 0) {
            std::printf("image %d: %s\n", n, img.strerror());
            return 1;
        }
        // Four floats a pixel, matching the 4 bytes per sample asked for on the next line.
        std::vector<float> row(size_t(w) * 4);
        img.set(ILimage::K_BYTES, 4);
        // Declared outside the loop because the count of rows read is printed after it, also when
        // a row fails.
        int y = 0;
        for (; y < h; y++)
            if (img.getline(row.data(), nullptr, nullptr) != 0) break;
        std::printf("image %d: %dx%d, %d rows read%s%s\n", n, w, h, y, img.lasterror() ? ": " : "",
                    img.lasterror() ? img.strerror() : "");
        // A row error is printed but does not change the exit status; the loop goes on until
        // next() finds no further image.
        if (img.next() != 0) break;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool rows = argc > 1 && std::strcmp(argv[1], "-p") == 0;
    // With -p there must be three arguments, program name included, and otherwise two. A lone "-p"
    // is thus answered with the usage text and status 2, apart from the 1 of a failed read.
    if (argc != 2 + int(rows)) {
        std::fprintf(stderr, "usage: ildump [-p] file\n");
        return 2;
    }
    const char* name = argv[1 + int(rows)];
    return rows ? readRows(name) : dumpChunks(name);
}
