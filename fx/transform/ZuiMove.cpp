// The matrix transform base: the plugs and their dependencies, the matrix from the plugs (or
// corners, or an explicit matrix) with the reference, inverse and chain steps, the folding,
// the classification of the chain's matrix and the routing through one inner node; and the
// corner pin, with its script function.
#include "ZuiMove.h"

#include "ZuiGlobals.h"
#include "ZuiMDA.h"
#include "ZuiMath.h"
#include "ZuiMotion.h"
#include "ZuiMoveCornerPin.h"
#include "ZuiMoveMove2D.h"
#include "ZuiMovePan.h"
#include "ZuiMoveScale.h"
#include "ZuiPreFilter.h"

#include <cmath>
#include <cstring>

// Builds one matrix from the plugs and from the Moves folded into this one, then hands the image
// to an inner node chosen to suit it. Evaluating the matrix plug drives the rest: evalMatrix
// composes the matrix, motionWanted and measureMotion decide whether it blurs, flags go into
// m_kind, and route sets m_routed. The output's identity pulls the matrix, and the other outputs
// pull the identity first, so m_routed is settled before they read it. Replaced inner nodes wait
// in m_retired until the next bgnExec. The corner pin differs only in where its matrix comes from.
ZUI_DEFINE_NODE_CLASS(ZuiMove, "ZuiMove", ZuiShortcut);
ZUI_DEFINE_NODE_CLASS(ZuiCornerPin, "CornerPin", ZuiMove);

namespace {

ZuiPlug* settingsKey(const char* key) {
    return ZuiGlobals::ref(ZuiName(key), ZuiPlug::FloatType, 1);
}

// A scale kept away from zero, so that the matrix stays invertible.
double awayFromZero(double s) {
    const double e = double(1e-6f);
    // The sign survives, so a mirrored image stays mirrored: 0 becomes 1e-6 and -1e-9 becomes
    // -1e-6.
    if (s >= 0 && s < e) return e;
    if (s < 0 && s >= -e) return -e;
    return s;
}

} // namespace

ZuiMove::ZuiMove() {
    addPlugs();
    m_transform = createTransform();
    ZuiIPlug* out = m_out;
    ZuiPlug* matrix = getMatrix();
    for (int k = XPan; k <= ZCenter; k++) {
        matrix->addDependency(m_table[k]);
        m_transform->addDependency(m_table[k]);
    }
    for (ZuiPlug* p : {getTransformationOrder(), getInverseTransform(), getUseReference(),
                       getReferenceFrame(), getFieldOfView(), m_settings->xPixelUnit(),
                       m_settings->yPixelUnit(), m_in->cacheId(), m_scIn->cacheId()}) {
        matrix->addDependency(p);
        m_transform->addDependency(p);
    }
    // Only the matrix plug depends on the shutter settings, because its evaluation also measures
    // the blur; the transform plug describes the unblurred step.
    matrix->addDependencies({getMotionBlur(), getShutterTiming(), getShutterOffset(),
                             settingsKey("script.motionBlur"), settingsKey("script.shutterTiming"),
                             settingsKey("script.shutterOffset"), m_settings->quality()});
    matrix->setFlag(ZuiPlug::DependenciesFirst, 1);
    m_transform->setFlag(ZuiPlug::DependenciesFirst, 1);
    lockPlugs({out->cacheId(), out->dod(), out->width(), out->height(), out->bytes(),
               out->active()});
    // The identity must come after the matrix, whose evaluation picks the inner node that the
    // identity is read from.
    out->cacheId()->addDependency(matrix);
    out->dod()->addDependency(matrix);
    for (ZuiPlug* p : {out->dod(), out->width(), out->height(), out->bytes(), out->active()})
        p->addDependency(out->cacheId());
    // A new operator shows its input until its first evaluation.
    out->connect(m_scIn);
    m_routed = m_scIn;
}

ZuiMove::~ZuiMove() {}

int ZuiMove::validateShortcut(ZuiShortcut* f) {
    if (ZuiShortcut::validateShortcut(f)) return 1;
    // 0 accepts the node for folding. Only another Move has a matrix that can be multiplied into
    // this one, so other nodes and null are refused.
    return f && dynamic_cast<ZuiMove*>(f) ? 0 : 1;
}

int ZuiMove::bgnExec() {
    // These nodes were already cut off from the input by retireInner, so nothing is left to unhook
    // here.
    for (ZuiFx* n : m_retired) delete n;
    m_retired.clear();
    // The folds of this pass first, then the route of the chain they make.
    const int r = ZuiShortcut::bgnExec();
    m_out->cacheId()->asVoid();
    return r;
}

// Steps act on the point in the order they are called. The matrix from the plugs comes first, then
// the reference, then the inverse, then the chain, so the inverse turns round this Move's own part
// and not the folded ones. timeOffset is in frames from the current time.
void ZuiMove::evalMatrix(ZuiM4d& m, float timeOffset, int withChain) {
    const float now = m_out->time()->asFloat();
    auto at = [&](ZuiPlug* p) {
        return timeOffset == 0 ? double(p->asFloat()) : double(p->asFloat(now + timeOffset));
    };
    const double ux = m_settings->xPixelUnit()->asFloat(), uy = m_settings->yPixelUnit()->asFloat();
    const int W = m_in->getWidth(), H = m_in->getHeight();
    m = ZuiM4d::identity;
    if (m_source == Parameters) {
        const double cx = at(getXCenter()) * ux, cy = at(getYCenter()) * uy,
                     cz = at(getZCenter()) * ux;
        const double px = at(getXPan()) * ux, py = at(getYPan()) * uy, pz = at(getZPan()) * ux;
        const double ax = at(getAngleX()), ay = at(getAngleY()), az = at(getAngle());
        // Rounded and held at 0.001 or more, so that 1 / a in the turns stays finite.
        const double a = std::max(ZuiRound(at(getAspectRatio()) * ux / uy, 3), 0.001);
        const double sx = awayFromZero(at(getXScale())), sy = awayFromZero(at(getYScale()));
        const double sz = at(getZScale());
        const double hx = at(getXShear()), hy = at(getYShear());
        // One turn about the centre, in a frame of square pixels.
        auto turn = [&](double angle, int axis) {
            if (angle == 0) return;
            // Dividing x by the aspect makes the turn a true rotation. With a = 2 and the centre
            // at 0, (2, 0) becomes (1, 0), a quarter turn takes it to a point one unit up or down,
            // and the scale back leaves that unchanged.
            m.translate(-cx, -cy, -cz).scale(1 / a, 1, 1).rotate(angle, axis).scale(a, 1, 1);
            m.translate(cx, cy, cz);
        };
        const ZuiName order = getTransformationOrder()->asString();
        const char* text = order.isNull() ? "" : order.text();
        // Read from the end because the last letter acts on the point first: "trsx" shears,
        // scales, turns and then pans. A letter left out skips its step, and a repeated one
        // applies it again.
        for (size_t i = std::strlen(text); i-- > 0;) {
            switch (text[i]) {
            case 'T':
            case 't':
                m.translate(px, py, pz);
                break;
            case 'R':
            case 'r':
                // All three turns share one move to the centre and back, in the order x, z, y.
                // With no angle set the step is skipped, so it adds no rounding error.
                if (ax != 0 || ay != 0 || az != 0) {
                    m.translate(-cx, -cy, -cz).scale(1 / a, 1, 1);
                    m.rotate(ax, 2).rotate(az, 0).rotate(ay, 1);
                    m.scale(a, 1, 1).translate(cx, cy, cz);
                }
                break;
            case 'S':
            case 's':
                m.translate(-cx, -cy, -cz).scale(sx, sy, sz).translate(cx, cy, cz);
                break;
            // Case matters here, unlike for T, R and S: a small x shears, while a capital X turns
            // about the x axis.
            case 'x':
                m.translate(-cx, -cy, -cz).shear(hx, 0).shear(0, hy).translate(cx, cy, cz);
                break;
            case 'X':
                turn(ax, 2);
                break;
            case 'Y':
                turn(ay, 1);
                break;
            case 'Z':
                turn(az, 0);
                break;
            default:
                break;
            }
        }
        const double fov = at(getFieldOfView());
        // A field of view of 0 means no perspective, and the height must be positive because the
        // next step divides by it.
        if (fov != 0 && H > 0) {
            ZuiM4d p = ZuiM4d::identity;
            // This entry makes w depend on z. At 90 degrees and a height of 1080 it is -2 / 1080,
            // so w = 1 - z / 540: a point at z = -540 gets w = 2 and is drawn at half size about
            // the image centre.
            p[14] = -2 * std::tan(fov * M_PI / 360) / H;
            m.translate(-W / 2.0, -H / 2.0, 0).preMultiply(p).translate(W / 2.0, H / 2.0, 0);
        }
    } else if (m_source == Corners) {
        ZuiV2<float> c[4];
        for (int i = 0; i < 4; i++) {
            // Corner i takes its x from slot 2i and its y from slot 2i + 1 of the plug table, the
            // order in which ZuiCornerPin names them.
            c[i].x = float(ZuiRound(at(m_table[2 * i]) * ux, 2));
            c[i].y = float(ZuiRound(at(m_table[2 * i + 1]) * uy, 2));
        }
        ZuiM3f pin;
        ZuiMoveCornerPin::pinMatrix(pin, c, float(W), float(H));
        pin.mk4x4(m);
    } else {
        // An explicit matrix is taken entry by entry, without the pixel units.
        for (int i = 0; i < 16; i++) m[i] = at(m_table[i]);
    }

    // Relative to the reference frame's own matrix.
    if (getUseReference()->asInt() && !m_guard) {
        // The call below runs this same method with the reference still switched on; without the
        // guard it would call itself without end.
        m_guard = true;
        ZuiM4d r;
        // The offset from now lands on the reference frame, and the chain is left out because it
        // is multiplied in further down.
        evalMatrix(r, getReferenceFrame()->asFloat() - now, 0);
        m_guard = false;
        // A reference matrix that cannot be inverted is ignored.
        if (r.invert() == 0) m.postMultiply(r);
    }
    // invert answers nonzero when it fails, and the step then falls back to the identity.
    if (getInverseTransform()->asInt() && m.invert()) m = ZuiM4d::identity;
    // The folded operators act on the point first.
    if (withChain && !m_folded.empty())
        if (ZuiMove* first = dynamic_cast<ZuiMove*>(m_folded[0])) {
            // Asking the first folded Move is enough: it is called with its own chain included, so
            // it brings in the Moves folded into it.
            ZuiM4d chain;
            first->evalMatrix(chain, timeOffset, 1);
            m.postMultiply(chain);
        }
}

void ZuiMove::ownMotion(float& factor, float& timing, float& offset) {
    // Factor and timing multiply the script-wide values, so a script value of 0 switches blur off
    // for this Move; the offset adds to its script value instead.
    factor = settingsKey("script.motionBlur")->asFloat() * getMotionBlur()->asFloat();
    timing = settingsKey("script.shutterTiming")->asFloat() * getShutterTiming()->asFloat();
    offset = settingsKey("script.shutterOffset")->asFloat() + getShutterOffset()->asFloat();
}

bool ZuiMove::motionWanted(const ZuiIRect& d) {
    MotionRecord& mo = m_motion;
    ownMotion(mo.factor, mo.timing, mo.offset);
    for (ZuiShortcut* f : m_folded)
        if (ZuiMove* m = dynamic_cast<ZuiMove*>(f)) {
            float a, b, c;
            m->ownMotion(a, b, c);
            // The chain is rendered with one shutter: the strongest factor, the longest timing and
            // the earliest offset found in it.
            mo.factor = std::max(mo.factor, a);
            mo.timing = std::max(mo.timing, b);
            mo.offset = std::min(mo.offset, c);
        }
    if (!d.isEmpty() && mo.factor > 0 && mo.timing > 0) return true;
    // Returning false keeps eval from calling measureMotion, which divides by the factor and so
    // relies on it being above 0.
    mo.factor = mo.timing = 0;
    return false;
}

bool ZuiMove::measureMotion(const ZuiIRect& d) {
    MotionRecord& mo = m_motion;
    static const int samples = 256;
    ZuiM3f table[samples]; // a fixed table, no allocation
    for (int i = 0; i < samples; i++) {
        ZuiM4d m;
        // Dividing by 255 puts the first sample at the opening of the shutter and the last exactly
        // at its close.
        evalMatrix(m, float(i) / 255 * mo.timing + mo.offset, 1);
        m.mk3x3(table[i]);
    }
    const double cx[4] = {double(d.x1), double(d.x2), double(d.x2), double(d.x1)};
    const double cy[4] = {double(d.y1), double(d.y1), double(d.y2), double(d.y2)};
    const double e = double(0.001f);
    double travel[4] = {0, 0, 0, 0};
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    bool any = false;
    ZuiV3<double> prev[4];
    for (int i = 0; i < samples; i++) {
        ZuiV3<double> p[4];
        for (int k = 0; k < 4; k++) {
            p[k] = ZuiV3<double>{cx[k], cy[k], 1};
            table[i].transform(p[k]);
            // Path length is summed step by step, so a shake that ends where it began still counts
            // as travel.
            if (i > 0) travel[k] += std::hypot(p[k].x - prev[k].x, p[k].y - prev[k].y);
            prev[k] = p[k];
        }
        // The quadrilateral in front of the eye, divided by w.
        for (int k = 0; k < 4; k++) {
            const ZuiV3<double>& a = p[k];
            const ZuiV3<double>& b = p[(k + 1) % 4];
            auto keep = [&](double x, double y) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
                any = true;
            };
            if (a.z > e) keep(a.x / a.z, a.y / a.z);
            // An edge that crosses the plane w = e is cut there, since a corner at or behind it
            // cannot be divided usefully. With w going from 1 to -1, t is 0.4995, and the cut
            // point is divided by e because that is its w.
            if ((a.z > e) != (b.z > e)) {
                const double t = (a.z - e) / (a.z - b.z);
                keep((a.x + t * (b.x - a.x)) / e, (a.y + t * (b.y - a.y)) / e);
            }
        }
    }
    mo.travel = std::max({travel[0], travel[1], travel[2], travel[3]});
    // Points close to the eye plane can land extremely far away, so the box is limited before it
    // becomes integers.
    auto clamp = [](double v) { return zuiToInt(std::min(std::max(v, -32000.0), 32000.0)); };
    mo.blurred = any ? ZuiIRect(clamp(std::floor(x1)), clamp(std::floor(y1)), clamp(std::ceil(x2)),
                                clamp(std::ceil(y2)))
                     : ZuiIRect::nullIRect;
    // Too little travel to show as blur. The limit is 0.5 pixel for factors up to 1 and shrinks
    // above that: factor 2 gives 0.25.
    if (mo.travel <= std::min(0.5, 0.5 / mo.factor)) {
        mo.hash[0] = mo.hash[1] = mo.hash[2] = 0;
        return false;
    }
    // Room for 256 matrices of nine 4-byte floats, 36 bytes each, and the factor. Timing and
    // offset need no place of their own, as they act through the sampled matrices.
    unsigned char bytes[samples * 9 * 4 + 4];
    for (int i = 0; i < samples; i++) std::memcpy(bytes + i * 36, &table[i][0], 36);
    std::memcpy(bytes + samples * 36, &mo.factor, 4);
    ZuiMDA::tiger192(bytes, sizeof bytes, mo.hash);
    return true;
}

void ZuiMove::retireInner() {
    if (!m_inner) return;
    // The route is chosen while the image is described, perhaps in the middle of a read of
    // the inner node's own plugs (a fan-out above asking its branches' regions): the node is
    // cut off from the input now and deleted at the next pass, when no evaluation is inside.
    for (ZuiPlug* o = m_scIn->getOutput(); o;) {
        // The next link is read first, because disconnecting takes this plug out of the list being
        // walked.
        ZuiPlug* next = o->getNextOutput();
        if (o->getOwner() == m_inner) o->disconnect();
        o = next;
    }
    // m_routed still points at the retired node here; the callers in route and innerOf replace it
    // straight away.
    m_out->cacheId()->removeDependency(m_inner->getOut()->cacheId());
    m_retired.push_back(m_inner);
    m_inner = nullptr;
}

template <class T> T* ZuiMove::innerOf() {
    // An inner node of the right type is kept and only given new values, so small changes in an
    // animation do not rebuild it.
    if (T* kept = dynamic_cast<T*>(m_inner)) return kept;
    retireInner();
    T* n = new T;
    m_inner = n;
    n->setParent(this);
    // The values route passes on are already in working pixels, so units of 1 keep them from being
    // scaled twice.
    n->getSettings()->xPixelUnit()->set(1.0f);
    n->getSettings()->yPixelUnit()->set(1.0f);
    m_routed = n->getOut();
    m_out->cacheId()->addDependency(n->getOut()->cacheId());
    // The output first, so that "_scIn" feeds one consumer only.
    m_out->connect(n->getOut());
    n->getIn()->connect(m_scIn);
    return n;
}

void ZuiMove::route() {
    // The inner node follows the matrix, worked out again whenever what it depends on changed,
    // often in the middle of a read (a fan-out asking its other branches for their regions).
    // Setting the inner node up is no change of the picture asked for: it stops no read in
    // progress.
    ZuiPlug::NoInterrupt quiet;
    if (m_kind == 0) {
        if (m_inner) {
            // Moving nothing needs no node at all: the output is joined straight to the input.
            retireInner();
            m_out->connect(m_scIn);
        }
        m_routed = m_scIn;
        return;
    }
    // This test and the next compare the whole of m_kind, so a pan or scale that also blurs falls
    // through to the motion branch.
    if (m_kind == Pan) {
        ZuiMovePan* n = innerOf<ZuiMovePan>();
        n->getXPan()->set(m_tx);
        n->getYPan()->set(m_ty);
        n->getXFilter()->connect(getXFilter());
        n->getYFilter()->connect(getYFilter());
    } else if ((m_kind == Scale || m_kind == (Scale | Pan)) && m_sx >= 0 && m_sy >= 0) {
        // Reached only with scales of 0 or more; a mirrored image without blur or perspective goes
        // on to the general 2D node.
        ZuiMoveScale* n = innerOf<ZuiMoveScale>();
        n->getXScale()->set(m_sx);
        n->getYScale()->set(m_sy);
        n->getXPan()->set(m_tx);
        n->getYPan()->set(m_ty);
        n->getXFilter()->connect(getXFilter());
        n->getYFilter()->connect(getYFilter());
    } else if (m_kind & Motion) {
        // Built here and not by innerOf, because its constructor needs this Move. Its pixel units
        // are left alone, since its slice count reads them.
        if (!dynamic_cast<ZuiMotion*>(m_inner)) {
            retireInner();
            ZuiMotion* n = new ZuiMotion(this);
            m_inner = n;
            n->setParent(this);
            m_routed = n->getOut();
            m_out->cacheId()->addDependency(n->getOut()->cacheId());
            m_out->connect(n->getOut());
            n->getIn()->connect(m_scIn);
        }
        ZuiMotion* n = static_cast<ZuiMotion*>(m_inner);
        n->getPreFilter()->getXFilter()->connect(getXFilter());
        n->getPreFilter()->getYFilter()->connect(getYFilter());
    } else if (!(m_kind & Perspective)) {
        ZuiMoveMove2D* n = innerOf<ZuiMoveMove2D>();
        // The decomposed values already contain the centre, the aspect and any inversion, so those
        // plugs are set to neutral values and the shear goes into x alone.
        n->getXCenter()->set(0.0f);
        n->getYCenter()->set(0.0f);
        n->getXPan()->set(m_tx);
        n->getYPan()->set(m_ty);
        n->getAngle()->set(m_angle);
        n->getAspectRatio()->set(1.0f);
        n->getXScale()->set(m_sx);
        n->getYScale()->set(m_sy);
        n->getXShear()->set(m_shear);
        n->getYShear()->set(0.0f);
        n->getTransformOrder()->set("trsx");
        n->getInverseTransform()->set(0);
        n->getPreFilter()->getXFilter()->connect(getXFilter());
        n->getPreFilter()->getYFilter()->connect(getYFilter());
    } else {
        ZuiMoveCornerPin* n = innerOf<ZuiMoveCornerPin>();
        // The node gets the address of the full, unrounded matrix, because the decomposed parts do
        // not carry the perspective.
        n->getMatrix()->set(static_cast<void*>(&m_current));
        n->getAntialiasing()->connect(getAntialiasing());
        n->getPreFilter()->getXFilter()->connect(getXFilter());
        n->getPreFilter()->getYFilter()->connect(getYFilter());
    }
}

int ZuiMove::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == m_transform) {
        getEffectiveInput();
        ZuiM4d m;
        // Time offset 0 and no chain: this plug gives the Move's own step, even when other Moves
        // are folded into it.
        evalMatrix(m, 0, 0);
        for (int i = 0; i < 16; i++) m_transformValues[i] = float(m[i]);
        p->set(static_cast<void*>(m_transformValues));
    } else if (p == getMatrix()) {
        const ZuiIRect d = getEffectiveInput()->getDod();
        ZuiM4d m;
        evalMatrix(m, 0, 1);
        m.mk3x3(m_current);
        m_current.decompose(m_tx, m_ty, m_angle, m_sx, m_sy, m_shear);
        // Rounded before the flags are set, so that tiny residues of the matrix products do not
        // count as a pan, turn, scale or shear.
        m_tx = ZuiRound(m_tx, 3);
        m_ty = ZuiRound(m_ty, 3);
        m_angle = ZuiRound(m_angle, 3);
        m_sx = ZuiRound(m_sx, 4);
        m_sy = ZuiRound(m_sy, 4);
        m_shear = ZuiRound(m_shear, 4);
        const bool blurred = motionWanted(d) && measureMotion(d);
        m_kind = 0;
        // The bottom row is tested exactly, on the unrounded matrix; 0, 0, 1 there means w stays
        // 1.
        if (m_current[6] != 0 || m_current[7] != 0 || m_current[8] != 1) m_kind |= Perspective;
        if (m_tx != 0 || m_ty != 0) m_kind |= Pan;
        if (m_angle != 0) m_kind |= Rotation;
        if (m_sx != 1 || m_sy != 1) m_kind |= Scale;
        if (m_shear != 0) m_kind |= Shear;
        if (blurred) m_kind |= Motion;
        // Routing needs the finished flags and values, and has to be done before the plug is
        // marked as set, since the identity reads m_routed next.
        route();
        m_scIn->cacheId()->asVoid();
        p->set(static_cast<void*>(&m_current));
    } else if (p == out->cacheId()) {
        getEffectiveInput();
        getMatrix()->asVoid();
        // With no flag set the input's identity is passed on unchanged, so a Move that does
        // nothing counts as the same image.
        p->set(m_kind ? m_routed->getCacheId() : m_scIn->getCacheId());
    } else if (p == out->dod()) {
        // Pulled first because it may replace the inner node, and with it m_routed.
        out->cacheId()->asVoid();
        p->set(m_routed->dod()->asPtr());
    } else if (p == out->width() || p == out->height() || p == out->bytes() || p == out->active()) {
        out->cacheId()->asVoid();
        const int sub = p == out->width()    ? ZuiIPlug::Width
                        : p == out->height() ? ZuiIPlug::Height
                        : p == out->bytes()  ? ZuiIPlug::Bytes
                                             : ZuiIPlug::Active;
        p->set(m_routed->sub(sub)->asInt());
    }
    return ZuiShortcut::eval(p);
}

// ---------------------------------------------------------------------------------------
// Corner pin

ZuiCornerPin::ZuiCornerPin() {
    // Makes evalMatrix read the first eight table slots as corner positions. It finds them by
    // index, so the renaming below changes only what the user sees.
    m_source = Corners;
    static const char* const names[8] = {"x0", "y0", "x1", "y1", "x2", "y2", "x3", "y3"};
    for (int k = 0; k < 8; k++) m_table[k]->setName(ZuiName(names[k]));
    showRows(ZUI_ARG_IDS(ZUI_CORNER_PIN_ARGS));
}

ZuiCornerPin::~ZuiCornerPin() {}

ZUI_CREATOR_OF_ARGS(CornerPin, ZuiCornerPin, ZUI_MONADIC_PLUGS, ZUI_CORNER_PIN_ARGS)
