// The attribute keys of the native image stream (see ILimage.h): get and set of the tile
// header's values, the fields the image uses and the reader's choices (line depth, packed
// channels, column window, row order).
#include "ILcompress.h"
#include "ILimage.h"

#include <cstdarg>
#include <cstring>

// Gives callers one keyed, variable-argument way to read and change the attributes of an image.
// set and get only open the argument list; vset and vget do the work and take each value off the
// list with the types fixed for its key. On a reader both load the header before they look at the
// key, so the file's values are in place first. A writer gathers its values in members and in the
// tagged entries of m_fields until S_HEADER is set, after which vset refuses changes. On a reader,
// keys such as size and tile size are accepted without effect, while line depth, row order,
// packing and column window do take hold.
int ILimage::set(int key, ...) {
    va_list ap;
    va_start(ap, key);
    int r = vset(key, ap);
    va_end(ap);
    return r;
}

int ILimage::get(int key, ...) {
    va_list ap;
    va_start(ap, key);
    int r = vget(key, ap);
    va_end(ap);
    return r;
}

// The caller must pass exactly the arguments a key expects, since nothing here can check them.
// K_RANGE and K_PIXASPECT fetch doubles, because a float is promoted to double in a variable
// argument list; passing an integer such as 1 instead of 1.0 is undefined behaviour.
int ILimage::vset(int key, va_list ap) {
    bool w = writing();
    if (!w && !(m_state & S_HEADER) && readHeader() != 0) return -1;
    // K_PIXASPECT serves as the upper bound, so a key numbered above it is refused here before the
    // switch is reached.
    if (key < 0 || key > K_PIXASPECT) {
        seterror(E_ATTRIBUTE);
        return -1;
    }
    // This closes a writer to every key, even those that touch no header value, such as K_WINDOW.
    // The test on w matters: a reader carries the same flag once its header is read and must still
    // get through.
    if (w && (m_state & S_HEADER)) {
        seterror(E_HEADERDONE);
        return -1;
    }
    switch (key) {
    case K_SIZE: {
        int width = va_arg(ap, int), height = va_arg(ap, int);
        if (!w) return 0;
        if (width < 1 || width > 32768 || height < 1 || height > 32768) {
            seterror(E_BADSIZE);
            return -1;
        }
        m_width = uint32_t(width);
        m_height = uint32_t(height);
        m_state |= S_SIZE;
        return 0;
    }
    case K_ASPECT: {
        int n = va_arg(ap, int), d = va_arg(ap, int);
        if (w) m_aspectNum = uint16_t(n), m_aspectDen = uint16_t(d);
        return 0;
    }
    case K_CHANNELS: {
        unsigned f = va_arg(ap, unsigned);
        // Only these four bits are replaced. Other flags keep their value, for instance C_ORIENT,
        // which K_ORIENT maintains, and stray bits in the argument are dropped.
        const unsigned taken = C_COLOR | C_ALPHA | C_DEPTH | C_NOCOLOR;
        if (w) m_flags = (m_flags & ~taken) | (f & taken);
        return 0;
    }
    case K_BYTES: {
        int b = va_arg(ap, int);
        if (b != 1 && b != 2 && b != 4) {
            seterror(E_BADPIXEL);
            return -1;
        }
        if (w) m_bytes = b;
        // On a writer the stored depth and the line depth change together. On a reader m_bytes
        // keeps the file's depth and only the lines handed out change, with m_depthAsked recording
        // that the caller chose it.
        m_lineDepth = b;
        m_depthAsked = !w;
        return 0;
    }
    case K_TILECOUNT: {
        int n = va_arg(ap, int);
        // A count outside 1 to 32767 is ignored rather than refused: the call still returns 0 and
        // the earlier tiling choice stands.
        if (w && n >= 1 && n <= 32767) {
            m_ntiles = uint16_t(n);
            // Tile count and tile size exclude each other. Whichever is set last wins, as each
            // clears the other's flag.
            m_state = (m_state | S_TILECOUNT) & ~S_TILESIZE;
        }
        return 0;
    }
    case K_COMPRESSOR: {
        int ids[3] = {va_arg(ap, int), va_arg(ap, int), va_arg(ap, int)};
        if (!w) return 0;
        int r = 0;
        for (int p = 0; p < 3; p++) {
            // A negative id leaves that plane's coder alone, so (-1, -1, 2) changes only the
            // auxiliary plane.
            if (ids[p] < 0) continue;
            ILcompressor* c = ILcompressor::find(ids[p]);
            if (!c) {
                seterror(E_COMPRESSOR);
                r = -1;
                // An unknown id does not stop the loop: the remaining planes are still set,
                // although the call ends with -1. The plane that failed keeps its old coder,
                // because the delete comes after a successful lookup.
                continue;
            }
            delete m_comp[p];
            m_comp[p] = c;
            m_compId[p] = ids[p];
            if (p == 0) m_colorId = uint32_t(ids[p]);
        }
        // A reader takes RLE for the depth and auxiliary planes unless field CPR says
        // otherwise; RLE also decodes what Pack wrote, so the field is written only for the
        // pixel-run coders.
        if (m_compId[1] > 1 || m_compId[2] > 1) {
            uint32_t cpr[2] = {uint32_t(m_compId[1]), uint32_t(m_compId[2])};
            m_fields.set(IL_CPR, 8, cpr);
        } else {
            m_fields.set(IL_CPR, 0, nullptr);
        }
        return r;
    }
    case K_ORIGIN: {
        int x = va_arg(ap, int), y = va_arg(ap, int);
        if (w) m_xorg = x, m_yorg = y;
        return 0;
    }
    case K_VERSION: {
        int major = va_arg(ap, int), minor = va_arg(ap, int);
        // Major goes in the upper 16 bits and minor in the lower: 2 and 5 give 131077, which vget
        // splits again with the shift and the mask.
        if (w) m_version = uint32_t(major) * 65536u + uint32_t(minor);
        return 0;
    }
    case K_TILESIZE: {
        int tw = va_arg(ap, int), th = va_arg(ap, int);
        if (w && tw > 0 && th > 0) {
            m_tw = tw;
            m_th = th;
            m_state = (m_state | S_TILESIZE) & ~S_TILECOUNT;
        }
        return 0;
    }
    case K_FIELD: {
        uint32_t id = va_arg(ap, uint32_t);
        int size = va_arg(ap, int);
        const void* data = va_arg(ap, const void*);
        return w ? m_fields.set(id, uint32_t(size < 0 ? 0 : size), data) : 0;
    }
    case K_AUX: {
        int count = int(int8_t(va_arg(ap, int))), bytes = int(int8_t(va_arg(ap, int)));
        if (!w) return 0;
        // The sample size is checked only when there are auxiliary channels; a count of 0 passes
        // with any size and clears S_AUX below.
        if (count != 0 && bytes != 1 && bytes != 2 && bytes != 4) {
            seterror(E_BADPIXEL);
            return -1;
        }
        int8_t aux[2] = {int8_t(count), int8_t(bytes)};
        m_fields.set(IL_AUX, 2, aux);
        if (count != 0)
            m_state |= S_AUX;
        else
            m_state &= ~S_AUX;
        return 0;
    }
    case K_ORIENT: {
        int8_t o = int8_t(va_arg(ap, int));
        // The stored orientation belongs to the writer. A reader changes only S_BOTTOMUP, the
        // order in which it wants its rows, so a later get of K_ORIENT still reports what the
        // field holds.
        if (w) {
            m_fields.set(IL_ORI, 1, &o);
            if (o)
                m_flags |= C_ORIENT;
            else
                m_flags &= ~C_ORIENT;
        }
        if (o)
            m_state |= S_BOTTOMUP;
        else
            m_state &= ~S_BOTTOMUP;
        return 0;
    }
    case K_RANGE: {
        float r[2] = {float(va_arg(ap, double)), float(va_arg(ap, double))};
        return m_fields.set(IL_RNG, 8, r);
    }
    case K_PACKED:
        if (va_arg(ap, int))
            m_state |= S_PACKED;
        else
            m_state &= ~S_PACKED;
        return 0;
    case K_FORMAT: {
        const char* text = va_arg(ap, const char*);
        return text ? m_fields.set(IL_FMT, uint32_t(std::strlen(text) + 1), text) : 0;
    }
    case K_WINDOW:
        // Both columns are stored as given, without a check of their order or against the width.
        m_col1 = va_arg(ap, int);
        m_col2 = va_arg(ap, int);
        return 0;
    case K_DOD: {
        const int* d = va_arg(ap, const int*);
        return d ? m_fields.set(IL_DOD, 16, d) : 0;
    }
    case K_SPC: {
        int v = va_arg(ap, int);
        return m_fields.set(IL_SPC, 4, &v);
    }
    case K_PIXASPECT: {
        float a = float(va_arg(ap, double));
        // Written as a negated comparison so that NaN, for which every comparison is false,
        // becomes 1.0 along with zero and negative values.
        if (!(a > 0)) a = 1.0f;
        return w ? m_fields.set(IL_ASP, 4, &a) : 0;
    }
    }
    // A key within the range but without a case would end here and succeed without effect, whereas
    // vget reports it as an error.
    return 0;
}

int ILimage::vget(int key, va_list ap) {
    bool w = writing();
    if (!w && !(m_state & S_HEADER) && readHeader() != 0) return -1;
    uint32_t size;
    void* data;
    // Yields the data of a field only if it exists and has at least the bytes the caller will
    // read, otherwise null, which leads each case to its default. It also leaves the field's
    // length in size, which K_FORMAT relies on.
    auto field = [&](uint32_t id, uint32_t need) {
        return m_fields.get(id, &size, &data) == 0 && size >= need ? data : nullptr;
    };
    switch (key) {
    case K_SIZE: {
        int* wp = va_arg(ap, int*);
        int* hp = va_arg(ap, int*);
        if (w && !(m_state & S_SIZE)) {
            seterror(E_NOSIZE);
            return -1;
        }
        if (wp) *wp = int(m_width);
        if (hp) *hp = int(m_height);
        return 0;
    }
    case K_ASPECT: {
        int* n = va_arg(ap, int*);
        int* d = va_arg(ap, int*);
        if (n) *n = m_aspectNum;
        if (d) *d = m_aspectDen;
        return 0;
    }
    case K_CHANNELS: {
        unsigned* f = va_arg(ap, unsigned*);
        if (f) *f = m_flags;
        return 0;
    }
    case K_BYTES: {
        int* b = va_arg(ap, int*);
        if (b) *b = m_lineDepth;
        return 0;
    }
    case K_TILECOUNT: {
        int* n = va_arg(ap, int*);
        int count = w ? tiling() : m_ntiles;
        if (n) *n = count;
        return 0;
    }
    case K_COMPRESSOR: {
        int* c = va_arg(ap, int*);
        int* d = va_arg(ap, int*);
        int* a = va_arg(ap, int*);
        if (c) *c = int(m_colorId);
        // The live coder's own id takes precedence; the recorded id answers only while the plane
        // has no coder object.
        if (d) *d = m_comp[1] ? m_comp[1]->getId() : m_compId[1];
        if (a) *a = m_comp[2] ? m_comp[2]->getId() : m_compId[2];
        return 0;
    }
    case K_ORIGIN: {
        int* x = va_arg(ap, int*);
        int* y = va_arg(ap, int*);
        if (x) *x = m_xorg;
        if (y) *y = m_yorg;
        return 0;
    }
    case K_VERSION: {
        int* major = va_arg(ap, int*);
        int* minor = va_arg(ap, int*);
        if (major) *major = int(m_version >> 16);
        if (minor) *minor = int(m_version & 0xFFFF);
        return 0;
    }
    case K_TILESIZE: {
        int* tw = va_arg(ap, int*);
        int* th = va_arg(ap, int*);
        // tiling() must run before m_tw and m_th are read on a writer. Its return value, the count
        // K_TILECOUNT reports, is not needed here.
        if (w) tiling();
        if (tw) *tw = m_tw;
        if (th) *th = m_th;
        return 0;
    }
    case K_FIELD: {
        uint32_t id = va_arg(ap, uint32_t);
        uint32_t* sp = va_arg(ap, uint32_t*);
        void** dp = va_arg(ap, void**);
        return m_fields.get(id, sp, dp);
    }
    case K_AUX: {
        int* c = va_arg(ap, int*);
        int* b = va_arg(ap, int*);
        const int8_t* aux = static_cast<const int8_t*>(field(IL_AUX, 2));
        int count = aux ? aux[0] : 0, bytes = aux ? aux[1] : 0;
        if (c) *c = count;
        if (b) *b = bytes;
        // This get also changes state: S_AUX is derived again from the field, so it follows an
        // entry that was stored through K_FIELD.
        if (count != 0)
            m_state |= S_AUX;
        else
            m_state &= ~S_AUX;
        return 0;
    }
    case K_ORIENT: {
        int* o = va_arg(ap, int*);
        const int8_t* ori = static_cast<const int8_t*>(field(IL_ORI, 1));
        if (o) *o = ori ? *ori : 0;
        return 0;
    }
    case K_RANGE: {
        double* lo = va_arg(ap, double*);
        double* hi = va_arg(ap, double*);
        const float* r = static_cast<const float*>(field(IL_RNG, 8));
        // Without a range field the upper limit follows the stored depth m_bytes, not the line
        // depth a reader asked for: 255 for one byte, 65535 for two, 1.0 for four.
        double top = m_bytes == 1 ? 255.0 : m_bytes == 2 ? 65535.0 : 1.0;
        if (lo) *lo = r ? r[0] : 0.0;
        if (hi) *hi = r ? r[1] : top;
        return 0;
    }
    case K_PACKED: {
        int* p = va_arg(ap, int*);
        if (p) *p = (m_state & S_PACKED) ? 1 : 0;
        return 0;
    }
    case K_FORMAT: {
        const char** t = va_arg(ap, const char**);
        const char* f = static_cast<const char*>(field(IL_FMT, 1));
        // The text must end inside the field.
        if (f && std::memchr(f, 0, size) == nullptr) f = nullptr;
        if (!f) f = m_version == 0 ? "Zoreroz" : m_version == 1 ? "FL/IFF" : "Orvik";
        if (t) *t = f;
        return 0;
    }
    case K_WINDOW: {
        int* a = va_arg(ap, int*);
        int* b = va_arg(ap, int*);
        if (a) *a = m_col1;
        if (b) *b = m_col2;
        return 0;
    }
    case K_DOD: {
        int* d = va_arg(ap, int*);
        const int* f = static_cast<const int*>(field(IL_DOD, 16));
        // Without the field the answer is a window at the origin with the full width and height.
        // The caller's array must hold four ints, as 16 bytes are copied.
        int def[4] = {0, 0, int(m_width), int(m_height)};
        if (d) std::memcpy(d, f ? f : def, 16);
        return 0;
    }
    case K_SPC: {
        const int** p = va_arg(ap, const int**);
        // The caller receives a pointer to the field's data, or null when the field is absent or
        // shorter than one int.
        if (p) *p = static_cast<const int*>(field(IL_SPC, 4));
        return 0;
    }
    case K_PIXASPECT: {
        double* a = va_arg(ap, double*);
        const float* f = static_cast<const float*>(field(IL_ASP, 4));
        if (a) *a = f ? *f : 1.0;
        return 0;
    }
    default:
        seterror(E_ATTRIBUTE);
        return -1;
    }
}
