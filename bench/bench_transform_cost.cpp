// What the matrix transforms cost beside a copy: Rotate, Move2D, Scale and CornerPin with their
// default filters on a 2048x1556 16-bit RGBA frame, each rendered in process with one worker
// and with eight next to a plain copy of the same frame (the source node pulled through the
// same render driver), and next to `vips affine` with the closest interpolation (bilinear for
// the warps, bicubic for the enlarging Scale, whose default filter is a cubic) on the same
// frame with one thread and with eight, all in the same rounds, in turn.
//
// Ours: wall time and, with one worker, the process's CPU time. vips reads the frame from an
// uncompressed 16-bit TIFF and writes its own format, so each of its figures is given net of
// `vips copy` of the same frame with the same thread count in the same round; its CPU time
// is that of the child. Medians over the rounds; the machine may be shared, so compare the
// columns of one run, not runs.
//
// The filters ApplyFilter (a gaussian of sigma 10, 65 taps a pass), Median 3x3 and Defocus
// with a 31-pixel circle run in the same rounds beside the same copy, ours alone.
//
// The floor: the same frame read from an uncompressed 16-bit TIFF and written to another
// (the TIFF reader and writer nodes that FileIn and FileOut drive, one worker, the old file
// removed first), in the same rounds. A job of `orvx -exec` reads, works and writes, so an
// operator's job costs the floor plus the operator: its column "job/floor" is (floor +
// operator) / floor at one worker, wall and CPU, and the verdict holds it against the limit
// set for it: 2 for the warps (the operator at most one read and write), 1.2 for the filters
// (or the gap explained by the arithmetic they must do).
//
// End to end, in the same rounds: `orvx -exec` of ten frames of each job (the frame read from
// an uncompressed 16-bit TIFF, the operator, written the same way) with one worker, beside the
// plain read and write of the same frames; job/floor is then measured, not composed, start-up
// and exit included on both sides.
//
// Usage: bench_transform_cost [rounds [name [workers [float]]]] (default 5 rounds; a name, as
// "Rotate", renders that operator alone, ours only, with 8 workers or the number given, for a
// profiler, and prints the medians of its wall and CPU time and a digest of its image, to
// compare builds, of the 16-bit frame or, with "float", of the same frame in float channels;
// "floor" times the read and write alone).
#include "ZuiApplyFilter.h"
#include "ZuiDefocus.h"
#include "ZuiMedian.h"
#include "ZuiMove.h"
#include "ZuiTransforms.h"
#include "ZuxTiffReader.h"
#include "ZuxTiffWriter.h"
#include "frame_bench.h"

#include <cmath>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>

namespace {

double cpuMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A tool run: wall and child CPU ms (user plus system), -1 each when it failed.
struct ToolTime {
    double wall, cpu;
};

ToolTime runTool(const std::vector<std::string>& args, const char* threads) {
    rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    const double wall = run(args, {std::string("VIPS_CONCURRENCY=") + threads});
    getrusage(RUSAGE_CHILDREN, &after);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    const double cpu = ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) -
                       ms(before.ru_stime);
    return wall < 0 ? ToolTime{-1, -1} : ToolTime{wall, cpu};
}

// The vips matrix "a b c d" and output displacement of a 2x2 linear map about the frame's
// centre, the output the frame's size.
std::vector<std::string> vipsAffine(const std::string& in, const std::string& out, double a,
                                    double b, double c, double d, const char* interpolate) {
    const double cx = W / 2.0, cy = H / 2.0;
    auto text = [](double v) {
        char s[32];
        std::snprintf(s, sizeof s, "%.9g", v);
        return std::string(s);
    };
    return {"vips", "affine", in, out, text(a) + " " + text(b) + " " + text(c) + " " + text(d),
            "--interpolate", interpolate, "--oarea", "0 0 2048 1556",
            "--odx", text(cx - (a * cx + b * cy)), "--ody", text(cy - (c * cx + d * cy))};
}

// Reads the TIFF at `in` and writes it to `out` as an uncompressed TIFF, as a plain job of
// `orvx -exec` does a frame; the wall and process CPU ms, or -1 each when either failed.
ToolTime readAndWrite(const std::string& in, const std::string& out) {
    unlink(out.c_str());
    ZuxTiffReader* r = new ZuxTiffReader;
    r->getImageName()->set(in.c_str());
    ZuxTiffWriter* w = new ZuxTiffWriter;
    w->getImageName()->set(out.c_str());
    w->getCodec()->set("None");
    w->getIn()->connect(r->getOut());
    const double w0 = now(), c0 = cpuMs();
    timeWrite(w);
    const ToolTime t{now() - w0, cpuMs() - c0};
    delete w;
    delete r;
    struct stat st;
    const bool written = stat(out.c_str(), &st) == 0 && st.st_size >= off_t(W) * H * 8;
    return written ? t : ToolTime{-1, -1};
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiThread::setMaxThread(8);
    ZuiThread::m_nproc();
    const char* only = argc > 2 ? argv[2] : nullptr;
    const bool vips = !only && have("vips");
    ToolScratch scratch;
    const bool floorOnly = only && std::strcmp(only, "floor") == 0;
    if ((!only || floorOnly) && !scratch.make("zucost")) return 1;
    const std::string copyOut = scratch.dir + "/copy.tif";
    if (floorOnly) {
        ZuiThread::setMaxThread(1);
        std::vector<double> wall, cpu;
        for (int r = 0; r < rounds; r++) {
            const ToolTime t = readAndWrite(scratch.in, copyOut);
            if (t.wall < 0) return 1;
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
        }
        std::printf("floor: medians of %d reads and writes, wall %.1f ms, cpu %.1f ms\n", rounds,
                    median(wall), median(cpu));
        return 0;
    }

    // The frame in float channels (each 16-bit level over 65535), for the single-operator runs.
    const bool floats = only && argc > 4 && std::strcmp(argv[4], "float") == 0;
    std::vector<float> floatFrame;
    if (floats)
        for (uint16_t v : frame()) floatFrame.push_back(float(v) / 65535.0f);
    MemorySource* source =
        floats ? new MemorySource(W, H, 4, floatFrame.data(), "FloatFrameSource(2048,1556)")
               : new FrameSource;
    ZuiPlug* in = source->getOut();
    struct Op {
        const char* name;
        double limit; // the most the job may cost over the floor
        ZuiIPlug* out;
        std::vector<std::string> tool; // empty: vips has no such operation
        const char* script;            // the same call in a script, of the image Fg
    };
    const double r30 = 30 * M_PI / 180, r12 = 12 * M_PI / 180;
    std::vector<Op> ops = {
        {"Rotate 30", 2, Rotate(in, "30", "1", "1024", "778", "0", "1", "0"),
         vipsAffine(scratch.in, scratch.vipsOut, std::cos(r30), -std::sin(r30), std::sin(r30),
                    std::cos(r30), "bilinear"),
         R"(Rotate(Fg, "30", "1", "1024", "778", "0", "1", "0"))"},
        {"Move2D", 2,
         Move2D(in, "10.3", "5.7", "12", "1", "1.1", "1.1", "0", "0", "1024", "778", "default",
                "default", "trsx", "0", "0", "1", "0", "0", "1"),
         vipsAffine(scratch.in, scratch.vipsOut, 1.1 * std::cos(r12), -1.1 * std::sin(r12),
                    1.1 * std::sin(r12), 1.1 * std::cos(r12), "bilinear"),
         R"(Move2D(Fg, "10.3", "5.7", "12", "1", "1.1", "1.1", "0", "0", "1024", "778", )"
         R"("default", "default", "trsx", "0", "0", "1", "0", "0", "1"))"},
        {"Scale 1.5", 2, Scale(in, "1.5", "1.5", "1024", "778", "0", "1", "0"),
         vipsAffine(scratch.in, scratch.vipsOut, 1.5, 0, 0, 1.5, "bicubic"),
         R"(Scale(Fg, "1.5", "1.5", "1024", "778", "0", "1", "0"))"},
        {"CornerPin",
         2,
         CornerPin(in, "200", "100", "1900", "40", "1800", "1500", "100", "1400", "default",
                   "default", "0", "1", "0", "1", "0", "0", "0"),
         {},
         R"(CornerPin(Fg, "200", "100", "1900", "40", "1800", "1500", "100", "1400", )"
         R"("default", "default", "0", "1", "0", "1", "0", "0", "0"))"},
        {"ApplyFilter",
         1.2,
         ApplyFilter(in, "gauss", "gauss", "21.2132", "21.2132", "0"),
         {},
         R"(ApplyFilter(Fg, "gauss", "gauss", "21.2132", "21.2132", "0"))"},
        {"Median 3x3", 1.2, Median(in, "rgba", "0", "1"), {}, R"(Median(Fg, "rgba", "0", "1"))"},
        {"Defocus 31",
         1.2,
         Defocus(in, "31", "31", "rgba", "100", "circle", "1", "1"),
         {},
         R"(Defocus(Fg, "31", "31", "rgba", "100", "circle", "1", "1"))"},
    };
    for (Op& op : ops) static_cast<ZuiFx*>(op.out->getOwner())->getSettings()->cacheMode()->set(0);
    if (only) {
        for (const Op& op : ops)
            if (std::strncmp(op.name, only, std::strlen(only)) == 0) {
                if (argc > 3) ZuiThread::setMaxThread(std::max(1, std::atoi(argv[3])));
                Consumer consumer(op.out);
                consumer.render(); // set-up, untimed
                std::vector<double> wall, cpu;
                for (int r = 0; r < rounds; r++) {
                    const double w0 = now(), c0 = cpuMs();
                    consumer.render();
                    wall.push_back(now() - w0);
                    cpu.push_back(cpuMs() - c0);
                }
                uint64_t digest = 1469598103934665603ull; // FNV-1a of the image's bytes
                for (unsigned char b : consumer.pixels) digest = (digest ^ b) * 1099511628211ull;
                std::printf("%s: medians of %d renders, wall %.1f ms, cpu %.1f ms, digest %016llx\n",
                            op.name, rounds, median(wall), median(cpu),
                            static_cast<unsigned long long>(digest));
                return 0;
            }
        std::fprintf(stderr, "no operator %s\n", only);
        return 2;
    }

    // [op or copy][column]: ours x1 wall, ours x1 cpu, ours x8 wall, vips 1 net wall, vips 1
    // net cpu, vips 8 net wall.
    const size_t copyRow = ops.size();
    std::vector<std::array<std::vector<double>, 6>> t(ops.size() + 1);
    std::vector<double> floorWall, floorCpu; // the read and write, one worker
    std::vector<Consumer*> consumers;
    for (const Op& op : ops) consumers.push_back(new Consumer(op.out));
    consumers.push_back(new Consumer(source->getOut()));
    for (Consumer* c : consumers) c->render(); // set-up, untimed
    const std::vector<std::string> vipsCopy = {"vips", "copy", scratch.in, scratch.vipsOut};
    // End to end: `orvx -exec` of ten frames, one worker, of each job and of the plain read and
    // write (the first script), in the same rounds.
    const int frames = 10;
    if (!writeFramePairs(scratch.dir, frames, frame())) {
        std::fprintf(stderr, "writing the frames failed\n");
        return 1;
    }
    std::vector<std::string> jobScripts = {writePairScript(scratch.dir, "floor", "Fg")};
    for (const Op& op : ops)
        jobScripts.push_back(
            writePairScript(scratch.dir, "job" + std::to_string(jobScripts.size()), op.script));
    const std::string orvx = std::string(ZU_IMAGE_INCLUDE_DIR) + "/../bin/orvx";
    std::vector<std::vector<double>> jobWall(jobScripts.size()), jobCpu(jobScripts.size());
    for (int round = 0; round < rounds; round++) {
        for (size_t k = 0; k < jobScripts.size(); k++) {
            const ToolTime j = runTool(
                {orvx, "-exec", jobScripts[k], "-t", "1-" + std::to_string(frames), "-cpus", "1"},
                "1");
            if (j.wall < 0) {
                std::fprintf(stderr, "orvx -exec %s failed\n", jobScripts[k].c_str());
                return 1;
            }
            jobWall[k].push_back(j.wall);
            jobCpu[k].push_back(j.cpu);
        }
        ZuiThread::setMaxThread(1);
        const ToolTime rw = readAndWrite(scratch.in, copyOut);
        if (rw.wall < 0) {
            std::fprintf(stderr, "reading or writing the TIFF failed\n");
            return 1;
        }
        floorWall.push_back(rw.wall);
        floorCpu.push_back(rw.cpu);
        for (size_t k = 0; k <= ops.size(); k++) {
            for (int workers : {1, 8}) {
                ZuiThread::setMaxThread(workers);
                const double w0 = now(), c0 = cpuMs();
                if (!consumers[k]->render()) {
                    std::fprintf(stderr, "the render failed\n");
                    return 1;
                }
                const double wall = now() - w0, cpu = cpuMs() - c0;
                if (workers == 1) {
                    t[k][0].push_back(wall);
                    t[k][1].push_back(cpu);
                } else {
                    t[k][2].push_back(wall);
                }
            }
            if (!vips || (k < copyRow && ops[k].tool.empty())) continue;
            const std::vector<std::string>& cmd = k < copyRow ? ops[k].tool : vipsCopy;
            const ToolTime one = runTool(cmd, "1"), eight = runTool(cmd, "8");
            t[k][3].push_back(one.wall);
            t[k][4].push_back(one.cpu);
            t[k][5].push_back(eight.wall);
        }
    }

    const double copy1 = median(t[copyRow][0]), copyCpu = median(t[copyRow][1]);
    const double vc1 = median(t[copyRow][3]), vcCpu = median(t[copyRow][4]),
                 vc8 = median(t[copyRow][5]);
    std::printf("2048x1556 16-bit RGBA, default filters, quality 1, medians of %d rounds, ms.\n"
                "copy: ours x1 %.1f (cpu %.1f), x8 %.1f; vips copy 1 thread %.1f (cpu %.1f), "
                "8 threads %.1f, subtracted from each vips figure.\n",
                rounds, copy1, copyCpu, median(t[copyRow][2]), vc1, vcCpu, vc8);
    std::printf("%-10s | %7s %7s %7s %6s %6s | %7s %7s %7s | %6s %6s %6s\n", "op", "x1", "x1 cpu",
                "x8", "/copy", "cpu/cp", "vips 1", "cpu", "vips 8", "v1/x1", "cpu", "v8/x8");
    for (size_t k = 0; k < ops.size(); k++) {
        const double o1 = median(t[k][0]), oc = median(t[k][1]), o8 = median(t[k][2]);
        std::printf("%-10s | %7.1f %7.1f %7.1f %6.2f %6.2f | ", ops[k].name, o1, oc, o8,
                    o1 / copy1, oc / copyCpu);
        if (t[k][3].empty()) {
            std::printf("%7s %7s %7s | %6s %6s %6s\n", "-", "-", "-", "-", "-", "-");
            continue;
        }
        const double v1 = median(t[k][3]) - vc1, vcpu = median(t[k][4]) - vcCpu,
                     v8 = median(t[k][5]) - vc8;
        std::printf("%7.1f %7.1f %7.1f | %6.2f %6.2f %6.2f\n", v1, vcpu, v8, v1 / o1, vcpu / oc,
                    v8 / o8);
    }
    std::printf("/copy: ours x1 over the copy x1 (wall, cpu); v1/x1, v8/x8: vips net over ours "
                "(above 1: ours is faster).\n");

    const double fw = median(floorWall), fc = median(floorCpu);
    std::printf("\nfloor: read and write of the frame as an uncompressed TIFF, one worker: wall "
                "%.1f ms, cpu %.1f ms.\n",
                fw, fc);
    std::printf("%-11s | %9s %8s | %5s %8s\n", "op", "job/floor", "cpu", "limit", "verdict");
    for (size_t k = 0; k < ops.size(); k++) {
        const double jw = (fw + median(t[k][0])) / fw, jc = (fc + median(t[k][1])) / fc;
        std::printf("%-11s | %9.2f %8.2f | %5.1f %8s\n", ops[k].name, jw, jc, ops[k].limit,
                    jc <= ops[k].limit ? "met" : "not met");
    }
    std::printf("job/floor: (floor + the operator x1) / floor; the verdict is on CPU, the "
                "figure least moved by other work on the machine.\n");

    const double ew = median(jobWall[0]), ec = median(jobCpu[0]);
    std::printf("\nend to end: orvx -exec of %d frames read, worked and written as uncompressed "
                "TIFFs, one worker; the plain read and write: wall %.1f ms, cpu %.1f ms.\n",
                frames, ew, ec);
    std::printf("%-11s | %9s %9s | %9s %8s | %5s %8s\n", "job", "wall ms", "cpu ms", "job/floor",
                "cpu", "limit", "verdict");
    for (size_t k = 0; k < ops.size(); k++) {
        const double jw = median(jobWall[k + 1]), jc = median(jobCpu[k + 1]);
        std::printf("%-11s | %9.1f %9.1f | %9.2f %8.2f | %5.1f %8s\n", ops[k].name, jw, jc, jw / ew,
                    jc / ec, ops[k].limit, jc / ec <= ops[k].limit ? "met" : "not met");
    }
    std::printf("end to end, job/floor: the job over the plain read and write, start-up and exit "
                "included in both (the composite above adds the operator's own input copy, which "
                "the job's reading makes, to the floor once more).\n");
    for (Consumer* c : consumers) delete c;
    delete source;
    return 0;
}
