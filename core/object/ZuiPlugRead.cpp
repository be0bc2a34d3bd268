// Reading plugs: plain and timed reads, curve keys, the texts that define and save a value,
// and the computing of a value through the owner's evaluation or the plug's expression.
#include "ZuiPlugParts.h"

#include "ZuiClassName.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveType.h"
#include "ZuiLex.h"
#include "ZuiMath.h"
#include "ZuiNode.h"
#include "ZuiSafeSave.h"
#include "ZuiScope.h"
#include "ZuiStack.h"
#include "ZuiSys.h"
#include "ZuiThread.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <unistd.h>
#include <vector>

using namespace ZuiPlugParts;

// ---------------------------------------------------------------------------------------
// Reading

void ZuiPlug::update() {
    ZuiVPtr* h = m_vptr;
    ZuiPlug* u = h->updater ? h->updater : this;
    if (h->has(ZuiVPtr::Valid)) {
        if (u->isSource() || isSource()) u->reexecute();
        return;
    }
    u->getVal();
    // The evaluation may have moved this plug to another holder (a fan-out put in front of
    // its producer when folding makes a second reader of the same image): the value read is
    // then the new holder's, which is evaluated in turn. Left invalid, it would be read as
    // its stale value, and what was worked out from it would never hear of the real one.
    for (int moves = 0; m_vptr != h && !m_vptr->has(ZuiVPtr::Valid) && moves < 4; moves++) {
        h = m_vptr;
        (h->updater ? h->updater : this)->getVal();
    }
}

template <class T> T ZuiPlug::readNumber(ZuiId asType) {
    update();
    ZuiVPtr* h = m_vptr;
    switch (h->type()) {
    case IntType:
        return T(h->value.i);
    case FloatType:
        return std::is_same<T, int>::value ? T(zuiToInt(h->value.f)) : T(h->value.f);
    case DoubleType:
        return std::is_same<T, int>::value ? T(zuiToInt(h->value.d)) : T(h->value.d);
    case PointerType:
        // A pointer reads as an int only as a truth value: addresses do not fit an int.
        if (asType == IntType) return T(h->value.p != nullptr);
        [[fallthrough]];
    default:
        evalError(asType);
        return T(0);
    }
}

int ZuiPlug::asInt() {
    return readNumber<int>(IntType);
}
float ZuiPlug::asFloat() {
    return readNumber<float>(FloatType);
}
double ZuiPlug::asDouble() {
    return readNumber<double>(DoubleType);
}

// Reads at a given frame: after the plain read, a time reads as the frame: a plug whose
// holder is fed by the script's "time" plug, and a plug named "time" itself, an image's time
// (what `time` names in a node's expressions), whatever feeds it: a consumer's time, a time
// remap's new time or a fan-out's frame. An expression is run at the frame by the compiler,
// the holder left as it is; any other plug reads its plain value.
ZuiPlug::TimedRead ZuiPlug::readAt(float frame, ZuiVPtr::Value* out) {
    static const ZuiName timeName("time");
    ZuiVPtr* h = m_vptr;
    if (m_name == timeName || (h->updater && h->updater->getName() == timeName)) return TimeValue;
    if (!h->isExpression() || !h->cmplr || h->has(ZuiVPtr::Error) || isCompiling() ||
        !exprHooks.evaluateAt || refusedInShare(this, "evaluation"))
        return PlainValue;
    ZuiVPtr::Value v;
    v.bits = 0;
    if (exprHooks.evaluateAt(h->updater, frame, &v) != 0) return PlainValue;
    *out = v;
    return ExpressionValue;
}

template <class T> T ZuiPlug::readNumberAt(float frame, ZuiId asType) {
    T plain = readNumber<T>(asType);
    ZuiVPtr::Value v;
    switch (readAt(frame, &v)) {
    case TimeValue:
        return std::is_same<T, int>::value ? T(zuiToInt(frame)) : T(frame);
    case ExpressionValue:
        switch (getType()) {
        case IntType:
            return T(v.i);
        case FloatType:
            return std::is_same<T, int>::value ? T(zuiToInt(v.f)) : T(v.f);
        case DoubleType:
            return std::is_same<T, int>::value ? T(zuiToInt(v.d)) : T(v.d);
        default:
            return plain;
        }
    default:
        return plain;
    }
}

int ZuiPlug::asInt(float frame) {
    return readNumberAt<int>(frame, IntType);
}
float ZuiPlug::asFloat(float frame) {
    return readNumberAt<float>(frame, FloatType);
}

// ---------------------------------------------------------------------------------------
// Keys

int ZuiPlug::setKey(float frame, double value, int mode) {
    ZuiPlug* u = getLogicalUpdater();
    const ZuiId type = u->getType();
    if (type != IntType && type != FloatType && type != DoubleType) {
        ZuiSys::error("%X%P can not be keyframed\n", u);
        return -1;
    }
    if (u->m_flags & Literal) {
        u->set(value);
        return 0;
    }
    ZuiCurve* curve = ZuiCurveManager::getCurve(u, 1);
    if (!curve) {
        ZuiSys::error("%Xunable to create curve from %P\n", u);
        return -1;
    }
    if (!(mode & 8) && value == u->asDouble(frame)) return 0;
    const bool animated = curve->isCurve(); // brings the curve up to date with the text
    if (curve->expression()) {
        if (!(mode & 1)) u->set(value);
        return 0;
    }
    if (!animated && !(mode & 2)) {
        u->set(value);
        return 0;
    }
    curve->addCV(frame, value, unsigned(curve->autoKeyFrame() || (mode & 4)));
    if (!u->isValid()) u->update();
    return 0;
}

double ZuiPlug::asDouble(float frame) {
    return readNumberAt<double>(frame, DoubleType);
}

ZuiName ZuiPlug::asString(float frame) {
    ZuiName plain = asString();
    ZuiVPtr::Value v;
    switch (readAt(frame, &v)) {
    case TimeValue:
        return ZuiName::sprintf("%.7g", double(frame));
    case ExpressionValue:
        return getType() == StringType && v.s ? ZuiName::getString(v.s) : plain;
    default:
        return plain;
    }
}

void* ZuiPlug::asPtr() {
    update();
    if (getType() != PointerType) {
        evalError(PointerType);
        return nullptr;
    }
    return m_vptr->value.p;
}

ZuiName ZuiPlug::asString() {
    update();
    ZuiVPtr* h = m_vptr;
    if (h->type() != StringType) {
        evalError(StringType);
        return ZuiName();
    }
    if (!h->isExpression() && h->value.s == h->text.text()) return h->text;
    return ZuiName::getString(h->value.s);
}

ZuiName ZuiPlug::asQuotedString() {
    update();
    ZuiVPtr* h = m_vptr;
    if (h->type() != StringType) {
        evalError(StringType);
        return ZuiName();
    }
    return ZuiName::sprintf("\"%s\"", h->isExpression() ? h->value.s : h->text.text());
}

bool ZuiPlug::isExpression() const {
    if ((m_flags & Forward) && m_input) return m_input->isExpression();
    return m_vptr->isExpression() || ((m_flags & Reference) && m_input);
}

namespace {

ZuiName numberText(const ZuiPlug::ZuiVPtr* h) {
    switch (h->type()) {
    case ZuiPlug::FloatType:
        return ZuiName::sprintf("%.7g", double(h->value.f));
    case ZuiPlug::DoubleType:
        return ZuiName::sprintf("%.16g", h->value.d);
    case ZuiPlug::IntType:
        return ZuiName::getString(h->value.i);
    case ZuiPlug::PointerType:
        return ZuiName::sprintf("%lld", (long long)(intptr_t)h->value.p);
    default:
        return h->text;
    }
}

} // namespace

ZuiName ZuiPlug::asExpr() {
    if ((m_flags & Forward) && m_input) return m_input->asExpr();
    if ((m_flags & Reference) && m_input)
        return getType() == StringType ? ':' + m_input->m_name : m_input->m_name;
    ZuiVPtr* h = m_vptr;
    if (!h->isExpression()) return numberText(h);
    return h->text;
}

// Whether an expression text needs braces in a saved script: a ',' ';' or '{' outside quotes
// and parentheses.
bool ZuiPlug::brace() const {
    const char* p = m_vptr->text.text();
    if (getType() == StringType && *p == ':') p++;
    int depth = 0;
    char quote = 0;
    for (; *p; p++) {
        char c = *p;
        if (c == '\\') {
            if (!*++p) break;
            continue;
        }
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            depth++;
        } else if (c == ')') {
            if (depth) depth--;
        } else if (depth == 0 && (c == ',' || c == ';' || c == '{')) {
            return true;
        }
    }
    return false;
}

ZuiName ZuiPlug::asSource() {
    if ((m_flags & Forward) && m_input) return m_input->asSource();
    if ((m_flags & Reference) && m_input) return m_input->m_name;
    ZuiVPtr* h = m_vptr;
    if (h->isExpression()) {
        ZuiName e = h->text;
        if (h->type() == StringType && e.text()[0] == ':') e = ZuiName(e.text() + 1);
        return brace() ? ZuiName::sprintf("{{ %s }}", e.text()) : e;
    }
    if (h->type() == StringType)
        return ZuiName::sprintf("\"%s\"", ZuiLex::unprocessString(h->text).text());
    return numberText(h);
}

// ---------------------------------------------------------------------------------------
// Computing

namespace {

// Makes the stowed children of a compound of p's node, or else of that node's parent (p reads
// a stowed plug of the node that made its node); false when there is none.
bool unstowOwnersOf(const ZuiPlug* p) {
    const ZuiNode* owner = p->getOwner();
    const ZuiNode* nodes[2] = {owner, owner ? owner->getParent() : nullptr};
    for (const ZuiNode* n : nodes) {
        if (!n) continue;
        for (ZuiPlug* q : n->getPlugs())
            if (q->isStowed()) {
                q->getNbChildren();
                return true;
            }
    }
    return false;
}

} // namespace

int ZuiPlug::getVal() {
    if (refusedInShare(this, "evaluation")) return -1;
    // A deep graph (a chain of many thousand nodes) is evaluated on fresh segments of stack
    // as the one in use runs out, as deep as the memory allows.
    if (ZuiStack::low()) {
        int r = -1;
        if (ZuiStack::onSegment([this, &r] { r = getVal(); }) != 0) noStackLeft(this);
        return r;
    }
    if (m_vptr->has(ZuiVPtr::Pending)) {
        // The root of the holder waits for stowed children: they are made and connected,
        // one compound after another, and the holder's new root is evaluated.
        while (m_vptr->has(ZuiVPtr::Pending)) {
            ZuiVPtr* p = m_vptr;
            ZuiPlug* root = p->updater ? p->updater : this;
            ZuiPlug* parent = root->getParent();
            if (!(parent && parent->unstowFor(root)) && !unstowOwnersOf(root))
                p->mark(ZuiVPtr::Pending, false);
        }
        // The holder it joined may hold its value already.
        if (m_vptr->has(ZuiVPtr::Valid)) return 0;
        ZuiPlug* u = m_vptr->updater;
        if (u && u != this) return u->getVal();
    }
    ZuiVPtr* h = m_vptr;
    if (h->has(ZuiVPtr::Evaluating)) {
        ZuiSys::error("%E%P: too many recursive evaluations\n", this);
        // A strip read from a holder still being worked out (an image's "oBuf") is its last
        // value, a strip of an earlier request, perhaps freed since: the read answers none.
        // Other pointers name their owners' own members, which stay.
        static const ZuiName strip("oBuf");
        if (h->type() == PointerType && m_name == strip) h->value.p = nullptr;
        h->mark(ZuiVPtr::Valid, true);
        setError(1);
        return -1;
    }
    h->mark(ZuiVPtr::Evaluating, true);
    if (m_flags & DependenciesFirst) {
        // Each invalid dependency is evaluated once per pull, even when it fails.
        ZuiPArray<ZuiPlug> tried;
        for (bool again = true; again;) {
            again = false;
            for (unsigned i = 0; i < m_dependencies.getCount(); i++) {
                ZuiPlug* d = m_dependencies[i];
                if (d->isValid() || tried.index(d) >= 0) continue;
                tried.append(d);
                ZuiPlug* du = d->getUpdater();
                (du ? du : d)->getVal();
                again = true;
                break;
            }
        }
    }
    int r;
    if (h->isExpression()) {
        if (m_flags & OwnerEval) {
            h->mark(ZuiVPtr::Evaluating, false);
            m_flags &= ~OwnerEval;
            ZuiNode* owner = getOwner();
            r = owner ? owner->eval(this) : -1;
            m_flags |= OwnerEval;
        } else {
            r = compile();
        }
    } else {
        ZuiNode* owner = getOwner();
        r = owner ? owner->eval(this) : -1;
        if (r == 0) m_vptr->mark(ZuiVPtr::Valid, true);
    }
    // The evaluation may have moved this plug to another holder (a connection made by the
    // owner or by folding); the old one may be gone.
    m_vptr->mark(ZuiVPtr::Evaluating, false);
    return r;
}

int ZuiPlug::compile() {
    ZuiVPtr::Value old = m_vptr->value;
    preCompile();
    ZuiVPtr* h = m_vptr;
    bool ready = h->cmplr && !(h->typeWord & ZuiVPtr::Compiling) && !h->has(ZuiVPtr::Error);
    if (ready && exprHooks.evaluate) {
        exprHooks.evaluate(this, &h->value);
        for (unsigned i = m_dependencies.getCount(); i-- > 0;)
            if (!m_dependencies[i]->isValid()) m_dependencies[i]->update();
    }
    h = m_vptr;
    h->mark(ZuiVPtr::Valid, true);
    if (!h->cmplr) return -1;

    ZuiPlug* target = nullptr;
    if (!h->has(ZuiVPtr::Error) && !h->has(ZuiVPtr::NotConstant) &&
        !(m_flags & (NoFold | XFunction | NoCurve))) {
        if ((m_flags & Literal) || m_dependencies.getCount() == 0) {
            unCompile();
            h->setExpression(false);
            if (h->type() == StringType) {
                // The result becomes the literal text; a leading ':' is doubled to stay literal.
                ZuiName v(h->value.s);
                bool colon = v.text()[0] == ':' && v.text()[1];
                h->text = colon ? ':' + v : v;
                h->reindex();
                h->value.s = h->text.text() + (colon ? 1 : 0);
            }
        } else if (m_dependencies.getCount() == 1) {
            ZuiPlug* d = m_dependencies[0];
            ZuiName text = h->text;
            if (h->type() == StringType)
                text = trimBlanks(ZuiName(text.text()[0] ? text.text() + 1 : ""));
            if (d->getType() == h->type() && text == d->m_name) target = d;
        }
    }
    if (h->type() != PointerType && old.bits != h->value.bits) {
        for (unsigned i = h->notifyList.getCount(); i-- > 0;) {
            if (i >= h->notifyList.getCount()) continue;
            ZuiPlug* p = h->notifyList[i];
            if (ZuiNode* owner = p->getOwner()) owner->notify(p);
        }
    }
    if (target) {
        connect(target);
        m_flags |= Reference;
    }
    return 0;
}

int ZuiPlug::preCompile() {
    ZuiVPtr* h = m_vptr;
    if (h->cmplr || h->has(ZuiVPtr::Error)) {
        if (!(m_flags & Recompile)) return h->has(ZuiVPtr::Error) ? -1 : 0;
        unCompile();
        setError(0);
        h = m_vptr;
    }
    if (h->typeWord & ZuiVPtr::Compiling)
        ZuiSys::error("%Wpossible variable cross-dependency in %P\n", this);
    uint16_t wasCompiling = h->typeWord & ZuiVPtr::Compiling;
    h->typeWord |= ZuiVPtr::Compiling;
    h->mark(ZuiVPtr::NotConstant, false);

    int r;
    if (exprHooks.prepare) {
        ZuiName source = h->text;
        if (!(m_flags & SourceFile) && h->type() == StringType && source.text()[0] == ':')
            source = ZuiName(source.text() + 1);
        r = exprHooks.prepare(this, source, (m_flags & SourceFile) ? ZuiName() : getFullPathName());
    } else {
        ZuiSys::error("%E%P: no script compiler to compile the expression\n", this);
        r = -1;
    }
    h = m_vptr;
    h->typeWord = uint16_t((h->typeWord & ~ZuiVPtr::Compiling) | wasCompiling);
    setError(r != 0);
    return r;
}

void ZuiPlug::unCompile() {
    ZuiVPtr* h = m_vptr;
    if (h->cmplr && exprHooks.release) exprHooks.release(h);
    h->cmplr = nullptr;
    h->typeWord &= uint16_t(~ZuiVPtr::OwnsScope);
}

int ZuiPlug::reexecute() {
    if (refusedInShare(this, "evaluation")) return -1;
    if (m_flags & OwnerEval) {
        m_flags &= ~OwnerEval;
        ZuiNode* owner = getOwner();
        int r = owner ? owner->eval(this) : -1;
        m_flags |= OwnerEval;
        return r;
    }
    ZuiVPtr* h = m_vptr;
    if (h->cmplr && !h->has(ZuiVPtr::Error) && exprHooks.evaluate)
        return exprHooks.evaluate(this, &h->value);
    return 0;
}

int ZuiPlug::reevaluate() {
    m_vptr->mark(ZuiVPtr::Evaluating, false);
    update();
    return 0;
}
