// The flipbook viewer program: one operator tree with a file source at its head (the input,
// "-" for the native image stream on the standard input), operators appended by the option
// words, and a viewer at its end. It goes to the background unless told not to, renders the
// frames of its sequence one by one into the viewer, and ends when the last window closes.
#include "FLframe.h"
#include "FLsystem.h"
#include "ILfilein.h"
#include "ILtree.h"
#include "ILviewer.h"
#include "ILviewshare.h"
#include "LKfx.h"
#include "orvv_words.h"
#include "ZuiSys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>


int main(int argc, char** argv) {
    if (argc < 2) ZuiSys::exit(1);
    if (!getenv("DISPLAY")) setenv("DISPLAY", ":0", 1);
    ZuiSys::initialize(argc, argv);
    FLsystem::set_install_location(ZuiSys::installPath());

    ILtree* tree = orvvNewTree();

    std::vector<const char*> args(argv + 1, argv + argc);
    if (std::strcmp(args[0], "-vp") == 0) args.erase(args.begin());
    if (args.empty()) ZuiSys::exit(1);
    // Frames piped from the main program arrive at up to some 600 MB a second (2K, 16 bits,
    // 24 a second): a pipe of a megabyte instead of the system's 64 KB lets the writer and
    // this reader each go on longer before waiting for the other.
    struct stat in;
    if (std::strcmp(args[0], "-") == 0 && fstat(0, &in) == 0 && S_ISFIFO(in.st_mode))
        fcntl(0, F_SETPIPE_SZ, 1 << 20);
    ILfilein* source = new ILfilein;
    source->set("FileName", args[0]);
    tree->prepend(source);
    args.erase(args.begin());

    while (!args.empty()) {
        const char* a = args[0];
        LKfx* word = a[0] == '-' && a[1] ? LKfx::find(a + 1, 0) : nullptr;
        if (!word) {
            std::fprintf(stderr, "unknown command %s\n", a);
            ZuiSys::exit(1);
        }
        const int n = word->nbarg();
        if (int(args.size()) - 1 < n) {
            std::fprintf(stderr, "%d argument%s required for operator %s\n", n, n > 1 ? "s" : "", word->name());
            ZuiSys::exit(1);
        }
        const int r = word->build(tree, args.data());
        if (r < 0) ZuiSys::exit(1);
        const size_t used = size_t(r > 0 ? r - 1 : n) + 1;
        args.erase(args.begin(), args.begin() + long(std::min(used, args.size())));
    }
    // The chain always ends in a viewer.
    LKfx* view = orvvViewWord();
    if (!view || view->build(tree, nullptr) != 0) ZuiSys::exit(1);

    const char* iseq = tree->get("iseq");
    const std::string sequence = iseq && *iseq ? iseq : "1";
    tree->def("iseq", sequence.c_str());
    tree->def("oseq", sequence.c_str());
    float* frames = nullptr;
    const int count = orvvFrames(sequence.c_str(), &frames);
    if (count <= 0) {
        std::fprintf(stderr, "bad sequence %s\n", sequence.c_str());
        ZuiSys::exit(1);
    }

    if (!tree->get("NoFork")) {
        FLsystem::init_threads();
        const pid_t child = fork();
        if (child != 0) _exit(child < 0 ? 1 : 0);
    }
    for (int i = 0; i < count; i++)
        if (tree->exec(frames[i], nullptr, nullptr, nullptr) == 5) break;
    // Every frame is stored: no memory is made ready for more.
    ilFrameMemoryDone();
    FLfree(frames);
    // With no window ever opened (every frame failed) nothing would end the wait.
    bool anyWindow = false;
    for (ILfx* fx = tree->nodes.head; fx; fx = fx->next)
        if (ILviewer* v = dynamic_cast<ILviewer*>(fx)) anyWindow = anyWindow || v->display != nullptr;
    if (!anyWindow && !ILviewshare::timeToDie) ZuiSys::exit(1);
    FLsystem::wait_wproc();
    delete tree;
    while (!ILviewshare::timeToDie) ZuiSys::sleep(0.4);
    return 0;
}
