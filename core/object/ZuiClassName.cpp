// The class-name registry: three chained tables of 277 buckets (parents, equivalences and
// children) keyed by the hash of the class name's text and compared by name handle. The
// bucket arrays are zero-initialised statics, so they are ready before any dynamic
// initialisation runs; entries are allocated once and live for the process.
#include "ZuiClassName.h"

#include "ZuiLock.h"
#include "ZuiSys.h"

#include <cstdio>
#include <vector>

namespace {

const unsigned nBucket = 277;

// An entry of the parent or the equivalence table.
struct NameEntry {
    ZuiName cls;
    ZuiName value;
    NameEntry* next;
};

NameEntry* parentTable[nBucket];
NameEntry* equivTable[nBucket];
KeyMultValueEntry* childTable[nBucket];
// Registration normally runs on the main thread, but a plug-in may be loaded from another
// one; the tables are short critical sections under one lock word.
ZuiLockWord tableLock;

unsigned bucketOf(const ZuiName& n) {
    return ZuiName::hash(n.text(), n.length()) % nBucket;
}

NameEntry* findIn(NameEntry* const* table, const ZuiName& cls) {
    for (NameEntry* e = table[bucketOf(cls)]; e; e = e->next)
        if (e->cls == cls) return e;
    return nullptr;
}

KeyMultValueEntry* findKey(const ZuiName& key) {
    for (KeyMultValueEntry* e = childTable[bucketOf(key)]; e; e = e->next)
        if (e->key == key) return e;
    return nullptr;
}

// A new key goes to the head of an empty bucket and to the end of the chain otherwise.
KeyMultValueEntry* refKey(const ZuiName& key) {
    if (KeyMultValueEntry* e = findKey(key)) return e;
    KeyMultValueEntry* e = new KeyMultValueEntry(key);
    KeyMultValueEntry** link = &childTable[bucketOf(key)];
    while (*link) link = &(*link)->next;
    *link = e;
    return e;
}

// Records cls -> value in a table and, unless the record conflicts with an earlier one,
// adds cls to the children of parent. A conflict keeps the first record and is reported
// after the lock is released.
ZuiName record(NameEntry** table, const ZuiName& cls, const ZuiName& value, const ZuiName& parent) {
    bool conflict = false;
    {
        ZuiLockGuard guard(tableLock);
        if (NameEntry* e = findIn(table, cls)) {
            conflict = e->value != value;
        } else {
            NameEntry*& head = table[bucketOf(cls)];
            head = new NameEntry{cls, value, head};
        }
        if (!conflict) refKey(parent)->addValue(cls);
    }
    if (conflict) ZuiSys::error("%Xduplicate class name %s\n", cls.text());
    return cls;
}

ZuiName lookup(NameEntry* const* table, const ZuiName& cls) {
    ZuiLockGuard guard(tableLock);
    NameEntry* e = findIn(table, cls);
    return e ? e->value : ZuiName::nullName;
}

// The children of cls, most recently registered first.
std::vector<ZuiName> childrenOf(const ZuiName& cls) {
    std::vector<ZuiName> out;
    ZuiLockGuard guard(tableLock);
    if (KeyMultValueEntry* e = findKey(cls))
        for (KeyMultValueEntry::Value* v = e->values; v; v = v->next) out.push_back(v->name);
    return out;
}

// Prints cls and, unless it is already on the path from the listing's root (a class
// registered as its own ancestor), the tree below it.
void printTree(const ZuiName& cls, int indent, std::vector<ZuiName>& path) {
    std::vector<ZuiName> children = childrenOf(cls);
    std::printf("%*s%s%s\n", indent, "", children.empty() ? "" : "+", cls.text());
    for (const ZuiName& p : path)
        if (p == cls) return;
    path.push_back(cls);
    for (auto it = children.rbegin(); it != children.rend(); ++it) printTree(*it, indent + 2, path);
    path.pop_back();
}

// The root of the node classes; the classes below it register themselves where they are
// defined.
struct Registrar {
    Registrar() { ZuiClassName::registerClassName(ZuiName("ZuiNode"), ZuiName::nullName); }
} registrar;

} // namespace

void KeyMultValueEntry::addValue(const ZuiName& value) {
    if (!hasValue(value)) values = new Value{value, values};
}

bool KeyMultValueEntry::hasValue(const ZuiName& value) const {
    for (Value* v = values; v; v = v->next)
        if (v->name == value) return true;
    return false;
}

ZuiName ZuiClassName::registerClassName(const ZuiName& cls, const ZuiName& parent) {
    return record(parentTable, cls, parent, parent);
}

ZuiName ZuiClassName::registerEquivName(const ZuiName& cls, const ZuiName& equivalent,
                                        const ZuiName& parent) {
    return record(equivTable, cls, equivalent, parent);
}

ZuiName ZuiClassName::findParent(const ZuiName& cls) {
    return lookup(parentTable, cls);
}

ZuiName ZuiClassName::findEquiv(const ZuiName& cls) {
    return lookup(equivTable, cls);
}

void ZuiClassName::findChildren(const ZuiName& cls, ZuiPArray<ZuiName>& out) {
    for (const ZuiName& child : childrenOf(cls)) out.append(new ZuiName(child));
}

void ZuiClassName::printNode(const ZuiName& cls, int indent) {
    std::vector<ZuiName> path;
    printTree(cls, indent < 0 ? 0 : indent, path);
    std::fflush(stdout);
}

const char* FindParent(const char* cls) {
    ZuiName parent = ZuiClassName::findParent(ZuiName::getString(cls));
    return parent.isNull() ? nullptr : parent.text();
}
