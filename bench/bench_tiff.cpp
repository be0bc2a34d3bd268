// Writing and reading a 2048x1556 16-bit RGBA TIFF (a 2K film frame), LZW-compressed and
// uncompressed, next to `tiffcp` on the same machine in the same run.
//
// Writing: an in-memory source node feeds the TIFF writer node, which the render driver's
// end of pass makes write the whole frame. Reading: the TIFF reader node decodes the file the
// writer made, pulled whole in strips of its best height. tiffcp copies the same file into
// the same codec (reading and writing it), so it is set beside the sum of our read and write.
// Ours runs with one worker and with eight (the workers read the rows of an uncompressed file
// and decode and code the strips of an LZW one; the writer's file thread writes uncompressed
// strips while the next rows are made; tiffcp has no threads). Configurations run in turn,
// round after round; the figures are medians over the rounds.
// Each round removes the previous round's files first, so that neither side's time holds
// the file system's work of replacing a 25 MB file (tiffcp truncates an existing target; the
// writer renames its finished file over it, which on ext4 also starts writing the new
// file's blocks out: 15-20 ms more).
//
// Usage: bench_tiff [rounds [codec]] (default 5; a codec, "Lzw" or "None", runs that codec
// alone, for a profiler).
#include "ZuiGlobals.h"
#include "ZuxTiffReader.h"
#include "ZuxTiffWriter.h"
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* only = argc > 2 ? argv[2] : nullptr;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    const bool tiffcp = have("tiffcp");
    char dir[] = "/tmp/zutiffbenchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const int workers[2] = {1, 8};
    ZuiThread::setOnlineProcessors(workers[1]);

    const struct Codec {
        const char* ours;
        const char* tiffcp;
    } codecs[] = {{"Lzw", "lzw:2"}, {"None", "none"}};
    // [codec][column]: write and read with one worker, with eight, tiffcp.
    std::vector<double> samples[2][5];
    std::string files[2];
    FrameSource* source = new FrameSource;
    for (int round = 0; round < rounds; round++)
        for (int k = 0; k < 2; k++)
            for (int n = 0; n < 2; n++) {
                if (only && std::strcmp(only, codecs[k].ours) != 0) continue;
                ZuiThread::setMaxThread(workers[n]);
                files[k] = std::string(dir) + "/frame-" + codecs[k].ours + ".tif";
                // Both sides write a new file: see the top of the file.
                unlink(files[k].c_str());
                ZuxTiffWriter* w = new ZuxTiffWriter;
                w->getImageName()->set(files[k].c_str());
                w->getCodec()->set(codecs[k].ours);
                w->getIn()->connect(source->getOut());
                samples[k][2 * n].push_back(timeWrite(w));
                delete w;

                ZuxTiffReader* r = new ZuxTiffReader;
                r->getImageName()->set(files[k].c_str());
                Consumer* reader = new Consumer(r->getOut());
                const double t0 = now();
                if (!reader->render())
                    std::fprintf(stderr, "reading %s failed\n", files[k].c_str());
                samples[k][2 * n + 1].push_back(now() - t0);
                delete reader;
                delete r;

                unlink((std::string(dir) + "/copy.tif").c_str());
                if (tiffcp && n == 1)
                    samples[k][4].push_back(run({"tiffcp", "-c", codecs[k].tiffcp, files[k],
                                                 std::string(dir) + "/copy.tif"}));
            }
    delete source;

    std::printf("2048x1556 16-bit RGBA TIFF, medians of %d rounds, ms; tiffcp reads and writes "
                "the same file into the same codec; ours with 1 and with %d workers.\n",
                rounds, workers[1]);
    std::printf("%-5s %7s | %8s %8s %8s | %8s %10s\n", "codec", "workers", "write", "read", "sum",
                "tiffcp", "tiffcp/sum");
    for (int k = 0; k < 2; k++) {
        if (samples[k][0].empty()) continue;
        const double t = median(samples[k][4]);
        for (int n = 0; n < 2; n++) {
            const double w = median(samples[k][2 * n]), r = median(samples[k][2 * n + 1]);
            std::printf("%-5s %7d | %8.1f %8.1f %8.1f | %8.1f %10.2f\n", codecs[k].ours, workers[n],
                        w, r, w + r, t, t / (w + r));
        }
        unlink(files[k].c_str());
    }
    unlink((std::string(dir) + "/copy.tif").c_str());
    rmdir(dir);
    return 0;
}
