// The native image stream: the system's own tiled image format, read and written through
// the chunk file, so that images go to plain files, through filter commands and down the
// pipe to the flipbook viewer alike. Each image is a group "FOR4" of type "CIMG" holding the
// version, the tile header, a field list, author and date, and a group "FOR4" of type "TBMP"
// of tiles; a stream holds any number of images one after the other.
//
// ILimage.cpp holds the stream, the header and the field list; ILimagekeys.cpp the attribute
// keys;
// ILimageio.cpp the row and tile engine: strips cut into tiles on writing, tiles found,
// decoded and converted to the caller's depth and channel layout on reading.
#pragma once

#include "FLsfile.h"

#include <cstdint>

class ILcompressor;

// One field of the field list: an identifier whose low four bits give the element width of
// the data (2, 4 or 8 bytes; anything else bytes), big-endian in the file, native in memory.
struct ILfnode {
    ILfnode* next;
    ILfnode* prev;
    uint32_t id;
    uint32_t size;
    uint8_t* data;
};

class ILfield {
public:
    ILfield() = default;
    ~ILfield() { clear(); }
    ILfield(const ILfield&) = delete;
    ILfield& operator=(const ILfield&) = delete;

    ILfnode* find(uint32_t id) const;
    // 0 with the size and a pointer into the entry, or -1 when absent.
    int get(uint32_t id, uint32_t* size, void** data) const;
    // Replaces or appends a copy; size or data 0 removes the entry. Always 0.
    int set(uint32_t id, uint32_t size, const void* data);
    // Bytes the list takes in the file, terminator included.
    uint32_t size() const;
    int write(FLfile* file) const;
    // Reads entries until the terminator, appending them: 0, or -1 (the partial entry is
    // dropped). An entry longer than what remains of the chunk file's context is refused.
    int read(FLsfile* file);
    ILfield* dup() const;
    void clear();
    ILfnode* first() const { return m_head; }

private:
    ILfnode* m_head = nullptr;
    ILfnode* m_tail = nullptr;
};

// Field identifiers used by the image: three letters and the element width.
enum : uint32_t {
    IL_AUX = 0x41555801,
    IL_ORI = 0x4F524901,
    IL_RNG = 0x524E4704,
    IL_FMT = 0x464D5401,
    IL_DOD = 0x444F4404,
    IL_SPC = 0x53504304,
    IL_ASP = 0x41535004,
    IL_CPR = 0x43505204,
    // A converter's warnings about its foreign file met before the header (text), for the
    // reader of the stream to report as its own.
    IL_WRN = 0x57524E01,
};

struct ILtile;

class ILimage : public FLsfile {
public:
    // Channel flags of the tile header.
    enum : uint32_t {
        C_COLOR = 0x1,
        C_ALPHA = 0x2,
        C_DEPTH = 0x4,
        C_NOCOLOR = 0x10,
        C_ORIENT = 0x100,
        C_TWOPLANE = 0x2000,
    };
    // Attribute keys of get and set.
    enum {
        K_SIZE = 0,
        K_ASPECT = 1,
        K_CHANNELS = 2,
        K_BYTES = 3,
        K_TILECOUNT = 4,
        K_COMPRESSOR = 5,
        K_ORIGIN = 6,
        K_VERSION = 7,
        K_TILESIZE = 8,
        K_FIELD = 9,
        K_AUX = 10,
        K_ORIENT = 11,
        K_RANGE = 12,
        K_PACKED = 13,
        K_FORMAT = 14,
        K_WINDOW = 15,
        K_DOD = 16,
        K_SPC = 17,
        K_PIXASPECT = 18,
    };
    enum {
        E_NONE = 0,
        E_EMPTY = 1,
        E_NOHEADER = 2,
        E_TRUNCHEADER = 3,
        E_NOSIZE = 4,
        E_BADSIZE = 5,
        E_BADPIXEL = 6,
        E_TILECOUNT = 7,
        E_NOTIMPL = 8,
        E_BADFIELD = 9,
        E_ATTRIBUTE = 10,
        E_HEADERDONE = 11,
        E_PLANES = 12,
        E_READMODE = 13,
        E_WRITEMODE = 14,
        E_COMPRESSOR = 15,
        E_NTILES = 16,
        E_MIXED = 17,
        E_TOOMANYTILES = 18,
        E_TOOMANYLINES = 19,
        E_ENDLINE = 20,
        E_INCOMPLETE = 21,
        E_INTERNAL = 22,
        E_COMPRESSION = 23,
        E_BADTILE = 24,
        E_FORMAT = 25,
        E_NOPIXELS = 26,
        E_SYS = 50,
        E_RTL = 51
    };

    ILimage();
    ILimage(const char* name, const char* mode);
    // Takes over an open file object and positions on its first image.
    explicit ILimage(FLfile* file);
    ~ILimage() override;

    // Opens and positions on the first image: 0, or -1 (error 25 when the file opened but
    // holds no image).
    int open(const char* name, const char* mode);
    // Finishes the stream's groups (when writing) and closes: 0, or -1 when anything failed.
    int close() override;
    const char* strerror() override;
    int lasterror() override { return m_ilerror; }
    void seterror(int code);

    // Writing: closes the current image and begins a new one with default attributes.
    // Reading: skips to the next image.
    int next();
    int header();
    // get: pointers to receive the values; set: the values. 0 or -1.
    int get(int key, ...);
    int set(int key, ...);
    ILfield* getfields() { return &m_fields; }

    // Rows (ILimageio.cpp). Writing: row pointers into the strip buffers to fill.
    int bgnline(void** color, void** depth, void** aux);
    // Reading: pointers to the row's data (null for a plane the file lacks).
    int bgnline(const void** color, const void** depth, const void** aux);
    int endline();
    int putline(const void* color, const void* depth, const void* aux);
    int getline(void* color, void* depth, void* aux);
    int skipline(int n);
    // Writes one tile; rows of the data are `stride` pixels apart.
    int puttile(int x1, int y1, int x2, int y2, const void* color, const void* depth, const void* aux,
                int stride);

private:
    enum : unsigned {
        S_HEADER = 0x1,
        S_SIZE = 0x2,
        S_TILESIZE = 0x4,
        S_TILECOUNT = 0x8,
        S_LINES = 0x10,
        S_TILES = 0x20,
        S_FLUSHING = 0x40,
        S_TILEGROUP = 0x80,
        S_LAYOUT = 0x100,
        S_COMPLETE = 0x200,
        S_AUX = 0x400,
        S_PACKED = 0x800,
        S_INLINE = 0x1000,
        S_BOTTOMUP = 0x2000,
    };

    bool writing() const { return (gettype() & (F_WRITE | F_APPEND)) != 0; }
    void resetImage();
    void releaseImage();
    int readHeader();
    int writeHeader();
    int tiling();
    int vset(int key, va_list ap);
    int vget(int key, va_list ap);
    unsigned channelMask() const;
    bool hasColor() const { return channelMask() != 0; }
    int layout();
    int checkPlanes(const void* color, const void* depth, const void* aux, bool tile);

    // Writing engine.
    int flushStrip();
    int writePlane(uint32_t id, ILcompressor* comp, const void* data, int pixel, int x1, int y1, int x2, int y2,
                   int stride, bool raw);
    // Reading engine.
    int startRead(bool color, bool depth, bool aux);
    int readRow(const void** color, const void** depth, const void** aux, bool deliver);
    int startStrip();
    int addTile(uint32_t id, uint32_t size);
    int useTile(ILtile* t, bool* dropped);
    int decodeTile(ILtile* t);
    int readPair(ILtile* t);
    int decodePair(ILtile* t, uint8_t* out);
    int growRows(int rows);
    int planeOf(uint32_t id) const;
    int planePixel(int plane) const;
    const void* convertColor(int row);
    void freeTiles();

    uint32_t m_width, m_height;
    uint16_t m_aspectNum, m_aspectDen;
    uint32_t m_flags;
    int m_bytes; // stored bytes per sample
    uint16_t m_ntiles;
    uint32_t m_colorId;
    int32_t m_xorg, m_yorg;
    uint32_t m_version;
    unsigned m_state;
    int m_tw, m_th;
    int m_le;
    ILcompressor* m_comp[3];
    int m_compId[3];
    ILfield m_fields;
    ILtile* m_tiles;
    ILtile* m_tilesTail;
    int m_lineDepth;
    bool m_depthAsked;
    int m_col1, m_col2;
    int m_ilerror;

    // Row and tile engine.
    int m_first;     // first image row of the strip (in delivery order)
    int m_line;      // row within the strip
    int m_stripH;    // rows of the strip
    int m_bufRows;   // rows the strip buffers hold
    int m_tallest;   // rows the decoded tiles of the strip reach
    long m_target, m_covered;
    int m_pending, m_toSkip;
    int m_tilesWritten;
    bool m_want[3];
    uint8_t* m_buf[3];
    uint8_t* m_lineBuf;
    uint8_t* m_zeroLine;
    uint8_t* m_scratch;
    size_t m_scratchSize;
    uint8_t* m_tileBuf;
    size_t m_tileBufSize;
    unsigned m_mask;
    int m_channels;
    int m_linePixel;
    int m_auxPixel;
    int m_maxPixel;
    int m_tmpfd;
    long m_tmpEnd;
};
