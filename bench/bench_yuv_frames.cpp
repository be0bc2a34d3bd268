// NTSC frames (720x486 8-bit 4:2:2) through the converter library and through netpbm: 50
// frames written as .yuv files by the YUV Writer and read back by the YUV Reader through the
// file layer (each converter in its own thread behind the memory pipe), next to netpbm's
// ppmtoyuv and yuvtoppm converting the same frames as programs started for each frame; and
// the disk-recorder driver moving frames each way to a loopback recorder (a thread on port
// 2929 of a 127/8 address of this process), in frames per second.
//
// Usage: bench_yuv_frames [frames] (default 50).
#include "FLfile.h"
#include "FLsystem.h"
#include "FLurl.h"
#include "ILimage.h"
#include "bench_clock.h"
#include "file_bench.h"
#include "recorder_peer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int W = 720, H = 486;

// Frame f: packed blue, green, red, rows top first.
void fill(std::vector<uint8_t>& px, int f) {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            uint8_t* p = px.data() + (size_t(y) * W + size_t(x)) * 3;
            p[0] = uint8_t(x + f), p[1] = uint8_t(y * 2 + f), p[2] = uint8_t((x ^ y) + f * 3);
        }
}

bool putImage(ILimage& img, const std::vector<uint8_t>& px) {
    if (img.set(ILimage::K_CHANNELS, 1u) != 0 || img.set(ILimage::K_SIZE, W, H) != 0 ||
        img.set(ILimage::K_BYTES, 1) != 0 || img.set(ILimage::K_PACKED, 1) != 0 || img.set(ILimage::K_ORIENT, 1) != 0)
        return false;
    for (int y = 0; y < H; y++)
        if (img.putline(px.data() + size_t(y) * W * 3, nullptr, nullptr) != 0) return false;
    return true;
}

bool getImage(ILimage& img, std::vector<uint8_t>& px) {
    img.set(ILimage::K_PACKED, 1);
    img.set(ILimage::K_ORIENT, 1);
    for (int y = 0; y < H; y++)
        if (img.getline(px.data() + size_t(y) * W * 3, nullptr, nullptr) != 0) return false;
    return true;
}

// A program run by argument vector, its standard output into a file: true when it exited 0.
bool run(const std::vector<std::string>& words, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int e = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    return e == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool writePpm(const std::string& path, const std::vector<uint8_t>& px) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", W, H);
    std::vector<uint8_t> rgb(px.size());
    for (size_t i = 0; i < px.size(); i += 3) rgb[i] = px[i + 2], rgb[i + 1] = px[i + 1], rgb[i + 2] = px[i];
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    useStagedInstallation();
    if (!FLsystem::loaddso("lib/libzuxt.so")) {
        std::fprintf(stderr, "libzuxt does not load: %s\n", FLsystem::strerror());
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_yuv." + std::to_string(getpid());
    const std::string yuv = base + ".yuv", ppm = base + ".ppm", netyuv = base + ".n.yuv", netppm = base + ".n.ppm";

    std::vector<uint8_t> px(size_t(W) * H * 3), back(px.size());
    double ours[2] = {}, netpbm[2] = {}; // write, read
    int bad = 0;
    for (int f = 0; f < frames; f++) {
        fill(px, f);
        double t0 = now();
        {
            ILimage img;
            if (img.open(yuv.c_str(), "w") != 0 || !putImage(img, px) || img.close() != 0) bad++;
        }
        double t1 = now();
        {
            ILimage img;
            if (img.open(yuv.c_str(), "r") != 0 || !getImage(img, back)) bad++;
        }
        double t2 = now();
        // netpbm from and to a PPM file of the same frame (the PPM written outside the time).
        if (!writePpm(ppm, px)) bad++;
        double t3 = now();
        if (!run({"ppmtoyuv", ppm}, netyuv)) bad++;
        double t4 = now();
        if (!run({"yuvtoppm", "720", "486", netyuv}, netppm)) bad++;
        double t5 = now();
        ours[0] += t1 - t0, ours[1] += t2 - t1;
        netpbm[0] += t4 - t3, netpbm[1] += t5 - t4;
    }

    // The recorder driver over loopback: frames each way.
    const std::string address = zuxtkit::RecorderPeer::address(200);
    const std::string driver = "driver=Velar Works's Accom Driver v1.0", ip = "IP=" + address;
    const char* settings[] = {driver.c_str(), ip.c_str()};
    std::unique_ptr<FLurldriver> alias(FLurldriver::defdriver("benchrec", settings, 2));
    std::string frame;
    for (int i = 0; i < H * 360; i++) frame += {char(128), char(16 + i % 200), char(128), char(16 + i % 190)};
    double loop[2] = {};
    {
        zuxtkit::RecorderPeer::Script serve;
        serve.frame = frame;
        serve.connections = frames;
        zuxtkit::RecorderPeer recorder(address, serve);
        double t0 = now();
        for (int f = 0; f < frames; f++) {
            FLfile file;
            if (file.open_url("//benchrec/clip", "r", 1) != 0) {
                bad++;
                continue;
            }
            {
                ILimage img(&file);
                if (!getImage(img, back)) bad++;
            }
            if (file.isopen()) file.close();
        }
        loop[1] = now() - t0;
        recorder.finish();
    }
    {
        zuxtkit::RecorderPeer::Script take;
        take.receive = H * 1440;
        take.connections = frames;
        zuxtkit::RecorderPeer recorder(address, take);
        fill(px, 1);
        double t0 = now();
        for (int f = 0; f < frames; f++) {
            FLfile file;
            if (file.open_url("//benchrec/clip", "w", 1) != 0) {
                bad++;
                continue;
            }
            {
                ILimage img(&file);
                if (!putImage(img, px)) bad++;
            }
            // Closing the image closed the file and waited for the transfer.
            if (file.isopen() && file.close() != 0) bad++;
        }
        loop[0] = now() - t0;
        recorder.finish();
    }
    for (const std::string& p : {yuv, ppm, netyuv, netppm}) unlink(p.c_str());
    if (bad) std::fprintf(stderr, "%d steps failed\n", bad);

    std::printf("%d NTSC frames of %dx%d, ms per frame\n", frames, W, H);
    std::printf("%-6s | %9s %9s %7s\n", "", "libzuxt", "netpbm", "ratio");
    const char* names[2] = {"write", "read"};
    for (int k = 0; k < 2; k++)
        std::printf("%-6s | %9.2f %9.2f %7.2f\n", names[k], ours[k] / frames, netpbm[k] / frames, ours[k] / netpbm[k]);
    std::printf("recorder driver over loopback: %.1f frames/s sent, %.1f frames/s fetched\n",
                frames * 1000.0 / loop[0], frames * 1000.0 / loop[1]);
    std::printf("libzuxt: through the file layer, the converter in its own thread behind a memory pipe; "
                "netpbm: ppmtoyuv and yuvtoppm started for each frame, file to file.\n");
    return bad ? 1 : 0;
}
