// Scopes: the symbol tables of the script language. Scopes form the same tree as the nodes:
// every node has a scope nested in its parent node's scope, and the global root's scope is
// the global scope, so a name in a plug expression is found first among the node's own plugs,
// inner nodes and variables, then in the enclosing groups, up to the globals. Blocks, struct
// bodies, included files and evaluation contexts make further scopes; a peer scope shares
// its names with the ring of scopes it was made from.
//
// Besides finding names a scope lays out and holds the frame of its local variables, turns
// declared script variables of plug type into plugs of the enclosing node, and installs on
// demand the names of plugs and inner nodes.
#pragma once

#include "ZuiArray.h"
#include "ZuiPAlloc.h"
#include "ZuiToken.h"
#include "ZuiType.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZuiFile;
class ZuiNode;
class ZuiPlug;
class ZuiSymbol;

class ZuiScope {
    ZUI_DECLARE_POOL

    // The name spaces. Constants (0 and 1) always live in the global scope.
    enum Space {
        Constants = 0, // constants other than strings
        Strings = 1,   // string constants
        Variables = 2, // variables, parameters, plug and node names, "this", "thisScope"
        Functions = 3,
        Labels = 4,
        Types = 5, // type names and struct and union tags
        Temporaries = 6,
        NbSpace = 7,
    };

    enum Flags : unsigned {
        IncludeText = 0x1, // holds included text; handed on to every scope made from it
        StaticFrame = 0x2, // the frame is allocated once and kept
    };

    // Buckets per name space.
    static const unsigned nBucket = 251;
    // "_include_", the name of the variable that records an included text.
    static const ZuiName includeName;

    // A scope nested in parent (kind 0) or a peer of it (any other kind); a null parent is
    // the global scope.
    ZuiScope(ZuiScope* parent, int kind);
    // Builds the global scope, storing it through global before it defines its first name.
    explicit ZuiScope(ZuiScope** global);
    ~ZuiScope();
    ZuiScope(const ZuiScope&) = delete;
    ZuiScope& operator=(const ZuiScope&) = delete;

    static ZuiScope* getGlobal();

    // Destroys the script variable plugs, every symbol and the frame and the peers it owns,
    // then drops the types no longer named.
    void clear();
    // Takes a peer of its ring into its keeping (the scope of an included text, which no
    // compiled tree owns): clear and the destructor delete it.
    void adoptPeer(ZuiScope* peer);
    bool isEmpty() const;

    ZuiScope* getParent() const;
    // Sets the parent on the ring member that holds it; answers the old one. Null changes
    // nothing.
    ZuiScope* setParent(ZuiScope* parent);
    ZuiNode* getNode() const;
    void setNode(ZuiNode* node) { m_node = node; }
    // The qualified name: the parent's, "::" and the scope's own.
    ZuiName getName() const;
    void setName(const ZuiName& name) { m_name = name; }
    ZuiScope* getRing() const { return m_ring; }
    int getLevel() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    unsigned getFlags() const { return m_flags; }
    void setFlags(unsigned flags) { m_flags = (unsigned char)flags; }
    int getFrameSize() const { return m_frameSize; }
    // The static frame. Whoever asks may write it at will, so from then on the scope reads
    // every word of it when told what is dead.
    void* getFrame() const {
        m_frameShared.store(true, std::memory_order_relaxed);
        return m_frame;
    }
    // The word that holds the static frame, whose address the symbols of laid-out variables
    // hold. The frames of activations (a fresh one each time the node that owns the scope
    // runs) belong to the thread running them: the interpreter keeps them, keyed by this
    // word, and never stores them here, so several threads may run one scope's code at once.
    void* const* getFrameWord() const { return &m_frame; }
    const ZuiPArray<ZuiPlug>& getVarPlugs() const { return m_varPlugs; }

    // Calls fn(arg, symbol) for every symbol of the space, bucket by bucket; with ring
    // non-zero also for the other scopes of the ring.
    void enumSymbols(Space space, int ring, void (*fn)(void*, const ZuiSymbol*), void* arg);
    // Writes the saved form of what the scopes of the ring that hold their own text (not an
    // included file's) declare: the include lines, the extern blocks and the script
    // functions. Answers 0, or -1 when a write failed.
    int save(ZuiFile& f);

    // A new symbol of the token at the head of its bucket; an existing one is not looked for.
    ZuiSymbol* install(const ZuiToken& token, Space space);
    // The symbol of a name in a space. local: 0 searches every enclosing scope, positive this
    // scope only, negative up to the first scope that belongs to a node. plug: the plug whose
    // expression is being compiled, or null.
    ZuiSymbol* find(const ZuiName& name, Space space, int local, ZuiPlug* plug);
    const ZuiType* findType(const ZuiName& name);
    ZuiSymbol* defType(const ZuiName& name, const ZuiType& type);
    ZuiType defAggregate(const ZuiName& tag, ZuiId kind);
    ZuiSymbol* defVar(const ZuiToken& token, const ZuiType& type);
    ZuiSymbol* defExternVar(const ZuiToken& token, const ZuiType& type, void* address);
    ZuiSymbol* defCst(const ZuiToken& token);
    ZuiSymbol* defLocal(const ZuiType& type);
    ZuiSymbol* defTmp(const ZuiType& type);
    ZuiSymbol* defLab(const ZuiToken& token);
    ZuiSymbol* genLab();

    // Lays out the frame of the variables not yet laid out; with isStatic the frame is
    // allocated (or grown) and kept.
    void allocateStack(int isStatic);
    void freeStack();
    // Drops the names of plugs being destroyed and of nodes being detached: in every scope of
    // the ring, each variable of plug or node type that holds a dying plug, a plug whose owner
    // is detached, or a detached node.
    void removeDeadVariables();
    // The same, told what is dead: `detached`, a detached node, with every plug it owns, and
    // `dying`, a dying plug, with the plugs of its tree flagged dying (either may be null).
    // While nothing else is dead anywhere, a scope looks the dead up in the record of what
    // its static frame's node and plug slots hold (or, once the frame was handed out, reads
    // every word of the frame) and reads its variables not laid out there; it looks at
    // every variable only when the frame may hold one of the dead.
    void removeDeadVariables(ZuiNode* detached, ZuiPlug* dying);
    void checkUnused() {}

    // Whether a variable of the type designates a node or a plug: the variables that
    // removeDeadVariables removes.
    static bool designatesObject(const ZuiType& type);
    // Keeping the record of what the static frames hold. The code that runs a variable of
    // node or plug type stores to its frame slot through storeObject (s, the variable; slot,
    // the address that its frame gives) and reports through slotAddressTaken every other
    // use of the slot's address than a load: the variable's scope then reads its whole
    // frame when told what is dead, as it does after getFrame.
    static void storeObject(const ZuiSymbol* s, void* slot, void* object);
    static void slotAddressTaken(const ZuiSymbol* s);

private:
    // The ring member that holds the parent (itself first), or null.
    const ZuiScope* parentHolder() const;
    ZuiSymbol* findHere(const ZuiName& name, Space space, ZuiPlug* plug);
    ZuiSymbol* findPlugOrNode(const ZuiName& name, ZuiPlug* plug);
    ZuiSymbol* installValue(const ZuiName& name, const ZuiType& type, void* value, unsigned flags);
    ZuiSymbol* installCounted(Space space, const ZuiType& type);
    // This scope's part of removeDeadVariables: every variable looked at.
    void removeDead();
    // This scope's part of removeDeadVariables(node, plug), given the n addresses of the dead
    // in increasing order.
    void removeDeadAmong(const uintptr_t* dead, unsigned n);
    // Whether a laid-out variable may hold one of the n dead (sorted): one of them in the
    // record of the node and plug slots, or, once the frame was handed out, in any word.
    bool frameMayHold(const uintptr_t* dead, unsigned n);
    // Forgets the record of the frame's node and plug slots.
    void dropObjects();
    // Lists anew the variables without a place in the frame.
    void listUnplaced();
    // Where a search of a space for a name begins: the newest symbol of the name, found
    // through the space's index, or the head of the name's chain while it has no index.
    ZuiSymbol* firstOf(const ZuiName& name, Space space);
    // Takes a dead variable out of the scope, which no longer finds it by its name. Code
    // compiled with it may still be running (a statement that renames the node of a variable
    // that the next statements read) or kept (a document's code): the symbol lives on, its
    // place in the frame with it, until the scope is cleared.
    void retireSymbol(ZuiSymbol* s);
    // A symbol of the scope is going: the indexes and the list forget it.
    friend class ZuiSymbol;
    void forget(ZuiSymbol* s);
    // The indexes forget a symbol, which is still in its chain.
    void unindex(const ZuiSymbol* s);
    void dropIndexes();

    ZuiScope* m_parent;
    ZuiScope* m_ring;
    ZuiSymbol** m_tables[NbSpace];
    // Beside the chains, a hash index of the names of each space whose chains grew long;
    // null until one did.
    struct NameIndex;
    NameIndex* m_indexes;
    int m_level;
    int m_counter;
    int m_frameSize;
    unsigned m_frameBytes; // the bytes allocated at m_frame
    void* m_frame;
    // What the static frame's slots of node and plug variables hold (made when first asked,
    // kept by storeObject), while the frame was not handed out; null until asked.
    struct ObjectIndex;
    ObjectIndex* m_objects;
    ZuiPArray<ZuiPlug> m_varPlugs;
    // Every variable not laid out in the frame (and some that were laid out since): those
    // whose value the words of the frame do not show. A symbol that leaves the frame other
    // than by freeStack holds constant data, never a plug or a node.
    ZuiPArray<ZuiSymbol> m_unplaced;
    ZuiNode* m_node;
    ZuiName m_name;
    unsigned char m_flags;
    // An address within the static frame was handed out (getFrame, slotAddressTaken).
    mutable std::atomic<bool> m_frameShared;
    std::vector<ZuiScope*> m_ownedPeers;
    // The retired symbols (retireSymbol), chained through their next links.
    ZuiSymbol* m_retired = nullptr;
};
