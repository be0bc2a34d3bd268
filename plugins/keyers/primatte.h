/* The Primatte keying library: plain functions with C linkage that key a colour by where it
 * lies against three nested shells around the screen colour (the record's `center`).
 *
 * Each shell is a star-shaped polyhedron seen from the centre: a radius along each of 66
 * fixed unit directions (the process-wide axis table of gen_axtable) and 128 triangular
 * faces spanning three directions each. Inside the inner shell a colour is background
 * (transparent), between the inner and the middle shell partly transparent, between the
 * middle and the outer shell opaque with its colour pushed away from the screen colour, and
 * on or outside the outer shell it is foreground, unchanged.
 *
 * The record (KEYp) is shaped by the shell adjusters (primatte_shell.cpp) from colour
 * samples; primcoef then turns its radii into the plane data that the per-pixel key reads
 * (primatte_key.cpp). Record utilities and colour tools are in primatte_record.cpp.
 *
 * Colours are on the 0..65535 scale; conversions from float to integer truncate toward zero.
 * The pixel functions only read the record and the axis table, so any number of threads may
 * key with one record at once; the functions that write a record must not overlap them. */
#ifndef PRIMATTE_H
#define PRIMATTE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One pixel of the keying functions: red, green, blue, alpha. */
typedef struct pixel {
    uint16_t red, green, blue, alpha;
} pixel;

/* The key parameter record. Every byte belongs to a field (color16 is followed by an
 * explicit pad), so a record made with `KEYp rec = {}` (or memset) has no byte unwritten
 * and may be hashed or compared over its fields' bytes. */
typedef struct KEYp {
    float center[3];        /* the screen colour, red, green, blue */
    uint32_t flags;         /* PM_REPLACE_MODE; all other bits 0 */
    int32_t param0, param1; /* carried over by weightave, not read by the key */
    char name0[256], name1[256];
    uint16_t color16[3];
    uint16_t pad;           /* keeps the float arrays aligned without hidden padding */
    float shell_radius[3][66];      /* 0 inner, 1 middle, 2 outer; per axis */
    float face_offset[3][128];      /* N . (P0 - center), from primcoef */
    float face_center_dot[3][128];  /* N . center, from primcoef */
    float face_plane[3][128][4];    /* N.x, N.y, N.z, -N . P0, from primcoef */
    float fg_col[12];       /* foreground colour correction block */
    float bg_col[12];       /* background colour correction block */
    int32_t garbwipe[12];
} KEYp;

/* flags bit: the opaque zone takes the colour pushed onto the outer shell as it is, instead
 * of mixing it with the replacement colour. */
#define PM_REPLACE_MODE 0x10u

/* The axis table and the record (primatte_axes.cpp, primatte_key.cpp). */
void gen_axtable(void);
void initialize_data(KEYp* rec);
void init_KEYp(KEYp* rec);
void init_garbwipe(KEYp* rec);
void init_fg_col(KEYp* rec);
void init_bg_col(KEYp* rec);
void setcentercolor(const uint16_t color[3], KEYp* rec);
void makesphereshape(int radius, int shell, KEYp* rec);
void makesmallestshape(KEYp* rec);
int primcoef(KEYp* rec);
void getgroup(int face, int axes[3]);
void getcoord(const float radii[66], int axis, float point[3], const float center[3]);
void gettripoint(float points[9], int face, const float radii[66], const float center[3]);
void getnormal(float normal[3], const float points[9]);

/* The per-pixel key (primatte_key.cpp). */
int iscenter(const pixel* p, const float center[3]);
int getsegment(const pixel* p, const float center[3]);
void Ecrosspoint(const pixel* p, float t[3], int face, const KEYp* rec);
void primproc(pixel fg[], pixel second[], pixel inner[], pixel replace[], pixel mask[],
              pixel out[], int n, const KEYp* rec);
void primstatproc(pixel fg[], pixel inner[], pixel other[], pixel mask[], pixel out[], int n,
                  const KEYp* rec);
void key_npm3(const pixel* p, pixel* out, pixel* matte, const KEYp* rec);
void primcomposite(pixel fg[], const pixel bg[], int n);

/* The shell adjusters (primatte_shell.cpp). The jut and dent functions answer how many of
 * the samples moved the shell; getcontrib, swell_plane and push_plane answer 1, or -1 when
 * they cannot help (no direction, a degenerate face, a search out of range). */
int getcontrib(const pixel* p, int axes[3], float w[3], const KEYp* rec);
int swell_plane(const pixel* p, const int axes[3], const float w[3], float R[3],
                const KEYp* rec);
int push_plane(const pixel* p, const int axes[3], const float w[3], float R[3],
               const KEYp* rec);
int jut_in(const pixel samples[], int n, KEYp* rec);
int jut_mid(const pixel samples[], int n, KEYp* rec);
int jut_out(const pixel samples[], int n, KEYp* rec);
int dnt_in(const pixel samples[], int n, KEYp* rec);
int dnt_mid(const pixel samples[], int n, KEYp* rec);
int dnt_out(const pixel samples[], int n, KEYp* rec);
void remove_inconsistence(int shell, KEYp* rec);
int generate_fakefg(pixel** out, const KEYp* rec);
int make_sup_color(pixel out[], const pixel samples[], int n, const KEYp* rec);

/* Record utilities and colour tools (primatte_record.cpp). */
void copyKEYp(KEYp* dst, const KEYp* src);
void weightave(KEYp* out, const KEYp* a, const KEYp* b, float w);
void makehsvmatrix(float out[9], float hue, float saturation, float value);
void guifg_colcor(unsigned char out[][4], const unsigned char in[][4], int n, const KEYp* rec);
void guibg_colcor(unsigned char out[][4], const unsigned char in[][4], int n, const KEYp* rec);
void fg_colcor(pixel out[], const pixel in[], int n, const KEYp* rec);
void bg_colcor(pixel out[], const pixel in[], int n, const KEYp* rec);
void gettripoint_sim(float points[9], int face, const float radii[66], const float center[3]);
void getnormal_sim(float normal[3], const float points[9]);
int primcoef_simulation(KEYp* rec);

#ifdef __cplusplus
}
#endif

#endif
