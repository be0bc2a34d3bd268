// Animation curves. An animated parameter is an ordinary plug whose value is a curve text,
// a call of an interpolator with the cycle mode and the keys, for example
// "HermiteV(x,1,[0,50,50]@0,[100,50,50]@100)" or "Linear(0,0@1,10@24)". That text is what
// scripts store and what the interpreter evaluates. A ZuiCurve is the editable view of it:
// a node that reads the plug's text into a list of keys (ZuiCV), lets editors and tools
// add, move and remove keys and recompute tangents, and writes the canonical text back.
//
// Curves are made and owned by the curve manager (ZuiCurveManager), one per value holder.
// Their keys are valid after the node's "curvePlug" plug has been read, which every accessor
// does: a change of the plug's text from outside is picked up then.
//
// Numbers are written with as many digits as reading them back needs, so keys keep their
// frames and values exactly through every rewrite; texts whose keys are plain numbers are
// read by a parser of their own, texts whose keys are expressions through the interpreter.
#pragma once

#include "ZuiArray.h"
#include "ZuiCurveType.h"
#include "ZuiNode.h"

#include <string>

class ZuiCV;
class ZuiCurve;
class ZuiEval;
class ZuiScope;

// Observers of a key, implemented by editors.
class ZuiLinkedCV {
public:
    virtual void keyChanged(ZuiCV*) {}
    virtual void valueChanged(ZuiCV*) {}
    virtual void cvDestroyed(ZuiCV*) {}

protected:
    ~ZuiLinkedCV() = default;
};

// Observers of a curve, implemented by editors.
class ZuiLinkedCurve {
public:
    virtual void curveChanged() {}
    virtual void cvAdded(ZuiCV*, int) {}
    virtual void curveRebuilt() {}
    virtual void tangentsChanged(int) {}
    virtual void cvAppended(ZuiCV*) {}
    virtual void cvInserted(ZuiCV*, int) {}
    virtual void cvReplaced(ZuiCV*, int) {}
    virtual void cvRemoved(int) {}
    virtual void uncommittedRemoved() {}
    virtual void curveDestroyed() {}

protected:
    ~ZuiLinkedCurve() = default;
};

// One key. Frame, value and weight are rounded to 4 decimals, tangents (in the tangent units
// of the interpolators) to 2 and clamped to +-100.
class ZuiCV {
public:
    enum Flags : unsigned { autoTangent = 1, temporary = 2 };
    static const int prec = 4;
    static const int tPrec = 2;
    static constexpr double tClamp = 100;

    ZuiCV(double key, double val, double lTangent = 0, double rTangent = 0, double weight = 0);
    ~ZuiCV();
    ZuiCV(const ZuiCV&) = delete;
    ZuiCV& operator=(const ZuiCV&) = delete;

    bool committed() const { return !(flags & temporary); }
    bool autoTangents() const { return (flags & autoTangent) != 0; }
    void setFlag(unsigned f, bool on) { flags = on ? flags | f : flags & ~f; }

    // The setters round and clamp; the numbers are changed through them only, so that the
    // key's text in the curve's text stays in step.
    void setKey(double k);
    void setVal(double v);
    void setWeight(double w) { setNumber(weight, round(w)); }
    void setLTangent(double t) { setNumber(lTangent, roundTangent(t)); }
    void setRTangent(double t) { setNumber(rTangent, roundTangent(t)); }
    double lTangentW() const { return lTangent; }
    double rTangentW() const { return rTangent; }

    void registerLinkedCV(ZuiLinkedCV* o) { observers.append(o); }
    void releaseLinkedCV(ZuiLinkedCV* o) { observers.remove(o); }

    static int qs_sort_cvs(const void* a, const void* b);
    static double round(double v);
    static double roundTangent(double t);
    static int precision() { return prec; }

    unsigned flags;
    int index;
    double key;
    double val;
    double weight;
    double lTangent;
    double rTangent;
    int damage;
    ZuiPArray<ZuiLinkedCV> observers;

private:
    friend class ZuiCurve;
    void setNumber(double& field, double v) {
        if (field != v) m_textKind = -1;
        field = v;
    }
    // The key's text for keys of m_textKind numbers (-1: none yet), kept so that rewriting
    // a long curve formats only the keys that changed.
    std::string m_text;
    int m_textKind = -1;
};

class ZuiCurve : public ZuiNode {
public:
    enum CurveFlags : unsigned {
        Attached = 1,     // the plug takes its value from another plug: not editable
        VCurve = 2,       // the text is in V form
        Expression = 4,   // the plug holds an expression that is not a curve
        AutoKeyFrame = 8, // new keys are committed
        Uncommitted = 16, // some key is temporary
    };

    explicit ZuiCurve(ZuiPlug* plug);
    ZuiCurve(const ZuiCurve& other);
    ~ZuiCurve() override;
    ZuiCurve& operator=(const ZuiCurve&) = delete;

    int eval(ZuiPlug* p) override;

    // Reads the plug's text: 0 when it did not change, 1 after a (re)read, -1 on failure.
    int setSource(ZuiPlug* plug, const ZuiName& typeName, int cycle);
    // Writes the text from the keys, recomputing tangents (all, or around key `index`).
    void makeCurve();
    void makeCurve(const ZuiCurveType* type, int cycle);
    void makeCurve(const ZuiCurveType* type, int cycle, int index);
    // The curve's value at a position; -99999 (no frame) is evaluated at 1.
    float evalCPlug(float position);

    ZuiCV* addCV(double frame, double value, unsigned committed);
    ZuiCV* addCV(double frame, double value, int fromCurve, int replace, const ZuiCurveType* type,
                 unsigned& index, unsigned committed, unsigned rebuild);
    ZuiCV* appendNewCV(double frame, double value, double lTangent, double rTangent, double weight);
    void appendCV(ZuiCV* cv, int rebuild);
    void insertCV(ZuiCV* cv, int index, int rebuild);
    void replaceCV(ZuiCV* from, int index, int rebuild);
    void removeCV(ZuiCV* cv, int rebuild);
    void removeCVs();
    ZuiCV* getCV(double frame);
    void setCV(ZuiCV* cv, const double& frame, const double& value, int rebuild);
    void setAutoTangents(unsigned on);
    void calcCVTangents(unsigned index);
    void shiftCurve(double offset);
    void commitCV(const double& frame);
    void removeUncommittedCVs();
    void saveCommittedState(ZuiIArray<unsigned>& state) const;
    void restoreCommittedState(const ZuiIArray<unsigned>& state);

    void registerCurveDestructorCB(void (*fn)(void*), void* data);
    void deRegisterCurveDestructorCB(void* data);
    void registerLinkedCurve(ZuiLinkedCurve* o) { m_observers.append(o); }
    void releaseLinkedCurve(ZuiLinkedCurve* o) { m_observers.remove(o); }

    ZuiPlug* curvePlug() const { return m_plug; }
    const ZuiCurveType* type() const { return m_type; }
    void setType(const ZuiCurveType* t) { m_type = t; }
    int cycle() const { return m_cycle; }
    void setCycle(int c) { m_cycle = ZuiCurveType::clampCycle(c); }
    const ZuiPArray<ZuiCV>& getCVs();
    int getNbCVs() const { return int(m_cvs.getCount()); }
    ZuiCV* getNthCV(int i);
    bool vCurve() const { return (m_flags & VCurve) != 0; }
    bool attached() const { return (m_flags & Attached) != 0; }
    bool expression() const { return (m_flags & Expression) != 0; }
    bool autoKeyFrame() const { return (m_flags & AutoKeyFrame) != 0; }
    void setAutoKeyFrame(bool on) { setCurveFlag(AutoKeyFrame, on); }
    void setUncommittedCV(bool on) { setCurveFlag(Uncommitted, on); }
    bool isCurve();
    int damage() const { return m_damage; }
    void damage(int d) { m_damage = d; }
    const ZuiName& curveSrc() const { return m_src; }
    const ZuiName& vcurveSrc() const { return m_vsrc; }
    void setVCSrc(const ZuiName& v) { m_vsrc = v; }
    float curveVal() const { return m_cval; }
    void updateCVal();
    int dataOffset() const;
    void setCalculating(int on) { m_calculating += on ? 1 : -1; }
    bool isCalculating() const { return m_calculating > 0; }

    // The handle that curve texts name the curve by, and the curve of a handle (null when
    // none lives).
    int handle() const { return m_handle; }
    static ZuiCurve* fromHandle(int handle);

    // Process-wide scratch of the windowed calls: five keys of four floats.
    static float evalCV0[4], evalCV1[4], evalCV2[4], evalCV3[4], evalCV4[4];
    static float* evalArray[5];

private:
    void setCurveFlag(unsigned f, bool on) { m_flags = on ? m_flags | f : m_flags & ~f; }
    void init(ZuiPlug* plug);
    void upToDate();
    bool kindChanged(ZuiPlug* plug) const;
    int readKeys(const ZuiName& data);
    void writeText();
    static const std::string& keyText(ZuiCV* cv, const ZuiCurveType* type);
    void endTangent(bool last);
    void compileEvalText();
    float evalAllKeys(float t);
    double plainValue() const;
    void rebuildAround(int index);
    void notifyAdded(void (ZuiLinkedCurve::*fn)());

    ZuiPlug* m_plug;
    ZuiPlug* m_curvePlug = nullptr;
    const ZuiCurveType* m_type;
    int m_cycle = 0;
    unsigned m_flags = 0;
    int m_calculating = 0;
    int m_damage = 2;
    int m_guard = 0;
    int m_handle = 0;
    float m_position = 0;
    float m_cval = 0;
    bool m_evalStale = true;
    ZuiName m_src;
    ZuiName m_seen; // the plug's text when the curve last read or wrote it
    bool m_heldExpression = false; // whether the plug held an expression when last read
    ZuiName m_vsrc;
    ZuiPArray<ZuiCV> m_cvs;
    ZuiPArray<ZuiLinkedCurve> m_observers;
    struct DestructorCB {
        void (*fn)(void*);
        void* data;
    };
    ZuiPArray<DestructorCB> m_destructors;
    ZuiScope* m_scope = nullptr;
    ZuiEval* m_eval = nullptr;
};

// Script built-ins run while a curve reads a text whose keys are expressions: they set the
// cycle of the curve of a handle and append its keys ([frame, value] or [frame, value, left,
// right]); GetVExpr stores the variable text of the V form.
extern "C" int GetCurveKeys2(int argc, int curve, int cycle, ...);
extern "C" int GetCurveKeys4(int argc, int curve, int cycle, ...);
extern "C" double GetVExpr(int curve, const char* text);
