// A vertex of a QuickShape (ZuiQuickShape.h): a compound plug of the shape node whose eight
// float children hold the vertex's position and a tangent description relative to its two
// neighbours (ZuiShapeRules.h), so that a shape keeps its character when its vertices move.
// The vertex turns the description into absolute control vertices for the current frame and
// caches them, and samples the segment to its next vertex for the editor. The vertices of a
// shape form a ring (next, prev) in the order of the node's vertex list; a change of one
// vertex invalidates the caches of exactly the vertices whose control vertices or segments it
// can change (itself, both neighbours and the one two before).
#pragma once

#include "ZuiMatrix.h"
#include "ZuiPlug.h"

class ZuiCurve;
class ZuiQuickShape;

class ZuiQSVertex : public ZuiPlug {
    ZUI_DECLARE_POOL
public:
    enum CacheFlags { DataValid = 1, SamplesValid = 2, DamageCounted = 4 };
    enum Child { VX, VY, LX, LY, RX, RY, LL, RL };

    // The data of a vertex at a frame: position, absolute left and right control vertices,
    // then the eight children's values.
    struct VData {
        float px, py, lcx, lcy, rcx, rcy;
        float vx, vy, lx, ly, rx, ry, ll, rl;
    };

    ZuiQSVertex(const ZuiName& name, IO io, int hidden);
    ~ZuiQSVertex() override;
    ZuiName className() const override;
    static const ZuiName& thisClassName();

    // Clears the caches of this vertex, both neighbours and the one before the previous.
    void dirty();
    // The data at the current frame (cached), and at a frame.
    void getData();
    void getData(float frame, VData& d);
    const VData& getCvs();
    // The relative rule (for the open-shape ends: no tangents) and its inverse.
    void setVData(VData& d, const ZuiV2<float>& prev, const ZuiV2<float>& next);
    static void setRCvs(VData& d, const VData& a, const VData& b);
    // Stores the eight values of the data as keys at a frame (animate) or as plain values.
    void setKey(float frame, const VData& d, int animate, int keyFlags);
    // The animation curves of the eight children, made on first use.
    ZuiCurve* const* getCurves();
    // The node's evaluation of the data plug: compares the children with the cache.
    void valueCheck();
    // The polyline of the segment to the next vertex: n steps, n + 1 points.
    const ZuiV2<float>* getSamples(unsigned& n);

    ZuiQSVertex* getNext() const { return m_next; }
    ZuiQSVertex* getPrev() const { return m_prev; }
    ZuiPlug* getDataPlug() const { return m_dataPlug; }
    ZuiPlug* child(Child c) const { return m_plugs[c]; }
    void select(int on) { m_selected = on != 0; }
    int isSelected() const { return m_selected; }
    unsigned getCacheFlags() const { return m_cacheFlags; }
    void setCacheFlag(unsigned f) { m_cacheFlags |= f; }

    // Ring links, set by the shape.
    void link(ZuiQSVertex* prev, ZuiQSVertex* next) {
        m_prev = prev;
        m_next = next;
    }
    void setNext(ZuiQSVertex* v) { m_next = v; }
    void setPrev(ZuiQSVertex* v) { m_prev = v; }

    ZuiQuickShape* shape = nullptr;

private:
    ZuiQSVertex* m_next;
    ZuiQSVertex* m_prev;
    ZuiPlug* m_plugs[8];
    ZuiPlug* m_dataPlug;
    ZuiCurve* m_curves[8] = {};
    unsigned m_cacheFlags = 0;
    VData m_cvs{};
    ZuiV2<float> m_samples[33];
    unsigned m_segmentSteps = 1;
    int m_selected = 0;
};
