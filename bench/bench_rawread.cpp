// Reading 2K film frames (2048x1556, 10-bit RGB) from Cineon and DPX files: 50 frames pulled
// whole through the reader nodes, against `oiiotool` reading the same 50 files in one process
// on the same machine (Debian openimageio-tools; its start is included). Reported as
// milliseconds per frame, medians of a few runs, and the ratio. The files are made here, in
// the temporary directory, from the frames benchmarks' shared 2K frame.
#include "frame_bench.h"

#include "ZuxCineonReader.h"
#include "ZuxDpxReader.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The other tool takes about a second a frame here: one run of it.
const int Frames = 50, Runs = 3, ToolRuns = 1;

std::string frameName(const std::string& dir, const char* suffix, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%03d.%s", i + 1, suffix);
    return dir + name;
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (24 - 8 * i));
}

// The shared frame's red, green and blue as 10-bit codes, one big-endian word per pixel,
// lines top first, as both formats store RGB.
std::vector<uint8_t> pixelWords() {
    std::vector<uint8_t> data(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint16_t* p = &frame()[(size_t(H - 1 - y) * W + size_t(x)) * 4];
            put32(&data[(size_t(y) * W + size_t(x)) * 4],
                  uint32_t(p[3] >> 6) << 22 | uint32_t(p[2] >> 6) << 12 | uint32_t(p[1] >> 6) << 2);
        }
    return data;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& header,
               const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
                    std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// Frame 1 of each format, and the other 49 names linked to it.
bool makeFiles(const std::string& dir) {
    std::vector<uint8_t> cin(2048, 0), dpx(2048, 0);
    put32(&cin[0], 0x802A5FD7u);
    put32(&cin[4], 2048);
    std::memcpy(&cin[24], "V4.5", 4);
    cin[193] = 3;
    for (int i = 0; i < 3; i++) {
        cin[196 + 28 * i + 2] = 10;
        put32(&cin[196 + 28 * i + 4], W);
        put32(&cin[196 + 28 * i + 8], H);
    }
    cin[681] = 5;
    std::memcpy(&dpx[0], "SDPX", 4);
    put32(&dpx[4], 2048);
    std::memcpy(&dpx[8], "V1.0", 4);
    dpx[771] = 1;  // one element
    put32(&dpx[772], W);
    put32(&dpx[776], H);
    dpx[800] = 50;  // RGB
    dpx[803] = 10;  // bits
    dpx[805] = 1;   // filled into 32-bit words
    put32(&dpx[808], 2048);
    const std::vector<uint8_t> words = pixelWords();
    if (!writeFile(frameName(dir, "cin", 0), cin, words) ||
        !writeFile(frameName(dir, "dpx", 0), dpx, words))
        return false;
    for (const char* s : {"cin", "dpx"})
        for (int i = 1; i < Frames; i++)
            if (link(frameName(dir, s, 0).c_str(), frameName(dir, s, i).c_str()) != 0) return false;
    return true;
}

// Milliseconds per frame of reading the 50 frames through a reader node, median of the runs.
template <class Reader> double readFrames(const std::string& dir, const char* suffix) {
    std::vector<double> times;
    for (int run = 0; run < Runs; run++) {
        const double t0 = now();
        for (int i = 0; i < Frames; i++) {
            Reader r;
            r.getImageName()->set(frameName(dir, suffix, i).c_str());
            Consumer c(r.getOut());
            if (!c.render()) return -1;
        }
        times.push_back((now() - t0) / Frames);
    }
    return median(times);
}

double toolFrames(const std::string& dir, const char* suffix) {
    std::vector<double> times;
    for (int i = 0; i < ToolRuns; i++) {
        const double t = run({"oiiotool", "--frames", "1-" + std::to_string(Frames),
                              "--framepadding", "3", "-i:now=1", dir + "/f#." + suffix});
        if (t < 0) return -1;
        times.push_back(t / Frames);
    }
    return median(times);
}

} // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_rawreadXXXXXX";
    if (!mkdtemp(&dir[0]) || !makeFiles(dir)) {
        std::fprintf(stderr, "cannot write the frames\n");
        return 1;
    }
    const bool tool = have("oiiotool");
    if (!tool) std::printf("oiiotool not installed: apt-get install openimageio-tools\n");
    std::printf("%d frames of 2048x1556 10-bit RGB, ms per frame (readers: median of %d runs; "
                "oiiotool: %d run, its start included)\n",
                Frames, Runs, ToolRuns);
    for (const char* suffix : {"cin", "dpx"}) {
        const double ours = suffix[0] == 'c' ? readFrames<ZuxCineonReader>(dir, suffix)
                                             : readFrames<ZuxDpxReader>(dir, suffix);
        const double theirs = tool ? toolFrames(dir, suffix) : -1;
        std::printf("%-7s reader %8.2f   oiiotool %8.2f   ratio %.2f\n",
                    suffix[0] == 'c' ? "Cineon" : "DPX", ours, theirs,
                    theirs > 0 && ours > 0 ? theirs / ours : 0.0);
    }
    for (const char* s : {"cin", "dpx"})
        for (int i = 0; i < Frames; i++) unlink(frameName(dir, s, i).c_str());
    rmdir(dir.c_str());
    return 0;
}
