// ColorWheel: the layout, channels, domain and identity, the pixel loop over the workers, and
// the script function (ZuiColorWheel.h).
#include "ZuiColorWheel.h"

#include "ZuiMath.h"
#include "ZuiScript.h"

#include <algorithm>
#include <cmath>

// Computes a hue wheel pixel by pixel from a layout held in full-resolution units. Evaluating the
// identity fills the shared layout, so the domain and the pixel request both evaluate it before
// they read the radius or the colours. The request then splits its strip among workers, which
// sample the layout at the pixel units. Size, depth and active channels are worked out apart from
// the layout, except that the size refreshes the pixel units in it.
ZUI_DEFINE_NODE_CLASS(ZuiColorWheel, "ColorWheel", ZuiIInput);

namespace {

// The rows of a share: transparent black outside the domain and the disc, the wheel inside.
template <class T>
void fillWheel(const ZuiStripView<T>& v, const ZuiColorWheel::Layout& l, const ZuiIRect& dod) {
    const float inner = l.radius - 1.5f;
    for (int y = v.y1(); y < v.y2(); y++) {
        T* px = v.row(y);
        // A missing row ends this share, and its remaining rows stay unwritten.
        if (!px) return;
        for (int x = v.x1(); x < v.x2(); x++, px += 4) {
            float p[4] = {0, 0, 0, 0};
            if (y >= dod.y1 && y < dod.y2 && x >= dod.x1 && x < dod.x2) {
                // Dividing by the units takes the pixel back to full resolution: at unit 0.5,
                // column 30 samples x = 60.
                const float dx = float(x) / l.xUnit - l.cx, dy = float(y) / l.yUnit - l.cy;
                const float d2 = dx * dx + dy * dy;
                // Comparing squares spares the root for pixels outside the disc.
                if (d2 <= l.radius * l.radius) {
                    const float d = std::sqrt(d2);
                    // With radius 50 the rim starts at 48.5, and a distance of 49.25 gives alpha
                    // 0.5.
                    const float alpha = d <= inner ? 1.0f : (l.radius - d) / 1.5f;
                    // A disc of radius 1.5 or less has no inner part, so it takes the centre's
                    // values throughout and the division by zero is avoided.
                    const float t = inner > 0 ? std::min(std::max(d / inner, 0.0f), 1.0f) : 0.0f;
                    const float s = alpha * (l.satCenter + t * (l.satEdge - l.satCenter));
                    const float val = alpha * (l.valCenter + t * (l.valEdge - l.valCenter));
                    float hue = std::atan2(dy, dx) / float(2 * M_PI);
                    // Brings the angle from -0.5..0.5 into 0..1: straight down is -0.25 and
                    // becomes 0.75.
                    hue -= std::floor(hue);
                    // A tiny negative angle can round up to exactly 1 in the line above; that is
                    // the same hue as 0.
                    if (hue >= 1) hue = 0;
                    // HSV in the slots of red, green and blue, then RGB in place.
                    p[0] = alpha;
                    p[1] = val;
                    p[2] = s;
                    p[3] = hue;
                    ZuiIBuf::hsvToRgb(p, p, 1);
                }
            }
            for (int c = 0; c < 4; c++) px[c] = ZuiChannel<T>::fromUnit(p[c]);
        }
    }
}

} // namespace

ZuiColorWheel::ZuiColorWheel() {
    addPlugs();
    setDefaultFrame(getWidth(), getHeight(), getBytes());
    ZuiIPlug* o = m_out;
    lockPlugs({o->cacheId(), o->width(), o->height(), o->bytes(), o->active(), o->dod(),
               o->oBuf()});
    o->bytes()->addDependency(getBytes());
    o->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    o->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    // The domain is derived from the radius, which the identity settles.
    o->dod()->addDependency(o->cacheId());
    // The pixel units reach the identity through the output width and height.
    o->cacheId()->addDependencies({o->width(), o->height(), o->bytes(), getWidth(), getHeight(),
                                   getSatCenter(), getSatEdge(), getValCenter(), getValEdge()});
    o->active()->addDependencies({getSatCenter(), getSatEdge(), getValCenter(), getValEdge()});
    o->oBuf()->addDependencies({o->iBuf(), o->mask(), o->cacheId()});
}

ZuiColorWheel::~ZuiColorWheel() {}

void ZuiColorWheel::units() {
    m_layout.xUnit = m_settings->xPixelUnit()->asFloat();
    m_layout.yUnit = m_settings->yPixelUnit()->asFloat();
    // Written as a negated test so that NaN falls back to 1 along with zero and negative units;
    // the pixel loop divides by them.
    if (!(m_layout.xUnit > 0)) m_layout.xUnit = 1;
    if (!(m_layout.yUnit > 0)) m_layout.yUnit = 1;
}

int ZuiColorWheel::eval(ZuiPlug* p) {
    ZuiIPlug* o = m_out;
    Layout& l = m_layout;
    if (p == o->width() || p == o->height()) {
        units();
        // Either plug settles both sizes, rounded to the nearest pixel: width 101 at unit 0.5
        // gives 51.
        o->width()->set(std::max(0, zuiFloorToInt(float(getWidth()->asInt()) * l.xUnit + 0.5f)));
        o->height()->set(std::max(0, zuiFloorToInt(float(getHeight()->asInt()) * l.yUnit + 0.5f)));
    } else if (p == o->bytes()) {
        const int b = getBytes()->asInt();
        p->set(b <= 1 ? 1 : b <= 3 ? 2 : 4);
    } else if (p == o->cacheId()) {
        const int w = o->getWidth(), h = o->getHeight();
        units();
        const float fw = float(getWidth()->asInt()), fh = float(getHeight()->asInt());
        l.radius = std::min(fw, fh) / 2;
        l.cx = fw / 2;
        l.cy = fh / 2;
        l.satCenter = getSatCenter()->asFloat();
        l.satEdge = getSatEdge()->asFloat();
        l.valCenter = getValCenter()->asFloat();
        l.valEdge = getValEdge()->asFloat();
        // Named by the image's size and depth as computed, then the arguments past them.
        p->set(makeIdentity("%s(%i,%i,%i%s)", thisClassName().text(), w, h, o->getBytes(),
                            argumentValues(3).c_str()));
    } else if (p == o->dod()) {
        o->cacheId()->asVoid();
        const float fw = float(getWidth()->asInt()), fh = float(getHeight()->asInt());
        // A 200 by 100 frame has radius 50 and x0 = 50, so at unit 0.5 the domain is columns 25 to
        // 75 and rows 0 to 50. Floor and ceiling keep partly covered pixels inside.
        const float x0 = (fw - 2 * l.radius) / 2, y0 = (fh - 2 * l.radius) / 2;
        m_dod = ZuiIRect(zuiFloorToInt(x0 * l.xUnit), zuiFloorToInt(y0 * l.yUnit),
                         zuiCeilToInt((x0 + 2 * l.radius) * l.xUnit),
                         zuiCeilToInt((y0 + 2 * l.radius) * l.yUnit));
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->active()) {
        // Zero value at both ends leaves just the alpha to deliver; zero saturation makes the
        // three colours equal, so green stands for them all.
        const bool black = getValCenter()->asFloat() == 0 && getValEdge()->asFloat() == 0;
        const bool grey = getSatCenter()->asFloat() == 0 && getSatEdge()->asFloat() == 0;
        p->set(black ? ZuiIBuf::Alpha : grey ? ZuiIBuf::Green | ZuiIBuf::Alpha : ZuiIBuf::RGBA);
    } else if (p == o->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiIInput::eval(p);
}

ZuiIBuf* ZuiColorWheel::serve() {
    ZuiIPlug* o = m_out;
    // Settles the layout before it is copied for the workers.
    o->cacheId()->asVoid();
    ZuiIBuf* buf = o->getIBuf();
    const int mask = o->getMask();
    if (!buf || !buf->colorPtr || !(mask & ZuiIBuf::RGBA) || buf->rowCount <= 0) return buf;
    Strip s;
    const int r = getStrip(o, 0, s);
    // A result of -2 fails the request; other negative results return the buffer without drawing.
    if (r == -2) return nullptr;
    if (r < 0) return buf;
    // The workers get their own copies of the layout and domain, so they don't read the members
    // while they run.
    const Layout l = m_layout;
    const ZuiIRect dod = o->getDod();
    forkPixels(s, [=](auto v) { fillWheel(v, l, dod); });
    return buf;
}

ZUI_CREATOR(ColorWheel, ZuiColorWheel, ZUI_COLOR_WHEEL_PLUGS)
