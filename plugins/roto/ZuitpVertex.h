// ZuitpVertex: one vertex of a roto shape, shared by the shape's three closed rings (main,
// hole, soft edge). It holds 25 animated values, keyed over time in a keyframe store: per
// ring the point (vx, vy), the rotations (lx, ly) and (rx, ry) that turn the automatic tangent
// directions, and the tangent lengths ll and rl in thirds of the distance to each neighbour;
// the last value is held at 1. From its values and its neighbours' points it derives the
// Bezier control points of each ring at a time (VData's point half), and from those the
// sampled segment to its next vertex.
//
// The vertices of a shape form a ring through their next and previous links; the shape entry
// keeps them in order. Evaluating one vertex at a time evaluates the ring (each vertex once,
// iteratively). The vertex writes its keys as text ("vt" and 25 values, or "v" and the store's
// text) and as a compressed digit text of the store's binary form.
#pragma once

#include "ZuiArray.h"
#include "ZuiMatrix.h"
#include "ZuiPlug.h"

#include <memory>

class ZuiAnim;
class ZuitpRotoShape;

class ZuitpVertex : public ZuiPlug {
public:
    // The 50 floats of a result: the point half (per ring the point, left and right control
    // points and two zeros, then 1) and the value half (the 25 values).
    struct VData {
        float f[50];
        float* values() { return f + 25; }
        const float* values() const { return f + 25; }
    };
    static constexpr int nValues = 25;
    // The samples of one segment: 33 points at most.
    struct Samples {
        ZuiV2<float> points[33];
        unsigned count = 0;
    };

    ZuitpVertex(const ZuiName& name, IO io, int flags = 0);
    ~ZuitpVertex() override;
    ZuiName className() const override;
    static const ZuiName& thisClassName();

    ZuitpVertex* getNext() const { return m_next; }
    ZuitpVertex* getPrev() const { return m_prev; }
    void setNext(ZuitpVertex* v) { m_next = v; }
    void setPrev(ZuitpVertex* v) { m_prev = v; }
    void setOwner(ZuitpRotoShape* node) { m_ownerShape = node; }
    ZuitpRotoShape* getOwnerShape() const { return m_ownerShape; }

    void select(int on) { m_selected = on != 0; }
    int isSelected() const { return m_selected; }
    int keySet() const { return m_keySet; }
    void keySet(int on) { m_keySet = on; }
    int isAnimated() const { return m_animated; }
    ZuiAnim& keys() { return *m_keys; }
    const float* currentValues() const { return m_values; }

    // Forgets the cached results of this vertex and of those that depend on its values.
    void dirty();
    // Cached evaluation at the output time or at t (the whole ring is brought to t).
    void getData();
    void getData(float t);
    // Evaluation at t into the caller's record, touching no cache.
    void getData(float t, VData& out);
    const VData* getCvs();
    const VData* getCvs(float t);

    // The point half of d from its value half and the neighbours' points: previous and next
    // main, hole and soft-edge points.
    void setVData(VData& d, const ZuiV2<float>& prevMain, const ZuiV2<float>& nextMain,
                  const ZuiV2<float>& prevHole, const ZuiV2<float>& nextHole,
                  const ZuiV2<float>& prevSoft, const ZuiV2<float>& nextSoft);
    // The tangent values of d from its control points and the points of prev and next: all
    // rings, the hole ring only, the soft-edge ring only.
    static void setRCvs(VData& d, const VData& prev, const VData& next);
    static void setHRCvs(VData& d, const VData& prev, const VData& next);
    static void setBRCvs(VData& d, const VData& prev, const VData& next);

    // Takes d's values as the current ones; with key non-zero keys them at t.
    void setKey(float t, const VData& d, int key, int unused = 0);
    // The segment to the next vertex on a ring (1 hole, 2 soft edge, any other the main ring)
    // at the output time; every ring is sampled on every call. The first form answers the
    // vertex's own buffer; the second fills storage the caller owns.
    const float* getSamples(unsigned& count, int ring);
    void getSamples(Samples out[3]);

    int getNBkeys(ZuiIArray<float>& times);
    void delKey(float t);
    void retime(float dt);
    void initCurves() {}

    // The text form and its buffer size.
    int getstringsize();
    virtual void write(char* text);
    virtual void read(const char* text);
    // The compressed digit text of the keys (a new string the caller frees with free()).
    virtual char* writeCompressed();
    virtual void readCompressed(const char* text);
    char* compressStroke();
    int decompressStroke(const char* text);

    static const float noTime;

private:
    // The values in force at t, by the cached rule, into out.
    void valuesAt(float t, float* out);
    void evaluateRing(float t);
    void deriveControlPoints();
    bool isOpenEnd() const;

    ZuitpVertex* m_next;
    ZuitpVertex* m_prev;
    ZuitpRotoShape* m_ownerShape = nullptr;
    float m_cachedTime;
    std::unique_ptr<ZuiAnim> m_keys;
    VData m_cvs;
    float m_values[nValues];
    Samples m_samples[3];
    int m_animated = 0;
    int m_keySet = 0;
    int m_selected = 0;
};
