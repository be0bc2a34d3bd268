// The crop family: the window from the four window plugs and the pixel units, the output's
// description (size, background, channels, domain, identity), the crop type of a region of
// interest and what it asks of the input, and the serving of strips by type.
#include "ZuiCrop.h"

#include "ZuiClassName.h"
#include "ZuiPixels.h"
#include "ZuiStrip.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// Coordinates a crop works with are held to +-(2^30 - 1): a domain that an operator made
// enormous (a scale or pan by a huge script value) moves, and the differences between two
// such coordinates are taken, without overflowing an int.
constexpr int64_t coordLimit = (int64_t(1) << 30) - 1;

int held(int64_t v) {
    return int(std::min(std::max(v, -coordLimit), coordLimit));
}

ZuiIRect moved(const ZuiIRect& r, int64_t dx, int64_t dy) {
    return ZuiIRect(held(int64_t(r.x1) + dx), held(int64_t(r.y1) + dy), held(int64_t(r.x2) + dx),
                    held(int64_t(r.y2) + dy));
}

bool inside(const ZuiIRect& r, const ZuiIRect& d) {
    return r.x1 >= d.x1 && r.y1 >= d.y1 && r.x2 <= d.x2 && r.y2 <= d.y2;
}

bool isZero(const ZuiBPixel& p) {
    return p == ZuiBPixel();
}

} // namespace

ZUI_DEFINE_NODE_CLASS(ZuiCrop, "Crop", ZuiMonadic);

ZuiCrop::ZuiCrop() {
    m_left = addPlug(ZuiName("cropLeft"), ZuiPlug::IntType, ZuiPlug::Input);
    m_left->set(0);
    m_bottom = addPlug(ZuiName("cropBottom"), ZuiPlug::IntType, ZuiPlug::Input);
    m_bottom->set(0);
    m_right = addPlug(ZuiName("cropRight"), ZuiPlug::IntType, ZuiPlug::Input);
    m_right->set("width");
    m_top = addPlug(ZuiName("cropTop"), ZuiPlug::IntType, ZuiPlug::Input);
    m_top->set("height");
    m_trueCropPlug = addPlug(ZuiName("_trueCrop"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_trueCropPlug->set(1);
    m_relative = addPlug(ZuiName("_relativeCrop"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_relative->set(0);
    m_window = addPlug(ZuiName("_cropWindow"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_type = addPlug(ZuiName("_cropType"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_transform = createTransform();
    m_transform->setFlag(ZuiPlug::DependenciesFirst, 1);

    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    m_transform->addDependency(m_window);
    m_window->addDependencies({m_left, m_bottom, m_right, m_top, m_trueCropPlug, m_relative,
                               m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    m_type->addDependencies({out->dod(), out->roi(), out->cacheId()});
    lockPlugs({out->cacheId(), out->width(), out->height(), out->oBuf(), out->active(), out->dod(),
               out->bPixel(), in->mask(), in->roi(), in->iBuf()});
    out->connect(in);
    out->cacheId()->addDependents({out->active(), out->dod(), out->bPixel()});
    out->cacheId()->addDependencies({in->cacheId(), m_window});
    m_window->addDependents({out->width(), out->height()});
    in->roi()->addDependency(m_type);
    // The channels asked of the input also follow the crop type: nothing for type 0.
    in->mask()->addDependencies({out->mask(), in->active(), m_window, m_type});
    out->oBuf()->addDependencies({m_type, out->iBuf()});
}

ZuiCrop::~ZuiCrop() {}

ZuiIRect ZuiCrop::getWindow() {
    m_window->asVoid();
    return ZuiIRect(m_x1, m_y1, m_x2, m_y2);
}

void ZuiCrop::computeWindow() {
    m_in->cacheId()->asVoid();
    const double xu = m_settings->xPixelUnit()->asFloat();
    const double yu = m_settings->yPixelUnit()->asFloat();
    const double left = m_left->asFloat(), bottom = m_bottom->asFloat();
    const double right = m_right->asFloat(), top = m_top->asFloat();
    const int x1 = zuiRoundToInt(left * xu), y1 = zuiRoundToInt(bottom * yu);
    int64_t x2 = int64_t(x1) + zuiRoundToInt((right - left) * xu);
    int64_t y2 = int64_t(y1) + zuiRoundToInt((top - bottom) * yu);
    m_trueCrop = m_trueCropPlug->asInt();
    if (m_relative->asInt()) {
        x2 += x1;
        y2 += y1;
    }
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = zuiToInt(double(x2));
    m_y2 = zuiToInt(double(y2));
    if (m_x2 < m_x1) std::swap(m_x1, m_x2);
    if (m_y2 < m_y1) std::swap(m_y1, m_y2);
}

// The crop type of the current region of interest R, and the rectangle asked of the input.
// Q is R in input pixels. Type 0: R misses the output's domain, the input is not needed.
// Type 1: every pixel of R lies inside the output's domain and Q inside the input's, so the
// request goes through unchanged. Type 2: the part of R inside the output's domain, in input
// pixels, trimmed to the input's domain, is what the input is asked for; the rest is filled.
int ZuiCrop::computeType() {
    m_out->cacheId()->asVoid();
    m_out->dod()->asVoid();
    m_outRoi = m_out->getRoi();
    m_inDod = m_in->getDod();
    const ZuiIRect& r = m_outRoi;
    const ZuiIRect q = moved(r, m_x1, m_y1);
    if (r.intersect(m_outDod).isEmpty()) {
        m_inRoi = q.intersect(m_inDod);
        return 0;
    }
    if (inside(r, m_outDod) && inside(q, m_inDod)) {
        m_inRoi = q;
        return 1;
    }
    m_offsets[0] = held(std::min(int64_t(q.x1) - m_inDod.x1, int64_t(0)));
    m_offsets[1] = held(std::min(int64_t(q.y1) - m_inDod.y1, int64_t(0)));
    m_offsets[2] = held(std::max(int64_t(q.x2) - m_inDod.x2, int64_t(0)));
    m_offsets[3] = held(std::max(int64_t(q.y2) - m_inDod.y2, int64_t(0)));
    m_inRoi = moved(r.intersect(m_outDod), m_x1, m_y1).intersect(m_inDod);
    return 2;
}

int ZuiCrop::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == m_window) {
        computeWindow();
        p->set(1);
    } else if (p == out->width() || p == out->height()) {
        m_window->asVoid();
        out->width()->set(m_x2 - m_x1);
        out->height()->set(m_y2 - m_y1);
    } else if (p == m_transform) {
        m_window->asVoid();
        m_matrix = ZuiM4f::identity;
        m_matrix.translate(float(-m_x1), float(-m_y1), 0.0f);
        p->set(static_cast<void*>(&m_matrix));
    } else if (p == out->cacheId()) {
        m_window->asVoid();
        const ZuiName id = in->getCacheId();
        bool same = false;
        if (m_x1 == 0 && m_y1 == 0 && m_x2 == in->getWidth() && m_y2 == in->getHeight()) {
            if (!m_trueCrop) {
                same = true;
            } else {
                ZuiIRect d = in->getDod();
                same = d.x1 >= 0 && d.y1 >= 0 && d.x2 <= m_x2 && d.y2 <= m_y2 &&
                       isZero(in->getBPixel());
            }
        }
        p->set(same ? id
                    : makeIdentity("%s(%s,%d,%d,%d,%d)", m_trueCrop ? "Crop" : "Viewport",
                                   id.text(), m_x1, m_y1, m_x2, m_y2));
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_inBg = in->getBPixel();
        if (!m_trueCrop) {
            m_outBg = m_inBg;
            m_sameBg = 1;
        } else {
            m_outBg = ZuiBPixel();
            m_sameBg = isZero(m_inBg);
        }
        p->set(static_cast<void*>(&m_outBg));
    } else if (p == out->active()) {
        out->bPixel()->asVoid();
        int active = in->getActive();
        const ZuiBPixel& a = m_inBg;
        const ZuiBPixel& b = m_outBg;
        if (a.r != b.r || a.g != b.g || a.b != b.b)
            active |= a.r == a.g && a.g == a.b ? ZuiIBuf::Green : ZuiIBuf::RGB;
        if (a.a != b.a) active |= ZuiIBuf::Alpha;
        if (a.z != b.z) active |= ZuiIBuf::Depth;
        p->set(active);
    } else if (p == out->dod()) {
        m_window->asVoid();
        out->bPixel()->asVoid();
        m_outDod = moved(in->getDod(), -int64_t(m_x1), -int64_t(m_y1));
        if (m_trueCrop) {
            const int w = m_x2 - m_x1, h = m_y2 - m_y1;
            if (m_sameBg) {
                auto clamp = [](int v, int limit) { return v < 0 ? 0 : v > limit ? limit : v; };
                m_outDod = ZuiIRect(clamp(m_outDod.x1, w), clamp(m_outDod.y1, h),
                                    clamp(m_outDod.x2, w), clamp(m_outDod.y2, h));
            } else {
                m_outDod = ZuiIRect(0, 0, w, h);
            }
        }
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == m_type) {
        p->set(computeType());
    } else if (p == in->roi()) {
        m_type->asVoid();
        p->set(static_cast<void*>(&m_inRoi));
    } else if (p == in->mask()) {
        p->set(m_type->asInt() == 0 ? 0 : out->getMask() & in->getActive());
    } else if (p == in->iBuf()) {
        p->set(static_cast<void*>(nullptr));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiCrop::serve() {
    if (checkInterrupt()) return nullptr;
    ZuiIBuf* request = m_out->getIBuf();
    const int mask = m_out->getMask();
    if (!request || !mask) return request;
    if (!zuiCheckDepth(this, m_out->getBytes())) return nullptr;
    const int type = m_type->asInt();
    if (type == 0) {
        m_out->bPixel()->asVoid();
        request->fill(m_outRoi.width(), m_out->getBytes(), m_outBg, mask);
        return request;
    }
    return evalCrop(request, type);
}

ZuiIBuf* ZuiCrop::evalCrop(ZuiIBuf* request, int type) {
    const int mask = m_out->getMask(), bytes = m_out->getBytes(), have = m_in->getActive();
    m_out->bPixel()->asVoid();
    const ZuiStrip whole = ZuiStrip::ofRequest(*request, m_outRoi.x1, m_outRoi.width(), bytes);
    if (type == 1) {
        // In place: only the rows are numbered from the window's bottom.
        m_desc = whole.moved(m_x1, m_y1).buf;
        m_in->iBuf()->set(static_cast<void*>(&m_desc));
        if (!m_in->getOBuf()) {
            setInterrupt();
            return nullptr;
        }
        request->expand(whole.width(), bytes, m_inBg, have, mask);
        return request;
    }
    const ZuiIRect& s = whole.rect;
    if (s.y1 >= m_outDod.y2 || s.y2 <= m_outDod.y1) {
        whole.fill(m_outBg, mask);
        return request;
    }
    // The part inside both domains comes from the input, in input pixels.
    const ZuiStrip inOut = whole.sub(m_outDod).moved(m_x1, m_y1);
    const ZuiStrip part = inOut.sub(m_inDod);
    if (part.height() > 0 && part.width() > 0) {
        m_desc = part.buf;
        m_in->iBuf()->set(static_cast<void*>(&m_desc));
        if (!m_in->getOBuf()) {
            setInterrupt();
            return nullptr;
        }
        m_desc.expand(part.width(), bytes, m_inBg, have, mask);
    }
    // The rest: the output's background outside its domain, the input's inside it.
    whole.fillOutside(m_outDod, m_outBg, mask);
    inOut.fillOutside(m_inDod, m_inBg, mask);
    return request;
}

void ZuiCrop::clipToRect(ZuiIBuf& buf, ZuiIRect& s, const ZuiIRect& clip, const ZuiBPixel& bg,
                         int bytes, int mask) {
    const ZuiStrip whole(buf, s, bytes);
    if (mask) whole.fillOutside(clip, bg, mask);
    // Rows first; columns only while rows are left.
    ZuiStrip left = whole.rows(clip.y1, clip.y2);
    if (left.height() > 0) left = left.columns(clip.x1, clip.x2);
    buf = left.buf;
    s = left.rect;
}

// ---------------------------------------------------------------------------------------
// The other kinds

ZuiRCrop::ZuiRCrop() {
    m_right->setName(ZuiName("xRes"));
    m_top->setName(ZuiName("yRes"));
    m_relative->set(1);
}

ZUI_DEFINE_NODE_CLASS(ZuiRCrop, "Window", ZuiCrop);

ZuiVCrop::ZuiVCrop() {
    m_trueCropPlug->set(0);
}

ZUI_DEFINE_NODE_CLASS(ZuiVCrop, "Viewport", ZuiCrop);

ZuiNCrop::ZuiNCrop() {
    m_trueCropPlug->set(0);
    m_right->connect(m_in->width());
    m_top->connect(m_in->height());
    m_settings->xPixelUnit()->set(1.0f);
    m_settings->yPixelUnit()->set(1.0f);
}

ZUI_DEFINE_NODE_CLASS(ZuiNCrop, "ZuiNCrop", ZuiCrop);

// ---------------------------------------------------------------------------------------
// Script functions

namespace {

ZuiIPlug* makeCrop(ZuiCrop* c, ZuiPlug* image, const char* a, const char* b, const char* d,
                   const char* e) {
    ZuiIPlug::stow(c);
    c->setParent(ZuiNode::getRoot());
    ZuiPlug* plugs[4] = {c->getLeft(), c->getBottom(), c->getRight(), c->getTop()};
    const char* texts[4] = {a, b, d, e};
    for (int i = 0; i < 4; i++)
        if (texts[i]) plugs[i]->set(texts[i]);
    c->getIn()->connect(image);
    return c->getOut();
}

} // namespace

extern "C" ZuiIPlug* Crop(ZuiPlug* image, const char* left, const char* bottom, const char* right,
                          const char* top) {
    return makeCrop(new ZuiCrop, image, left, bottom, right, top);
}

extern "C" ZuiIPlug* Window(ZuiPlug* image, const char* left, const char* bottom, const char* xRes,
                            const char* yRes) {
    return makeCrop(new ZuiRCrop, image, left, bottom, xRes, yRes);
}

extern "C" ZuiIPlug* Viewport(ZuiPlug* image, const char* left, const char* bottom,
                              const char* right, const char* top) {
    return makeCrop(new ZuiVCrop, image, left, bottom, right, top);
}
