// The first end-to-end render timed: ten 2048x1556 16-bit RGBA TIFF frames read, blurred
// along both axes and written as uncompressed TIFF frames by `orvx -exec`, with 1 and 8
// workers, next to `vips gaussblur` and `oiiotool --blur` doing the same to the same files on
// the same machine with as many threads. The tools run once per frame (they have no
// sequences); orvx runs once for the ten frames. The three blurs are gaussians of sigma 10
// along both axes: orvx's `Blur(In, "72", "72")` (an impulse blurred by it spreads with a
// standard deviation of 10 pixels), `vips gaussblur 10`, and oiiotool's gaussian of width
// 40 (its sigma is a quarter of the width), given as `--blur 40x1 --blur 1x40`: its 40x40
// kernel is the product of the two 1-D ones, so the two passes give the same image without
// 1600 taps a pixel. Each tool cuts its kernel's tails at its own point. All three write the same
// codec, none: FileOut's fifth argument is the TIFF writer's codec control (the fourth is its pixel
// format, kept as the channels come), vips writes uncompressed TIFF by default, and oiiotool is
// told to. Figures are medians over the rounds.
//
// Usage: bench_blur [rounds] (default 3). Tools that are not installed are skipped.
#include "frame_bench.h"

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char dirTemplate[] = "/tmp/zublurbenchXXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    const std::string orvx = std::string(ZU_IMAGE_INCLUDE_DIR) + "/../bin/orvx";
    const int frames = 10;
    for (int f = 1; f <= frames; f++) {
        char name[32];
        std::snprintf(name, sizeof name, "/in.%04d.tif", f);
        if (!writeTiff(dir + name)) return 1;
    }
    const std::string script = dir + "/blur.orv";
    std::ofstream(script) << "In = FileIn(\"" << dir << "/in.#.tif\");\n"
                          << "Soft = Blur(In, \"72\", \"72\");\n"
                          << "Out = FileOut(Soft, \"" << dir
                          << "/out.#.tif\", \"Auto\", \"as-is\", \"None\");\n";

    const bool vips = have("vips"), oiiotool = have("oiiotool");
    const int workers[2] = {1, 8};
    // [workers][orvx, vips, oiiotool]
    std::vector<double> samples[2][3];
    for (int round = 0; round < rounds; round++)
        for (int w = 0; w < 2; w++) {
            const std::string n = std::to_string(workers[w]);
            samples[w][0].push_back(run({orvx, "-exec", script, "-t", "1-10", "-cpus", n}));
            double tv = 0, to = 0;
            for (int f = 1; f <= frames; f++) {
                char in[64], out[64];
                std::snprintf(in, sizeof in, "/in.%04d.tif", f);
                std::snprintf(out, sizeof out, "/tool.%04d.tif", f);
                if (vips) {
                    const double t = run({"vips", "gaussblur", dir + in, dir + out, "10"},
                                         {"VIPS_CONCURRENCY=" + n});
                    tv = tv < 0 || t < 0 ? -1 : tv + t;
                }
                if (oiiotool) {
                    const double t =
                        run({"oiiotool", "--threads", n, dir + in, "--blur", "40x1", "--blur",
                             "1x40", "--compression", "none", "-o", dir + out});
                    to = to < 0 || t < 0 ? -1 : to + t;
                }
            }
            if (vips) samples[w][1].push_back(tv);
            if (oiiotool) samples[w][2].push_back(to);
        }

    std::printf("Blur of sigma 10 (orvx Blur 72,72) of ten 2048x1556 16-bit RGBA TIFF frames, "
                "read and written uncompressed, medians of "
                "%d rounds, ms for the ten frames (-1: failed; blank: tool not installed).\n",
                rounds);
    std::printf("%-7s | %10s %14s %18s | %9s %13s\n", "workers", "orvx", "vips gaussblur",
                "oiiotool --blur", "vips/orvx", "oiiotool/orvx");
    for (int w = 0; w < 2; w++) {
        const double o = median(samples[w][0]), v = median(samples[w][1]),
                     t = median(samples[w][2]);
        std::printf("%-7d | %10.1f %14.1f %18.1f | %9.2f %13.2f\n", workers[w], o, v, t, v / o,
                    t / o);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
