// The keying kit behind keylight.h: settings kept in the handle, tables built by
// keylight_makeLuts into the handle's render state, and a render that reads that state only.
#include "keylight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Computes a colour-difference key on the CPU, one pixel at a time, in floats scaled to 0..1.
// Setters write plain fields of the handle and have no effect on the picture until
// keylight_makeLuts copies them into the RenderState and fills the three curves. keylight_render
// then checks the pointers and the sample size and picks the 8-bit or 16-bit form of renderTile,
// which works from the RenderState and the tile. After any setter, keylight_makeLuts must
// therefore run before the next render, and not while a render is running on that handle.
std::atomic<int> failNew{0};

// What a render reads: made by makeLuts from the settings.
struct RenderState {
    float screen[3] = {0, 0, 0};
    float background[3] = {0, 0, 0};
    int dominant = 2;     // the screen's dominant channel (0 red, 1 green, 2 blue)
    float screenGap = 0;  // S_d - max(S_o)
    int view = 0;
    int useHold = 0, useGarbage = 0;
    float saturation = 1;
    // Each is 255 or 65535, whatever the caller passed. fgMax also fixes the length of the curves,
    // so the two change together in keylight_makeLuts.
    int fgMax = 65535, bgMax = 65535, hMax = 65535, gMax = 65535, dstMax = 65535;
    // Exposure and gamma of each channel, a value per foreground sample level.
    std::vector<float> curve[3];
};

} // namespace

struct keylight_kit {
    // The settings as pushed.
    float screen[3] = {0, 0, 0}, background[3] = {0, 0, 0}, neutral[3] = {0.5f, 0.5f, 0.5f};
    float balance[3] = {0.5f, 0.5f, 0.5f}, gain[3] = {0, 0, 0}, mp[3] = {0.5f, 0.5f, 0.5f};
    float replace[3] = {0.5f, 0.5f, 0.5f}, exposure[3] = {1, 1, 1}, gamma[3] = {1, 1, 1};
    float saturation = 1, screenRange = 0;
    int colourspace = 0, view = 0, useRef = 0, useHold = 0, useGarbage = 0;
    int gMax = 65535, fgMax = 65535, bgMax = 65535, hMax = 65535, dstMax = 65535;
    // The render's own copy, so that a setter called after keylight_makeLuts leaves the picture as
    // it was until the next build.
    RenderState state;
    keylight_trace_fn trace = nullptr;
    void* traceContext = nullptr;

    // The format positions are 2 and 3 because the hidden this pointer of a member function counts
    // as argument 1.
    void say(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

#include <cstdarg>

// Without a trace function nothing is formatted. A line longer than 255 characters is cut to fit,
// and since the buffer lives on the stack, a trace function that keeps the text must copy it
// before it returns.
void keylight_kit::say(const char* fmt, ...) {
    if (!trace) return;
    char line[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    trace(traceContext, line);
}

extern "C" {

keylight_kit* keylight_new(void) {
    // This acquire load pairs with the release store in keylight_standin_fail_new. The switch is
    // shared by the whole process, not held per handle.
    if (failNew.load(std::memory_order_acquire)) return nullptr;
    keylight_kit* k = new keylight_kit;
    // Builds the curves from the defaults, so a new handle can render 16-bit samples at once;
    // 8-bit samples first need keylight_setFgMax(k, 255) and another build.
    keylight_makeLuts(k);
    return k;
}

void keylight_delete(keylight_kit* k) { delete k; }

void keylight_standin_trace(keylight_kit* k, keylight_trace_fn fn, void* context) {
    if (!k) return;
    // Plain fields without a lock, which keylight_render reads through say: set them while no
    // render is running on the handle.
    k->trace = fn;
    k->traceContext = context;
}

void keylight_standin_fail_new(int on) { failNew.store(on, std::memory_order_release); }

void keylight_useRef(keylight_kit* k, int on) {
    if (!k) return;
    k->useRef = on;
    k->say("useRef %d", on);
}

void keylight_useHold(keylight_kit* k, int on) {
    if (!k) return;
    // Stored as 0 or 1, while the trace shows the number as it was passed.
    k->useHold = on != 0;
    k->say("useHold %d", on);
}

void keylight_useGarbage(keylight_kit* k, int on) {
    if (!k) return;
    k->useGarbage = on != 0;
    k->say("useGarbage %d", on);
}

// Makes one setter for a three-part setting. The name is pasted into the function's name and also
// turned into the text of the trace line, so renaming a setter changes its trace as well.
#define KL_SET3(name, field)                                                                       \
    void keylight_##name(keylight_kit* k, float r, float g, float b) {                             \
        if (!k) return;                                                                            \
        k->field[0] = r;                                                                           \
        k->field[1] = g;                                                                           \
        k->field[2] = b;                                                                           \
        k->say(#name " %g %g %g", double(r), double(g), double(b));                                \
    }

KL_SET3(setBackground, background)
KL_SET3(setScreen, screen)
KL_SET3(setNeutral, neutral)
KL_SET3(setReplace, replace)
#undef KL_SET3

void keylight_setMp(keylight_kit* k, float a, float b, float c) {
    if (!k) return;
    k->mp[0] = a;
    k->mp[1] = b;
    k->mp[2] = c;
    k->say("setMp %g %g %g", double(a), double(b), double(c));
}

void keylight_setColourspace(keylight_kit* k, int space) {
    if (!k) return;
    k->colourspace = space;
    k->say("setColourspace %d", space);
}

void keylight_setView(keylight_kit* k, int view) {
    if (!k) return;
    k->view = view;
    k->say("setView %d", view);
}

void keylight_setScreenRange(keylight_kit* k, float range) {
    if (!k) return;
    k->screenRange = range;
    k->say("setScreenRange %g", double(range));
}

void keylight_setBalance(keylight_kit* k, int which, float v) {
    if (!k) return;
    // Any other index stores nothing, but the call is still traced.
    if (which >= 0 && which < 3) k->balance[which] = v;
    k->say("setBalance %d %g", which, double(v));
}

void keylight_setGain(keylight_kit* k, int which, float v) {
    if (!k) return;
    if (which >= 0 && which < 3) k->gain[which] = v;
    k->say("setGain %d %g", which, double(v));
}

void keylight_setExposure(keylight_kit* k, float r, float g, float b, int mode) {
    if (!k) return;
    k->exposure[0] = r;
    k->exposure[1] = g;
    k->exposure[2] = b;
    // The mode appears in the trace only and is not stored; the same holds for gamma and
    // saturation.
    k->say("setExposure %g %g %g %d", double(r), double(g), double(b), mode);
}

void keylight_setGamma(keylight_kit* k, float r, float g, float b, int mode) {
    if (!k) return;
    k->gamma[0] = r;
    k->gamma[1] = g;
    k->gamma[2] = b;
    k->say("setGamma %g %g %g %d", double(r), double(g), double(b), mode);
}

void keylight_setSaturation(keylight_kit* k, float s, int mode) {
    if (!k) return;
    k->saturation = s;
    k->say("setSaturation %g %d", double(s), mode);
}

// Any maximum other than 255 is stored as 65535, so 1023 gives 65535, while the trace still shows
// 1023.
#define KL_SETMAX(name, field)                                                                     \
    void keylight_##name(keylight_kit* k, int max) {                                               \
        if (!k) return;                                                                            \
        k->field = max == 255 ? 255 : 65535;                                                       \
        k->say(#name " %d", max);                                                                  \
    }

KL_SETMAX(setGMatteMax, gMax)
KL_SETMAX(setFgMax, fgMax)
KL_SETMAX(setBgMax, bgMax)
KL_SETMAX(setHMatteMax, hMax)
KL_SETMAX(setDstMax, dstMax)
#undef KL_SETMAX

void keylight_makeLuts(keylight_kit* k) {
    if (!k) return;
    k->say("makeLuts");
    RenderState& s = k->state;
    for (int c = 0; c < 3; c++) {
        // Only the screen is clamped here. Background values outside 0..1 stay as they are and are
        // limited when the pixel is written.
        s.screen[c] = std::min(std::max(k->screen[c], 0.0f), 1.0f);
        s.background[c] = k->background[c];
    }
    const float r = s.screen[0], g = s.screen[1], b = s.screen[2];
    s.dominant = b >= g && b >= r ? 2 : g >= r ? 1 : 0;
    const float others = s.dominant == 2 ? std::max(r, g) : s.dominant == 1 ? std::max(r, b)
                                                                            : std::max(g, b);
    // Never negative, since the dominant channel is the largest. Screen (0.1, 0.2, 0.8) gives 0.8
    // - 0.2 = 0.6; a grey screen gives 0, which renderTile tests before it divides.
    s.screenGap = s.screen[s.dominant] - others;
    s.view = k->view;
    s.useHold = k->useHold;
    s.useGarbage = k->useGarbage;
    s.saturation = k->saturation;
    s.fgMax = k->fgMax;
    s.bgMax = k->bgMax;
    s.hMax = k->hMax;
    s.gMax = k->gMax;
    s.dstMax = k->dstMax;
    for (int c = 0; c < 3; c++) {
        std::vector<float>& t = s.curve[c];
        // One more than the maximum because level fgMax itself is looked up: 256 or 65536 entries.
        // keylight_render checks this length.
        t.resize(size_t(s.fgMax) + 1);
        const float e = k->exposure[c];
        // A gamma of zero or below counts as 1, which avoids a division by zero.
        const float inv = k->gamma[c] > 0 ? 1.0f / k->gamma[c] : 1.0f;
        for (int i = 0; i <= s.fgMax; i++) {
            const float v = e * float(i) / float(s.fgMax);
            // Zero and negative values skip pow, which would give NaN for a negative base and a
            // fractional exponent. With exposure 1 and gamma 2, level 64 of 255 is 0.251 and
            // becomes about 0.501. Results above 1 are kept, so exposure 2 stores 2.0 for the top
            // level, and only writeAt limits them.
            t[size_t(i)] = v > 0 ? (inv == 1.0f ? v : std::pow(v, inv)) : 0.0f;
        }
    }
}

} // extern "C"

namespace {

template <class T> inline float readAt(const void* p, long i, float scale) {
    return float(static_cast<const T*>(p)[i]) * scale;
}

template <class T> inline void writeAt(void* p, long i, float v, float max) {
    // Adding 0.5 before the cast, which drops the fraction, rounds to the nearest level: 0.5 at
    // maximum 255 gives 128, and 1.0 gives 255.5, cut to 255.
    const float c = std::min(std::max(v, 0.0f), 1.0f) * max + 0.5f;
    static_cast<T*>(p)[i] = T(c);
}

template <class T> void renderTile(const RenderState& s, int width, int height, const Ktile& t) {
    const Kchannels& dst = t.rec[0];
    const Kchannels& bg = t.rec[1];
    const Kchannels& fg = t.rec[2];
    const Kchannels& hold = t.rec[3];
    const Kchannels& garbage = t.rec[4];
    // All four pointers are needed because all four are read for each pixel.
    const bool haveBg = bg.r && bg.g && bg.b && bg.a;
    const bool haveHold = s.useHold && hold.a;
    const bool haveGarbage = s.useGarbage && garbage.a;
    const float fgScale = 1.0f / float(s.fgMax), bgScale = 1.0f / float(s.bgMax);
    const float hScale = 1.0f / float(s.hMax), gScale = 1.0f / float(s.gMax);
    const float dstMax = float(s.dstMax);
    const int d = s.dominant;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Steps count samples, not bytes, and a step of 0 reads the same sample again.
            const long fi = long(y) * fg.rowStep + long(x) * fg.pixelStep;
            // Every input of the pixel first: the destination may alias any of them.
            const T* fp[3] = {static_cast<const T*>(fg.r), static_cast<const T*>(fg.g),
                              static_cast<const T*>(fg.b)};
            // Kept as integers because they index the curves. keylight_render has matched fgMax to
            // the sample type, so no level can pass the end of a table.
            const int level[3] = {int(fp[0][fi]), int(fp[1][fi]), int(fp[2][fi])};
            // The key works on these values, before exposure and gamma, so grading the foreground
            // does not change its alpha.
            float f[3] = {float(level[0]) * fgScale, float(level[1]) * fgScale,
                          float(level[2]) * fgScale};
            float b[4] = {0, 0, 0, 0};
            if (haveBg) {
                const long bi = long(y) * bg.rowStep + long(x) * bg.pixelStep;
                b[0] = readAt<T>(bg.r, bi, bgScale);
                b[1] = readAt<T>(bg.g, bi, bgScale);
                b[2] = readAt<T>(bg.b, bi, bgScale);
                b[3] = readAt<T>(bg.a, bi, bgScale);
            }
            const float h = haveHold ? readAt<T>(hold.a, long(y) * hold.rowStep +
                                                             long(x) * hold.pixelStep, hScale)
                                     : 0.0f;
            const float g = haveGarbage
                                ? readAt<T>(garbage.a, long(y) * garbage.rowStep +
                                                           long(x) * garbage.pixelStep, gScale)
                                : 0.0f;

            const float others = d == 2 ? std::max(f[0], f[1]) : d == 1 ? std::max(f[0], f[2])
                                                                        : std::max(f[1], f[2]);
            // Stays 1 when the screen has no dominant channel. With screen (0.1, 0.2, 0.8),
            // foreground (0.3, 0.2, 0.6) gives 1 - (0.6 - 0.3) / 0.6 = 0.5. A foreground whose
            // dominant channel is below the others would pass 1 and is clamped.
            float a = 1.0f;
            if (s.screenGap > 0)
                a = std::min(std::max(1.0f - (f[d] - others) / s.screenGap, 0.0f), 1.0f);
            // Spill, then exposure and gamma by the tables, then saturation.
            float c[3];
            for (int i = 0; i < 3; i++) c[i] = s.curve[i][size_t(level[i])];
            // The cut is made on the input level and then looked up, so the limited channel still
            // goes through its own curve. With a blue screen, levels (100, 40, 200) of 255 read
            // the blue curve at 100. The 0.5 recovers the whole level after the scaling to float
            // and back, and min keeps the index inside the table.
            if (f[d] > others) c[d] = s.curve[d][size_t(std::min(
                                  int(others * float(s.fgMax) + 0.5f), s.fgMax))];
            if (s.saturation != 1.0f) {
                // Saturation 0 gives grey and values above 1 push the channels apart, possibly
                // outside 0..1. For (0.9, 0.3, 0.3) at 0.5 the mean is 0.5 and the result (0.7,
                // 0.4, 0.4).
                const float mean = (c[0] + c[1] + c[2]) / 3.0f;
                for (float& v : c) v = mean + s.saturation * (v - mean);
            }
            // The order decides which matte wins: alpha 0.8 with garbage 0.5 falls to 0.4, then a
            // hold-out of 0.6 lifts it to 0.6. Swapped, garbage would cut into the held area.
            a *= 1.0f - g;
            a = std::max(a, h);

            float out[4];
            switch (s.view) {
            case 1:
                for (int i = 0; i < 3; i++) out[i] = c[i] * a + s.background[i] * (1 - a);
                out[3] = 1.0f;
                break;
            case 4:
                for (int i = 0; i < 3; i++) out[i] = c[i];
                out[3] = a;
                break;
            case 5: {
                // Judged after the mattes, so a pixel cleared by garbage shows black and a fully
                // held one white.
                const float v = a <= 0.0f ? 0.0f : a >= 1.0f ? 1.0f : 0.5f;
                out[0] = out[1] = out[2] = v;
                out[3] = 1.0f;
                break;
            }
            default:
                // The background is added as it was read, without exposure, gamma or saturation.
                // With no background b is all zeros, which leaves the premultiplied foreground and
                // its own alpha.
                for (int i = 0; i < 3; i++) out[i] = c[i] * a + b[i] * (1 - a);
                out[3] = a + b[3] * (1 - a);
                break;
            }
            const long di = long(y) * dst.rowStep + long(x) * dst.pixelStep;
            writeAt<T>(dst.r, di, out[0], dstMax);
            writeAt<T>(dst.g, di, out[1], dstMax);
            writeAt<T>(dst.b, di, out[2], dstMax);
            writeAt<T>(dst.a, di, out[3], dstMax);
        }
    }
}

} // namespace

extern "C" int keylight_render(keylight_kit* k, int bytesPerSample, int width, int height,
                               Ktile* tile) {
    if (!k || !tile || (bytesPerSample != 1 && bytesPerSample != 2)) return -1;
    const Kchannels& fg = tile->rec[2];
    const Kchannels& dst = tile->rec[0];
    // Background and mattes are optional and are tested in renderTile; the foreground's alpha
    // pointer may be null.
    if (!fg.r || !fg.g || !fg.b || !dst.r || !dst.g || !dst.b || !dst.a) return -1;
    k->say("render %d %d %d", bytesPerSample, width, height);
    const RenderState& s = k->state;
    // Tables made for another scale than the samples' are not used.
    const int max = bytesPerSample == 1 ? 255 : 65535;
    // This test keeps the curve lookups in range. It looks at the built state, so
    // keylight_setFgMax alone does not satisfy it until keylight_makeLuts has run.
    if (s.fgMax != max || int(s.curve[0].size()) != max + 1) return -1;
    if (bytesPerSample == 1)
        renderTile<uint8_t>(s, width, height, *tile);
    else
        renderTile<uint16_t>(s, width, height, *tile);
    // A width or height of zero or less also ends here, with no pixel touched.
    return 0;
}
