// The keyframe store: the key in force at a time, the readers, the key and point edits, the
// key-time curve and the key-time plugs. The blend of unequal point lists is in
// ZuiAnimBlend.cpp, the saved forms in ZuiAnimForms.cpp.
#include "ZuiAnim.h"

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Whether two neighbouring keys join (t between them is an interpolation). The pointer form
// of `get` has no 4-then-4 case.
bool joins(int before, int after, bool pointerForm) {
    // Order matters for the last two flag pairs: 1 then 2 joins, while 2 then 1 leaves a gap. A
    // zero on either side joins whatever the other flag is, so 3 then 0 blends and 3 then 3 does
    // not.
    return before == 0 || after == 0 || (before == 1 && after == 2) ||
           (!pointerForm && before == 4 && after == 4);
}

ZuiAnimKey* newKey(float t, int flag) {
    ZuiAnimKey* k = new ZuiAnimKey;
    k->time = t;
    k->flag = flag;
    return k;
}

void copyValues(ZuiIArray<float>& to, const ZuiIArray<float>& from) {
    to.resize(from.getCount());
    // An empty list may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (from.getCount()) std::memcpy(to.data(), from.data(), from.getCount() * sizeof(float));
}

} // namespace

// m_valid starts at 1 because the readers divide by it; it has to stay at 1 or more.
ZuiAnim::ZuiAnim() : m_curve(nullptr), m_valid(1) {}

ZuiAnim::ZuiAnim(int valuesPerPoint, ZuiCurve* curve)
    : m_curve(curve), m_valid(valuesPerPoint < 1 ? 1 : valuesPerPoint) {}

// A tied curve has to outlive the store: every flagged key still gives up its count there.
ZuiAnim::~ZuiAnim() { deleteKeys(); }

void ZuiAnim::deleteKeys() {
    for (ZuiAnimKey* k : m_keys) {
        // The count is given back before the delete, as the key's time is needed to find its place
        // on the curve. The cache and the hash name are left alone here, so a caller that goes on
        // using the store resets them itself.
        if (k->flag) removeKey(k->time);
        delete k;
    }
    m_keys.resize(0);
}

int ZuiAnim::getTimes(ZuiIArray<float>& out) const {
    out.resize(m_keys.getCount());
    for (unsigned i = 0; i < m_keys.getCount(); i++) out[i] = m_keys[i]->time;
    return int(m_keys.getCount());
}

// Times are compared exactly, with no tolerance: a key at 10 is not found at 10.001.
int ZuiAnim::keyIndexAt(float t) const {
    for (unsigned i = 0; i < m_keys.getCount(); i++)
        if (m_keys[i]->time == t) return int(i);
    return -1;
}

// The answer -1 means no key at t, and so stays distinct from flag 0.
int ZuiAnim::getTimeFlag(float t) const {
    int i = keyIndexAt(t);
    return i < 0 ? -1 : m_keys[unsigned(i)]->flag;
}

void ZuiAnim::retime(float dt) {
    for (ZuiAnimKey* k : m_keys) k->time += dt;
    changed();
}

// Takes ownership of the record. It does not look for a key already at that time, so callers that
// must not make duplicates check first. The values should be filled in by the caller; only the
// time and the flag are read here.
int ZuiAnim::insertKey(ZuiAnimKey* k) {
    unsigned i = 0;
    while (i < m_keys.getCount() && m_keys[i]->time < k->time) i++;
    m_keys.insert(k, int(i));
    if (k->flag) addKey(k->time);
    return int(i);
}

// ---------------------------------------------------------------------------------------
// The key in force

ZuiAnim::InForce ZuiAnim::inForce(float t, bool pointerForm) const {
    // Decides from times and flags alone and never touches the cache, which lets validAtTime stay
    // const. The scan relies on the keys being in ascending time order.
    const unsigned n = m_keys.getCount();
    if (n == 0) return {Force::None, -1};
    if (n == 1) {
        const ZuiAnimKey* k = m_keys[0];
        // A lone key has no neighbour to join. Flag 0 holds at all times, 1 from the key onwards,
        // 2 up to the key, and 3 or 4 only exactly at it: a flag-1 key at 10 answers at 12 but not
        // at 8.
        bool on = t == k->time || k->flag == 0 || (t > k->time && k->flag == 1) ||
                  (t < k->time && k->flag == 2);
        return on ? InForce{Force::Held, 0} : InForce{Force::None, -1};
    }
    for (unsigned i = 0; i < n; i++) {
        const ZuiAnimKey* k = m_keys[i];
        if (k->time == t) return {Force::Held, int(i)};
        if (k->time > t) {
            // With t ahead of the first key there is no pair to blend, so only a flag that holds
            // backwards (0 or 2) gives an answer.
            if (i == 0) {
                if (k->flag == 0 || k->flag == 2) return {Force::Held, 0};
                return {Force::None, -1};
            }
            // A pair that does not join hands the scan to the next pair.
            if (joins(m_keys[i - 1]->flag, k->flag, pointerForm)) return {Force::Blend, int(i)};
        }
    }
    // The scan also ends here when t lies between keys and no pair joined, hence the test against
    // the last time. The pointer form holds the last key whatever its flag; the array form needs
    // flag 0 or 1.
    const ZuiAnimKey* last = m_keys[n - 1];
    if (t > last->time && (pointerForm || last->flag == 0 || last->flag == 1))
        return {Force::Held, int(n - 1)};
    return {Force::None, -1};
}

// ---------------------------------------------------------------------------------------
// Reading

int ZuiAnim::get(float t, int n, ZuiIArray<float>& out) {
    InForce f = inForce(t, false);
    if (f.kind == Force::None || n < 0) return 0;
    // The index that comes with a blend is not used: interpolate finds the keys around t itself.
    // The vector is copied whole, with m_valid values per point, and n serves only as part of the
    // cache key.
    if (f.kind == Force::Blend) {
        interpolate(t, n);
        copyValues(out, m_cache);
        return 1;
    }
    const ZuiAnimKey* k = m_keys[unsigned(f.key)];
    const unsigned s = unsigned(m_valid), points = k->values.getCount() / s;
    // Columns beyond the store's are zeros, and columns beyond n are dropped. With s = 3 and a key
    // of 1 2 3 4 5 6, n = 2 gives 1 2 4 5 and n = 4 gives 1 2 3 0 4 5 6 0.
    const unsigned keep = std::min(unsigned(n), s);
    out.resize(points * unsigned(n));
    for (unsigned p = 0; p < points; p++)
        for (unsigned j = 0; j < unsigned(n); j++)
            out[p * unsigned(n) + j] = j < keep ? k->values[p * s + j] : 0.0f;
    return 1;
}

int ZuiAnim::get(float t, float* out, int point, int n) {
    // This form scans by its own rules: two flag-4 keys do not join here, and the last key is held
    // past its time whatever its flag.
    InForce f = inForce(t, true);
    if (f.kind == Force::None || point < 0 || n < 0) return 0;
    const ZuiIArray<float>* v = &m_keys[unsigned(f.key)]->values;
    if (f.kind == Force::Blend) {
        interpolate(t, m_valid);
        v = &m_cache;
    }
    const unsigned s = unsigned(m_valid);
    // A point past the end answers 0 and leaves out as the caller had it.
    if (unsigned(point) >= v->getCount() / s) return 0;
    for (unsigned j = 0; j < unsigned(n); j++) out[j] = j < s ? (*v)[unsigned(point) * s + j] : 0.0f;
    return 1;
}

int ZuiAnim::numPoints(float t) {
    InForce f = inForce(t, false);
    if (f.kind == Force::None) return 0;
    if (f.kind == Force::Held) return int(m_keys[unsigned(f.key)]->values.getCount()) / m_valid;
    // The point count of a blend is known only once it is computed. The result stays in the cache,
    // so a pointer read at the same t that follows costs no second interpolation.
    interpolate(t, m_valid);
    return int(m_cache.getCount()) / m_valid;
}

int ZuiAnim::validAtTime(float t) const { return inForce(t, false).kind != Force::None; }

float ZuiAnim::getLineLength(float t, int xc, int yc) const {
    const unsigned n = m_keys.getCount();
    if (n == 0) return 0;
    if (n == 1) {
        InForce f = inForce(t, false);
        // The literal 0 is an int and so picks the overload by key index, not the one by time. The
        // casts to int below do the same.
        return f.kind == Force::Held ? getLineLength(0, xc, yc) : 0.0f;
    }
    // A scan of its own, which never interpolates.
    for (unsigned i = 0; i < n; i++) {
        const ZuiAnimKey* k = m_keys[i];
        if (k->time == t) return getLineLength(int(i), xc, yc);
        // Between keys, the first later key with flag 2 is measured, if there is one. Two flag-0
        // keys at 10 and 20 give 0 at t = 15, although get would blend them there.
        if (k->time > t && ((i == 0 && k->flag == 0) || k->flag == 2))
            return getLineLength(int(i), xc, yc);
    }
    const ZuiAnimKey* last = m_keys[n - 1];
    if (t > last->time && (last->flag == 0 || last->flag == 1))
        return getLineLength(int(n - 1), xc, yc);
    return 0;
}

float ZuiAnim::getLineLength(int key, int xc, int yc) const {
    const ZuiAnimKey* k = getKey(key);
    // xc and yc are columns within a point; a column outside the store's or a missing key gives
    // length 0.
    if (!k || xc < 0 || yc < 0 || xc >= m_valid || yc >= m_valid) return 0;
    const unsigned s = unsigned(m_valid), points = k->values.getCount() / s;
    double length = 0;
    // Starting at the second point makes an empty key or a single point come out as length 0.
    for (unsigned p = 1; p < points; p++) {
        double dx = double(k->values[p * s + unsigned(xc)]) - k->values[(p - 1) * s + unsigned(xc)];
        double dy = double(k->values[p * s + unsigned(yc)]) - k->values[(p - 1) * s + unsigned(yc)];
        length += std::sqrt(dx * dx + dy * dy);
    }
    return float(length);
}

int ZuiAnim::getLineValues(int key, int xc, int yc, double dist, float* out, int start) const {
    const ZuiAnimKey* k = getKey(key);
    if (!k || xc < 0 || yc < 0 || xc >= m_valid || yc >= m_valid) return -1;
    // Offsets here count floats, not points, and a trailing partial point is left out.
    const unsigned s = unsigned(m_valid), count = k->values.getCount() / s * s;
    const float* v = k->values.begin();
    // The start offset is rounded down to a whole point: with s = 3, a start of 7 becomes 6. Zero
    // or less begins with the segment that ends at the second point.
    unsigned end = start <= 0 ? s : unsigned(start) / s * s;
    const float* prev = v;
    double length = 0;
    for (; end < count; end += s) {
        const float* e = v + end;
        double dx = double(e[xc]) - prev[xc], dy = double(e[yc]) - prev[yc];
        double seg = std::sqrt(dx * dx + dy * dy);
        double before = length;
        length += seg;
        // An exact hit copies the point itself, without a division or rounding.
        if (length == dist) {
            std::copy(e, e + s, out);
            return int(end);
        }
        if (length > dist) {
            // u is the fraction of this segment still to go. For points (0,0), (3,4), (3,10) and
            // dist 8, the segments are 5 and 6 long, so u = (8 - 5) / 6 = 0.5 and out is (3,7).
            // The answer is 4, the float offset of the segment's end point.
            double u = (dist - before) / seg;
            for (unsigned j = 0; j < s; j++) out[j] = float(prev[j] + (double(e[j]) - prev[j]) * u);
            return int(end);
        }
        prev = e;
    }
    // The line is shorter than dist, or has no segment to walk.
    return -1;
}

// ---------------------------------------------------------------------------------------
// Interpolation

void ZuiAnim::interpolate(float t, int count) {
    // An empty cache never counts as a hit. That is how changed() invalidates it: it empties the
    // vector and leaves the remembered time and count as they are.
    if (t == m_cacheTime && m_cache.getCount() && count == m_cacheCount) return;
    m_cacheTime = t;
    m_cacheCount = count;
    m_cache.resize(0);
    const unsigned n = m_keys.getCount();
    unsigned i = 0;
    while (i < n && m_keys[i]->time < t) i++;
    // With no key before t, or none at or after it, there is nothing to blend and the cache stays
    // empty. Past this line a.time < t <= b.time holds, so the divisions below have a positive
    // divisor.
    if (i == 0 || i == n) return;
    m_interpolations++;
    const ZuiAnimKey& a = *m_keys[i - 1];
    const ZuiAnimKey& b = *m_keys[i];
    if (a.values.getCount() == b.values.getCount()) {
        // w is the weight of the earlier key, 1 at a and 0 at b. For keys at 10 and 20 and t =
        // 12.5 it is 0.75, so values 0 and 8 blend to 8 - 8 * 0.75 = 2. At b's own time the result
        // is exactly b.
        const float w = (b.time - t) / (b.time - a.time);
        m_cache.resize(a.values.getCount());
        for (unsigned j = 0; j < a.values.getCount(); j++)
            m_cache[j] = b.values[j] - (b.values[j] - a.values[j]) * w;
        return;
    }
    // The fraction passed here runs the other way from w: 0 at a and 1 at b, so 0.25 for the same
    // times.
    blendUnequal(a, b, (t - a.time) / (b.time - a.time));
}

// ---------------------------------------------------------------------------------------
// Changing

int ZuiAnim::addPoint(float t, const float* values, int point, int n, int flag) {
    if (m_keys.getCount() == 0) {
        if (n < 1) return 0;
        ZuiAnimKey* k = newKey(t, flag);
        // Only an empty store may take a new number of values per point, since every key is laid
        // out by it. The point argument plays no part for this first point.
        m_valid = n;
        k->values.resize(unsigned(n));
        std::copy(values, values + n, k->values.begin());
        insertKey(k);
        changed();
        return 1;
    }
    const int i = keyIndexAt(t);
    if (i < 0) return 0;
    ZuiAnimKey* k = m_keys[unsigned(i)];
    const int s = m_valid, points = int(k->values.getCount()) / s;
    // An index equal to the number of points is allowed and appends.
    if (point < 0 || point > points) return 0;
    // Inserting last value first at one fixed index leaves the values in order. With s = 3, n = 2,
    // values 7 8 and point 1, the inserts at index 3 are 0, 8, 7, which read 7 8 0 afterwards.
    for (int j = s - 1; j >= 0; j--) k->values.insert(j < n ? values[j] : 0.0f, point * s);
    changed();
    return 1;
}

int ZuiAnim::addTime(float t, int n, const ZuiIArray<float>& values, int flag) {
    if (n < 1) return 0;
    const bool first = m_keys.getCount() == 0;
    // One key per time: an existing key is not overwritten, and change is the way to replace its
    // values.
    if (!first && keyIndexAt(t) >= 0) return 0;
    if (first) m_valid = n;
    const unsigned s = unsigned(m_valid), points = values.getCount() / unsigned(n);
    // Widened to a store's values per point (which a loaded form may make huge), the key
    // must still fit an array.
    if (uint64_t(points) * s > UINT32_MAX) return 0;
    ZuiAnimKey* k = newKey(t, flag);
    // Points given with fewer values than the store's are widened with zeros, with more
    // values cut to the store's.
    k->values.resize(points * s);
    for (unsigned p = 0; p < points; p++)
        for (unsigned j = 0; j < s; j++)
            k->values[p * s + j] = j < unsigned(n) ? values[p * unsigned(n) + j] : 0.0f;
    insertKey(k);
    changed();
    return 1;
}

int ZuiAnim::addTime(float t, int flag) {
    const unsigned n = m_keys.getCount();
    // The values are derived from existing keys, so an empty store has nothing to offer.
    if (n == 0 || keyIndexAt(t) >= 0) return 0;
    ZuiAnimKey* k = newKey(t, flag);
    unsigned i = 0;
    while (i < n && !(m_keys[i]->time > t)) i++;
    bool made = true;
    // Past the last key its values are repeated, whatever its flag.
    if (i == n) {
        copyValues(k->values, m_keys[n - 1]->values);
    } else if (i == 0) {
        if (n > 1 && m_keys[1]->flag == 0)
            copyValues(k->values, m_keys[1]->values);
        else if (m_keys[0]->flag == 1 || m_keys[0]->flag == 3 || m_keys[0]->flag == 4)
            copyValues(k->values, m_keys[0]->values);
        else
            made = false;
    } else if (i == n - 1) {
        if (m_keys[i - 1]->flag == 0) {
            copyValues(k->values, m_keys[i - 1]->values);
        } else if (m_keys[i]->flag == 1 || m_keys[i]->flag == 3 || m_keys[i]->flag == 4) {
            interpolate(t, m_valid);
            copyValues(k->values, m_cache);
        } else {
            made = false;
        }
    } else if (joins(m_keys[i - 1]->flag, m_keys[i]->flag, false)) {
        // The blend has to be taken before the new key goes in, or interpolate would find the new,
        // still empty key at t. It also has to be copied out before changed() empties the cache.
        interpolate(t, m_valid);
        copyValues(k->values, m_cache);
    } else {
        made = false;
    }
    if (!made) {
        // The record never reached the store or the curve, so freeing it is all there is to undo.
        delete k;
        return 0;
    }
    insertKey(k);
    changed();
    return 1;
}

int ZuiAnim::change(float t, const float* values, int point, int n, int create, int flag) {
    const unsigned count = m_keys.getCount();
    if (count == 0) return 0;
    ZuiAnimKey* target = nullptr;
    // A lone key is edited in place even when t is another time, unless create asks for a key at
    // t; that key starts as a copy of the lone one.
    if (count == 1) {
        target = m_keys[0];
        if (target->time != t && create) {
            ZuiAnimKey* k = newKey(t, flag);
            copyValues(k->values, target->values);
            insertKey(k);
            target = k;
        }
    } else {
        unsigned i = 0;
        while (i < count && m_keys[i]->time < t) i++;
        if (i < count && m_keys[i]->time == t) {
            target = m_keys[i];
        } else if (i == 0 || i == count) {
            // Before the first or after the last key a key is made whatever create says.
            target = newKey(t, flag);
            // The new key starts from the nearest end key, so the points not being changed keep
            // their values.
            copyValues(target->values, m_keys[i == 0 ? 0 : count - 1]->values);
            insertKey(target);
        } else if (create) {
            // The blend is taken whatever the flags of the two neighbours are; joins is not
            // consulted here.
            interpolate(t, m_valid);
            target = newKey(t, flag);
            copyValues(target->values, m_cache);
            insertKey(target);
        } else {
            return 0;
        }
    }
    // Comes ahead of the range check because a key may already have been inserted above, and a
    // cached blend must not survive that.
    changed();
    const unsigned s = unsigned(m_valid);
    if (point < 0 || unsigned(point) >= target->values.getCount() / s) return 0;
    for (unsigned j = 0; j < s; j++)
        target->values[unsigned(point) * s + j] = int(j) < n ? values[j] : 0.0f;
    return 1;
}

int ZuiAnim::change(float t, int n, const ZuiIArray<float>& values, int create, int flag) {
    if (m_keys.getCount() == 0) return 0;
    int i = keyIndexAt(t);
    ZuiAnimKey* target;
    if (i >= 0) {
        target = m_keys[unsigned(i)];
    } else if (create) {
        // Unlike the point form, this one starts a new key empty, with nothing taken from its
        // neighbours.
        target = newKey(t, flag);
        insertKey(target);
    } else {
        return 0;
    }
    // Values are copied only when laid out as the store's are. As m_valid is at least 1, the match
    // also rules out a division by zero.
    if (n == m_valid) {
        // Whole points only, so that every key stays a list of points.
        const unsigned whole = values.getCount() / unsigned(n) * unsigned(n);
        target->values.resize(whole);
        if (whole) std::memcpy(target->values.data(), values.data(), whole * sizeof(float));
    }
    changed();
    return 1;
}

int ZuiAnim::insert(float t, const float* values, int point, int n, int create, int flag) {
    const unsigned count = m_keys.getCount();
    if (count == 0) return 0;
    ZuiAnimKey* target = nullptr;
    // Without create, a lone key takes the point even if its time is not t.
    if (count == 1 && (m_keys[0]->time == t || !create)) {
        target = m_keys[0];
    } else if (count == 1) {
        addTime(t, flag);
    } else {
        unsigned i = 0;
        while (i < count && m_keys[i]->time < t) i++;
        if (i < count && m_keys[i]->time == t)
            target = m_keys[i];
        else if (create || (i < count && m_keys[i]->flag == 4) ||
                 (i == count && m_keys[count - 1]->flag == 4))
            addTime(t, flag);
        else
            return 0;
    }
    // No target yet means addTime was tried. It can refuse and does not tell the new index, so the
    // key is looked up again.
    if (!target) {
        int k = keyIndexAt(t);
        if (k < 0) return 0;
        target = m_keys[unsigned(k)];
    }
    const int s = m_valid, points = int(target->values.getCount()) / s;
    if (point < 0 || point > points) return 0;
    for (int j = s - 1; j >= 0; j--) target->values.insert(j < n ? values[j] : 0.0f, point * s);
    changed();
    return 1;
}

int ZuiAnim::remove(float t, int point, int create, int flag) {
    const unsigned count = m_keys.getCount();
    if (count == 0) return 0;
    int k = keyIndexAt(t);
    if (k < 0) {
        unsigned i = 0;
        while (i < count && m_keys[i]->time < t) i++;
        // Without a key at t, one is made if create asks for it, if the next key has flag 4, or if
        // t is past a last key with flag 4. Otherwise nothing is touched.
        if (!(create || (i < count && m_keys[i]->flag == 4) ||
              (i == count && m_keys[count - 1]->flag == 4)))
            return 0;
        addTime(t, flag);
        k = keyIndexAt(t);
        if (k < 0) return 0;
    }
    ZuiAnimKey* target = m_keys[unsigned(k)];
    const unsigned s = unsigned(m_valid);
    // Each removal moves the rest down, so removing s times at the same index takes out the whole
    // point.
    if (point >= 0 && unsigned(point) < target->values.getCount() / s)
        for (unsigned j = 0; j < s; j++) target->values.removeByIndex(unsigned(point) * s);
    changed();
    return 1;
}

// The argument type chooses the overload: remove(5.0f) deletes the key at frame 5, while remove(5)
// takes point 5 out of every key.
int ZuiAnim::remove(float t) {
    int i = keyIndexAt(t);
    if (i < 0) return 0;
    ZuiAnimKey* k = m_keys[unsigned(i)];
    // The key leaves the list first, then its count on the curve is given back while its time can
    // still be read, and only then is it freed.
    m_keys.removeByIndex(unsigned(i));
    if (k->flag) removeKey(k->time);
    delete k;
    changed();
    return 1;
}

int ZuiAnim::remove(int point) {
    const unsigned s = unsigned(m_valid);
    // Keys too short to have this point are left as they are, so the keys may differ in length
    // afterwards.
    if (point >= 0)
        for (ZuiAnimKey* k : m_keys)
            if (unsigned(point) < k->values.getCount() / s)
                for (unsigned j = 0; j < s; j++) k->values.removeByIndex(unsigned(point) * s);
    changed();
    return 1;
}

// ---------------------------------------------------------------------------------------
// The key-time curve and the key-time plugs

void ZuiAnim::addKey(float t) {
    // A store without a key-time curve keeps no counts.
    if (!m_curve) return;
    if (ZuiCV* cv = m_curve->getCV(t))
        m_curve->addCV(t, cv->val + 1, 1);
    else
        m_curve->addCV(t, 1.0, 1);
}

void ZuiAnim::removeKey(float t) {
    if (!m_curve) return;
    ZuiCV* cv = m_curve->getCV(t);
    if (!cv) return;
    // The last holder takes the key off the curve instead of leaving it at 0. With two stores
    // flagged at frame 12 the value is 2; the first removal makes it 1 and the second deletes it.
    if (cv->val <= 1)
        m_curve->removeCV(cv, 1);
    else
        m_curve->setCV(cv, cv->key, cv->val - 1, 1);
}

int ZuiAnim::getKeyFrames(ZuiPlug* plug) {
    const unsigned notify = plug->getFlag(ZuiPlug::Notify);
    // Notification is off while the curve is emptied and refilled, and the plug's earlier setting
    // is put back at the end.
    plug->setNotify(0);
    if (ZuiCurve* curve = ZuiCurveManager::getCurve(plug, 1, nullptr, nullptr)) {
        curve->removeCVs();
        // Keys on a plug that held a plain value take the default type of keys; otherwise
        // the curve keeps its own.
        const ZuiCurveType* type =
            curve->type() == ZuiCurveType::CurveList::curves()[0] ? ZuiCurveType::dCurve : nullptr;
        for (ZuiAnimKey* k : m_keys) {
            unsigned index = 0;
            curve->addCV(k->time, 1.0, 0, 1, type, index, 1, 0);
        }
        // The curve is marked and remade once, after all keys are in, not for each key.
        curve->damage(2);
        curve->makeCurve();
    }
    if (notify) plug->setNotify(1);
    return 1;
}

int ZuiAnim::setKeyFrames(ZuiPlug* plug) {
    plug->setNotify(0);
    // An empty store does not ask for a curve at all. Both ways out of this method leave
    // notification on.
    ZuiCurve* curve = m_keys.getCount() ? ZuiCurveManager::getCurve(plug, 1, nullptr, nullptr)
                                        : nullptr;
    if (!curve) {
        plug->setNotify(1);
        return 0;
    }
    const ZuiPArray<ZuiCV>& cvs = curve->getCVs();
    const unsigned m = cvs.getCount();
    int moved = 0;
    // Equal counts are read as keys that were moved: they pair up by position, and each key keeps
    // its values and flag.
    if (m == m_keys.getCount()) {
        for (unsigned i = 0; i < m; i++) {
            ZuiAnimKey* k = m_keys[i];
            // The curve's time is narrowed to float before the comparison, so a difference that a
            // key cannot store does not count as a move.
            const float frame = float(cvs[i]->key);
            if (k->time == frame) continue;
            // A flagged key moves its count on the key-time curve along.
            if (k->flag) removeKey(k->time);
            k->time = frame;
            if (k->flag) addKey(k->time);
            moved = 1;
        }
    } else {
        // The curve's keys are copied first: deriving keys below may touch the curves.
        std::vector<double> frames;
        for (ZuiCV* cv : cvs) frames.push_back(cv->key);
        // Walks both time lists in step. Store keys at 10, 20, 30 against curve keys at 10, 30: 10
        // matches, 20 is below 30 and is removed, then 30 has slid into index 1 and matches.
        unsigned i = 0, j = 0;
        while (i < m_keys.getCount() || j < m) {
            // Read again on every round, because the loop itself adds and removes keys.
            const unsigned n = m_keys.getCount();
            if (j >= m) {
                // After a removal i stays put, since the next key has moved into its place.
                remove(m_keys[i]->time);
                moved = 1;
            } else if (i >= n || double(m_keys[i]->time) > frames[j]) {
                // The new key takes its flag from its neighbours, 4 before 3 before 0: between
                // flags 3 and 4 it gets 4, between 0 and 3 it gets 3, and between 1 and 2 it gets
                // 0.
                int flag = 0;
                const ZuiAnimKey* near[2] = {i < n ? m_keys[i] : nullptr,
                                             i > 0 ? m_keys[i - 1] : nullptr};
                for (const ZuiAnimKey* k : near)
                    if (k && k->flag == 4) flag = 4;
                if (flag == 0)
                    for (const ZuiAnimKey* k : near)
                        if (k && k->flag == 3) flag = 3;
                if (addTime(float(frames[j]), flag)) moved = 1;
                // An added key now sits at index i, so this steps past it to the neighbour it was
                // put in front of.
                i++;
                j++;
            } else if (double(m_keys[i]->time) < frames[j]) {
                remove(m_keys[i]->time);
                moved = 1;
            } else {
                i++;
                j++;
            }
        }
    }
    // Needed for the branch of equal counts, which writes key times directly and bypasses the
    // methods that reset the cache.
    if (moved) changed();
    plug->setNotify(1);
    return moved;
}

// ---------------------------------------------------------------------------------------
// Debug dump

void ZuiAnim::dump() const {
    static const char* const labels[] = {"(c) ", "(i) ", "(o) ", "(f) ", "(F) "};
    char number[64];
    for (const ZuiAnimKey* k : m_keys) {
        std::snprintf(number, sizeof number, "\tAt time %.1f: ", double(k->time));
        std::string line = number;
        // The labels are indexed by flag, so a flag outside 0 to 4 is printed without one.
        if (k->flag >= 0 && k->flag <= 4) line += labels[k->flag];
        for (float v : k->values) {
            std::snprintf(number, sizeof number, " %.2f", double(v));
            line += number;
        }
        // The line is passed as an argument to a fixed format, so its own characters are not read
        // as format codes.
        ZuiSys::error("%s\n", line.c_str());
    }
    // The cached vector appears only if an interpolation has filled it since the last change.
    if (m_cache.getCount()) {
        std::snprintf(number, sizeof number, "Clibpoard, time = %.2f : ", double(m_cacheTime));
        std::string line = number;
        for (float v : m_cache) {
            std::snprintf(number, sizeof number, " %.2f", double(v));
            line += number;
        }
        ZuiSys::error("%s\n", line.c_str());
    }
}
