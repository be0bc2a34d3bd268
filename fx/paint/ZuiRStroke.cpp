// The paint stroke: tool rules, own plugs, the chained content hash, adding points, the
// trimmed point list and its count, the brush rectangle and the debugging print.
#include "ZuiRStroke.h"

#include "ZuiCurveManager.h"
#include "ZuiMDA.h"
#include "ZuiMath.h"
#include "ZuiPlug.h"
#include "ZuiRetoucher.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Copies the bit pattern, so the hash compares floats by representation: 0.0 and -0.0 give
// different words. The memcpy avoids the undefined aliasing of a pointer cast.
uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// One link of the hash chain: genHash passes the running hash as x and up to five new words after
// it, so the result depends on the order of the calls as well as on the values.
uint32_t mix(uint32_t x, uint32_t y, uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
    return ZuiMDA::teaHash32(x, y, k0, k1, k2, k3);
}

// Indexed directly by Param, so the strings must stay in the enum's order.
const char* const ownNames[ZuiRStroke::ParamCount] = {
    "startPoint", "endPoint",    "brushSize",  "aspectRatio", "opacity", "spray", "strokeRed",
    "strokeGreen", "strokeBlue", "strokeAlpha", "tool",       "xOff",    "yOff"};

// Measures x and y only; a third value, the pressure, is ignored. The subtraction is done in
// double to avoid float rounding.
double distance(const float* a, const float* b) {
    double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1];
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

ZuiRStroke::ZuiRStroke(ZuiRetoucher* o, ZuiPlug* key) : ZuiAnim(), owner(o), keyPlug(key) {
    currentTime = ZuiRetoucher::scriptTime()->asFloat();
    // The paint node passes no plug; a plug given shows the stroke's flagged key times.
    if (keyPlug) m_curve = ZuiCurveManager::getCurve(keyPlug, 1, nullptr, nullptr);
}

// The stroke deletes its own plugs itself, although they were made through owner->addPlug.
ZuiRStroke::~ZuiRStroke() {
    static const Param order[] = {InPt, OutPt, Size, Aspect, Opacity, Spray, Tool,
                                  Red,  Green, Blue, Alpha,  XOff,    YOff};
    for (Param p : order) destroyOwnPlug(p);
}

const char* ZuiRStroke::ownPlugName(Param p) { return ownNames[p]; }

// Creates the plug on first request and returns the same one afterwards; without an owner the
// result is null. The plug's value does not reach the stroke's field here: genHash copies it over
// on its next full pass.
ZuiPlug* ZuiRStroke::makeOwnPlug(Param p) {
    if (m_own[p] || !owner) return m_own[p];
    const bool isInt = p == Spray || p == Tool;
    ZuiPlug* plug = owner->addPlug(ZuiName(ownNames[p]),
                                   isInt ? ZuiPlug::IntType : ZuiPlug::FloatType, ZuiPlug::Input, 1);
    plug->addDependency(ZuiRetoucher::scriptTime());
    m_own[p] = plug;
    return plug;
}

// Clearing the slot lets makeOwnPlug create the plug again and stops genHash from reading it. The
// plain field keeps its last value. A slot that is already null is harmless to delete.
void ZuiRStroke::destroyOwnPlug(Param p) {
    delete m_own[p];
    m_own[p] = nullptr;
}

// Reads the plain field, never the plug, so a plug's new value shows only after genHash has copied
// it.
float ZuiRStroke::value(Param p) const {
    switch (p) {
    case InPt: return inPt;
    case OutPt: return outPt;
    case Size: return size;
    case Aspect: return aspect;
    case Opacity: return opacity;
    case Spray: return float(spray);
    case Red: return red;
    case Green: return green;
    case Blue: return blue;
    case Alpha: return alpha;
    case Tool: return float(tool);
    case XOff: return xOff;
    case YOff: return yOff;
    default: return 0;
    }
}

// Stores the field alone: setting Tool does not apply the tool rules, which needs initializeTool,
// and the hash is not recomputed here.
void ZuiRStroke::setValue(Param p, float v) {
    switch (p) {
    case InPt: inPt = v; break;
    case OutPt: outPt = v; break;
    case Size: size = v; break;
    case Aspect: aspect = v; break;
    case Opacity: opacity = v; break;
    case Spray: spray = zuiToInt(v); break;
    case Red: red = v; break;
    case Green: green = v; break;
    case Blue: blue = v; break;
    case Alpha: alpha = v; break;
    case Tool: tool = zuiToInt(v); break;
    case XOff: xOff = v; break;
    case YOff: yOff = v; break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------
// Tool rules

void ZuiRStroke::initializeTool() {
    useSource = 0;
    snapshot = 0;
    snapshotKept = 0;
    parallel = 1;
    continuous = 1;
    // The plug has to go along with the value: if it stayed, the next full pass of genHash would
    // overwrite the zero with the plug's value.
    auto dropColour = [this] {
        for (Param p : {Red, Green, Blue, Alpha}) {
            destroyOwnPlug(p);
            setValue(p, 0);
        }
    };
    auto dropOffsets = [this] {
        for (Param p : {XOff, YOff}) {
            destroyOwnPlug(p);
            setValue(p, 0);
        }
    };
    switch (tool) {
    case Smudge:
    case Eraser:
    case Reveal:
        useSource = 1;
        // Eraser, for example, ends with sourceInput 1 and parallel 1, while Smudge gets 0 and 0.
        sourceInput = tool == Smudge ? 0 : tool == Eraser ? 1 : 2;
        parallel = tool == Smudge ? 0 : 1;
        dropColour();
        dropOffsets();
        break;
    // Unlike the three tools above, Clone keeps its XOff and YOff plugs and values; only the
    // colours are dropped.
    case Clone:
        useSource = 1;
        sourceInput = 0;
        parallel = 0;
        dropColour();
        break;
    case 6:
        toolFlag = 1;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// The content hash

int ZuiRStroke::genHash(uint32_t seed, float a, float b, float time) {
    // Becomes 1 only when the time differs from the last one. Points appended at an unchanged time
    // therefore update hash, yet the call returns 0.
    int changed = 0;
    uint32_t old = hash;
    if (time != currentTime) {
        currentTime = time;
        // Zero forces the full pass below, since parameters and points may differ at the new time.
        hashedPoints = 0;
        changed = 1;
    }
    // Also taken on repeated calls while the stroke has no points, because hashedPoints then stays
    // 0.
    if (hashedPoints == 0) {
        fullHashes++;
        static const Param order[] = {InPt, OutPt, Size, Aspect, Opacity, Spray, Red,
                                      Green, Blue, Alpha, XOff, YOff, Tool};
        // Plug values must be copied into the fields before the mixing below, which reads only the
        // fields.
        for (Param p : order)
            if (m_own[p]) {
                if (p == Spray || p == Tool)
                    setValue(p, float(m_own[p]->asInt()));
                else
                    setValue(p, m_own[p]->asFloat());
            }
        emptySavedText();
        // The seed, a and b enter the chain only here; the incremental branch does not read them.
        hash = mix(seed, uint32_t(tool), uint32_t(mask), uint32_t(snapshot | snapshotKept), bits(a), bits(b));
        hash = mix(hash, bits(size), bits(aspect), bits(xOff), bits(yOff), bits(alpha));
        hash = mix(hash, bits(red), bits(green), bits(blue), bits(inPt), bits(outPt));
        hash = mix(hash, bits(opacity), bits(float(spray)), 0, 0, 0);
        // A failed read empties the scratch list, so points left there by an earlier call are not
        // hashed.
        if (!get(currentTime, 3, pointScratch)) pointScratch.resize(0);
        const unsigned n = pointScratch.getCount() / 3;
        for (unsigned i = 0; i < n; i++)
            hash = mix(hash, bits(pointScratch[3 * i]), bits(pointScratch[3 * i + 1]),
                       bits(pointScratch[3 * i + 2]), 0, 0);
        hashedPoints = int(n);
    } else {
        // Continues the chain with the points added since the last call: with hashedPoints 4 and n
        // 6, only points 4 and 5 are mixed in. Each uses the same word layout as in the full pass,
        // so the two must be changed together.
        const int n = numPoints(currentTime);
        float p[3];
        for (int i = hashedPoints; i < n; i++) {
            // hashedPoints then still names the first unread point, and the next call resumes
            // there.
            if (!get(currentTime, p, i, 3)) break;
            hash = mix(hash, bits(p[0]), bits(p[1]), bits(p[2]), 0, 0);
            hashedPoints = i + 1;
        }
    }
    return changed && hash != old;
}

// ---------------------------------------------------------------------------------------
// Points

void ZuiRStroke::addPointValues(int index, float time, float x, float y, float pressure,
                                int addIfMissing, int keyed, int interpolatedKey) {
    // Only a keyed first point gets a nonzero flag. isInterpolated looks for flag 4, isContinuous
    // for flag 0.
    int flag = 0;
    if (index == 0 && keyed) flag = interpolatedKey ? 4 : 3;
    // Drops the cached length and with it the cached answer of isInterpolated, which counts only
    // while cachedLength is not negative.
    cachedLength = -1;
    const float v[3] = {x, y, pressure};
    // An index equal to the count appends; otherwise an existing point is overwritten, and one
    // that cannot be read is added only if addIfMissing is set.
    const int n = numPoints(time);
    float have[3];
    if (index == n)
        addPoint(time, v, index, 3, flag);
    else if (get(time, have, index, 3))
        change(time, v, index, 3, 0, 0);
    else if (addIfMissing)
        addPoint(time, v, index, 3, 0);
    emptySavedText();
}

int ZuiRStroke::isInterpolated() {
    // With no length cached, the keys are scanned again on every call.
    if (interpolated >= 0 && cachedLength >= 0) return interpolated;
    for (int i = 0; i < numTimes(); i++)
        if (getKey(i)->flag == 4) return interpolated = 1;
    return interpolated = 0;
}

int ZuiRStroke::isContinuous() const {
    for (int i = 0; i < numTimes(); i++)
        if (getKey(i)->flag == 0) return 1;
    return 0;
}

// Shares its cache with lengthBySum: whichever runs first at a given time sets the length both
// return until addPointValues resets it or another time is asked for.
double ZuiRStroke::lengthByKeys(float time) {
    if (cachedLength < 0 || cachedLengthTime != time) {
        cachedLength = getLineLength(time, 0, 1);
        cachedLengthTime = time;
    }
    return cachedLength;
}

double ZuiRStroke::lengthBySum(float time, const ZuiIArray<float>& points) {
    if (cachedLength < 0 || cachedLengthTime != time) {
        double l = 0;
        // Each segment is rounded to float before summing, exactly as in numDrawPoints, so that
        // its running distance is comparable with this total.
        for (unsigned i = 3; i + 2 < points.getCount(); i += 3)
            l += double(float(distance(&points[i - 3], &points[i])));
        cachedLength = l;
        cachedLengthTime = time;
    }
    return cachedLength;
}

int ZuiRStroke::getPointValues(float time, int first, ZuiIArray<float>& out) {
    const int n = numPoints(time);
    if (first < 0) first = 0;
    // Nothing to deliver: out is left as the caller passed it, not cleared.
    if (first >= n) return 1;
    if (inPt == 0 && outPt == 100) {
        if (first == 0) return get(time, 3, out);
        out.resize(unsigned(n - first) * 3);
        // A long tail in one read; a list shorter than the count (a store whose points are
        // not of three values) is read point by point, so that every output value is set.
        if (n - first > 5 && get(time, 3, pointScratch) &&
            pointScratch.getCount() >= unsigned(n) * 3) {
            // With n 10 and first 4, values 12 to 29 are copied into the 18 places of out.
            std::copy(pointScratch.begin() + first * 3, pointScratch.begin() + n * 3, out.begin());
            return 1;
        }
        for (int i = first; i < n; i++) {
            float* o = out.begin() + (i - first) * 3;
            if (!get(time, o, i, 3)) o[0] = o[1] = o[2] = 0;
        }
        return 1;
    }

    out.resize(0);
    ZuiIArray<float> P;
    if (!get(time, 3, P) || P.getCount() < 3) return 1;
    const unsigned np = P.getCount() / 3;
    const double L = lengthByKeys(time);
    // The percentages become distances along the line: with L 200, inPt 25 and outPt 75, s is 50
    // and e is 150.
    const double s = L * inPt * 0.01, e = L * outPt * 0.01;
    // An empty range, or a line of no length, returns 0 with out empty.
    if (s == e) return 0;
    // Sorted, so an inPt above outPt selects the same stretch.
    const double lo = std::min(s, e), hi = std::max(s, e);
    auto append = [&out](float x, float y, float p) {
        out.append(x);
        out.append(y);
        out.append(p);
    };
    // A walk along the line, with d the distance at the current point. For x at 0, 100 and 200
    // with lo 50 and hi 150, it outputs 50 (cut), 100 (the point itself) and 150 (cut).
    enum { Before, Inside, Done } state = lo == 0 ? Inside : Before;
    float prev[3] = {P[0], P[1], P[2]};
    double d = 0;
    if (lo == 0) append(P[0], P[1], P[2]);
    unsigned i = 1;
    while (i < np && state != Done) {
        const float* pi = &P[3 * i];
        const double seg = distance(prev, pi);
        d += seg;
        // The end falls exactly on a point, which is taken as it is, without interpolation.
        if (state == Inside && d == hi) {
            if (int(i) >= first) append(pi[0], pi[1], pi[2]);
            std::copy(pi, pi + 3, prev);
            state = Done;
            i++;
        } else if ((state == Inside && d >= hi) || (state == Before && d >= lo)) {
            const bool atLo = state == Before;
            const double d0 = d - seg;
            // The fraction of the segment at which the cut lies. A segment of no length uses 1 to
            // avoid dividing by zero.
            const double t = seg > 0 ? ((atLo ? lo : hi) - d0) / seg : 1.0;
            const float c[3] = {float(prev[0] + t * (double(pi[0]) - prev[0])),
                                float(prev[1] + t * (double(pi[1]) - prev[1])), pi[2]};
            // Cut points are appended whatever first is. Their x and y are interpolated, while the
            // pressure is that of the segment's end.
            append(c[0], c[1], c[2]);
            d = d0;
            if (atLo) {
                state = Inside;
                if (d0 + seg < hi) {
                    if (i + 1 < np) append(pi[0], pi[1], P[3 * (i + 1) + 2]);
                    std::copy(pi, pi + 3, prev);
                    d = d0 + seg;
                    i++;
                } else {
                    // The cut at hi lies in the same segment: look at it again from c.
                    d = d0 + distance(prev, c);
                    // i stays put, so the next turn measures the rest of the segment. For a
                    // segment from 0 to 100 with lo 20 and hi 80, that turn has seg 80, t 0.75 and
                    // a cut at 80.
                    std::copy(c, c + 3, prev);
                }
            } else {
                state = Done;
                std::copy(pi, pi + 3, prev);
                d = d0 + seg;
                i++;
            }
        } else {
            if (state == Inside && int(i) >= first) append(pi[0], pi[1], pi[2]);
            std::copy(pi, pi + 3, prev);
            i++;
        }
    }
    return 1;
}

int ZuiRStroke::numDrawPoints(float time, int first) {
    // Untrimmed, the total is returned and first is not subtracted.
    if (inPt == 0 && outPt == 100) return numPoints(time);
    ZuiIArray<float> P;
    if (!get(time, 3, P) || P.getCount() < 3) return 0;
    const double L = lengthBySum(time, P);
    const double s = L * inPt * 0.01, e = L * outPt * 0.01;
    // Starts at 1, and the loop adds the original points from index 1 on that lie within the
    // range. Points at 0, 100 and 200 with s 50 and e 150 give 2.
    int count = 1;
    double d = 0;
    for (unsigned i = 1; i < P.getCount() / 3; i++) {
        d += double(float(distance(&P[3 * (i - 1)], &P[3 * i])));
        if (s <= d && d <= e && int(i) >= first) count++;
    }
    return count;
}

void ZuiRStroke::getRect(float time, ZuiIRect& rect) {
    // Without points the caller's rect stays unchanged. The read overwrites pointScratch, which
    // genHash and getPointValues also use.
    if (!get(time, 3, pointScratch) || pointScratch.getCount() < 3) return;
    // Size 10 and aspect 0.5 give half extents 5 and 2.5; a single point at (20, 20) then yields x
    // 15 to 25 and y 17 to 22.
    const float hx = size * 0.5f, hy = size * std::fabs(aspect) * 0.5f;
    // Bounds are truncated toward zero, not floored.
    const float* p = pointScratch.begin();
    rect.x1 = zuiToInt(p[0] - hx);
    rect.x2 = zuiToInt(p[0] + hx);
    rect.y1 = zuiToInt(p[1] - hy);
    rect.y2 = zuiToInt(p[1] + hy);
    for (unsigned i = 3; i + 2 < pointScratch.getCount(); i += 3) {
        const float x = pointScratch[i], y = pointScratch[i + 1];
        // The bounds compared against are already truncated and only ever widen.
        if (x - hx < rect.x1) rect.x1 = zuiToInt(x - hx);
        if (x + hx > rect.x2) rect.x2 = zuiToInt(x + hx);
        if (y - hy < rect.y1) rect.y1 = zuiToInt(y - hy);
        if (y + hy > rect.y2) rect.y2 = zuiToInt(y + hy);
    }
}

void ZuiRStroke::dumpStroke() {
    static const char* const names[] = {" paint ", " smudge ", " eraser ", " reveal ", " clone "};
    char part[256];
    std::string text = "Tool : ";
    // names starts at tool 1, hence the shift by one; a value outside 1 to 5 is printed as a
    // number.
    if (tool >= 1 && tool <= 5) {
        text += names[tool - 1];
    } else {
        std::snprintf(part, sizeof part, " unknown (%d) ", tool);
        text += part;
    }
    std::snprintf(part, sizeof part,
                  " size = %.2f, aspect = %.2f; colors: %.2f, %.2f, %.2f, %.2f; tool = %d\n",
                  double(size), double(aspect), double(red), double(green), double(blue),
                  double(alpha), tool);
    text += part;
    std::snprintf(part, sizeof part, " inPt = %.2f, outPt = %.2f;  continuous is %d\n",
                  double(inPt), double(outPt), continuous);
    text += part;
    text += "Have plugs for: ";
    // labels runs parallel to this order, not to the enum, so an entry must be moved or added in
    // both.
    static const Param order[] = {InPt, OutPt, Size, Aspect, Opacity, Spray, Tool,
                                  Red,  Green, Blue, Alpha,  XOff,    YOff};
    static const char* const labels[] = {"inPt, ",  "outPt, ", "size, ",  "aspect, ", "opacity, ",
                                         "spray, ", "tool, ",  "red, ",   "green, ",  "blue, ",
                                         "alpha, ", "xOff, ",  "yOff, "};
    for (int k = 0; k < ParamCount; k++)
        if (m_own[order[k]]) text += labels[k];
    text += "\n";
    // The text goes in as an argument, so a percent sign in it would not be read as a format.
    ZuiSys::error("%s", text.c_str());
    dump();
}
