// The paint node, script command QuickPaint: hand-painted strokes over an image. It is an
// N-input operator (ZuiNadic, sizing mode 2: whole frames at the working depth) with the
// image painted on, "In1", and the image that reveal strokes uncover, "In2". "In1" reaches
// the base through an inner crop, whose identity, channels and domain the node reports while
// no stroke is visible; the base's image cache keys on "_cacheIds".
//
// The node owns its strokes (ZuiRStroke): those painted, in order, and those stepped back by
// undo. The "state" plug packs the current tool (above the low four bits) and the channel
// mask (red 8, green 4, blue 2, alpha 1) that new strokes paint.
#pragma once

#include "ZuiBData.h"
#include <cstdint>
#include <vector>
#include "ZuiIRect.h"
#include "ZuiNadic.h"
#include "ZuiFx.h"
#include "ZuiPlugTable.h"

class ZuiNCrop;
class ZuiRetoucher;
class ZuiRStroke;
class ZuiThread;

// One brush sample, as every worker painting it reads it: the node and stroke, the sample's
// opacity, the stroke's motion since its previous point (stroke coordinates), the pixel
// position of the brush mask's top-left corner, and an optional clip rectangle.
struct ZuiPInfo {
    ZuiRetoucher* node;
    ZuiRStroke* stroke;
    float opacity;
    float dx, dy;
    int x, y;
    bool clipped;
    ZuiIRect clip;
};

// The node's plugs in order: P(member, name, type, default, flags), those made before the
// two image inputs, then the rest. The type is a ZuiPlugSpec type; a null default leaves the
// plug to the constructor. Flags: the plug's own as it is made (Output, Hidden, Notify,
// Forward, NoFold, XFunction), Notified (the node follows the plug's changes once every
// default is set), and the layouts of the script function's settings, which it reads in
// table order after the version text: Saved (a setting of "v1.10", the layout the saved
// statement writes), V102 (of "v1.02" and "v1.01"; the oldest "v1.01" data lacks pFrame, which
// the number of texts tells) and NoVersion (of data without a version). The older layouts are
// fixed: a new setting is Saved alone. Sourced: the saved statement writes what the plug
// reads from when it is connected (ZuiPlug::Control while it saves).
#define ZUI_QUICKPAINT_FIRST_PLUGS(P)                                                              \
    P(damagedRegion, "damagedRegion", Pointer, nullptr, Output | Hidden)                           \
    P(canvasRegion, "canvasRegion", Pointer, nullptr, Output | Hidden)                             \
    P(state, "state", Int, "15", Hidden)                                                           \
    P(pBackward, "pBackward", Int, "0", Hidden)                                                    \
    P(pForward, "pForward", Int, "0", Hidden)                                                      \
    P(pSShow, "pSShow", Int, "1", Hidden)
#define ZUI_QUICKPAINT_PLUGS(P)                                                                    \
    P(cacheIds, "_cacheIds", String, nullptr, Hidden)                                              \
    P(xCloneOffset, "xCloneOffset", Float, "-50", Hidden)                                          \
    P(yCloneOffset, "yCloneOffset", Float, "-50", Hidden)                                          \
    P(version, "version", String, "v1.10", Hidden)                                                 \
    P(red, "red", Float, "1", Saved | V102 | Sourced)                                              \
    P(green, "green", Float, "1", Saved | V102 | NoVersion | Sourced)                              \
    P(blue, "blue", Float, "1", Saved | V102 | NoVersion | Sourced)                                \
    P(alpha, "alpha", Float, "1", Saved | V102 | NoVersion | Sourced)                              \
    P(cRed, "_cred", Float, "1", Hidden | Notify | Forward)                                 \
    P(cGreen, "_cgreen", Float, "1", Hidden | Notify | Forward)                             \
    P(cBlue, "_cblue", Float, "1", Hidden | Notify | Forward)                               \
    P(pFrame, "pFrame", Int, nullptr, Hidden | Notified | Saved | V102)                            \
    P(strokeStart, "strokeStart", Float, "0", Hidden)                                              \
    P(strokeEnd, "strokeEnd", Float, "0", Hidden)                                                  \
    P(strokeSize, "strokeSize", Float, "0", Hidden)                                                \
    P(strokeAspect, "strokeAspect", Float, "0", Hidden)                                            \
    P(strokeOpacity, "strokeOpacity", Float, "0", Hidden)                                          \
    P(strokeTool, "strokeTool", Int, "0", Hidden)                                                  \
    P(strokeSoft, "strokeSoft", Int, "0", Hidden)                                                  \
    P(strokeXOff, "strokeXOff", Float, "0", Hidden)                                                \
    P(strokeYOff, "strokeYOff", Float, "0", Hidden)                                                \
    P(strokeRed, "strokeRed", Float, "0", Hidden)                                                  \
    P(strokeGreen, "strokeGreen", Float, "0", Hidden)                                              \
    P(strokeBlue, "strokeBlue", Float, "0", Hidden)                                                \
    P(strokeAlpha, "strokeAlpha", Float, "0", Hidden)                                              \
    P(snapshotInterval, "snapshotInterval", Int, "20", Saved | V102 | NoVersion | Sourced)         \
    P(brushSize, "brushSize", Float, "30", Saved | V102 | NoVersion | Sourced)                     \
    P(aspectRatio, "aspectRatio", Float, "1", Saved | V102 | NoVersion | Sourced)                  \
    P(opacity, "opacity", Float, "1", Saved | Sourced)                                             \
    P(maxPressure, "maxPressure", Float, "100", Saved | V102 | NoVersion | Sourced)                \
    P(constPressure, "constPressure", Int, "0", Saved | V102 | Sourced)                            \
    P(x, "x", Float, "0", Output | Hidden)                                                         \
    P(pressureCurve, "pressureCurve", Float, "x", Saved | V102 | NoFold | XFunction | Sourced)     \
    P(strokeIndex, "strokeIndex", Int, "0", Notified)                                              \
    P(groupWeight, "groupWeight", Float, "0.2", Saved | V102 | NoVersion)                          \
    P(moveExpr, "moveExpr", Float, "exp(-pow(script.time,2)/(groupWeight*100000/2))",              \
      Hidden | NoVersion)                                                                          \
    P(compressSave, "compressSave", Int, "1", Notified | Saved | V102 | NoVersion | Sourced)       \
    P(keyFrames, "keyFrames", Int, "0", Notified)                                                  \
    P(hardSoft, "hardSoft", Int, "1", Hidden)                                                      \
    P(prevRed, "prevRed", Float, "1", Hidden)                                                      \
    P(prevGreen, "prevGreen", Float, "1", Hidden)                                                  \
    P(prevBlue, "prevBlue", Float, "1", Hidden)                                                    \
    P(prevXoff, "prevXoff", Float, "-50", Hidden)                                                  \
    P(prevYoff, "prevYoff", Float, "-50", Hidden)

class ZuiRetoucher : public ZuiNadic {
public:
    ZuiRetoucher();
    ~ZuiRetoucher() override;
    ZUI_NODE_CLASS();

    // Tool and mask.
    int getCurrentTool() const;
    int getCurrentMask() const;
    // The 0-based index of the current stroke (strokeIndex - 1), lowering a strokeIndex above
    // the stroke count to the count.
    int getCurrentStroke();
    void setCurrentTool(int tool);
    void setCurrentMask(int mask);
    int prevTool() const { return previousTool; }
    void prevTool(int tool) { previousTool = tool; }

    // Strokes.
    void addStroke(ZuiRStroke* stroke);
    int numStrokes() const { return int(strokes.getCount()); }
    ZuiRStroke* getStroke(int i) const {
        return i >= 0 && unsigned(i) < strokes.getCount() ? strokes[unsigned(i)] : nullptr;
    }

    // Shifts every stroke's keys, drops the painted canvas and the identity chain, then
    // retimes the node's plugs.
    void retimePlugs(float offset) override;

    // The global script.time plug, looked up when the library is loaded.
    static ZuiPlug* scriptTime();

    // Evaluation: identities, channels, domain, depths, damaged region, key times.
    int eval(ZuiPlug* p) override;
    // Painting: the request's rows from the paint buffer, brought up to date first.
    void fillOutputBuffer() override;
    void updatePaintBuffer();
    void getStrokeBrush(const ZuiRStroke* s);
    // The widest and tallest brush mask, in pixels (a size from a script beyond it is refused).
    static constexpr int kMaxBrushPixels = 8193;
    void paintStrokeSample(const ZuiPInfo& info, int part, int parts);
    static void mp_Paint(ZuiThread* self, void* info);
    static void mp_FillBrush(ZuiThread* self, void* data);
    // Saved strokes: the format marker strokes written by this node carry (0.1 for "v1.10",
    // else -1); a stroke's saved text (the plain text form with compressSave 0, else its
    // binary form deflated into digits), in a malloc buffer the caller frees, null after a
    // reported failure; a new stroke of this node read from such a text, or null.
    float getFormat() const;
    char* compressStroke(ZuiRStroke* stroke);
    ZuiRStroke* decompressStroke(char* text);
    // The digit coder: three words to sixteen characters of codeTable, and back.
    static const char* const codeTable;
    static void encodeIdx(char* out, unsigned const* words);
    static void decodeIdx(unsigned* words, char const* in);

    // Stroke plugs and point edits (ZuiRetoucherEdit.cpp). A stroke index names stroke
    // `index`, the last for a negative one, none past the count.
    int notify(ZuiPlug* p) override;
    void endEdit() { editValues.resize(0); }
    void connectStroke(ZuiRStroke* stroke);
    int connectStroke(int n);
    void disconnectStroke();
    void addStrokePlugCVs(ZuiRStroke* stroke);
    int createTempStrokePlugs(ZuiRStroke* stroke, int n);
    void addPoint(int stroke, int index, float time, float x, float y, float pressure);
    void deletePoint(int stroke, int index);
    void changeStroke(int stroke, int index, float x, float y, int moveNeighbours, int makeKey);
    void changeStroke(int stroke, float x0, float y0, float x1, float y1, ZuiIArray<float>& selection,
                      int rigid, int makeKey);
    void updateSelectedPoints(int stroke, float time, ZuiIArray<float>& selection);
    int getStrokeSamples(int stroke, ZuiIArray<float>& values);
    void addKey(float time, int add, int keyFlags);
    void deleteKey(float time);
    void addToDamage(float x, float y, float rx, float ry);
    // The thirteen stroke* plugs, in the order the connection lists them.
    void strokePlugs(ZuiPlug** out) const;

    // The saved statement: inputs, "v1.10", the settings, then each stroke's text (and its
    // values when the strokes are not compressed) (ZuiRetoucherScript.cpp).
    int serialize(ZuiFile& f, int mode) override;
    // The value rule of the script command: one argument text into a stroke parameter, an own
    // plug for an expression, else the stored value, through the temporary plug "temp".
    void applyValue(ZuiPlug* temp, ZuiRStroke* s, int param, const char* text);

    // Interactive painting and undo (ZuiRetoucherDraw.cpp).
    void bgnStroke(float x, float y, float pressure);
    void movStroke(float x, float y, float pressure);
    void endStroke();
    void bwdStroke(int n);
    void fwdStroke(int n);
    void delStrokes(int all, int index);
    void setFlagSPlugs(int flag, int on);
    // The base's image-cache request word: -1 cancels, 1 keeps the next result, 0 nothing.
    int cacheRequest() const;

    // Brush samples painted since the node was made (the incremental painting's measure).
    long long samplesPainted = 0;

    // Plugs (ZUI_QUICKPAINT_FIRST_PLUGS, ZUI_QUICKPAINT_PLUGS).
#define ZUI_QUICKPAINT_MEMBER_(member, name, type, value, flags) ZuiPlug* member = nullptr;
    ZUI_QUICKPAINT_FIRST_PLUGS(ZUI_QUICKPAINT_MEMBER_)
    ZUI_QUICKPAINT_PLUGS(ZUI_QUICKPAINT_MEMBER_)
#undef ZUI_QUICKPAINT_MEMBER_
    // The settings the script function reads after the version text, in order, for each
    // layout (the rows marked Saved, V102 or NoVersion).
    enum Layout { Current, Before110, Unversioned };
    std::vector<ZuiPlug*> savedSettings(Layout layout = Current) const;
    ZuiIPlug *in1, *in2;
    ZuiNCrop* innerCrop = nullptr;

    // State, as the painting, identity and editing code share it.
    ZuiIRect damageRect;
    ZuiPArray<ZuiRStroke> strokes;
    ZuiPArray<ZuiRStroke> undoneStrokes;
    ZuiIArray<float> editValues;
    float lastXPixelUnit = 0, lastYPixelUnit = 0;
    int frameWidth = 0, frameHeight = 0, workBytes = 0;
    int activeChannels = 0;
    int rowBytes = 0;
    int paintedStroke = 0, paintedPoints = 0;
    ZuiName bufferIdentity, in1Identity, in2Identity;
    ZuiBuffer paintBuffer;
    int identityCount = 0;
    int revealCount = 0;
    float brushWidth = 0, brushHeight = 0;
    int brushBytes = 0;
    int brushColumns = 0, brushRows = 0;
    ZuiBuffer brushBuffer;
    float identityTime = 0;
    int identityAnchor = -1;
    int editDamage = 0;
    int connectedStroke = -1;
    int newStrokeFlag = 1;
    int previousTool = -1;
    int nothingVisible = 0;

private:
    // The plugs of a table, in order, with their defaults.
    struct PlugRow {
        ZuiPlug* ZuiRetoucher::*member;
        const char* name;
        ZuiPlugSpec::Type type;
        const char* value;
        uint64_t flags;
    };
    // A row's flags: the plug's own (ZuiPlug::Flags) as it is made, then the table's, above
    // the plug's.
    enum RowFlag : uint64_t {
        Output = ZuiPlug::Output, Hidden = ZuiPlug::Hidden, Notify = ZuiPlug::Notify,
        Forward = ZuiPlug::Forward, NoFold = ZuiPlug::NoFold, XFunction = ZuiPlug::XFunction,
        Notified = 1ull << 32, Saved = 1ull << 33, V102 = 1ull << 34, NoVersion = 1ull << 35,
        Sourced = 1ull << 36
    };
    static constexpr uint64_t tableFlags = Notified | Saved | V102 | NoVersion | Sourced;
    // The plugs of the rows with the flag given, in table order.
    std::vector<ZuiPlug*> rowsWith(uint64_t flag) const;
    static const PlugRow firstRows[], rows[];
    void addRows(const PlugRow* table, size_t n);
    ZuiPlug* param(const char* name, ZuiId type, int io, unsigned flags);
    ZuiName outputIdentity();
    ZuiName strokeIdentity(uint32_t hash) const;
    bool isVisible(int i) const;
    int updateNothingVisible();
    void computeDamage();
    void paintSample(ZuiPInfo& info);
    int chooseStroke(int index) const;
    void markEdited(ZuiRStroke* s, int index);
    void startDamage(const float* xs, const float* ys, int n, float rx, float ry, bool truncateSum);
    void reach(int index, float& rx, float& ry) const;
    void showKeysAfterDeletion();
    void deleteStrokeAt(int i);
    float mapPressure(float pressure);
    void setCacheRequest(int request);
    void copyRule(ZuiPlug* from, ZuiRStroke* s, int param, bool destroying);
    void strokeToolChanged(ZuiRStroke* s);
    void keyFramesChanged();

    ZuiIRect m_dod;

};

// count, the two images, the version text, the settings and the strokes (every layout the
// node ever saved).
ZUI_COUNTED_DECL(QuickPaint);
