// Image formats and render nodes: two process-wide registries that scripts fill, usually from
// the start-up files. An image format names a combination of image size, pixel aspect,
// viewer aspect ratio, frame rate and timecode mode; the script document turns a format name
// into its default image values and finds the name of the format its values match. A render
// node is a small status record (state, status message, frame) of one render slot; with
// parallel frames a slot name gets one node per frame rendered at once.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"
#include "ZuiNode.h"

class ZuiFormatType {
public:
    // "Custom": the name of every combination that matches no registered format.
    static const ZuiName customTypeNm;
    // The registry in registration order; null until first used.
    static ZuiPArray<ZuiFormatType>* list;
    // The registry holds at most this many formats.
    static const unsigned maxFormats = 65535;

    ZuiFormatType(const ZuiName& name, int width, int height, float aspect, float viewerAspect,
                  float framesPerSecond, const ZuiName& timecodeMode);

    // Makes the empty registry when there is none.
    static void init();
    // Registers a format; one registered under the same name is replaced in its place, so
    // format menus keep their order.
    static void defFormatType(const ZuiName& name, int width, int height, float aspect,
                              float viewerAspect, float framesPerSecond,
                              const ZuiName& timecodeMode);
    // The format of that name, or null.
    static ZuiFormatType* refFormatType(const ZuiName& name);
    // The name of the first registered format with exactly these values (floats compared
    // exactly), or "Custom".
    static ZuiName getFormat(int width, int height, float aspect, float viewerAspect,
                             float framesPerSecond, const ZuiName& timecodeMode);

    ZuiName name;
    int width;
    int height;
    float aspect; // pixel aspect
    float viewerAspect;
    float framesPerSecond;
    ZuiName timecodeMode;
};

class ZuiRenderNode : public ZuiNode {
public:
    // The list of render nodes, which owns them; deleted with them when the library goes.
    class RenderNodeList {
    public:
        ~RenderNodeList();
        // Makes the empty list when there is none.
        static void init();
        // Adds a node; a listed node with the same render name is deleted and the new one
        // takes its place.
        static void defRenderNode(ZuiRenderNode* node);
        static ZuiPArray<ZuiRenderNode>* list;
    };
    static RenderNodeList renderNodeList;

    // Longest base name kept; a longer one is cut.
    static const unsigned maxBaseName = 31;

    // The plugs nodeState (1), nodeStatusMsg and nodeFrame (empty), and the fields. The node
    // itself stays unnamed: the list knows it by its render name.
    ZuiRenderNode(const ZuiName& renderName, const char* baseName, int count, short index);
    ~ZuiRenderNode() override;

    // Defines the render nodes of a slot name: count nodes named "name(0)", "name(1)", ...
    // when sys.renderParallelFrames is 1, else one node under the name itself.
    static void defRenderNode(const char* name, int count);

    const ZuiName& getRenderName() const { return m_renderName; }
    const char* getBaseName() const { return m_baseName; }
    int getCount() const { return m_count; }
    short getIndex() const { return m_index; }

private:
    ZuiName m_renderName;
    char m_baseName[maxBaseName + 1];
    int m_count;
    short m_index;
};

// Script built-ins.
extern "C" {
void DefFormatType(const char* name, int width, int height, float aspect, float viewerAspect,
                   float framesPerSecond, const char* timecodeMode);
// "Custom" and the name of every registered format, in registration order, joined by '|'.
const char* FormatList();
void DefRenderNode(const char* name, int count);
}
