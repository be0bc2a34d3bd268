// What the files of the plug share: ZuiPlug.cpp holds the holders, the plug tree and the
// flags, ZuiPlugConnect.cpp connections and dependencies, ZuiPlugWrite.cpp the writes and
// invalidation, ZuiPlugRead.cpp the reads, keys, texts and the computing of values.
#ifndef ZUI_PLUG_PARTS_H
#define ZUI_PLUG_PARTS_H

#include "ZuiPlug.h"
#include "ZuiSys.h"
#include "ZuiThread.h"

#include <atomic>

namespace ZuiPlugParts {

// Counted for scopes, which look at every variable only while some plug other than the ones
// they are told of is dying.
extern std::atomic<int> dyingCount;

// A plug whose evaluation or invalidation needed another segment of stack and found no memory
// for it: the graph cannot be worked on, and going on without that part would write images
// made of wrong values. The program ends as on any failed allocation, with the plug (its node)
// and the depth reached named, status 1, the temporaries of the files being written removed.
// Nothing here evaluates a plug, which would need the stack that is missing.
[[noreturn]] void noStackLeft(const ZuiPlug* p);

// The graph belongs to the thread that evaluates it: code running in a share of a fork of
// the worker pool does pixel work only and never writes, connects or starts the evaluation
// of a plug (ZuiEval.h). Debug and sanitizer builds report such a breach as an internal error and
// refuse it; answers true then.
inline bool refusedInShare(const ZuiPlug* p, const char* what) {
#if ZU_CHECK_FORK_SHARES
    if (ZuiThread::inForkShare()) {
        ZuiSys::error("%X%s of %P inside a share of the worker pool\n", what, p);
        return true;
    }
#else
    (void)p;
    (void)what;
#endif
    return false;
}

// Removes a plug from a holder list by moving the last plug into its slot; the positions are
// kept in the plugs (the member `index` names which of the two).
inline void removeFromList(ZuiPArray<ZuiPlug>& list, int& index, int ZuiPlug::*indexOf) {
    if (index < 0) return;
    unsigned last = list.getCount() - 1;
    if (unsigned(index) != last) {
        ZuiPlug* moved = list[last];
        list[unsigned(index)] = moved;
        moved->*indexOf = index;
    }
    list.resize(last);
    index = -1;
}

// The same for a list whose positions are not kept: `index` is where the plug stands.
inline void removeFromList(ZuiPArray<ZuiPlug>& list, int index) {
    unsigned last = list.getCount() - 1;
    if (unsigned(index) != last) list[unsigned(index)] = list[last];
    list.resize(last);
}

inline bool validType(ZuiId t) {
    return t == ZuiPlug::IntType || t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType ||
           t == ZuiPlug::PointerType || t == ZuiPlug::StringType;
}

// Leading and trailing spaces and tabs removed.
ZuiName trimBlanks(const ZuiName& s);

// The compiler's entry points, which the script library installs.
extern ZuiPlug::ZuiExprHooks exprHooks;

} // namespace ZuiPlugParts

#endif
