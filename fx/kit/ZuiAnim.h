// The keyframe store of animated point lists. A store holds keys at frame times; every key
// holds a flat vector of floats, a list of points of a fixed number of values each (x, y and
// pressure for a paint stroke), and a flag saying how the key joins its neighbours:
//
//   0 "(c)"  joins both neighbours; held before the first and after the last key
//   1 "(i)"  held after it when it is last; joins a following flag-2 key
//   2 "(o)"  held before it when it is first; joins a preceding flag-1 key
//   3 "(f)"  joins only a flag-0 neighbour
//   4 "(F)"  joins a neighbouring flag-4 key
//
// Reading a store at a time gives the key in force there or a blend of the two keys around
// it; keys of different point counts are blended by matching their polylines along their arc
// length (ZuiAnimBlend.cpp). The store writes itself in a binary form of big-endian floats and
// in a text form with two decimals, and reads both back (ZuiAnimForms.cpp); both forms come
// inside saved scripts, so the readers refuse what would break the store's invariants.
//
// A store may be tied to a key-time curve shared by several stores: the curve holds a key at
// every frame where a tied store has a key with a non-zero flag, valued by the number of such
// stores, so that an interface can show and move those frames.
//
// The paint stroke derives from the store; the roto shapes own stores. One thread at a time:
// the readers fill the interpolation cache.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

class ZuiBuffer;
class ZuiCurve;
class ZuiPlug;

// One key: its values (points after points), its frame and its flag.
struct ZuiAnimKey {
    ZuiIArray<float> values;
    float time = 0;
    int flag = 0;
};

class ZuiAnim {
public:
    ZuiAnim();
    ZuiAnim(int valuesPerPoint, ZuiCurve* curve);
    virtual ~ZuiAnim();
    ZuiAnim(const ZuiAnim&) = delete;
    ZuiAnim& operator=(const ZuiAnim&) = delete;

    // Accessors.
    int numTimes() const { return int(m_keys.getCount()); }
    int getValid() const { return m_valid; }
    int getTimes(ZuiIArray<float>& out) const;
    int getTimeFlag(float t) const;
    const ZuiAnimKey* getKey(int i) const {
        return i >= 0 && unsigned(i) < m_keys.getCount() ? m_keys[unsigned(i)] : nullptr;
    }
    ZuiCurve* getCurve() const { return m_curve; }
    const ZuiName& getHashName() const { return m_hashName; }
    void setHashName(const ZuiName& n) { m_hashName = n; }
    void retime(float dt);

    // Reading. The array form gives a held key's points with n values each (zeros beyond the
    // store's), or the whole interpolated vector; the pointer form n values of one point.
    // Both answer 0 when nothing is in force at t.
    int get(float t, int n, ZuiIArray<float>& out);
    int get(float t, float* out, int point, int n);
    virtual int numPoints(float t);
    int validAtTime(float t) const;
    float getLineLength(float t, int xc, int yc) const;
    float getLineLength(int key, int xc, int yc) const;
    int getLineValues(int key, int xc, int yc, double dist, float* out, int start) const;

    // Changing: 1 on success, 0 when nothing was done; every success empties the cache and
    // resets the hash name.
    int addPoint(float t, const float* values, int point, int n, int flag);
    int addTime(float t, int n, const ZuiIArray<float>& values, int flag);
    int addTime(float t, int flag);
    int change(float t, const float* values, int point, int n, int create, int flag);
    int change(float t, int n, const ZuiIArray<float>& values, int create, int flag);
    int insert(float t, const float* values, int point, int n, int create, int flag);
    int remove(float t, int point, int create, int flag);
    int remove(float t);
    int remove(int point);

    // The key-time curve: a flagged key at t counts once on the curve.
    void addKey(float t);
    void removeKey(float t);

    // The key times shown on a plug's animation curve, and read back from it.
    int getKeyFrames(ZuiPlug* plug);
    int setKeyFrames(ZuiPlug* plug);

    // Saved forms. fillBuffer writes at word `start` of the buffer, whose length in bytes is
    // `end`; loadBuffer reads from word `start` with `count` words available and replaces the
    // keys. fillString needs size + 1 bytes (the text and its NUL); loadString removes the
    // white space of the text in place and appends the keys it reads.
    virtual int getSize();
    virtual int getStringSize();
    virtual int fillBuffer(int start, int end, ZuiBuffer& buffer);
    virtual int loadBuffer(int start, int count, ZuiBuffer& buffer);
    virtual int fillString(char* text, int size);
    virtual int loadString(char* text);

    // Prints every key and the cached vector as messages.
    void dump() const;

    // The last interpolated vector, and how many interpolations were computed (cache misses).
    const ZuiIArray<float>& getCache() const { return m_cache; }
    unsigned interpolations() const { return m_interpolations; }

protected:
    // Which key answers a read at t: none, a held key, or an interpolation at t.
    enum class Force { None, Held, Blend };
    struct InForce {
        Force kind;
        int key;
    };
    // The scan of `get` (array form), `numPoints` and `validAtTime`, or with `pointerForm`
    // the scan of the pointer form of `get`.
    InForce inForce(float t, bool pointerForm) const;
    // Fills the cache with the blend at t of the keys around it (count keys the cache).
    void interpolate(float t, int count);
    // Called after every change.
    void changed() {
        m_cache.resize(0);
        m_hashName = ZuiName();
    }
    int keyIndexAt(float t) const;
    // Inserts a key record in time order and counts it on the curve; the new index.
    int insertKey(ZuiAnimKey* k);
    void deleteKeys();
    // The blend of keys of different point counts (ZuiAnimBlend.cpp).
    void blendUnequal(const ZuiAnimKey& a, const ZuiAnimKey& b, float f);
    // The loaders' refusal of corrupted data.
    static int corrupted();

    ZuiCurve* m_curve;
    ZuiName m_hashName;
    ZuiPArray<ZuiAnimKey> m_keys;
    ZuiIArray<float> m_cache;
    float m_cacheTime = 0;
    int m_cacheCount = 0;
    int m_valid;
    unsigned m_interpolations = 0;
};
