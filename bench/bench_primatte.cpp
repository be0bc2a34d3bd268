// The Primatte per-pixel key (primproc) over a 2048x1556 frame of varied colours on one
// thread, in nanoseconds per pixel: one call per pixel, as the keyer node calls it, and one
// call per row. The record is that of a blue screen as a new keyer node shapes it (the
// inner shell a sphere of 2550, the outer shell dented by the assumed foreground colours),
// then the screen's colours grown into the inner shell, the middle shell pulled in by two
// foreground colours and a spill-suppression step, so that the frame's colours fall in
// every zone of the key (the shares are printed). The figures are medians over the rounds.
//
// Usage: bench_primatte [rounds] (default 7).
#include "bench_clock.h"
#include "primatte.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int W = 2048, H = 1556;

// A blue screen, uneven and noisy, with a foreground of colour ramps over its middle.
std::vector<pixel> frame() {
    std::vector<pixel> v(size_t(W) * H);
    uint32_t seed = 12345;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 21); // 0..2047
            pixel& p = v[size_t(y) * W + size_t(x)];
            if (x > W / 4 && x < 3 * W / 4 && y > H / 5) {
                p.red = uint16_t((x % 512) * 128);
                p.green = uint16_t((y % 389) * 168);
                p.blue = uint16_t(((x + y) % 700) * 93);
            } else {
                p.red = uint16_t(6000 + noise);
                p.green = uint16_t(12000 + 6000 * y / H + noise);
                p.blue = uint16_t(50000 + 9000 * x / W - noise);
            }
            p.alpha = 65535;
        }
    return v;
}

KEYp blueScreenRecord() {
    static KEYp rec; // zeroed: static storage
    gen_axtable();
    initialize_data(&rec);
    primcoef(&rec);
    const uint16_t c[3] = {6000, 15000, 54000};
    setcentercolor(c, &rec);
    for (int s = 0; s < 3; s++) makesphereshape(2550, s, &rec);
    makesphereshape(130560, 1, &rec);
    makesphereshape(130560, 2, &rec);
    pixel* fake = nullptr;
    const int n = generate_fakefg(&fake, &rec);
    dnt_out(fake, n, &rec);
    std::free(fake);
    remove_inconsistence(2, &rec);
    // The corners of the screen's spread of colours grow the inner shell; two colours of
    // the foreground pull the middle shell in.
    pixel screen[8];
    for (int k = 0; k < 8; k++)
        screen[k] = {uint16_t(k & 1 ? 8047 : 6000), uint16_t(k & 2 ? 20047 : 12000),
                     uint16_t(k & 4 ? 59000 : 48000), 0};
    jut_in(screen, 8, &rec);
    remove_inconsistence(0, &rec);
    const pixel soft[] = {{20000, 30000, 40000, 0}, {10000, 40000, 30000, 0}};
    dnt_mid(soft, 2, &rec);
    remove_inconsistence(1, &rec);
    pixel sup[8];
    make_sup_color(sup, screen, 8, &rec);
    jut_out(sup, 8, &rec);
    remove_inconsistence(2, &rec);
    primcoef(&rec);
    return rec;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const KEYp rec = blueScreenRecord();
    std::vector<pixel> in = frame(), out(in.size());
    const pixel replace = {20000, 20000, 20000, 0};
    std::vector<pixel> replaceRow(W, replace);
    std::vector<double> perPixel, perRow;
    for (int r = 0; r < rounds; r++) {
        double t0 = now();
        pixel rep = replace;
        for (size_t i = 0; i < in.size(); i++)
            primproc(&in[i], &in[i], &in[i], &rep, &in[i], &out[i], 1, &rec);
        perPixel.push_back(now() - t0);
        t0 = now();
        for (int y = 0; y < H; y++) {
            pixel* row = &in[size_t(y) * W];
            primproc(row, row, row, replaceRow.data(), row, &out[size_t(y) * W], W, &rec);
        }
        perRow.push_back(now() - t0);
    }
    // The share of each zone, from the status colours.
    std::vector<pixel> status(in.size()), noMask(W, pixel{0, 0, 0, 0});
    for (int y = 0; y < H; y++) {
        pixel* row = &in[size_t(y) * W];
        primstatproc(row, row, row, noMask.data(), &status[size_t(y) * W], W, &rec);
    }
    long zones[4] = {0, 0, 0, 0};
    for (const pixel& s : status) zones[s.alpha == 0 ? 0 : s.green == 0 ? 1 : s.blue == 0 ? 2 : 3]++;
    const double px = double(W) * H;
    std::printf("Primatte key of a %dx%d frame on one thread (median of %d rounds)\n", W, H,
                rounds);
    std::printf("  background %.1f%%, foreground %.1f%%, transparent zone %.1f%%, opaque zone "
                "%.1f%%\n",
                100.0 * zones[0] / px, 100.0 * zones[1] / px, 100.0 * zones[2] / px,
                100.0 * zones[3] / px);
    const double a = median(perPixel), b = median(perRow);
    std::printf("  one call per pixel: %8.1f ms per frame, %6.2f ns per pixel\n", a, a * 1e6 / px);
    std::printf("  one call per row:   %8.1f ms per frame, %6.2f ns per pixel\n", b, b * 1e6 / px);
    return 0;
}
