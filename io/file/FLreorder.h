// Pixel reordering helpers: in-place reversal, reduction and inversion of the samples of n
// contiguous interleaved pixels. Converters use them to move between foreign file orders
// (RGB, RGBA, CMYK, big-endian samples) and the system's alpha, blue, green, red order; the
// Pack tile compressor uses the 2- and 4-byte reversals to store samples big-endian.
//
// Suffix "s" also reverses the bytes of every sample, "ns" keeps them; no suffix converts
// between the machine's order and big-endian, which on this little-endian target is "s".
// None allocates, none fails, n of 0 does nothing.
#pragma once

extern "C" {
void FLrgba2abgr(void* p, int n);
void FLrgba2abgr16s(void* p, int n);
void FLrgba2abgr16(void* p, int n);
void FLrgba2abgr16ns(void* p, int n);
void FLrgba2abgr32s(void* p, int n);
void FLrgba2abgr32(void* p, int n);
void FLrgba2abgr32ns(void* p, int n);
void FLrgb2bgr(void* p, int n);
void FLrgb2bgr16s(void* p, int n);
void FLrgb2bgr16(void* p, int n);
void FLrgb2bgr16ns(void* p, int n);
void FLrgb2bgr32s(void* p, int n);
void FLrgb2bgr32(void* p, int n);
void FLrgb2bgr32ns(void* p, int n);
void FLab2ba(void* p, int n);
void FLab2ba16s(void* p, int n);
void FLab2ba16(void* p, int n);
void FLab2ba16ns(void* p, int n);
void FLab2ba32s(void* p, int n);
void FLab2ba32(void* p, int n);
void FLab2ba32ns(void* p, int n);
void FLa2a16s(void* p, int n);
void FLa2a16(void* p, int n);
void FLa2a16ns(void* p, int n);
void FLa2a32s(void* p, int n);
void FLa2a32(void* p, int n);
void FLa2a32ns(void* p, int n);

// Reductions: each output pixel is written from the start of the buffer.
void FLrgba2bgr(void* p, int n); // b0 b1 b2 b3 -> b3 b2 b1
void FLab2b(void* p, int n);     // b0 b1 -> b1
void FLinvert(void* p, int n);   // n bytes, 255 - v
void FLinvert16(void* p, int n); // n 16-bit samples, 65535 - v
void FLinvert32(void* p, float m, int n); // n floats, m - v
void FLcmyka2abgr(void* p, int n);
void FLcmyka2abgr16(void* p, int n);
void FLcmyka2abgr32(void* p, float m, int n);
void FLcmyk2bgr(void* p, int n);
void FLcmyk2bgr16(void* p, int n);
void FLcmyk2bgr32(void* p, float m, int n);
}
