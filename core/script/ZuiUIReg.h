// The UI-hint registry: one process-wide table of text hints that parameter panels need
// about plugs and nodes and that the plugs do not carry (which control to build, a button's
// label, whether a file plug gets a browse button, the entries of a menu). Hints are stored
// under dotted keys: "<node class>.<plug>.<hint>" for a plug, "<node class>.<hint>" for a
// node, and "<plug>.<hint>" as the fall-back for a plug of any class. The registration
// functions of the parameter controls store hints with def; the controls read them back with
// ref. Hints are never removed; the registry has no lock (one thread at a time).
#pragma once

#include "ZuiName.h"

class ZuiNode;
class ZuiPlug;

class ZuiUIReg {
public:
    static const unsigned nBucket = 277;

    struct Entry {
        ZuiName key;
        ZuiName value;
        Entry* next;
    };

    ZuiUIReg();
    ~ZuiUIReg();
    ZuiUIReg(const ZuiUIReg&) = delete;
    ZuiUIReg& operator=(const ZuiUIReg&) = delete;

    // Stores `value` under key "." hint (key alone when hint is empty), replacing an earlier
    // value; nothing when key or value is the null name. `key` is a class name, or a class
    // name and a plug name joined by '.'. Returns key.
    static ZuiName def(const ZuiName& key, const ZuiName& value, const ZuiName& hint);
    // The hint of a plug: under the class of the plug's owner, then (for an alias of an inner
    // plug) under the class of the node that exposes the alias, then under the plug's name
    // alone; the null name when none.
    static ZuiName ref(const ZuiPlug* p, const ZuiName& hint);
    // The hint of a node: under its class name; the null name when none (or for no node).
    static ZuiName ref(const ZuiNode* n, const ZuiName& hint);
    // The process's registry, made empty on first use.
    static ZuiUIReg& instance();

    void idef(const ZuiName& key, const ZuiName& value);
    ZuiName iref(const ZuiName& key) const;
    unsigned nEntry() const { return m_count; }

private:
    static unsigned bucketOf(const ZuiName& key);

    Entry* m_buckets[nBucket];
    unsigned m_count = 0;
};
