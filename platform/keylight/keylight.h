/* The keying kit the Keylight node calls: a handle per node holding the settings pushed into
 * it and the tables made from them, and a render of a tile of 8-bit or 16-bit samples.
 *
 * Contract:
 *  - One handle per node; the kit holds no process-wide mutable state.
 *  - Settings stay in the handle; keylight_makeLuts takes every setting pushed so far and
 *    builds the tables. keylight_render reads the handle and never changes it, so any number
 *    of renders may run at once on one handle between two keylight_makeLuts.
 *  - A tile is six records: 0 destination, 1 background, 2 foreground, 3 hold-out matte,
 *    4 garbage matte, 5 reference. Each record holds four channel pointers (red, green, blue,
 *    alpha) and two steps counted in samples: from one pixel to the next, and from the start
 *    of one row to the start of the next. Steps may be 0.
 *  - The destination receives red, green, blue and alpha for every pixel, in every view. Every
 *    input of a pixel is read before its destination is written, so the destination may be
 *    the foreground or the background.
 *  - A background record with a null red pointer means no background; a matte record with a
 *    null alpha pointer means no matte (only its alpha slot is read, and only while the matte
 *    is switched on). The foreground's alpha and the reference record are never read.
 *  - Samples are read and written at the scale of the set*Max values (255 or 65535).
 *
 * The key, on colours scaled to 0..1:
 *  1. The screen's dominant channel d is the largest of its red, green and blue (blue on a
 *     tie with green, green on a tie with red); o are the other two.
 *  2. alpha = clamp(1 - (F_d - max(F_o)) / (S_d - max(S_o)), 0, 1), F the foreground, S the
 *     screen; a screen with no dominant channel (S_d - max(S_o) <= 0) keys nothing (alpha 1).
 *     A foreground equal to the screen gets alpha 0, one at half the screen alpha 0.5.
 *  3. Spill: F_d := min(F_d, max(F_o)).
 *  4. Exposure, gamma (c := (exposure c)^(1/gamma), by tables of the sample scale), then
 *     saturation about the mean of red, green and blue.
 *  5. Mattes: the garbage matte multiplies alpha by 1 - garbage; the hold-out matte then
 *     raises alpha to at least its value.
 *  6. Views: 0 the foreground premultiplied over the background (none: black, alpha 0), alpha
 *     a + background alpha (1 - a); 1 over the setBackground colour, alpha 1; 4 the
 *     unpremultiplied foreground with its alpha; 5 status: black for alpha 0, white for 1,
 *     grey between, alpha 1; any other view as 0.
 *  Balance, gain, neutral, midtone point, replace, screen range and colour space are kept
 *  and traced; the key does not use them. The initial colour space is 0 (linear). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct keylight_kit keylight_kit;

typedef struct Kchannels {
    void *r, *g, *b, *a;
    int pixelStep, rowStep;
} Kchannels;

typedef struct Ktile {
    Kchannels rec[6]; /* 0 destination, 1 background, 2 foreground, 3 hold-out, 4 garbage,
                         5 reference */
} Ktile;

keylight_kit* keylight_new(void);
void keylight_delete(keylight_kit* k);
void keylight_useRef(keylight_kit* k, int on);
void keylight_useHold(keylight_kit* k, int on);
void keylight_useGarbage(keylight_kit* k, int on);
void keylight_setBackground(keylight_kit* k, float r, float g, float b);
void keylight_setScreen(keylight_kit* k, float r, float g, float b);
void keylight_setColourspace(keylight_kit* k, int space); /* 0 linear, 1 log, 2 video */
void keylight_setView(keylight_kit* k, int view);         /* 0, 1, 4, 5 */
void keylight_setScreenRange(keylight_kit* k, float range);
void keylight_setNeutral(keylight_kit* k, float r, float g, float b);
void keylight_setBalance(keylight_kit* k, int which, float v); /* 0 shadow, 1 mid, 2 high */
void keylight_setGain(keylight_kit* k, int which, float v);
void keylight_setMp(keylight_kit* k, float a, float b, float c);
void keylight_setReplace(keylight_kit* k, float r, float g, float b);
void keylight_setExposure(keylight_kit* k, float r, float g, float b, int mode);
void keylight_setGamma(keylight_kit* k, float r, float g, float b, int mode);
void keylight_setSaturation(keylight_kit* k, float s, int mode);
void keylight_setGMatteMax(keylight_kit* k, int max);
void keylight_setFgMax(keylight_kit* k, int max);
void keylight_setBgMax(keylight_kit* k, int max);
void keylight_setHMatteMax(keylight_kit* k, int max);
void keylight_setDstMax(keylight_kit* k, int max);
void keylight_makeLuts(keylight_kit* k);
/* Keys width x height pixels of 1-byte or 2-byte samples; 0, or -1 for a null handle, a
 * bytes value other than 1 or 2, or no foreground. */
int keylight_render(keylight_kit* k, int bytesPerSample, int width, int height, Ktile* tile);

/* Test hooks of this kit. The trace reports every call on a handle as one line ("setScreen
 * 0 0 0.9", numbers with "%g"; "render <bytes> <width> <height>" for a render that keys,
 * which may come from several threads at once); the switch makes keylight_new answer null. */
typedef void (*keylight_trace_fn)(void* context, const char* line);
void keylight_standin_trace(keylight_kit* k, keylight_trace_fn fn, void* context);
void keylight_standin_fail_new(int on);

#ifdef __cplusplus
}
#endif
