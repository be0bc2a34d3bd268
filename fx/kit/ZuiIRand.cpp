// Rand: the dots' size, background and identity, the hash streams filling the strips over the
// workers, the inner Resize, and the script function (ZuiIRand.h).
#include "ZuiIRand.h"

#include "ZuiGlobals.h"
#include "ZuiMDA.h"
#include "ZuiMath.h"
#include "ZuiPixels.h"
#include "ZuiResampler.h"
#include "ZuiResize.h"
#include "ZuiScript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Makes random dots on a hidden full-resolution image and passes them to the output through an
// inner resize. The constructor wires that chain and its dependencies; eval then answers the
// hidden image's size, background, identity and pixels. Evaluating the identity also settles the
// threshold, the seed word and the background as members, so serve asks for it before copying them
// for the workers. A pixel's value follows from hashes of its position and the seed, so the
// workers need no shared state beyond these copies.
ZUI_DEFINE_NODE_CLASS(ZuiIRand, "Rand", ZuiIInput);

namespace {

// The fixed key words of the four hash streams: the dot test, the dot's colour, and the third
// and fourth bytes of float channels.
const unsigned streamA[3] = {0x9e3779b9u, 0x7f4a7c15u, 0x85ebca6bu};
const unsigned streamB[3] = {0xc2b2ae35u, 0x27d4eb2fu, 0x165667b1u};
const unsigned streamC[3] = {0xd3a2646cu, 0xfd7046c5u, 0xb55a4f09u};
const unsigned streamD[3] = {0x61c88647u, 0x2545f491u, 0x4f6cdd1du};

// A stream's hashes of the pixels x .. x + n - 1 of row y.
inline void hashesOf(const unsigned (&k)[3], unsigned seed, int x, int y, unsigned* out, int n) {
    ZuiMDA::teaHash32Run(unsigned(x), unsigned(y), seed, k[0], k[1], k[2], out, n);
}

template <class T>
void fillDots(const ZuiStripView<T>& v, unsigned threshold, unsigned seed, const ZuiBPixel& bg) {
    T back[4];
    for (int c = 0; c < 4; c++) back[c] = ZuiChannel<T>::fromUnit(bg.channel(c));
    // The dot tests and colours of a run of pixels worked out together.
    constexpr int run = 64;
    unsigned dot[run], colours[run], third[run], fourth[run];
    for (int y = v.y1(); y < v.y2(); y++) {
        T* px = v.row(y);
        if (!px) return;
        // A row 150 pixels wide is hashed in runs of 64, 64 and 22. px is not reset between the
        // runs; it moves on with the inner loop.
        for (int x0 = v.x1(); x0 < v.x2(); x0 += run) {
            const int n = std::min(run, v.x2() - x0);
            hashesOf(streamA, seed, x0, y, dot, n);
            hashesOf(streamB, seed, x0, y, colours, n);
            // These two streams are filled and read at float depth alone, so both places must keep
            // the same condition on sizeof(T).
            if constexpr (sizeof(T) == 4) {
                hashesOf(streamC, seed, x0, y, third, n);
                hashesOf(streamD, seed, x0, y, fourth, n);
            }
            for (int i = 0; i < n; i++, px += 4) {
                // Density 0.25 gives the bound 1073741823, so about a quarter of the hashes pass.
                // At density 1 the bound is 4294967295, which no hash exceeds, and every pixel is
                // a dot.
                if (dot[i] > threshold) {
                    for (int c = 0; c < 4; c++) px[c] = back[c];
                    continue;
                }
                const unsigned colour = colours[i];
                // Channel a from bits 31-24, b 23-16, g 15-8, r 7-0.
                for (int c = 0; c < 4; c++) {
                    const unsigned byte = (colour >> (24 - 8 * c)) & 0xFF;
                    if constexpr (sizeof(T) == 1) {
                        px[c] = T(byte);
                    } else if constexpr (sizeof(T) == 2) {
                        // Multiplying by 257 repeats the byte in both halves: 0xAB becomes 0xABAB,
                        // and 255 becomes 65535.
                        px[c] = T(byte * 257);
                    } else {
                        const unsigned cc = (third[i] >> (24 - 8 * c)) & 0xFF;
                        const unsigned cd = (fourth[i] >> (24 - 8 * c)) & 0xFF;
                        // The first two bytes repeat the 16-bit value and the other streams fill
                        // the lower two, so 0xAB gives 0xABABccdd. A double holds this 32-bit word
                        // exactly.
                        const double word = double(byte) * 16777216.0 + double(byte) * 65536.0 +
                                            double(cc) * 256.0 + double(cd);
                        // Rounded toward zero, so the upper 16 bits stay the 16-bit value's.
                        const double exact = word / 4294967296.0;
                        float f = float(exact);
                        // The conversion to float rounds to nearest and may land above the exact
                        // value. The word 0xFFFFFFFF would become 1.0; stepping back one float
                        // gives 0.99999994, so results stay below 1.
                        if (double(f) > exact) f = std::nextafter(f, 0.0f);
                        px[c] = f;
                    }
                }
            }
        }
    }
}

} // namespace

ZuiIRand::ZuiIRand() {
    addPlugs();
    setDefaultFrame(getWidth(), getHeight(), getBytes());
    ZuiIPlug* dots = getResOut();

    // _resOut (full resolution) -> Resize at the pixel units, the proxy filter -> _Out.
    m_resize = new ZuiResize;
    m_resize->setParent(this);
    m_resize->getXSize()->set("width*settings->xPixelUnit");
    m_resize->getYSize()->set("height*settings->yPixelUnit");
    m_resize->getFilter()->connect(
        ZuiGlobals::ref(ZuiName("script.proxyFilter"), ZuiPlug::StringType, 1));
    m_resize->getSettings()->quality()->set(1);
    m_resize->getSettings()->xPixelUnit()->connect(m_settings->xPixelUnit());
    m_resize->getSettings()->yPixelUnit()->connect(m_settings->yPixelUnit());
    m_resize->getResampler()->clipDodPlug()->set(1);
    m_resize->getIn()->connect(dots);
    m_out->connect(m_resize->getOut());

    lockPlugs({dots->cacheId(), dots->width(), dots->height(), dots->bytes(), dots->active(),
               dots->dod(), dots->oBuf(), dots->bPixel(), dots->bData(), dots->timeRange()});
    dots->oBuf()->addDependencies({dots->iBuf(), dots->cacheId()});
    dots->width()->addDependency(getWidth());
    dots->height()->addDependency(getHeight());
    dots->bytes()->addDependency(getBytes());
    dots->dod()->addDependencies({dots->width(), dots->height(), dots->active()});
    dots->bPixel()->addDependencies(
        {getRBack(), getGBack(), getBBack(), getABack(), getZBack(), dots->bytes()});
    // The background plugs and the depth are not listed here because they reach the identity
    // through bPixel, which depends on them.
    dots->cacheId()->addDependencies(
        {dots->width(), dots->height(), getDensity(), getSeed(), dots->bPixel()});
}

ZuiIRand::~ZuiIRand() {}

int ZuiIRand::eval(ZuiPlug* p) {
    ZuiIPlug* dots = getResOut();
    if (p == dots->width() || p == dots->height() || p == dots->bytes()) {
        // Whichever of the three is asked, all are set together. Negative sizes become 0, and a
        // depth of 3 is served as 2, anything above 3 as 4 and anything below 1 as 1.
        dots->width()->set(std::max(0, getWidth()->asInt()));
        dots->height()->set(std::max(0, getHeight()->asInt()));
        const int b = getBytes()->asInt();
        dots->bytes()->set(b <= 1 ? 1 : b <= 3 ? 2 : 4);
    } else if (p == dots->active()) {
        p->set(ZuiIBuf::RGBA);
    } else if (p == dots->bPixel()) {
        m_bg = ZuiBPixel(getABack()->asFloat(), getBBack()->asFloat(), getGBack()->asFloat(),
                         getRBack()->asFloat(), getZBack()->asFloat());
        // Quantised before it is handed out, so the identity names the background as the depth can
        // hold it. The plug carries a pointer, hence the member.
        m_bg.quantize(dots->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == dots->cacheId()) {
        double d = getDensity()->asFloat();
        // Written as !(d > 0) so that a NaN also ends up as 0. The rounding below keeps four
        // decimals, so 0.33333 and 0.3333 give one threshold and one identity.
        d = !(d > 0) ? 0 : d > 1 ? 1 : d;
        d = std::floor(d * 10000 + 0.5) / 10000;
        // Brings m_bg up to date before its channels are read for the name below.
        dots->bPixel()->asVoid();
        const float seed = getSeed()->asFloat();
        // Takes the bits of the float, not its integer value, so seeds 0.25 and 0.5 give different
        // patterns instead of both becoming 0.
        std::memcpy(&m_seedWord, &seed, sizeof seed);
        m_threshold = unsigned(d * 4294967295.0);
        // Named by the image's size and depth as computed, the density and the background, not the
        // arguments as given.
        p->set(makeIdentity("%s(%d,%d,%d,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g)",
                            thisClassName().text(), dots->getWidth(), dots->getHeight(),
                            dots->getBytes(), d, double(seed), double(m_bg.r), double(m_bg.g),
                            double(m_bg.b), double(m_bg.a), double(m_bg.z)));
    } else if (p == dots->dod()) {
        m_dod = dots->getActive() ? ZuiIRect(0, 0, dots->getWidth(), dots->getHeight()) : ZuiIRect();
        p->set(static_cast<void*>(&m_dod));
    } else if (p == dots->bData()) {
        p->set(static_cast<void*>(nullptr));
    } else if (p == dots->timeRange()) {
        m_range = ZuiTimeRange();
        p->set(static_cast<void*>(&m_range));
    } else if (p == dots->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiIInput::eval(p);
}

ZuiIBuf* ZuiIRand::serve() {
    ZuiIPlug* dots = getResOut();
    dots->cacheId()->asVoid();
    ZuiIBuf* buf = dots->getIBuf();
    if (checkInterrupt()) return nullptr;
    // With no colour memory or no channel asked there is nothing to fill, and the request goes
    // back as the answer. Null is kept for an interrupt and for getStrip's -2.
    if (!buf || !buf->colorPtr || !dots->getMask()) return buf;
    Strip s;
    const int r = getStrip(dots, 0, s);
    if (r < 0) return r == -2 ? nullptr : buf;
    // Copied into locals and captured by value, so the workers do not read the node's members
    // while they run.
    const unsigned threshold = m_threshold, seed = m_seedWord;
    const ZuiBPixel bg = m_bg;
    forkPixels(s, [=](auto v) { fillDots(v, threshold, seed, bg); });
    return buf;
}

ZUI_CREATOR(Rand, ZuiIRand, ZUI_IRAND_PLUGS)
