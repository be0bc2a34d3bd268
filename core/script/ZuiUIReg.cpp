// The UI-hint registry: a hash table of 277 chains keyed by interned names, and the look-up
// of a plug's hint along its alias chain.
#include "ZuiUIReg.h"

#include "ZuiNode.h"
#include "ZuiPlug.h"

ZuiUIReg::ZuiUIReg() {
    for (Entry*& b : m_buckets) b = nullptr;
}

ZuiUIReg::~ZuiUIReg() {
    for (Entry*& b : m_buckets) {
        while (Entry* e = b) {
            b = e->next;
            delete e;
        }
    }
}

ZuiUIReg& ZuiUIReg::instance() {
    // Never deleted: hints stay for the life of the process.
    static ZuiUIReg* reg = new ZuiUIReg;
    return *reg;
}

unsigned ZuiUIReg::bucketOf(const ZuiName& key) {
    return ZuiName::hash(key.text(), key.length()) % nBucket;
}

void ZuiUIReg::idef(const ZuiName& key, const ZuiName& value) {
    Entry*& head = m_buckets[bucketOf(key)];
    for (Entry* e = head; e; e = e->next) {
        if (e->key == key) {
            e->value = value;
            return;
        }
    }
    head = new Entry{key, value, head};
    m_count++;
}

ZuiName ZuiUIReg::iref(const ZuiName& key) const {
    for (Entry* e = m_buckets[bucketOf(key)]; e; e = e->next)
        if (e->key == key) return e->value;
    return ZuiName::nullName;
}

ZuiName ZuiUIReg::def(const ZuiName& key, const ZuiName& value, const ZuiName& hint) {
    if (key.isNull() || value.isNull()) return key;
    instance().idef(key.addSep(hint, '.'), value);
    return key;
}

ZuiName ZuiUIReg::ref(const ZuiNode* n, const ZuiName& hint) {
    if (!n) return ZuiName::nullName;
    return instance().iref(n->className().addSep(hint, '.'));
}

ZuiName ZuiUIReg::ref(const ZuiPlug* p, const ZuiName& hint) {
    if (!p) return ZuiName::nullName;
    const ZuiUIReg& reg = instance();
    // Follow the aliases to the plug they expose. The alias whose class is asked second is
    // the first one of the chain that is not a control, or the last one when all are.
    const ZuiPlug* alias = nullptr;
    const ZuiPlug* lastAlias = nullptr;
    while (p->getFlag(ZuiPlug::Forward) && p->getInput()) {
        if (!alias && !p->getFlag(ZuiPlug::Control)) alias = p;
        lastAlias = p;
        p = p->getInput();
    }
    if (!alias) alias = lastAlias;

    ZuiName tail = p->getName().addSep(hint, '.');
    if (const ZuiNode* owner = p->getOwner()) {
        ZuiName v = reg.iref(owner->className().addSep(tail, '.'));
        if (!v.isNull()) return v;
    }
    if (alias && alias->getOwner()) {
        ZuiName v = reg.iref(alias->getOwner()->className().addSep(tail, '.'));
        if (!v.isNull()) return v;
    }
    return reg.iref(tail);
}
