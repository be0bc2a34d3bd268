// Nodes: the vertices of the graph and the base of every operator, group, curve, settings
// group and widget. A node owns an ordered list of plugs, an ordered list of child nodes and
// a list of hooks; it has a name that makes its full name (the names of its enclosing groups
// and its own, joined by '.') unique in the process, an error count that propagates to its
// ancestors, and eight flags. Pull evaluation reaches a node through its virtual eval,
// invalidation through its virtual notify.
//
// New nodes are put under the global root; creator functions move them under the node on top
// of the root stack (getRoot), so that a group that runs its body collects the nodes it makes.
#pragma once

#include "ZuiArray.h"
#include "ZuiClassName.h"
#include "ZuiName.h"
#include "ZuiPlug.h"

class ZuiFile;
class ZuiScope;
class ZuiNode;
class ZuiNodeNameEntry;

// A small object attached to a node that hears about the node's structural changes.
class ZuiHook {
public:
    enum Event {
        ChildRemoved = 1,
        ChildAdded = 2,
        PlugRemoved = 3,
        PlugAdded = 4,
        Renamed = 5,
        Serialized = 6,
        ErrorAdded = 7,
        PlugConnected = 8,
    };

    // Attaches the hook to the node.
    ZuiHook(ZuiNode* node, const ZuiName& name);
    virtual ~ZuiHook();
    ZuiHook(const ZuiHook&) = delete;
    ZuiHook& operator=(const ZuiHook&) = delete;
    virtual void notify(Event, void*) {}

    ZuiNode* getNode() const { return m_node; }
    const ZuiName& getName() const { return m_name; }

private:
    ZuiNode* m_node;
    ZuiName m_name;
};

class ZuiNode {
public:
    enum Flags {
        NoPublicPlugs = 1,
        Detached = 2,
        Reparenting = 4,
        HasHooks = 8,
        NotSaved = 16,
        PrefixChildNames = 32,
        Flag64 = 64,
        Flag128 = 128,
    };

    // A node and its level in the order of saving; -1 means not computed.
    struct ZuiNodeSlot {
        ZuiNode* node;
        int level;
    };

    // Modes of setName.
    enum NameMode { ForceName = 1, QuietName = 2, NoNameEntry = 4 };

    ZuiNode();
    virtual ~ZuiNode();
    ZuiNode(const ZuiNode&) = delete;
    ZuiNode& operator=(const ZuiNode&) = delete;

    // An input plug of the node changed.
    virtual int notify(ZuiPlug* p);
    // Computes an invalid plug; 0 for success.
    virtual int eval(ZuiPlug* p);
    // Writes the node's statement "name = Class(plug, plug, ...);" when mode is 0 (nothing for
    // a NotSaved node), then tells the hooks (Serialized, with the file). 0, or -1 when a
    // write failed.
    virtual int serialize(ZuiFile& f, int mode);
    virtual int checkInterrupt();
    virtual int bgnExec();
    virtual int endExec();
    // Writes the node's body as script text: its script variables as declarations, then the
    // children's statements in level order (sources before what they feed), with the
    // "// Input nodes" and "// Processing nodes" headers when comments is set. 0, or -1 when
    // a write failed.
    virtual int save(ZuiFile& f, ZuiScope* scope, int comments);
    // Writes the statements of the selected children only, in level order; connections from
    // the other children are written as 0. Closes the file in every case. 0 for success.
    virtual int saveSelection(ZuiFile& f, ZuiPArray<ZuiNode>* selection);
    // The text saveSelection writes, or the null name when nothing was written.
    virtual ZuiName getSelectionSource(ZuiPArray<ZuiNode>* selection);
    virtual void getPublicPlugs(ZuiPArray<ZuiPlug>& out);
    // Moves the animation curves of the node's plugs in time by the offset (defined beside
    // the curve manager, which keeps the curves).
    virtual void retimePlugs(float offset);
    virtual ZuiPlug* getInput(int n);
    virtual ZuiPlug* getOutput();
    virtual void addChild(ZuiNode* c);
    // The image sub-plugs of child c, stowed when it was added (ZuiIPlug::stow), are made:
    // what addChild does with them is done now.
    virtual void childUnstowed(ZuiNode* /*c*/) {}
    virtual void removeChild(ZuiNode* c);
    virtual void setParent(ZuiNode* p);
    virtual const char* getIconName() const;
    virtual ZuiNode* instantiate() const;
    virtual ZuiName className() const;
    // "ZuiNode", the root of the node classes. Node classes declare themselves with
    // ZUI_NODE_CLASS (ZuiClassName.h).
    static const ZuiName& thisClassName();

    static int getNbNode();
    // The number of nodes flagged Detached, destroyed or not yet.
    static int getNbDetached();
    // A plug that the next constructed node takes over.
    static void addUPlug(ZuiPlug* p);

    // Plugs.
    ZuiPlug* addPlug(const ZuiName& name, ZuiId type, ZuiPlug::IO io, int hidden = 0,
                     int first = 0);
    ZuiPlug* addPlug(ZuiPlug* p, int hidden = 0, int first = 0);
    ZuiPlug* addPlugAfter(ZuiPlug* p, const ZuiPlug* ref, int hidden = 0);
    ZuiPlug* addPlugBefore(ZuiPlug* p, const ZuiPlug* ref, int hidden = 0);
    ZuiPlug* getPlug(const ZuiName& name) const;
    ZuiPlug* getPlug(const char* name) const { return getPlug(ZuiName::getString(name)); }
    int getPlugs(ZuiPArray<ZuiPlug>& out, const ZuiName& plugClass, ZuiPlug::IO io) const;
    const ZuiPArray<ZuiPlug>& getPlugs() const { return m_plugs; }
    // The plugs the node owns, in its plug trees or not.
    int getNbOwnedPlugs() const { return m_nbOwnedPlugs; }
    ZuiPlug* getNthPlug(int i) const { return m_plugs[unsigned(i)]; }
    int getNbPlugs() const { return int(m_plugs.getCount()); }
    int setPlug(const ZuiName& plug, int v);
    int setPlug(const ZuiName& plug, float v);
    int setPlug(const ZuiName& plug, double v);
    int setPlug(const ZuiName& plug, const ZuiName& v);
    int setPlug(const ZuiName& plug, const char* v);
    int setPlug(const ZuiName& plug, void* v);
    void disconnect();

    // Children and tree.
    ZuiNode* getParent() const { return m_parent; }
    const ZuiPArray<ZuiNode>& getChildren() const { return m_children; }
    ZuiNode* getNthChild(int i) const { return m_children[unsigned(i)]; }
    int getNbChildren() const { return int(m_children.getCount()); }
    ZuiNode* getChild(const ZuiName& name) const;
    static ZuiNode* findNode(const ZuiName& name);
    ZuiNode* getTopParent();
    ZuiScope* getScopeIfMade() const { return m_scope; }
    // The node's script scope, made on first use nested in the parent node's scope.
    ZuiScope* getScope();

    // Flags.
    void setFlag(int f, int on, int recursive = 0);
    static void setFlag(int f, int on, int recursive, ZuiNode* first, ...); // null-terminated
    int getFlag(int f) const { return (m_flags & f) != 0; }

    // Hooks.
    void addHook(ZuiHook* h);
    void removeHook(ZuiHook* h);
    const ZuiPArray<ZuiHook>& getHooks() const { return m_hooks; }
    ZuiHook* getHook(const ZuiName& name) const;
    void notifyHooks(ZuiHook::Event e, void* data);

    // Errors and interrupts.
    void addError(int n);
    int getError() const { return m_errors; }
    static void setInterrupt();
    static void clearInterrupt();
    static int getInterruptState();
    static void* addInterruptCallback(int (*fn)(void*), void* data);
    static void removeInterruptCallback(void* handle);

    // Automatic plugs: plugs a node class makes when a script names one the node lacks.
    typedef ZuiPlug* (*AutoMake)(const ZuiName& name, ZuiPlug* parent, ZuiNode* node, int arg);
    typedef int (*AutoEval)(ZuiPlug* p);
    static void declareAutoPlug(const ZuiName& name, AutoMake make, AutoEval evaluate);
    ZuiPlug* autoPlug(const ZuiName& name, ZuiPlug* parent, int arg);

    // Names.
    ZuiName getName(int assign = 0);
    ZuiName getDefaultName();
    // The base of the node's default names: its class name, or "_<parent>_<class>" under a
    // parent that prefixes its children's names.
    ZuiName defaultNameBase();
    static ZuiName validNodeName(const ZuiName& name);
    int setName(const ZuiName& name, int mode = 0);
    int setName(const char* name, int mode = 0) { return setName(ZuiName::getString(name), mode); }
    void rename(int enter);
    // Whether the node has a parent below the global root that has no name yet.
    bool parentUnnamed() const;
    void removeNameEntry();
    ZuiName getFullName();
    void updateNodeReference(const ZuiName& oldName, const ZuiName& newName);

    // Order of saving. set_node_level computes the level of slots[i] (one of n slots): -1
    // for a node without connected or compound inputs, 0 for one whose compound inputs are
    // unconnected, else one above its highest source among the slots; a slot whose level is
    // not -1 is left as it is. Inputs that close a cycle among the slots are passed over.
    // compare_node_levels orders slots by level, then by name in byte order (for qsort).
    static void set_node_level(ZuiNodeSlot* slots, unsigned i, unsigned n);
    static int compare_node_levels(const void* a, const void* b);

    // The root stack.
    static void pushRoot(ZuiNode* n);
    static void popRoot();
    static ZuiNode* getRoot();
    static ZuiNode* getGlobalRoot();

private:
    friend class ZuiPlug;
    friend class ZuiNodeNameEntry;
    friend class ZuiScope; // a scope keeps its node's scope pointer in step
    void forgetFullNames();
    // Names the node with its next default name whose full name is free.
    void takeDefaultName();
    void reparent();
    // Sets or clears the Detached flag, keeping the count of detached nodes.
    void markDetached(bool on);

    ZuiNode* m_parent = nullptr;
    ZuiScope* m_scope = nullptr;
    ZuiName m_name;
    ZuiName m_fullName;
    ZuiNodeNameEntry* m_nameEntry = nullptr;
    // Named while its parent had no name yet: the name entry is made when the parent is named.
    bool m_entryDeferred = false;
    int m_errors = 0;
    int m_flags = 0;
    // The plugs whose owner this node is, at any depth of the plug trees; a plug put under a
    // parent plug without owner keeps its owner while it leaves m_plugs.
    int m_nbOwnedPlugs = 0;
    ZuiPArray<ZuiPlug> m_plugs;
    ZuiPArray<ZuiNode> m_children;
    ZuiPArray<ZuiHook> m_hooks;
};
