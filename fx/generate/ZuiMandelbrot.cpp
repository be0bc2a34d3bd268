// Mandelbrot and Julia: the colour list and its editing, the identity, the escape counts over
// the workers, and the count-first script functions (ZuiMandelbrot.h).
#include "ZuiMandelbrot.h"

#include "ZuiMath.h"
#include "ZuiScript.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>

// Draws escape-time fractals coloured from an editable list of colours. The list is m_colors,
// three plugs a colour, while red, green and blue are editors connected to the selected colour;
// notify reacts to the plugs that select, add and delete. When the output buffer is read, serve
// pulls the identity, copies the plug values into a FractalJob and lets the workers run
// fillFractal on it. Julia shares all of this and differs by m_kind and its visible constant.
ZUI_DEFINE_NODE_CLASS(ZuiMandelbrot, "Mandelbrot", ZuiIInput);
ZUI_DEFINE_NODE_CLASS(ZuiJulia, "Julia", ZuiMandelbrot);

namespace {

// What the workers need, read out of the plugs before the fork.
struct FractalJob {
    float width, height, xUnit, yUnit;
    int iterations, kind, bytes;
    float offsetX, offsetY, zoom, cr, ci;
    // Not owned: the vector has to outlive the workers that read it.
    const std::vector<float>* colors; // r, g, b of each colour
};

// The frame's centre maps to the origin, moved by the offsets, and the shorter side spans 1 /
// zoom. For 400 by 300 at zoom 0.25, k is 4 / 300, so with no offset and pixel unit 1 column 200
// gives 0 and column 350 gives 150 * 4 / 300 = 2.
template <class T> void fillFractal(const ZuiStripView<T>& v, const FractalJob& j) {
    const std::vector<float>& colors = *j.colors;
    const int n = int(colors.size() / 3);
    const float m = std::min(j.width, j.height);
    // A zoom of 0 gets a very large span in place of a division by zero.
    const float s = j.zoom == 0 ? 100000000.0f : 1 / j.zoom;
    const float k = s / m;
    // 8-bit images take the offsets scaled by the zoom, as saved pictures always have.
    const float ox = sizeof(T) == 1 ? j.offsetX / s : j.offsetX;
    const float oy = sizeof(T) == 1 ? j.offsetY / s : j.offsetY;
    for (int y = v.y1(); y < v.y2(); y++) {
        T* px = v.row(y);
        if (!px) return;
        // Dividing by the pixel unit returns to unscaled coordinates, matching j.height, so the
        // picture keeps its framing when the image is made at another pixel unit.
        const float ci = (float(y) / j.yUnit - j.height * 0.5f + oy) * k;
        for (int x = v.x1(); x < v.x2(); x++, px += 4) {
            const float cr = (float(x) / j.xUnit - j.width * 0.5f + ox) * k;
            int colour = 0;
            float alpha = 0;
            // Escaped points use colours 1 and up, so with a single colour every pixel takes
            // colour 0 with alpha 0. The test also keeps n - 1 from being a zero divisor below.
            if (n >= 2) {
                float zr, zi, c1, c2;
                int count;
                // Kind 1 starts z at 0 and adds the pixel's own position; the other kind starts z
                // at the pixel and adds the fixed constant. The first starts its count at 1, the
                // second at 0.
                if (j.kind == 1) {
                    zr = zi = 0;
                    c1 = cr;
                    c2 = ci;
                    count = 1;
                } else {
                    zr = cr;
                    zi = ci;
                    c1 = j.cr;
                    c2 = j.ci;
                    count = 0;
                }
                // Stops once the squared length of z passes 4, or when the count passes the limit.
                // For kind 1 at the point 2 + 0i, z is 2 (squared 4, not yet over) and then 6, so
                // it stops with count 2.
                while (count <= j.iterations) {
                    const float nr = zr * zr - zi * zi + c1;
                    const float ni = 2 * zr * zi + c2;
                    zr = nr;
                    zi = ni;
                    if (zr * zr + zi * zi > 4) break;
                    count++;
                }
                // Points that reach the limit keep colour 0 and alpha 0. The others cycle through
                // the colours after the first: count 2 with four colours gives 1 + 2 % 3 = 3.
                if (count < j.iterations) {
                    colour = 1 + count % (n - 1);
                    alpha = 1;
                }
            }
            const float* c = &colors[size_t(colour) * 3];
            // Pixels are stored a, b, g, r while the list holds r, g, b, hence the reversed
            // indices.
            px[0] = ZuiChannel<T>::fromUnit(alpha);
            px[1] = ZuiChannel<T>::fromUnit(c[2]);
            px[2] = ZuiChannel<T>::fromUnit(c[1]);
            px[3] = ZuiChannel<T>::fromUnit(c[0]);
        }
    }
}

} // namespace

ZuiMandelbrot::ZuiMandelbrot() {
    addPlugs();
    ZuiPlug::setFlag(ZuiPlug::Forward, 1, 0, {getRed(), getGreen(), getBlue()});
    for (ZuiPlug* p : {getCurrentColor(), getAddColor(), getDeleteColor()}) p->setNotify(1);
    setDefaultFrame(getWidth(), getHeight(), getBytes());
    ZuiIPlug* o = m_out;
    lockPlugs({o->cacheId(), o->width(), o->height(), o->bytes(), o->active(), o->dod(),
               o->oBuf()});
    o->bytes()->addDependency(getBytes());
    o->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    o->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    o->dod()->addDependency(o->cacheId());
    o->cacheId()->addDependencies({o->width(), o->height(), getBytes(), getIterations(),
                                   getOffsetX(), getOffsetY(), getZoom(), getConstantReal(),
                                   getConstantImaginary()});
    o->oBuf()->addDependencies({o->iBuf(), o->mask(), o->cacheId()});
    // Gives the list its first colour, which fillFractal relies on since it reads colour 0 even
    // for points that do not escape. It comes last because it needs the plugs and the identity
    // plug to exist.
    addColor(0, 0, 0);
}

ZuiMandelbrot::~ZuiMandelbrot() {}

// Any kind but 1 takes the fixed-constant branch of fillFractal; the two constant plugs are shown
// because they now matter.
ZuiJulia::ZuiJulia() {
    m_kind = 0;
    ZuiPlug::setFlag(ZuiPlug::Hidden, 0, 0, {getConstantReal(), getConstantImaginary()});
}

ZuiJulia::~ZuiJulia() {}

ZuiPArray<ZuiPlug> ZuiMandelbrot::getArguments() const {
    ZuiPArray<ZuiPlug> args;
    for (ZuiPlug* p : {getWidth(), getHeight(), getBytes(), getIterations(), getOffsetX(),
                       getOffsetY(), getZoom()})
        args.append(p);
    if (m_kind == 0) {
        args.append(getConstantReal());
        args.append(getConstantImaginary());
    }
    // Colours come last because their number varies; the order agrees with the texts that
    // makeFractal reads.
    for (ZuiPlug* c : m_colors) args.append(c);
    return args;
}

// The Hidden flags are swapped only around the base's call and put back whatever it returns. A
// return in between would leave the colour plugs shown and the editors hidden.
int ZuiMandelbrot::serialize(ZuiFile& f, int mode) {
    ZuiPlug* const editing[3] = {getCurrentColor(), getAddColor(), getDeleteColor()};
    for (ZuiPlug* c : m_colors) c->setFlag(ZuiPlug::Hidden, 0);
    for (ZuiPlug* e : editing) e->setFlag(ZuiPlug::Hidden, 1);
    const int r = ZuiIInput::serialize(f, mode);
    for (ZuiPlug* c : m_colors) c->setFlag(ZuiPlug::Hidden, 1);
    for (ZuiPlug* e : editing) e->setFlag(ZuiPlug::Hidden, 0);
    return r;
}

void ZuiMandelbrot::addColor(float r, float g, float b) {
    // Taken before the new plugs join the list; the second colour gets index 1 and the names r1,
    // g1 and b1.
    const int i = colorCount();
    const float values[3] = {r, g, b};
    const char letters[3] = {'r', 'g', 'b'};
    ZuiPlug* made[3];
    for (int k = 0; k < 3; k++) {
        const std::string name = letters[k] + std::to_string(i);
        made[k] = addPlug(ZuiName(name.c_str()), ZuiPlug::FloatType, ZuiPlug::Input, 1);
        made[k]->set(values[k]);
        m_colors.push_back(made[k]);
        // Without this, editing the new colour would leave the identity, and so the image, as it
        // was.
        m_out->cacheId()->addDependency(made[k]);
    }
    // Setting the current colour can call notify, which would select again while the editors are
    // being connected; the flag stops that.
    m_busy = true;
    getRed()->connect(made[0]);
    getGreen()->connect(made[1]);
    getBlue()->connect(made[2]);
    getCurrentColor()->set(i);
    m_busy = false;
}

// The index is held to the list, so 7 among three colours selects 2, and the current colour plug
// is corrected to match. The editors let go of their old colour before they are connected to the
// new one.
void ZuiMandelbrot::selectColor(int c) {
    m_busy = true;
    c = std::max(0, std::min(c, colorCount() - 1));
    ZuiPlug* const editors[3] = {getRed(), getGreen(), getBlue()};
    for (int k = 0; k < 3; k++) {
        editors[k]->disconnect();
        editors[k]->connect(colorPlug(c, k));
    }
    if (getCurrentColor()->asInt() != c) getCurrentColor()->set(c);
    m_busy = false;
}

int ZuiMandelbrot::notify(ZuiPlug* p) {
    if (p == getCurrentColor()) {
        if (!m_busy) selectColor(p->asInt());
    } else if (p == getAddColor()) {
        if (p->asInt() != 0) {
            addColor(1, 1, 1);
            // Returns to 0 so that the next non-zero value adds another colour; a notification
            // with 0 does nothing here.
            p->set(0);
        }
    } else if (p == getDeleteColor()) {
        // The last remaining colour cannot be deleted, which keeps colour 0 available to the pixel
        // loop.
        if (p->asInt() != 0 && colorCount() >= 2) {
            const int c = std::max(0, std::min(getCurrentColor()->asInt(), colorCount() - 1));
            // Runs backwards so that an erased entry does not shift those still to go: for colour
            // 1 the positions are 5, 4, 3. Each plug leaves the list before it is deleted, so the
            // list holds no dead pointer.
            for (int k = 2; k >= 0; k--) {
                ZuiPlug* gone = colorPlug(c, k);
                m_colors.erase(m_colors.begin() + 3 * c + k);
                delete gone;
            }
            // The editors were connected to a colour that may be the deleted one, so they are
            // connected again: to the colour that moved into place c, or to the new last one if c
            // was at the end.
            selectColor(c);
            p->set(0);
        }
    }
    return ZuiIInput::notify(p);
}

int ZuiMandelbrot::eval(ZuiPlug* p) {
    ZuiIPlug* o = m_out;
    if (p == o->bytes()) {
        const int b = getBytes()->asInt();
        p->set(b <= 1 ? 1 : b <= 3 ? 2 : 4);
    } else if (p == o->width() || p == o->height()) {
        m_xUnit = m_settings->xPixelUnit()->asFloat();
        m_yUnit = m_settings->yPixelUnit()->asFloat();
        // Written as a negated test so that NaN is caught along with zero and negative units;
        // fillFractal divides by both.
        if (!(m_xUnit > 0)) m_xUnit = 1;
        if (!(m_yUnit > 0)) m_yUnit = 1;
        o->width()->set(std::max(0, zuiFloorToInt(double(getWidth()->asInt()) * m_xUnit + 0.5)));
        o->height()->set(std::max(0, zuiFloorToInt(double(getHeight()->asInt()) * m_yUnit + 0.5)));
    } else if (p == o->dod()) {
        o->cacheId()->asVoid();
        m_dod = ZuiIRect(0, 0, o->getWidth(), o->getHeight());
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->active()) {
        p->set(ZuiIBuf::RGBA);
    } else if (p == o->cacheId()) {
        std::string colours;
        for (ZuiPlug* c : m_colors) {
            if (!colours.empty()) colours += ',';
            colours += ZuiName::sprintf("%f", double(c->asFloat())).text();
        }
        // Named by the image's size and depth as computed and the view and colour lists, not the
        // arguments as given.
        p->set(makeIdentity("%s(%i,%i,%i,%i,%f,%f,%f,%f,%f,%s)", className().text(),
                            o->getWidth(), o->getHeight(), o->getBytes(), getIterations()->asInt(),
                            double(getOffsetX()->asFloat()), double(getOffsetY()->asFloat()),
                            double(getZoom()->asFloat()), double(getConstantReal()->asFloat()),
                            double(getConstantImaginary()->asFloat()), colours.c_str()));
    } else if (p == o->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiIInput::eval(p);
}

ZuiIBuf* ZuiMandelbrot::serve() {
    ZuiIPlug* o = m_out;
    // Pulled first because naming the image evaluates its size, which also sets the m_xUnit and
    // m_yUnit used below.
    o->cacheId()->asVoid();
    ZuiIBuf* buf = o->getIBuf();
    const int mask = o->getMask();
    if (!buf || !buf->colorPtr || buf->rowCount <= 0 || !(mask & ZuiIBuf::RGBA)) return buf;
    Strip s;
    const int r = getStrip(o, 0, s);
    if (r == -2) return nullptr;
    if (r < 0) return buf;
    // Plugs are read here, before the fork, so the workers touch plain numbers only.
    std::vector<float> colours;
    for (ZuiPlug* c : m_colors) colours.push_back(c->asFloat());
    // Takes the node's own width and height, not the scaled ones of the output, since fillFractal
    // divides the pixel position by the unit.
    FractalJob job{float(getWidth()->asInt()), float(getHeight()->asInt()), m_xUnit, m_yUnit,
                   std::max(1, getIterations()->asInt()), m_kind, o->getBytes(),
                   getOffsetX()->asFloat(), getOffsetY()->asFloat(), getZoom()->asFloat(),
                   getConstantReal()->asFloat(), getConstantImaginary()->asFloat(), &colours};
    // The job is captured by reference and points at a local vector, so this relies on forkPixels
    // returning only after the workers are done.
    forkPixels(s, [&job](auto v) { fillFractal(v, job); });
    return buf;
}

namespace {

// A colour component from a creator's text: scripts hand a literal 0 as the null text and
// other numbers as expression texts (": 1").
float component(const char* t) {
    if (!t) return 0;
    // atof would stop at the colon and give 0; past the prefix, ": 0.5" yields 0.5.
    if (t[0] == ':' && t[1] == ' ') t += 2;
    return float(std::atof(t));
}

// The counted creators: the view texts (set on `view`'s plugs), then the red, green and blue
// of colour 0 and of each further colour, three texts a colour.
ZuiIPlug* makeFractal(ZuiMandelbrot* n, const char* name, ZuiCreatorCall& call,
                      std::initializer_list<ZuiPlug*> view,
                      std::initializer_list<const char*> texts) {
    // The view texts plus the three of colour 0: 10 for Mandelbrot, 12 for Julia.
    const int fixed = int(texts.size()) + 3;
    if (!call.given(fixed + 2)) ZuiSys::error("%s(): not enough arguments\n", name);
    if (!call.given(fixed - 1)) {
        // The node has no parent yet, so it has to be deleted here.
        delete n;
        return nullptr;
    }
    n->setParent(ZuiNode::getRoot());
    ZuiFx::setFromTexts(view, texts);
    // The constructor left these three connected to colour 0. They must be set before the loop
    // below, because addColor connects them to each new colour.
    for (ZuiPlug* p : {n->getRed(), n->getGreen(), n->getBlue()})
        ZuiFx::setFromTexts({p}, {call.nextText()});
    while (call.left() >= 3) {
        // Read in separate statements because C++ does not fix the order in which a call's
        // arguments are evaluated. One or two texts left over at the end are not used.
        const char* r = call.nextText();
        const char* g = call.nextText();
        const char* b = call.nextText();
        n->addColor(component(r), component(g), component(b));
    }
    return n->getOut();
}

} // namespace

ZUI_COUNTED_CREATOR(Mandelbrot, Node, ZUI_GROUPS_TAIL(3, 2), ZUI_MANDELBROT_CALL) {
    ZuiMandelbrot* n = new ZuiMandelbrot;
    // The plugs and the texts are paired by position, so the two lists must keep the same order
    // and length.
    return makeFractal(
        n, "Mandelbrot", call,
        {n->getWidth(), n->getHeight(), n->getBytes(), n->getIterations(), n->getOffsetX(),
         n->getOffsetY(), n->getZoom()},
        {textWidth, textHeight, textBytes, textIterations, textOffsetX, textOffsetY, textZoom});
}

ZUI_COUNTED_CREATOR(Julia, Node, ZUI_GROUPS_TAIL(3, 2), ZUI_JULIA_CALL) {
    ZuiJulia* n = new ZuiJulia;
    return makeFractal(n, "Julia", call,
                       {n->getWidth(), n->getHeight(), n->getBytes(), n->getIterations(),
                        n->getOffsetX(), n->getOffsetY(), n->getZoom(), n->getConstantReal(),
                        n->getConstantImaginary()},
                       {textWidth, textHeight, textBytes, textIterations, textOffsetX, textOffsetY,
                        textZoom, textConstantReal, textConstantImaginary});
}
