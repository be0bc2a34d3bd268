// The registries of image formats and render nodes, and the script functions that fill them.
// Both are linear lists in registration order: a name is defined once, and defining it again
// replaces the entry in its place.
#include "ZuiFormat.h"

#include "ZuiGlobals.h"
#include "ZuiSys.h"

#include <climits>
#include <cstdio>

// ---------------------------------------------------------------------------------------
// Image formats

const ZuiName ZuiFormatType::customTypeNm("Custom");
// Static storage makes this null before any constructor runs, so init() can tell a missing
// registry from an empty one however early the first call comes.
ZuiPArray<ZuiFormatType>* ZuiFormatType::list;

ZuiFormatType::ZuiFormatType(const ZuiName& n, int w, int h, float a, float va, float fps,
                             const ZuiName& tc)
    : name(n), width(w), height(h), aspect(a), viewerAspect(va), framesPerSecond(fps),
      timecodeMode(tc) {}

void ZuiFormatType::init() {
    if (!list) list = new ZuiPArray<ZuiFormatType>;
}

// The new format is built before the search, so its values are copied even if name or timecodeMode
// refers into the entry about to be deleted. Replacing an entry ends the life of the old object,
// so a pointer from refFormatType must not be kept across a later definition of the same name.
void ZuiFormatType::defFormatType(const ZuiName& name, int width, int height, float aspect,
                                  float viewerAspect, float framesPerSecond,
                                  const ZuiName& timecodeMode) {
    init();
    ZuiFormatType* f =
        new ZuiFormatType(name, width, height, aspect, viewerAspect, framesPerSecond, timecodeMode);
    for (unsigned i = 0; i < list->getCount(); i++) {
        if ((*list)[i]->name == name) {
            delete (*list)[i];
            (*list)[i] = f;
            return;
        }
    }
    // Tested only after the search found no match, so a full registry still accepts a new
    // definition of a name it already holds.
    if (list->getCount() >= maxFormats) {
        ZuiSys::error("%Etoo many image formats, %s is not registered\n", name.text());
        delete f;
        return;
    }
    list->append(f);
}

// The registry keeps ownership of the format it returns; callers must not delete it.
ZuiFormatType* ZuiFormatType::refFormatType(const ZuiName& name) {
    init();
    for (ZuiFormatType* f : *list)
        if (f->name == name) return f;
    return nullptr;
}

ZuiName ZuiFormatType::getFormat(int width, int height, float aspect, float viewerAspect,
                                 float framesPerSecond, const ZuiName& timecodeMode) {
    init();
    for (ZuiFormatType* f : *list) {
        // Exact comparison means that 29.97 does not match a format registered with 30. Of two
        // formats with equal values, the one earlier in the list gives the name.
        if (f->width == width && f->height == height && f->aspect == aspect &&
            f->framesPerSecond == framesPerSecond && f->timecodeMode == timecodeMode &&
            f->viewerAspect == viewerAspect)
            return f->name;
    }
    return customTypeNm;
}

extern "C" void DefFormatType(const char* name, int width, int height, float aspect,
                              float viewerAspect, float framesPerSecond, const char* timecodeMode) {
    ZuiFormatType::defFormatType(ZuiName::getString(name), width, height, aspect, viewerAspect,
                                 framesPerSecond, ZuiName::getString(timecodeMode));
}

extern "C" const char* FormatList() {
    ZuiFormatType::init();
    ZuiName names = ZuiFormatType::customTypeNm;
    for (ZuiFormatType* f : *ZuiFormatType::list) names = names.addSep(f->name, '|');
    return names.text();
}

// ---------------------------------------------------------------------------------------
// Render nodes

ZuiRenderNode::RenderNodeList ZuiRenderNode::renderNodeList;
ZuiPArray<ZuiRenderNode>* ZuiRenderNode::RenderNodeList::list;

ZuiRenderNode::RenderNodeList::~RenderNodeList() {
    if (!list) return;
    // The nodes are deleted one by one before the array that points to them; clearing the pointer
    // afterwards lets a later init() start a new list.
    for (unsigned i = list->getCount(); i-- > 0;) delete (*list)[i];
    delete list;
    list = nullptr;
}

void ZuiRenderNode::RenderNodeList::init() {
    if (!list) list = new ZuiPArray<ZuiRenderNode>;
}

// Takes ownership of node, which must come from new and not be listed yet: a listed node would
// match its own name and be deleted before being stored again.
void ZuiRenderNode::RenderNodeList::defRenderNode(ZuiRenderNode* node) {
    init();
    for (unsigned i = 0; i < list->getCount(); i++) {
        if ((*list)[i]->m_renderName == node->m_renderName) {
            delete (*list)[i];
            (*list)[i] = node;
            return;
        }
    }
    list->append(node);
}

ZuiRenderNode::ZuiRenderNode(const ZuiName& renderName, const char* baseName, int count,
                             short index)
    : m_renderName(renderName), m_count(count), m_index(index) {
    addPlug(ZuiName("nodeState"), ZuiPlug::IntType, ZuiPlug::Input)->set(1);
    addPlug(ZuiName("nodeStatusMsg"), ZuiPlug::StringType, ZuiPlug::Output)->set(ZuiName());
    addPlug(ZuiName("nodeFrame"), ZuiPlug::StringType, ZuiPlug::Output)->set(ZuiName());
    // Cuts the name to 31 characters plus the terminator; a null name is stored as empty text.
    snprintf(m_baseName, sizeof m_baseName, "%s", baseName ? baseName : "");
}

ZuiRenderNode::~ZuiRenderNode() {}

void ZuiRenderNode::defRenderNode(const char* name, int count) {
    ZuiPlug* parallel = ZuiGlobals::ref(ZuiName("sys.renderParallelFrames"), ZuiPlug::IntType, 1);
    // With the plug at 1, a count of 4 gives "name(0)" to "name(3)", a count of 1 gives the plain
    // name, and zero or less defines nothing. Without the plug, or at another value, one node is
    // made, though it still records the count passed in.
    int n = parallel && parallel->asInt() == 1 ? count : 1;
    // Indexes are 16-bit.
    if (n > SHRT_MAX) n = SHRT_MAX;
    ZuiName base = ZuiName::getString(name ? name : "");
    // The clamp to 32767 lets i reach n and end the loop without overflowing a short.
    for (short i = 0; i < n; i++) {
        ZuiName renderName = n != 1 ? ZuiName::sprintf("%s(%d)", base.text(), int(i)) : base;
        RenderNodeList::defRenderNode(new ZuiRenderNode(renderName, base.text(), count, i));
    }
}

extern "C" void DefRenderNode(const char* name, int count) {
    ZuiRenderNode::defRenderNode(name, count);
}
