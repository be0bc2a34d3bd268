// The flipbook viewer program as it stands before its display exists: it reads its command
// line as the viewer does (the input, then option words looked up by prefix with their
// argument counts), reads and checks every frame of the native image stream it is given (the
// flipbook views of the main program start it with the input "-", their standard output),
// and says plainly that it cannot show frames yet.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "ILimage.h"

namespace {

struct Settings {
    std::string input, iseq = "1", fps, compare;
    bool noFork = false, fullscreen = false, monitor = false;
    std::vector<std::string> viewerCompares; // one per viewer, in tree order
    std::vector<std::string> zooms;
};

struct Word {
    const char* name;
    int nbArgs;
    const char* help;
    void (*build)(Settings& s, char** args);
};

const char* const displayWord = "Velar Works's Viewer";

void appendViewer(Settings& s, char**) {
    s.viewerCompares.push_back(s.compare);
    s.compare.clear();
}

// The option words in the C library's strcmp order, as the prefix look-up expects.
const Word words[] = {
    {displayWord, 0, nullptr, appendViewer},
    {"compare", 1, "<image>", [](Settings& s, char** a) { s.compare = a[0]; }},
    {"fps", 1, "<fps> sets the default display frame rate",
     [](Settings& s, char** a) { s.fps = a[0]; }},
    {"fullscreen", 0, nullptr, [](Settings& s, char**) { s.fullscreen = true; }},
    {"help", 0, "lists the options", nullptr},
    {"monitor", 3, "<width> <height> <mode>",
     [](Settings& s, char** a) { s.monitor = std::strtol(a[2], nullptr, 10) == 0; }},
    {"nofork", 0, nullptr, [](Settings& s, char**) { s.noFork = true; }},
    {"t", 1, "<seq> sets the input sequence", [](Settings& s, char** a) { s.iseq = a[0]; }},
    {"view", 0, "displays intermediate image", appendViewer},
    {"z", 1, "<zoom>", [](Settings& s, char** a) { s.zooms.push_back(a[0]); }},
    {"zoom", 2, "<xzoom> <yzoom>",
     [](Settings& s, char** a) { s.zooms.push_back(std::string(a[0]) + " " + a[1]); }},
};

// The first word in sorted order that begins with the text (case counts).
const Word* find(const char* text) {
    const size_t n = std::strlen(text);
    for (const Word& w : words)
        if (std::strncmp(w.name, text, n) == 0) return &w;
    return nullptr;
}

void usage() {
    std::fprintf(stderr,
                 "usage: orvv [-vp] input [-option arguments ...]\n"
                 "This is a stand-in for the flipbook viewer: it reads its command line and "
                 "checks the frames of the native image stream it is given, but cannot show "
                 "them yet.\n");
    for (const Word& w : words)
        if (w.name != displayWord)
            std::fprintf(stderr, "    -%-12s %s\n", w.name, w.help ? w.help : "");
}

// Reads every row of every image of the stream: the number of frames, or -1 after saying
// what is wrong with the stream.
int checkStream(const std::string& input) {
    ILimage img(input.c_str(), "r");
    if (!img.isopen()) {
        std::fprintf(stderr, "orvv: %s: %s\n", input.c_str(), img.strerror());
        return -1;
    }
    int frames = 0;
    for (;;) {
        int w = 0, h = 0;
        if (img.get(ILimage::K_SIZE, &w, &h) != 0 || w < 0 || h < 0) break;
        std::vector<float> row(size_t(w) * 4);
        img.set(ILimage::K_BYTES, 4);
        for (int y = 0; y < h; y++)
            if (img.getline(row.data(), nullptr, nullptr) != 0) {
                std::fprintf(stderr, "orvv: %s: frame %d, row %d: %s\n", input.c_str(), frames + 1,
                             y, img.strerror());
                return -1;
            }
        frames++;
        if (img.next() != 0) break;
    }
    if (img.lasterror() != 0 && img.lasterror() != ILimage::E_EMPTY) {
        std::fprintf(stderr, "orvv: %s: frame %d: %s\n", input.c_str(), frames + 1, img.strerror());
        return -1;
    }
    return frames;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv + 1, argv + argc);
    if (!args.empty() && std::strcmp(args[0], "-help") == 0) {
        usage();
        return 0;
    }
    if (args.empty()) return 1;
    if (!getenv("DISPLAY")) setenv("DISPLAY", ":0", 1);
    if (std::strcmp(args[0], "-vp") == 0) args.erase(args.begin());
    if (args.empty()) return 1;

    Settings s;
    s.input = args[0];
    size_t i = 1;
    while (i < args.size()) {
        const char* a = args[i];
        const Word* w = a[0] == '-' && a[1] ? find(a + 1) : nullptr;
        if (!w) {
            std::fprintf(stderr, "unknown command %s\n", a);
            return 1;
        }
        if (args.size() - i - 1 < size_t(w->nbArgs)) {
            std::fprintf(stderr, "%d argument%s required for operator %s\n", w->nbArgs,
                         w->nbArgs > 1 ? "s" : "", w->name);
            return 1;
        }
        if (!w->build) {
            usage();
            return 0;
        }
        w->build(s, args.data() + i + 1);
        i += size_t(w->nbArgs) + 1;
    }
    appendViewer(s, nullptr); // the chain always ends in a viewer

    // Every frame is read, so that a writer on the other end of a pipe is never blocked;
    // what is left after a bad frame is drained.
    const int frames = checkStream(s.input);
    if (s.input == "-") {
        char buf[65536];
        while (read(0, buf, sizeof buf) > 0) {
        }
    }
    if (frames < 0) return 1;
    std::fprintf(stderr,
                 "orvv: %s: %d frame%s checked; this viewer cannot show frames in this build\n",
                 s.input.c_str(), frames, frames == 1 ? "" : "s");
    return 0;
}
