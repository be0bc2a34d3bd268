// Animation curves: reading a plug's curve text into keys, writing it back, evaluating the
// curve through its interpolator, and the key edits of editors and tools.
#include "ZuiCurve.h"

#include "ZuiCCall.h"
#include "ZuiCmplr.h"
#include "ZuiCurveText.h"
#include "ZuiEval.h"
#include "ZuiInterpolators.h"
#include "ZuiMath.h"
#include "ZuiScope.h"
#include "ZuiSys.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// Shared by every curve in the process. Their contents matter only from the fill in evalCPlug
// until the interpolator returns, so two windowed evaluations must not overlap.
float ZuiCurve::evalCV0[4], ZuiCurve::evalCV1[4], ZuiCurve::evalCV2[4], ZuiCurve::evalCV3[4],
    ZuiCurve::evalCV4[4];
float* ZuiCurve::evalArray[5] = {evalCV0, evalCV1, evalCV2, evalCV3, evalCV4};

namespace {

// The number is a whole value that a float holds exactly, so evalCPlug can test for it with ==.
const float noFrame = -99999.0f;

// The live curves by handle: curve texts that the interpreter runs name a curve by its
// handle, never by its address, so a text can reach no other memory.
std::unordered_map<int, ZuiCurve*>& handles() {
    // Allocated once and not freed, so a curve destroyed during program exit can still erase its
    // handle whatever the order of static destruction.
    static auto* map = new std::unordered_map<int, ZuiCurve*>;
    return *map;
}
// Counts up before use, so the first curve gets handle 1. A destroyed curve's handle is not handed
// out again by this counter, so a text that still names it finds no curve instead of a different
// one.
int lastHandle = 0;

const ZuiName xName("x");

// Limits a tangent to the range of ZuiCV::tClamp on both sides: 150 becomes 100, -150 becomes
// -100, and 42 passes unchanged.
double clampTangent(double t) {
    return t > ZuiCV::tClamp ? ZuiCV::tClamp : t < -ZuiCV::tClamp ? -ZuiCV::tClamp : t;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Keys

ZuiCV::ZuiCV(double k, double v, double l, double r, double w)
    : flags(autoTangent), index(0), key(round(k)), val(round(v)), weight(round(w)),
      lTangent(roundTangent(l)), rTangent(roundTangent(r)), damage(1) {}

// The observer list is walked directly, so cvDestroyed must not register or release observers on
// this key.
ZuiCV::~ZuiCV() {
    for (ZuiLinkedCV* o : observers) o->cvDestroyed(this);
}

// The new frame is rounded before it is compared, so a move that disappears at 4 decimals tells no
// observer, although the key is still marked as damaged. The order of the keys is not checked
// here: callers must keep the list sorted by frame.
void ZuiCV::setKey(double k) {
    double r = round(k);
    damage = 1;
    if (r == key) return;
    setNumber(key, r);
    for (ZuiLinkedCV* o : observers) o->keyChanged(this);
}

// Works as setKey does: 5.00001 on a key that holds 5 rounds to 5 and sends no notice. A real
// change goes through setNumber, which drops the cached key text.
void ZuiCV::setVal(double v) {
    double r = round(v);
    damage = 1;
    if (r == val) return;
    setNumber(val, r);
    for (ZuiLinkedCV* o : observers) o->valueChanged(this);
}

// Comparison for qsort over an array of key pointers, hence the double indirection. It orders by
// the stored index and not by frame, so the indices must be current.
int ZuiCV::qs_sort_cvs(const void* a, const void* b) {
    const ZuiCV* x = *static_cast<ZuiCV* const*>(a);
    const ZuiCV* y = *static_cast<ZuiCV* const*>(b);
    return x->index < y->index ? -1 : x->index > y->index;
}

// Frames that went through this can be compared with ==, which addCV and getCV rely on. For
// example 1.23456 becomes 1.2346.
double ZuiCV::round(double v) {
    return ZuiRound(v, prec);
}

// Rounds to 2 decimals first and clamps after, so the result can never leave the limits through
// rounding: 12.345678 becomes 12.35 and 250 becomes 100.
double ZuiCV::roundTangent(double t) {
    return clampTangent(ZuiRound(t, tPrec));
}

// ---------------------------------------------------------------------------------------
// Construction

ZuiCurve::ZuiCurve(ZuiPlug* plug) : m_plug(plug), m_vsrc(xName) {
    init(plug);
    // setSource can return before it picks a type, when the text counts as unchanged, so the type
    // needs a valid value beforehand.
    m_type = ZuiCurveType::CurveList::curves()[0];
    const ZuiName& def = ZuiCurveType::dCurve ? ZuiCurveType::dCurve->name : ZuiCurveType::dCurveNm;
    setSource(plug, def, 0);
}

ZuiCurve::ZuiCurve(const ZuiCurve& o)
    : ZuiNode(), m_plug(o.m_plug), m_type(o.m_type), m_cycle(o.m_cycle), m_flags(o.m_flags),
      m_position(o.m_position), m_cval(o.m_cval), m_src(o.m_src), m_seen(o.m_seen),
      m_heldExpression(o.m_heldExpression), m_vsrc(o.m_vsrc) {
    // The copy gets a handle, scope and evaluator of its own, since the compiled text reads x from
    // the address of one particular curve's m_position. Observers and destructor callbacks stay
    // with the original.
    init(m_plug);
    for (ZuiCV* cv : o.m_cvs) {
        ZuiCV* c = appendNewCV(cv->key, cv->val, cv->lTangent, cv->rTangent, cv->weight);
        // The constructor of a key always starts with automatic tangents and no temporary mark, so
        // the flags are copied afterwards.
        c->flags = cv->flags;
    }
    m_damage = 2;
}

void ZuiCurve::init(ZuiPlug* plug) {
    setFlag(NoPublicPlugs, 1);
    setFlag(NotSaved, 1);
    m_curvePlug = addPlug(ZuiName("curvePlug"), ZuiPlug::IntType, ZuiPlug::Input);
    // The dependency makes a change of the parameter's plug reach curvePlug, whose next read runs
    // eval and through it setSource.
    if (plug) m_curvePlug->addDependency(plug);
    ZuiNode* owner = plug ? plug->getOwner() : nullptr;
    m_scope = new ZuiScope(owner ? owner->getScope() : ZuiScope::getGlobal(), 0);
    // Binds the name x to the storage of m_position. Evaluation then only has to store the
    // position there before running the compiled text, with no recompiling for each position.
    m_scope->defExternVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), xName),
                          ZuiType::getType(ZuiToken::Float), &m_position);
    m_eval = new ZuiEval(m_scope, 0);
    m_eval->setType(ZuiType::getType(ZuiToken::Float));
    m_handle = ++lastHandle;
    handles()[m_handle] = this;
}

ZuiCurve::~ZuiCurve() {
    // The handle goes first, so that nothing run by the callbacks below can look up a curve that
    // is half destroyed.
    handles().erase(m_handle);
    for (DestructorCB* cb : m_destructors) {
        cb->fn(cb->data);
        delete cb;
    }
    // Counting down lets an observer release itself inside curveDestroyed without making the loop
    // skip another one.
    for (unsigned i = m_observers.getCount(); i > 0; i--) m_observers[i - 1]->curveDestroyed();
    // The evaluator was built on the scope, so it is deleted before it. The keys go last, and each
    // one tells its own observers.
    delete m_eval;
    delete m_scope;
    for (ZuiCV* cv : m_cvs) delete cv;
}

ZuiCurve* ZuiCurve::fromHandle(int handle) {
    auto it = handles().find(handle);
    return it == handles().end() ? nullptr : it->second;
}

void ZuiCurve::registerCurveDestructorCB(void (*fn)(void*), void* data) {
    m_destructors.append(new DestructorCB{fn, data});
}

// Removes every callback registered with this data, not just the first. Going from the end keeps
// the indices still to be visited valid after a removal.
void ZuiCurve::deRegisterCurveDestructorCB(void* data) {
    for (unsigned i = m_destructors.getCount(); i > 0; i--) {
        if (m_destructors[i - 1]->data != data) continue;
        delete m_destructors[i - 1];
        m_destructors.removeByIndex(i - 1);
    }
}

// ---------------------------------------------------------------------------------------
// Reading the text

int ZuiCurve::eval(ZuiPlug* p) {
    // Only curvePlug stands for the reading of the curve text; other plugs of the node follow the
    // base class.
    if (p != m_curvePlug) return ZuiNode::eval(p);
    m_curvePlug->set(1);
    const ZuiName& def = ZuiCurveType::dCurve ? ZuiCurveType::dCurve->name : ZuiCurveType::dCurveNm;
    // The present cycle is passed on as the starting value, and a text with readable keys replaces
    // it with its own.
    setSource(m_plug, def, m_cycle);
    return 0;
}

// The plug went from an expression to a plain value, or back, with the same text (a number
// given as text, "160", set to the value 160; or the text "160" written again over the
// value): a change the texts alone do not show, and one that decides whether the curve can
// take keys.
bool ZuiCurve::kindChanged(ZuiPlug* plug) const {
    return plug->isExpression() != m_heldExpression;
}

void ZuiCurve::upToDate() {
    // Read for its side effect: if the plug is out of date, this runs eval, which reads the text
    // again. The result is not used.
    m_curvePlug->asInt();
    // A text written while the plug was invalid invalidates nothing downstream: compare it
    // with the text last read or written.
    if (!m_guard && (m_plug->asExpr() != m_seen || kindChanged(m_plug))) {
        const ZuiName& def =
            ZuiCurveType::dCurve ? ZuiCurveType::dCurve->name : ZuiCurveType::dCurveNm;
        setSource(m_plug, def, m_cycle);
    }
}

// The type name asked for is not needed: a text that names no type becomes a curve of the
// default type of curves of x, whatever the caller asked for.
int ZuiCurve::setSource(ZuiPlug* plug, const ZuiName&, int cycle) {
    // makeCurve holds the guard while it writes to the plug. Without this return, that write could
    // come back here and delete the keys being written.
    if (m_guard) return 0;
    ZuiName text = plug->asExpr();
    m_curvePlug->set(1);
    m_seen = text;
    const bool changed = kindChanged(plug);
    m_heldExpression = plug->isExpression();
    // Equal text is enough to keep the keys only if the plug also still holds the same kind of
    // content. m_src is set before parsing, so a text that failed is not parsed again until it
    // changes.
    if (text == m_src && !changed) return 0;
    m_src = text;
    ZuiIArray<unsigned> committedState;
    // Which keys are temporary is not part of the text, so the marks are taken from the old keys
    // before these are deleted.
    saveCommittedState(committedState);
    for (ZuiCV* cv : m_cvs) delete cv;
    m_cvs.resize(0);
    setCycle(cycle);
    // Only the flags that follow from the text are cleared; AutoKeyFrame and Uncommitted carry
    // over a reread.
    setCurveFlag(VCurve | Expression | Attached, false);
    m_evalStale = true;
    const ZuiCurveType* constant = ZuiCurveType::CurveList::curves()[0];

    if (plug->getFlag(ZuiPlug::NoCurve)) {
        m_type = constant;
        return -1;
    }
    if (!plug->isExpression()) {
        m_type = constant;
        m_damage = 2;
        updateCVal();
        return 1;
    }
    // The value comes from another plug, so no keys are read, and the Attached flag tells editors
    // why.
    if (plug->getUpdater() != plug) {
        m_type = constant;
        setCurveFlag(Attached, true);
        m_damage = 2;
        return 1;
    }

    ZuiCurveText parsed;
    bool defaultText = false;
    if (text != xName && parsed.match(text)) {
        m_type = parsed.type;
        setCurveFlag(VCurve, parsed.vForm);
        if (parsed.vForm) m_vsrc = parsed.variable;
    } else {
        // Not a curve: the text is the variable of a new curve of x, or an expression that
        // the curve cannot edit.
        m_vsrc = text;
        setCurveFlag(VCurve, true);
        // Only the bare text x starts a new curve. Anything else, such as x*2, is kept whole as an
        // expression, and addCV then refuses keys.
        if (text != xName || !ZuiCurveType::dxCurve) {
            setCurveFlag(Expression, true);
            m_type = constant;
            return 1;
        }
        m_type = ZuiCurveType::dxCurve;
        // The new curve starts with two keys, value 0 at frame 0 and value 1 at frame 1, in cycle
        // mode 1. The text is then matched like one that was read, so both cases share the key
        // reading below.
        m_src = ZuiName::sprintf("%s(%s,%i,[0,50,50]@0,[1,50,50]@1)", m_type->vName.text(),
                                 text.text(), 1);
        parsed.match(m_src);
        defaultText = true;
    }

    int rc = readKeys(parsed.data);
    if (rc != 0) {
        // A run that failed halfway may already have appended some keys, so all of them are
        // dropped.
        for (ZuiCV* cv : m_cvs) delete cv;
        m_cvs.resize(0);
        return -1;
    }
    for (ZuiLinkedCurve* o : m_observers) o->curveRebuilt();

    // Keys keep the values of the text: each of several keys at one frame its own, every
    // number exactly as written.
    restoreCommittedState(committedState);
    // Brings the plug to the canonical text. Keys read with explicit tangents have automatic
    // tangents off, so this pass leaves those numbers alone.
    makeCurve();
    // Done after the text is written, so the starting tangents stay as given and only later edits
    // recompute them.
    if (defaultText) setAutoTangents(1);
    m_damage = 2;
    return 1;
}

// The keys of the text's data: by the parser when every number is a plain number, else by
// running the GetCurveKeys built-in of the type's kind in the curve's context.
int ZuiCurve::readKeys(const ZuiName& data) {
    const int kind = m_type->kind;
    ZuiCurveKeys keys;
    int shape = keys.parse(data.text(), kind);
    if (shape == ZuiCurveKeys::Numbers) {
        setCycle(keys.cycle);
        for (const ZuiCurveKeys::Key& k : keys.keys) {
            // The parser delivers the frame first although the text has it last: [0,50,50]@10
            // arrives as 10, 0, 50, 50.
            ZuiCV* cv = appendNewCV(k.numbers[0], k.numbers[1], kind == 4 ? k.numbers[2] : 0,
                                    kind == 4 ? k.numbers[3] : 0, 0);
            // Tangents written in the text count as chosen by hand; with the flag left on, the
            // next makeCurve would replace them.
            if (kind == 4) cv->setFlag(ZuiCV::autoTangent, false);
        }
        return 0;
    }
    if (shape == ZuiCurveKeys::Malformed || (kind != 2 && kind != 4)) {
        ZuiSys::error("%E%P: the keys of the %s curve cannot be read\n", m_plug,
                      m_type->name.text());
        return -1;
    }
    // The data brings its own cycle, keys and closing bracket. With handle 7, kind 2 and data
    // "1,0@0,10@24)" the text run is "GetCurveKeys2(7,1,0@0,10@24)", and the built-in appends the
    // keys to this same curve.
    ZuiName text = ZuiName::sprintf("GetCurveKeys%i(%d,%s", kind, m_handle, data.text());
    // A temporary child scope: the text sees x and the names of the owner through m_scope, while
    // the run has a scope of its own.
    ZuiScope scope(m_scope, 0);
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    return c.execute(&scope, ZuiType::getType(ZuiToken::Int), v, text, m_plug->getFullPathName()) ==
                   0
               ? 0
               : -1;
}

int ZuiCurve::dataOffset() const {
    const char* text = m_src.text();
    const ZuiName& name = vCurve() ? m_type->vName : m_type->name;
    // The search starts after the type name, and the min keeps the start inside a text shorter
    // than the name.
    const char* open = strchr(text + std::min<size_t>(name.length(), strlen(text)), '(');
    if (!open) return 0;
    int pos = int(open - text);
    // Skips the bracket, the variable and the comma. In "HermiteV(x,1,..." the bracket is at 8 and
    // the variable has length 1, so the data starts at 11, on the cycle. This relies on a text
    // without spaces there, as makeCurve writes it.
    return vCurve() ? pos + int(m_vsrc.length()) + 2 : pos + 1;
}

void ZuiCurve::updateCVal() {
    m_cval = m_cvs.getCount() ? float(m_cvs[0]->val) : float(plainValue());
}

// The plug's value as a number; 0 for a plug that holds no number.
double ZuiCurve::plainValue() const {
    switch (m_plug->getType()) {
    case ZuiPlug::IntType:
    case ZuiPlug::FloatType:
    case ZuiPlug::DoubleType:
        return m_plug->asDouble();
    default:
        return 0;
    }
}

// The keys belong to the curve, and a reread deletes them all. Pointers from an earlier call are
// therefore good only until the plug's text changes and an accessor notices it.
const ZuiPArray<ZuiCV>& ZuiCurve::getCVs() {
    upToDate();
    return m_cvs;
}

ZuiCV* ZuiCurve::getNthCV(int i) {
    upToDate();
    return i >= 0 && unsigned(i) < m_cvs.getCount() ? m_cvs[unsigned(i)] : nullptr;
}

bool ZuiCurve::isCurve() {
    upToDate();
    return m_type != ZuiCurveType::CurveList::curves()[0];
}

// ---------------------------------------------------------------------------------------
// Writing the text

void ZuiCurve::makeCurve() {
    makeCurve(m_type, m_cycle, -1);
}

void ZuiCurve::makeCurve(const ZuiCurveType* type, int cycle) {
    makeCurve(type, cycle, -1);
}

const std::string& ZuiCurve::keyText(ZuiCV* cv, const ZuiCurveType* type) {
    // The cache is tagged with the kind, so a change to a type with another number of values per
    // key formats anew. setNumber resets the tag when a value changes.
    if (cv->m_textKind == type->kind) return cv->m_text;
    auto number = ZuiCurveText::number;
    std::string& s = cv->m_text;
    switch (type->kind) {
    case 2:
        s = number(cv->val) + "@" + number(cv->key);
        break;
    case 3:
        s = "[" + number(cv->val) + "," + number(cv->weight) + "]@" + number(cv->key);
        break;
    case 4:
        // The value comes first and the frame last: value 0 with tangents 50 and 50 at frame 100
        // gives "[0,50,50]@100".
        s = "[" + number(cv->val) + "," + number(cv->lTangent) + "," + number(cv->rTangent) + "]@" +
            number(cv->key);
        break;
    case 5:
        s = "[" + number(cv->val) + "," + number(cv->weight) + "," + number(cv->lTangent) + "," +
            number(cv->rTangent) + "]@" + number(cv->key);
        break;
    case 6:
        // This form has two numbers per side, while the key stores one tangent per side, so each
        // is written twice.
        s = "[" + number(cv->val) + "," + number(cv->lTangent) + "," + number(cv->lTangent) + "," +
            number(cv->rTangent) + "," + number(cv->rTangent) + "]@" + number(cv->key);
        break;
    case 7:
        s = "[" + number(cv->val) + "," + number(cv->weight) + "," + number(cv->lTangent) + "," +
            number(cv->lTangent) + "," + number(cv->rTangent) + "," + number(cv->rTangent) + "]@" +
            number(cv->key);
        break;
    default:
        s.clear();
        break;
    }
    cv->m_textKind = type->kind;
    return s;
}

// The tangent at the first or last key of a type without tangents, from its LTan or RTan
// function over the first or last `window` keys.
void ZuiCurve::endTangent(bool last) {
    unsigned n = m_cvs.getCount();
    unsigned w = unsigned(m_type->window) < n ? unsigned(m_type->window) : n;
    // With 10 keys and a window of 4, the last end uses keys 6 to 9 and the first end keys 0 to 3.
    // A curve shorter than the window passes all its keys.
    unsigned from = last ? n - w : 0;
    std::string text = std::string(last ? m_type->rTanName.text() : m_type->lTanName.text()) + "(";
    for (unsigned i = from; i < from + w; i++) {
        if (i > from) text += ",";
        text += keyText(m_cvs[i], m_type);
    }
    text += ");";
    ZuiCmplr c;
    ZuiValue v;
    v.bits = 0;
    const ZuiName& name = last ? m_type->rTanName : m_type->lTanName;
    // If the call fails, the key keeps the tangent it had.
    if (c.execute(ZuiScope::getGlobal(), ZuiType::getType(ZuiToken::Float), v,
                  ZuiName::getString(text.data(), unsigned(text.size())), name) != 0)
        return;
    if (last)
        m_cvs[n - 1]->setRTangent(v.f);
    else
        m_cvs[0]->setLTangent(v.f);
}

void ZuiCurve::makeCurve(const ZuiCurveType* type, int cycle, int index) {
    // Counted and not just set, so nested calls keep the guard up until the outermost one ends.
    // Every path through this method must reach the decrement at its end.
    m_guard++;
    const ZuiCurveType* constant = ZuiCurveType::CurveList::curves()[0];
    if (type != m_type) {
        // Keys of a type without tangents have no tangents chosen by hand, so they are switched to
        // automatic and get computed below.
        if (type->hasTangents() && !m_type->hasTangents()) setAutoTangents(1);
        m_type = type;
    }
    if (cycle != m_cycle) setCycle(cycle);

    ZuiName text;
    const unsigned n = m_cvs.getCount();
    if (m_type == constant || n == 0) {
        // Without keys or an interpolator the plug falls back to a plain number, its present
        // value. An expression is the exception: its text is written back untouched.
        if (!expression()) {
            for (ZuiCV* cv : m_cvs) delete cv;
            m_cvs.resize(0);
            m_type = constant;
            double v = plainValue();
            m_cval = float(v);
            std::string number = ZuiCurveText::number(v);
            text = ZuiName::getString(number.data(), unsigned(number.size()));
        } else {
            text = m_src;
        }
    } else {
        m_cval = float(m_cvs[0]->val);
        // One buffer for every rewrite: a long curve is rewritten at each key edit, and a
        // fresh text each time would leave the heap full of holes a little too small.
        static std::string buffer;
        std::string& s = buffer;
        // The opening part ends after the cycle without a comma, because each key below adds its
        // own in front.
        s = vCurve()
                ? ZuiName::sprintf("%s(%s,%i", m_type->vName.text(), m_vsrc.text(), m_cycle).text()
                : ZuiName::sprintf("%s(%i", m_type->name.text(), m_cycle).text();
        // This cycle mode continues the curve along its end slopes, so both end tangents are
        // needed even when the end keys are set to manual.
        const bool slope = m_cycle == ZuiCurveType::KeepSlope;
        const bool firstEnd = slope || m_cvs[0]->autoTangents();
        const bool lastEnd = slope || m_cvs[n - 1]->autoTangents();
        if (m_type->hasTangents()) {
            if (index < 0) {
                for (unsigned i = 0; i < n; i++) calcCVTangents(i);
            } else {
                // A changed key can influence the automatic tangents of its neighbours up to half
                // a window away. With a window of 5 and index 10, keys 8 to 12 are recomputed and
                // the rest keep theirs.
                int half = m_type->window / 2;
                for (int j = 1; j <= half; j++) {
                    if (index - j >= 0) calcCVTangents(unsigned(index - j));
                    if (index + j < int(n)) calcCVTangents(unsigned(index + j));
                }
                // After the last key was removed, index equals n: there is no key at that place,
                // and only the ones before it are recomputed.
                if (index < int(n)) calcCVTangents(unsigned(index));
            }
        } else {
            if (firstEnd) endTangent(false);
            if (lastEnd) endTangent(true);
        }
        // The first pass formats and caches the key texts to learn the total length, so the second
        // pass can append without the buffer growing. The tangents must be final before this
        // point.
        size_t size = s.size() + 1;
        for (unsigned i = 0; i < n; i++) size += keyText(m_cvs[i], m_type).size() + 1;
        s.reserve(size);
        for (unsigned i = 0; i < n; i++) {
            m_cvs[i]->index = int(i);
            s += ",";
            s += keyText(m_cvs[i], m_type);
        }
        s += ")";
        text = ZuiName::getString(s.data(), unsigned(s.size()));
    }
    m_src = text;
    m_evalStale = true;
    // An equal text is not written again, unless the plug holds a plain value: then the same
    // characters still have to be stored as an expression.
    if (m_plug->getLogicalUpdater()->asExpr() != text || !m_plug->isExpression())
        m_plug->getLogicalUpdater()->set(text);
    // Read back from the plug, because upToDate compares the plug's own text with this and would
    // otherwise take the curve's own write for an outside change.
    m_seen = m_plug->asExpr();
    m_heldExpression = m_plug->isExpression();
    for (ZuiLinkedCurve* o : m_observers) o->curveChanged();
    // Marks curvePlug as current, since keys and text now agree.
    m_curvePlug->set(1);
    m_guard--;
}

void ZuiCurve::rebuildAround(int index) {
    makeCurve(m_type, m_cycle, index);
}

// ---------------------------------------------------------------------------------------
// Evaluation

// The text the curve's context runs for a function of x: the V form with the curve's own
// variable, the plain form, or the whole expression. Compiled when first needed.
void ZuiCurve::compileEvalText() {
    if (!m_evalStale) return;
    m_evalStale = false;
    const ZuiCurveType* constant = ZuiCurveType::CurveList::curves()[0];
    ZuiName text;
    if (m_type == constant) {
        text = m_src;
    } else {
        const char* data = m_src.text() + dataOffset();
        // The curve's variable is replaced by x, so the position given to evalCPlug is the
        // interpolator's position itself. A curve "HermiteV(x*2,1,...)" runs as
        // "HermiteV(x,1,...)", with the data copied from the cycle onward.
        text = vCurve() ? ZuiName::sprintf("%s(x,%s", m_type->vName.text(), data)
                        : ZuiName::sprintf("%s(%s", m_type->name.text(), data);
    }
    m_eval->setSource(text, m_plug->getFullPathName());
}

float ZuiCurve::evalCPlug(float t) {
    if (t == noFrame) t = 1;
    upToDate();
    if (m_plug->getFlag(ZuiPlug::XFunction)) {
        compileEvalText();
        // Must be stored before eval, since the compiled text reads x from here.
        m_position = t;
        ZuiValue v;
        v.bits = 0;
        return m_eval->eval(v) == 0 ? v.f : 0.0f;
    }
    const int n = int(m_cvs.getCount());
    // Without keys or a native interpolator, the plug itself gives the value at t.
    if (!m_type->function || n == 0) return m_plug->asFloat(t);

    // A cycled curve repeats its whole key span, and the spline tangents at its ends look
    // across the cycle to the other end: the interpolator is given every key then, so that
    // the node's value is the value of the plug's text.
    const int window = m_type->window;
    if (n > window && m_cycle >= ZuiCurveType::RepeatValue && m_cycle <= ZuiCurveType::OffsetValue)
        return evalAllKeys(t);

    const int w = n < window ? n : window;
    int from = 0;
    if (n >= window) {
        int s;
        if (t <= m_cvs[0]->key) {
            s = 0;
        } else if (t >= m_cvs[unsigned(n - 1)]->key) {
            s = n - 1;
        } else {
            int lo = 0, hi = n - 1; // frame[lo] < t <= frame[hi]
            while (hi - lo > 1) {
                int mid = (lo + hi) / 2;
                if (m_cvs[unsigned(mid)]->key < t)
                    lo = mid;
                else
                    hi = mid;
            }
            s = lo;
        }
        // The segment index is kept off both ends, so that a neighbour exists on each side when
        // there are three or more keys.
        if (s == 0) s = 1;
        if (s == n - 1) s = n - 2;
        int half = window / 2;
        from = s - half;
        if (from < 0) {
            from = 0;
        } else {
            int lastIndex = std::min(s + half, n - 1);
            // With 10 keys, a window of 4 and s = 5, the last key used is 7 and from becomes 4, so
            // keys 4 to 7 surround a position between keys 5 and 6. At s = 8 the last key is
            // capped at 9 and from is 6, which keeps the window full.
            from = lastIndex + 1 - window;
        }
    }
    const int kind = m_type->kind;
    for (int i = 0; i < w; i++) {
        const ZuiCV* cv = m_cvs[unsigned(from + i)];
        float* k = evalArray[i];
        if (kind == 2 || kind == 4) {
            k[0] = float(cv->key);
            k[1] = float(cv->val);
        }
        if (kind == 4) {
            k[2] = float(cv->lTangent);
            k[3] = float(cv->rTangent);
        }
    }
    // The first argument counts the position and the cycle along with the keys, so four keys give
    // 6. The interpolator must take its number of keys from it, as unused arrays may hold data of
    // an earlier call.
    return m_type->function(w + 2, double(t), m_cycle, evalCV0, evalCV1, evalCV2, evalCV3, evalCV4);
}

// The interpolator called with every key, through the bridge that calls C functions with
// any number of arguments.
float ZuiCurve::evalAllKeys(float t) {
    const unsigned n = m_cvs.getCount();
    const bool tangents = m_type->kind == 4;
    // Sized in full before any address is taken: the slots point into this array, so it must not
    // grow and must live until the call returns.
    std::vector<float> numbers(size_t(n) * 4);
    std::vector<ZuiValue> slots(n + 3);
    // One letter per argument in calling order: count, position, cycle, then the keys, whose
    // pointers travel under the same letter as the integers.
    std::string signature = "IDI" + std::string(n, 'I');
    // The slots lie last argument first.
    slots[n + 2].l = int64_t(n) + 2;
    slots[n + 1].d = t;
    slots[n].l = m_cycle;
    for (unsigned i = 0; i < n; i++) {
        float* k = &numbers[size_t(i) * 4];
        const ZuiCV* cv = m_cvs[i];
        k[0] = float(cv->key);
        k[1] = float(cv->val);
        k[2] = tangents ? float(cv->lTangent) : 0.0f;
        k[3] = tangents ? float(cv->rTangent) : 0.0f;
        // With 6 keys, key 0 lands in slot 5 and key 5 in slot 0, below the cycle in slot 6, the
        // position in 7 and the count in 8.
        slots[n - 1 - i].p = k;
    }
    ZuiValue out;
    out.bits = 0;
    ZuiName sig = ZuiName::getString(signature.data(), unsigned(signature.size()));
    if (ZuiCCall::call(reinterpret_cast<void*>(m_type->function), slots.data(), sig.text(), 3,
                       ZuiCCall::Float, &out) != 0)
        return 0.0f;
    return out.f;
}

// ---------------------------------------------------------------------------------------
// Key edits

ZuiCV* ZuiCurve::addCV(double frame, double value, unsigned committed) {
    unsigned index = 0;
    // The usual edit: the given value is used, a key already at the frame is overwritten, and the
    // text is rewritten at once. A plain value becomes a curve of the default type.
    return addCV(frame, value, 0, 1, ZuiCurveType::dCurve, index, committed, 1);
}

ZuiCV* ZuiCurve::addCV(double frame, double value, int fromCurve, int replace,
                       const ZuiCurveType* type, unsigned& index, unsigned committed,
                       unsigned rebuild) {
    frame = ZuiCV::round(frame);
    value = ZuiCV::round(value);
    // Comes before the expression test and the search, since both depend on keys and flags that
    // match the plug's present text.
    upToDate();
    if (expression()) return nullptr;
    if (!type) type = m_type;
    const ZuiCurveType* constant = ZuiCurveType::CurveList::curves()[0];
    // The requested type counts only for a plug that is not a curve yet; an existing curve keeps
    // its type.
    if (m_type == constant && type != constant) {
        if (type->hasTangents() && !m_type->hasTangents()) setAutoTangents(1);
        m_type = type;
        m_src = vCurve() ? ZuiName::sprintf("%s(%s,", type->vName.text(), m_vsrc.text())
                         : ZuiName::sprintf("%s(", type->name.text());
    }
    // With fromCurve set, the value is sampled before the key goes in, so the new key lies on the
    // curve as it was.
    ZuiCV* cv = new ZuiCV(frame, fromCurve ? evalCPlug(float(frame)) : value);
    cv->setFlag(ZuiCV::temporary, !committed);
    if (!committed) setUncommittedCV(true);
    // Counted only now, because evalCPlug above may have read the text again and replaced the
    // keys.
    unsigned n = m_cvs.getCount();
    unsigned pos = 0;
    { // the first key whose frame is >= the frame
        // Needs the keys sorted by frame. With frames 0, 10 and 20, adding 10 gives position 1,
        // adding 15 gives 2 and adding 30 gives 3, the end.
        unsigned lo = 0, hi = n;
        while (lo < hi) {
            unsigned mid = (lo + hi) / 2;
            if (m_cvs[mid]->key < frame)
                lo = mid + 1;
            else
                hi = mid;
        }
        pos = lo;
    }
    ZuiCV* result = cv;
    if (pos < n && m_cvs[pos]->key == frame && replace) {
        // The existing key object takes over the frame and value and the new one is discarded, so
        // pointers and observers of the old key stay valid. Without replace, a key at an equal
        // frame is inserted before the old one.
        replaceCV(cv, int(pos), 0);
        result = m_cvs[pos];
        delete cv;
    } else if (pos < n) {
        insertCV(cv, int(pos), 0);
    } else {
        appendCV(cv, 0);
    }
    index = pos;
    for (ZuiLinkedCurve* o : m_observers) o->cvAdded(result, int(pos));
    // The list edits above were called without a rebuild, so observers learn of the key first and
    // the text is written once.
    if (rebuild) rebuildAround(int(pos));
    m_damage = 1;
    // Cleared only after the rebuild, which tests this flag on the end keys to decide whether to
    // compute end tangents.
    if (!type->hasTangents()) result->setFlag(ZuiCV::autoTangent, false);
    return result;
}

// The bare append used while reading: no observer is told and no text is written. Keys must come
// in frame order, because nothing sorts them.
ZuiCV* ZuiCurve::appendNewCV(double frame, double value, double l, double r, double weight) {
    ZuiCV* cv = new ZuiCV(frame, value, l, r, weight);
    cv->index = int(m_cvs.getCount());
    m_cvs.append(cv);
    m_damage = 1;
    return cv;
}

void ZuiCurve::appendCV(ZuiCV* cv, int rebuild) {
    cv->index = int(m_cvs.getCount());
    m_cvs.append(cv);
    for (ZuiLinkedCurve* o : m_observers) o->cvAppended(cv);
    if (rebuild) rebuildAround(cv->index);
}

void ZuiCurve::insertCV(ZuiCV* cv, int index, int rebuild) {
    m_cvs.insert(cv, index);
    // From the insertion point on every key moved up one place, and their stored indices must
    // follow.
    for (unsigned i = unsigned(index); i < m_cvs.getCount(); i++) m_cvs[i]->index = int(i);
    for (ZuiLinkedCurve* o : m_observers) o->cvInserted(cv, index);
    if (rebuild) rebuildAround(index);
}

// Copies only frame and value; tangents and weight of the key in place remain. A temporary source
// never turns a committed key into a temporary one.
void ZuiCurve::replaceCV(ZuiCV* from, int index, int rebuild) {
    ZuiCV* cv = m_cvs[unsigned(index)];
    cv->setKey(from->key);
    cv->setVal(from->val);
    if (from->committed()) cv->setFlag(ZuiCV::temporary, false);
    m_damage = 1;
    for (ZuiLinkedCurve* o : m_observers) o->cvReplaced(cv, index);
    if (rebuild) rebuildAround(index);
}

// Deletes the key, so the caller's pointer is dead afterwards. A key that is not in this curve is
// ignored and stays alive.
void ZuiCurve::removeCV(ZuiCV* cv, int rebuild) {
    int index = m_cvs.index(cv);
    if (index < 0) return;
    m_cvs.removeByIndex(unsigned(index));
    for (unsigned i = unsigned(index); i < m_cvs.getCount(); i++) m_cvs[i]->index = int(i);
    delete cv;
    // A curve without keys becomes the constant type, so that a rebuild writes a plain number.
    if (m_cvs.getCount() == 0) m_type = ZuiCurveType::CurveList::curves()[0];
    for (ZuiLinkedCurve* o : m_observers) o->cvRemoved(index);
    m_damage = 2;
    // The index now names the key that moved into the gap, or equals the count if the last key was
    // removed; makeCurve accepts both.
    if (rebuild) rebuildAround(index);
}

// Leaves the plug's text and the type as they are; the text follows only with a later makeCurve.
void ZuiCurve::removeCVs() {
    for (ZuiCV* cv : m_cvs) delete cv;
    m_cvs.resize(0);
    m_damage = 2;
}

// The frame is rounded like those of the keys, so an exact comparison finds it. Of several keys at
// one frame, the first is returned.
ZuiCV* ZuiCurve::getCV(double frame) {
    upToDate();
    frame = ZuiCV::round(frame);
    for (ZuiCV* cv : m_cvs)
        if (cv->key == frame) return cv;
    return nullptr;
}

void ZuiCurve::setCV(ZuiCV* cv, const double& frame, const double& value, int rebuild) {
    int i = m_cvs.index(cv);
    if (i < 0) return;
    double old = cv->key;
    double f = frame, v = value;
    // The key is held between its neighbours, which keeps the list sorted for the binary searches.
    // With frames 0, 10 and 20, moving the middle key to 25 puts it at 20; sharing a frame is
    // allowed.
    if (i > 0 && f < m_cvs[unsigned(i - 1)]->key) f = m_cvs[unsigned(i - 1)]->key;
    if (unsigned(i + 1) < m_cvs.getCount() && f > m_cvs[unsigned(i + 1)]->key)
        f = m_cvs[unsigned(i + 1)]->key;
    // Values of an integer plug are brought to the nearest whole number, halves upward: 2.5
    // becomes 3 and -2.5 becomes -2.
    if (m_plug->getType() == ZuiPlug::IntType) v = std::floor(v + 0.5);
    cv->setKey(f);
    cv->setVal(v);
    m_damage = cv->key != old ? 2 : 1;
    if (rebuild) rebuildAround(i);
}

void ZuiCurve::setAutoTangents(unsigned on) {
    for (ZuiCV* cv : m_cvs) cv->setFlag(ZuiCV::autoTangent, on != 0);
}

// Keys with manual tangents are left alone, so makeCurve can call this for any key. A single key
// gets flat tangents.
void ZuiCurve::calcCVTangents(unsigned i) {
    unsigned n = m_cvs.getCount();
    if (i >= n || !m_cvs[i]->autoTangents()) return;
    ZuiCV* cv = m_cvs[i];
    if (n < 2) {
        cv->setLTangent(0);
        cv->setRTangent(0);
    } else {
        double p[2], c[2] = {cv->key, cv->val}, nx[2];
        if (i > 0) {
            p[0] = m_cvs[i - 1]->key;
            p[1] = m_cvs[i - 1]->val;
        }
        if (i + 1 < n) {
            nx[0] = m_cvs[i + 1]->key;
            nx[1] = m_cvs[i + 1]->val;
        }
        // A missing neighbour at either end is passed as null, and the array for it stays unfilled
        // and unread.
        double slope =
            ZuiJSpline::jeffressTangent(i > 0 ? p : nullptr, c, i + 1 < n ? nx : nullptr);
        double t = ZuiSlopeToTangent(slope);
        // Both sides get the same tangent, so the curve passes through an automatic key without a
        // corner.
        cv->setLTangent(t);
        cv->setRTangent(t);
    }
    for (ZuiLinkedCurve* o : m_observers) o->tangentsChanged(int(i));
}

// One offset for all keys keeps their order, so no sorting is needed. The text is written once,
// after the last key has moved.
void ZuiCurve::shiftCurve(double offset) {
    for (ZuiCV* cv : m_cvs) cv->setKey(cv->key + offset);
    makeCurve();
    m_damage = 2;
}

void ZuiCurve::commitCV(const double& frame) {
    // Compares without rounding, so the frame must be one taken from a key. All keys at that frame
    // are committed.
    for (ZuiCV* cv : m_cvs)
        if (cv->key == frame) cv->setFlag(ZuiCV::temporary, false);
}

void ZuiCurve::removeUncommittedCVs() {
    if (!(m_flags & Uncommitted)) return;
    // Cleared up front, because no temporary key is left once the loop is done.
    setUncommittedCV(false);
    for (unsigned i = m_cvs.getCount(); i > 0; i--) {
        ZuiCV* cv = m_cvs[i - 1];
        if (cv->committed()) continue;
        m_cvs.removeByIndex(i - 1);
        delete cv;
    }
    // Several gaps may have opened anywhere in the list, so all keys are renumbered in one pass.
    for (unsigned i = 0; i < m_cvs.getCount(); i++) m_cvs[i]->index = int(i);
    for (ZuiLinkedCurve* o : m_observers) o->uncommittedRemoved();
    // Recomputes all automatic tangents, since the neighbours of any key may be gone. If no key is
    // left, the plug gets a plain number.
    makeCurve();
}

void ZuiCurve::saveCommittedState(ZuiIArray<unsigned>& state) const {
    state.resize(0);
    // Stores one entry per key in list order: 0 for a committed key, the temporary bit otherwise.
    for (const ZuiCV* cv : m_cvs) state.append(cv->flags & ZuiCV::temporary);
}

void ZuiCurve::restoreCommittedState(const ZuiIArray<unsigned>& state) {
    // Marks are matched by position alone, so with a different number of keys they could land on
    // the wrong ones and are not applied.
    if (state.getCount() != m_cvs.getCount()) return;
    bool any = false;
    for (unsigned i = 0; i < state.getCount(); i++) {
        m_cvs[i]->setFlag(ZuiCV::temporary, state[i] != 0);
        any = any || state[i] != 0;
    }
    setUncommittedCV(any);
}

// ---------------------------------------------------------------------------------------
// Built-ins

namespace {

int getCurveKeys(int kind, int argc, int handle, int cycle, va_list args) {
    ZuiCurve* curve = ZuiCurve::fromHandle(handle);
    if (!curve) {
        ZuiSys::error("%Eno curve has the handle %d\n", handle);
        return -1;
    }
    curve->setCycle(cycle);
    // The count includes the handle and the cycle, so an argc of 5 means three keys follow.
    for (int i = 0; i < argc - 2; i++) {
        const float* k = va_arg(args, const float*);
        // A null key is skipped without ending the loop; the arguments after it still count.
        if (!k) continue;
        // Each argument points to floats with the frame first: two are read for kind 2 and four
        // for kind 4. The keys are added behind any the curve has, and setSource emptied the list
        // before the run.
        ZuiCV* cv = curve->appendNewCV(k[0], k[1], kind == 4 ? k[2] : 0, kind == 4 ? k[3] : 0, 0);
        if (kind == 4) cv->setFlag(ZuiCV::autoTangent, false);
    }
    return 0;
}

} // namespace

// The variable arguments can only be opened and closed in the function that receives them, so both
// built-ins do that here and hand the list to one shared reader.
extern "C" int GetCurveKeys2(int argc, int curve, int cycle, ...) {
    va_list args;
    va_start(args, cycle);
    int r = getCurveKeys(2, argc, curve, cycle, args);
    va_end(args);
    return r;
}

extern "C" int GetCurveKeys4(int argc, int curve, int cycle, ...) {
    va_list args;
    va_start(args, cycle);
    int r = getCurveKeys(4, argc, curve, cycle, args);
    va_end(args);
    return r;
}

extern "C" double GetVExpr(int curve, const char* text) {
    // A handle without a live curve is ignored, and the result is 0 either way: the call matters
    // only for the stored variable text.
    if (ZuiCurve* c = ZuiCurve::fromHandle(curve)) c->setVCSrc(ZuiName(text ? text : ""));
    return 0.0;
}
