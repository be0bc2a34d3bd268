// Lattice noise for expressions in plugs (grain, flicker, procedural parameters): script
// built-ins, exported C functions that scripts call by name. Every value is a pure function
// of the arguments, in IEEE single precision, so the same call gives the same value in every
// run, on every thread and on every machine.
//
// A lattice point's value is the TEA-like hash of four 32-bit words (the bit patterns of the
// point's float coordinates, fixed words for the dimensions a function does not have) scaled
// into [0, 1). Between lattice points a kernel interpolates along each axis in turn, the last
// axis outermost: C, a Catmull-Rom spline (cnoise); G, a smooth weighted average through a
// biased gain (gnoise and noise); L, linear (lnoise); S, smooth step. The fractal sums add
// octaves of one kernel at halving sizes (fnoise, turbulence); the rnd functions hash their
// arguments' bit patterns directly.
#pragma once

extern "C" {
double cnoise(float x);
double cnoise2d(float x, float y);
double cnoise3d(float x, float y, float z);
double cnoise4d(float x, float y, float z, float w);
double gnoise(float x);
double gnoise2d(float x, float y);
double gnoise3d(float x, float y, float z);
double gnoise4d(float x, float y, float z, float w);
double noise(float x);
double noise2d(float x, float y);
double noise3d(float x, float y, float z);
double noise4d(float x, float y, float z, float w);
double lnoise(float x);
double lnoise2d(float x, float y);
double lnoise3d(float x, float y, float z);
double lnoise4d(float x, float y, float z, float w);
double fnoise(float x, float size);
double fnoise2d(float x, float y, float xSize, float ySize);
double fnoise3d(float x, float y, float z, float xSize, float ySize, float zSize);
double vfnoise3d(int octaves, float x, float y, float z, float xSize, float ySize, float zSize);
double turbulence(float x, float size);
double turbulence2d(float x, float y, float xSize, float ySize);
double turbulence3d(float x, float y, float z, float xSize, float ySize, float zSize);
double rnd(float a);
double rnd1d(float a, float b);
double rnd2d(float a, float b, float c);
double rnd3d(float a, float b, float c, float d);
double rnd4d(float a, float b, float c, float d, float e);
}
