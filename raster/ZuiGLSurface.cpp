// The memory surface's writers (ZuiGLSurface.h): one template over the channel type for the
// four-channel layouts, in two forms chosen per batch, one converting the colour of every
// fragment and one converting a uniform batch colour once; and the three-byte writer.
#include "ZuiGLSurface.h"

#include "ZuiPixels.h"

#include <cstddef>

namespace {

// A fragment's colour scaled to the channel range, as the writers use it: the replacing
// values of a full, opaque fragment and the scaled channels of a blend.
template <class T> struct ScaledColor {
    T replace[4];
    float scaled[4]; // channel x full scale

    void set(const float* color) {
        const float full = ZuiChannel<T>::full;
        replace[0] = ZuiChannel<T>::fromUnit(1.0f);
        for (int i = 1; i < 4; i++) replace[i] = ZuiChannel<T>::fromUnit(color[i]);
        for (int i = 0; i < 4; i++) scaled[i] = color[i] * full;
    }
};

template <class T, bool Uniform>
void writeFour(const ZuiMSInfo& info, const ZuiGLFragment* frags, int n) {
    const float full = ZuiChannel<T>::full;
    T* base = static_cast<T*>(info.base);
    const size_t stride = info.stride;
    ScaledColor<T> col;
    if (Uniform && n > 0) col.set(frags[0].color);
    for (int i = 0; i < n; i++) {
        const ZuiGLFragment& f = frags[i];
        const float c = f.coverage, fa = f.color[0];
        if (!(c > 0) || fa == 0) continue;
        if (!Uniform) col.set(f.color);
        T* p = base + size_t(f.y) * stride + 4 * size_t(f.x);
        if (c >= 1) {
            if (fa == 1) {
                for (int k = 0; k < 4; k++) p[k] = col.replace[k];
                continue;
            }
            const float keep = 1 - fa;
            p[0] = ZuiChannel<T>::fromScaled(keep * float(p[0]) + fa * full);
            for (int k = 1; k < 4; k++)
                p[k] = ZuiChannel<T>::fromScaled(keep * float(p[k]) + fa * col.scaled[k]);
            continue;
        }
        const float s = fa * c;
        const float a = float(p[0]);
        if (a + c * full <= full || !(a > 0)) {
            p[0] = ZuiChannel<T>::fromScaled(a + s * full);
            for (int k = 1; k < 4; k++)
                p[k] = ZuiChannel<T>::fromScaled(float(p[k]) + s * col.scaled[k]);
        } else {
            // Saturating: the old content shrinks to the room the new coverage leaves.
            const float room = (full - c * full) / a;
            const float m = 1 - fa * (1 - room);
            p[0] = ZuiChannel<T>::fromScaled(m * a + s * full);
            for (int k = 1; k < 4; k++)
                p[k] = ZuiChannel<T>::fromScaled(m * float(p[k]) + s * col.scaled[k]);
        }
    }
}

void writeThree(const ZuiMSInfo& info, const ZuiGLFragment* frags, int n) {
    uint8_t* base = static_cast<uint8_t*>(info.base);
    for (int i = 0; i < n; i++) {
        const ZuiGLFragment& f = frags[i];
        const float s = f.coverage * f.color[0];
        if (!(s > 0)) continue;
        uint8_t* p = base + size_t(f.y) * info.stride + 3 * size_t(f.x);
        for (int k = 0; k < 3; k++) {
            const float fc = f.color[k + 1];
            p[k] = s >= 1 ? ZuiF2Bn(fc) : ZuiF2B((1 - s) * float(p[k]) + 255 * s * fc);
        }
    }
}

void writeNothing(const ZuiMSInfo&, const ZuiGLFragment*, int) {}

} // namespace

ZuiGLMemSurface::ZuiGLMemSurface(const ZuiMSInfo& info) : m_info(info) {
    if (!m_info.base || !m_info.width || !m_info.height || !m_info.stride) m_info = ZuiMSInfo();
    m_writers[0] = m_writers[1] = writeNothing;
    if (!m_info.base) return;
    switch (m_info.type) {
    case ZuiMSInfo::Byte4:
        m_writers[0] = writeFour<uint8_t, false>;
        m_writers[1] = writeFour<uint8_t, true>;
        break;
    case ZuiMSInfo::Short4:
        m_writers[0] = writeFour<uint16_t, false>;
        m_writers[1] = writeFour<uint16_t, true>;
        break;
    case ZuiMSInfo::Float4:
        m_writers[0] = writeFour<float, false>;
        m_writers[1] = writeFour<float, true>;
        break;
    case ZuiMSInfo::Byte3:
        m_writers[0] = m_writers[1] = writeThree;
        break;
    default:
        break;
    }
}

void ZuiGLMemSurface::glsGetSize(unsigned& width, unsigned& height) {
    width = m_info.width;
    height = m_info.height;
}

void ZuiGLMemSurface::glsWriteFragments(const ZuiGLFragment* frags, int n, int fragType) {
    m_writers[fragType & XGL_FRAG_UNIFORM](m_info, frags, n);
}

void ZuiGLMemSurface::glsAccumBufferOp(int, float) {}
