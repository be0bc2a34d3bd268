// The small value types every line operator shares: an integer rectangle (ILroi), the three
// buffers of one scanline (ILline) and the description of an operator's output (ILdesc),
// which initialisation copies from an operator's input into the operator.
#pragma once

class ILfield;

struct ILroi {
    int x; // left column
    int y; // first line
    int w; // width in pixels
    int h; // height in lines

    // The smallest rectangle holding both.
    void r_union(const ILroi* o);
    // The overlap; an empty overlap keeps its start and gets a size of 0.
    void r_intersect(const ILroi* o);
};

// One scanline. color holds four samples per pixel in the order alpha, blue, green, red,
// each `bytes` wide; z one float per pixel; aux `auxcount` samples of `auxbytes` each. A null
// pointer means the caller does not want that part.
struct ILline {
    void* color;
    float* z;
    void* aux;
};

struct ILdesc {
    int width, height;
    int channels; // bit 0 alpha, bits 1 to 3 the colour channels
    int bytes;    // 1, 2 or 4 (float)
    int zbuffer;
    int auxcount, auxbytes;
    int space; // colour-space code, carried and published, never interpreted here
    float time;
    int timedep; // the output changes with time
    ILroi roi;   // region requested from the operator
    ILroi dod;   // domain of definition of the output
    // Bytes per pixel and per line of the region, for colour, depth and aux.
    int pixbytes, zpixbytes, auxpixbytes;
    long linebytes, zlinebytes, auxlinebytes;
    float aspect;
    ILfield* fields; // header fields of the source image, owned by the source operator

    // Recomputes the pixel and line sizes from the channels, depth, aux and region.
    void setsizes();
};
