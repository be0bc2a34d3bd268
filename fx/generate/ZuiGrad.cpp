// Grad and Ramp: the corners, the channels and identity, the bent tables and the pixel loop
// over the workers, and the script functions (ZuiGrad.h).
#include "ZuiGrad.h"

#include "ZuiMath.h"
#include "ZuiScript.h"

#include <algorithm>
#include <cmath>

// Blends an image bilinearly from values held at four corners. Reading the output buffer runs
// serve, which first pulls the identity; evaluating the identity clears the two bend tables and
// pulls _cData, which loads the corner plugs into m_corners. Serve then refills the tables and
// hands the rows to the workers, so the corners and tables are settled before a pixel is made.
// Ramp adds no pixel code: it drives the same corners and midpoints through expressions.
ZUI_DEFINE_NODE_CLASS(ZuiGrad, "Grad", ZuiIInput);

// Ramp names its parent by the base's class, as its saved scripts always did.
ZuiNode* ZuiRamp::instantiate() const {
    return new ZuiRamp;
}
ZuiName ZuiRamp::className() const {
    return thisClassName();
}
// The name is a local static, built on the first call, so the registration below can use it while
// the program's statics are still being set up.
const ZuiName& ZuiRamp::thisClassName() {
    static const ZuiName registered("Ramp");
    return registered;
}
[[maybe_unused]] static const ZuiName zuiRampRegistered =
    ZuiClassName::registerClassName(ZuiRamp::thisClassName(), ZuiName("ZuiGrad"));

namespace {

// The corner data of one channel k (0 red .. 4 depth) at the bent row parameter ty: the
// values at the left and the right end of the row.
struct RowEnds {
    float left[5], right[5];
};

// Corners lie in c as five channels each, in the order lower left, lower right, upper right, upper
// left. With red 0 at the lower left, 1 at the upper left and ty 0.25, the left end of the row is
// 0.25.
inline RowEnds rowEnds(const float* c, float ty) {
    RowEnds e;
    for (int k = 0; k < 5; k++) {
        const float ll = c[k], lr = c[5 + k], ur = c[10 + k], ul = c[15 + k];
        e.left[k] = ll + ty * (ul - ll);
        e.right[k] = lr + ty * (ur - lr);
    }
    return e;
}

// The rows of a share: outside the frame the zero background, inside the blend, in the
// channels of the mask only.
template <class T>
void fillGrad(const ZuiStripView<T>& v, const float* xt, const float* yt, int w, int h,
              const float* corners, int mask) {
    // The internal channel order a, b, g, r and the corner channels r, g, b, a.
    static const int cornerChannel[4] = {3, 2, 1, 0};
    for (int y = v.y1(); y < v.y2(); y++) {
        const bool rowIn = y >= 0 && y < h;
        // A row outside the frame has no entry in yt, so 0 stands in; its ends go unused because
        // `in` stays false along that row.
        const RowEnds e = rowEnds(corners, rowIn ? yt[y] : 0.0f);
        T* px = (mask & ZuiIBuf::RGBA) ? v.row(y) : nullptr;
        float* z = (mask & ZuiIBuf::Depth) ? v.depthRow(y) : nullptr;
        for (int x = v.x1(); x < v.x2(); x++) {
            const bool in = rowIn && x >= 0 && x < w;
            const float tx = in ? xt[x] : 0.0f;
            if (px) {
                for (int c = 0; c < 4; c++) {
                    // A channel outside the mask keeps what the buffer held.
                    if (!(mask & (1 << c))) continue;
                    const int k = cornerChannel[c];
                    px[c] = in ? ZuiChannel<T>::fromUnit(e.left[k] + tx * (e.right[k] - e.left[k]))
                               : T(0);
                }
                px += 4;
            }
            if (z) *z++ = in ? e.left[4] + tx * (e.right[4] - e.left[4]) : 0.0f;
        }
    }
}

} // namespace

ZuiGrad::ZuiGrad() {
    addPlugs();
    setDefaultFrame(getWidth(), getHeight(), getBytes());
    // The identity and the active channels depend on _cData alone, which carries a change of any
    // of the 20 corners on to them.
    for (int k = 0; k < 20; k++) getCData()->addDependency(corner(k));

    ZuiIPlug* o = m_out;
    lockPlugs({o->cacheId(), o->width(), o->height(), o->bytes(), o->active(), o->dod(),
               o->oBuf()});
    o->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    o->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    o->bytes()->addDependency(getBytes());
    o->active()->addDependency(getCData());
    o->dod()->addDependencies({o->width(), o->height(), o->active()});
    o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
    o->cacheId()->addDependencies({o->width(), o->height(), o->bytes(), getXMid(), getYMid(),
                                   getCData()});
}

ZuiGrad::~ZuiGrad() {}

bool ZuiGrad::rgbEqual(int c) const {
    const float* v = m_corners + 5 * c;
    return v[0] == v[1] && v[1] == v[2];
}

void ZuiGrad::fillTable(std::vector<float>& table, int n, double m) {
    table.assign(size_t(std::max(n, 0)), 0.0f);
    if (n <= 0) return;
    if (n == 1) {
        table[0] = 0.5f;
        return;
    }
    const long double exponent = std::log(0.5L) / std::log((long double)m);
    for (int i = 0; i < n; i++) {
        const long double u = (long double)i / (long double)(n - 1);
        table[size_t(i)] = m <= 0    ? 1.0f
                           : m >= 1  ? 0.0f
                           : m == 0.5 ? float(u)
                                      : float(std::pow(u, exponent));
    }
}

int ZuiGrad::eval(ZuiPlug* p) {
    ZuiIPlug* o = m_out;
    if (p == o->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else if (p == getCData()) {
        // The plug's value is only a mark; the result is m_corners, so readers of that array pull
        // this plug first.
        for (int k = 0; k < 20; k++) m_corners[k] = corner(k)->asFloat();
        p->set(1);
    } else if (p == o->active()) {
        getCData()->asVoid();
        const float* c = m_corners;
        int active = 0;
        // Equal red, green and blue at the four corners stay equal under the blend. Such an image
        // reports Green alone, or no colour channel when its corners are black.
        const bool grey = rgbEqual(0) && rgbEqual(1) && rgbEqual(2) && rgbEqual(3);
        if (!grey)
            active |= ZuiIBuf::RGB;
        else if (c[0] != 0 || c[5] != 0 || c[10] != 0 || c[15] != 0)
            active |= ZuiIBuf::Green;
        if (c[3] != 0 || c[8] != 0 || c[13] != 0 || c[18] != 0) active |= ZuiIBuf::Alpha;
        if (c[4] != 0 || c[9] != 0 || c[14] != 0 || c[19] != 0) active |= ZuiIBuf::Depth;
        p->set(active);
    } else if (p == o->dod()) {
        m_dod = o->getActive() ? ZuiIRect(0, 0, o->getWidth(), o->getHeight()) : ZuiIRect();
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->cacheId()) {
        // The sizes and midpoints that shape the tables are part of the identity, so a new
        // identity drops them and serve fills them again.
        m_xTable.clear();
        m_yTable.clear();
        getCData()->asVoid();
        const float* c = m_corners;
        // Ten significant digits are enough to tell any two different floats apart.
        std::string text = ZuiName::sprintf("%s(%d,%d,%d,%.10g,%.10g", className().text(),
                                            o->getWidth(), o->getHeight(), o->getBytes(),
                                            double(getXMid()->asFloat()),
                                            double(getYMid()->asFloat()))
                               .text();
        for (int k = 0; k < 20; k++) text += ZuiName::sprintf(",%.10g", double(c[k])).text();
        text += ')';
        p->set(ZuiName(text.c_str()).compress());
    } else if (p == o->width() || p == o->height()) {
        const double w = double(getWidth()->asInt()) * m_settings->xPixelUnit()->asDouble();
        const double h = double(getHeight()->asInt()) * m_settings->yPixelUnit()->asDouble();
        // One evaluation sets both sizes, rounded to the nearest pixel: 101 at a pixel unit of 0.5
        // gives 50.5 and becomes 51. Negative sizes become 0.
        o->width()->set(std::max(0, zuiFloorToInt(w + 0.5)));
        o->height()->set(std::max(0, zuiFloorToInt(h + 0.5)));
    } else if (p == o->bytes()) {
        const int b = getBytes()->asInt();
        p->set(b <= 1 ? 1 : b <= 3 ? 2 : 4);
    }
    return ZuiIInput::eval(p);
}

ZuiIBuf* ZuiGrad::serve() {
    ZuiIPlug* o = m_out;
    // Must come before the tables are tested and m_corners is copied, since evaluating the
    // identity may clear the one and reload the other.
    o->cacheId()->asVoid();
    ZuiIBuf* buf = o->getIBuf();
    const int w = o->getWidth(), h = o->getHeight(), mask = o->getMask();
    if (m_xTable.empty()) fillTable(m_xTable, w, getXMid()->asDouble());
    if (m_yTable.empty()) fillTable(m_yTable, h, getYMid()->asDouble());
    if (!buf || !mask || (!buf->colorPtr && !buf->depthPtr)) return buf;
    Strip s;
    const int r = getStrip(o, 0, s);
    if (r == -2) return nullptr;
    if (r < 0) return buf;
    const float* xt = m_xTable.data();
    const float* yt = m_yTable.data();
    // The lambda copies this array whole, but it takes the tables as bare pointers, so they must
    // not be cleared or refilled while the workers run.
    float corners[20];
    std::copy(m_corners, m_corners + 20, corners);
    forkPixels(s, [=](auto v) { fillGrad(v, xt, yt, w, h, corners, mask); });
    return buf;
}

ZuiRamp::ZuiRamp() {
    m_orientation = addPlugBefore(new ZuiPlug(ZuiName("orientation"), ZuiPlug::IntType, ZuiPlug::Input),
                                  getXMid());
    m_center = addPlugBefore(new ZuiPlug(ZuiName("center"), ZuiPlug::FloatType, ZuiPlug::Input),
                             getXMid());
    m_orientation->set(0);
    m_center->set(0.0f);
    ZuiPlug::setFlag(ZuiPlug::Hidden, 1, 0, {getXMid(), getYMid()});
    for (int k = 0; k < 5; k++) {
        corner(5 + k)->setFlag(ZuiPlug::Hidden, 1);
        corner(15 + k)->setFlag(ZuiPlug::Hidden, 1);
    }
    // With orientation 0, xMid is 0.5, yMid follows center, the lower right corner repeats colour
    // 1 and the upper left repeats colour 2, so a row has one colour. Non-zero swaps the roles:
    // the lower right takes colour 2 and the upper left colour 1.
    getXMid()->set("orientation?center:0.5f");
    getYMid()->set("orientation?0.5f:center");
    static const char* const channels[5] = {"red", "green", "blue", "alpha", "depth"};
    for (int k = 0; k < 5; k++) {
        const std::string one = std::string(channels[k]) + "1", two = std::string(channels[k]) + "2";
        // The expressions below refer to these new names; corner() goes by table position, so
        // renaming does not disturb it.
        corner(k)->setName(ZuiName(one.c_str()));
        corner(10 + k)->setName(ZuiName(two.c_str()));
        corner(5 + k)->set(("orientation?" + two + ":" + one).c_str());
        corner(15 + k)->set(("orientation?" + one + ":" + two).c_str());
    }
}

ZuiRamp::~ZuiRamp() {}

ZUI_CREATOR(Grad, ZuiGrad, ZUI_GRAD_PLUGS)

ZUI_CREATOR_OF_ARGS(Ramp, ZuiRamp, ZUI_NO_PLUGS, ZUI_RAMP_ARGS)
