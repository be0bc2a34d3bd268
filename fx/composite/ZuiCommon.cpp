// Common: the snapshot of the mode and tolerances, the identity, the kernel and the script
// function.
#include "ZuiCommon.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"

#include <algorithm>
#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiCommon, "Common", ZuiDiadic);

const char* const ZuiCommon::modeNames[5] = {"show", "hide", "white", "black", "proportional"};

ZuiCommon::ZuiCommon() {
    addPlugs();
    getDodType()->set(4);
    m_cacheOut->cacheId()->addDependencies({getMode(), getRTol(), getGTol(), getBTol(), getATol()});
}

ZuiCommon::~ZuiCommon() {}

int ZuiCommon::eval(ZuiPlug* p) {
    if (p == m_cacheOut->cacheId()) {
        m_mode = std::clamp(getMode()->asInt(), 0, 4);
        m_tol[0] = getATol()->asFloat();
        m_tol[1] = getBTol()->asFloat();
        m_tol[2] = getGTol()->asFloat();
        m_tol[3] = getRTol()->asFloat();
        // Named by the clip mode in effect and the tolerances as used, not the arguments as given.
        p->set(makeIdentity("%s(%s,%s,%d,%d,%g,%g,%g,%g)", className().text(),
                            m_in->getCacheId().text(), getBackground()->getCacheId().text(),
                            getClipMode(), m_mode, double(m_tol[3]), double(m_tol[2]),
                            double(m_tol[1]), double(m_tol[0])));
    } else if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        p->set(ZuiIBuf::maskToStr(ZuiIBuf::RGBA));
    }
    return ZuiDiadic::eval(p);
}

void ZuiCommon::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int, int) {
    const int mode = m_mode;
    const float tol[4] = {m_tol[0], m_tol[1], m_tol[2], m_tol[3]};
    float s = (tol[3] + tol[2]) + tol[1], t = tol[0];
    if (s == 0.0f) s = 1e-6f;
    if (t == 0.0f) t = 1e-6f;
    zuiComposePixels(dst, src, width, bytes, [&](auto tag) {
        typedef decltype(tag) T;
        const T full = ZuiChannel<T>::isFloat ? T(1) : T(ZuiChannel<T>::full);
        const float inv = 1.0f / float(full);
        auto store = [](double v) -> T {
            if constexpr (ZuiChannel<T>::isFloat)
                return T(v);
            else
                return ZuiChannel<T>::fromScaled(float(v));
        };
        return [=](T* d, const T* b) {
            double diff[4];
            for (int c = 0; c < 4; c++)
                diff[c] = std::fabs(double(d[c]) - double(b[c])) * double(inv);
            const bool colour = diff[1] <= tol[1] && diff[2] <= tol[2] && diff[3] <= tol[3];
            const bool alpha = diff[0] <= tol[0];
            switch (mode) {
            case 0:
                if (!colour) d[1] = d[2] = d[3] = 0;
                if (!alpha) d[0] = 0;
                break;
            case 1:
                if (colour) d[1] = d[2] = d[3] = 0;
                if (alpha) d[0] = 0;
                break;
            case 2:
                d[1] = d[2] = d[3] = colour ? full : T(0);
                d[0] = alpha ? full : T(0);
                break;
            case 3:
                d[1] = d[2] = d[3] = colour ? T(0) : full;
                d[0] = alpha ? T(0) : full;
                break;
            default: {
                const double sum = diff[3] + diff[2] + diff[1];
                d[1] = d[2] = d[3] = colour ? store((1.0 - sum / s) * double(full)) : T(0);
                d[0] = alpha ? store((1.0 - (diff[0] + sum) / t) * double(full)) : T(0);
                break;
            }
            }
        };
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Common, ZuiCommon, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_COMMON_PLUGS)
