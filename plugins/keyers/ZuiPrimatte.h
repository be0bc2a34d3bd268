// Primatte: the colour-space keyer node of the keyer plug-in libzupm. Six image inputs
// (foreground, background, garbage and hold-out mattes, a defocused foreground, a
// replacement image) on the N-input base, and an ordered list of keying operators, each six
// hidden plugs (OpType, OpScrub, OpAmountA/B/C, OpActive, followed by a serial number that
// is never reused) and a buffer of 16-bit colour samples that the viewer scrubs.
//
// The list always holds at least one operator; the first is "raw" or "center", every later
// one a type of 2 or more, and the first can never be deleted.
//
// ZuiPrimatte.cpp holds the node, its operator list and its script functions (Primatte_v2,
// Primatte) with the saved statement; ZuiPrimatteKey.cpp its evaluation (the operators
// replayed into the key record, the image keyed pixel by pixel); ZuiPrimatteSamples.cpp the
// scrubbed samples and their sample text.
#pragma once

#include "ZuiBPixel.h"
#include "ZuiIBuf.h"
#include "ZuiIRect.h"
#include "ZuiNadic.h"
#include "ZuiPlugTable.h"
#include "ZuiFx.h"
#include "primatte.h"

#include <cstdint>
#include <string>
#include <vector>

// The image inputs, in order: the enumerator, the input's name, and whether the older form of
// the script function (Primatte) takes it, in this order: Older if so, else 0.
#define ZUI_PRIMATTE_INPUTS(I)                                                                     \
    I(Foreground, "foreground", Older)                                                             \
    I(Background, "background", Older)                                                             \
    I(GarbageMatte, "garbageMatte", 0)                                                             \
    I(HoldOutMatte, "holdOutMatte", 0)                                                             \
    I(DefocusedForeground, "defocusedForeground", Older)                                           \
    I(ReplaceImage, "replaceImage", 0)
// The tokens given, for an input of the older form only.
#define ZUI_PRIMATTE_IF_OLDER_(older) ZUI_PP_CAT_(ZUI_PRIMATTE_IF_OLDER_, older)
#define ZUI_PRIMATTE_IF_OLDER_Older ZUI_PP_KEEP_
#define ZUI_PRIMATTE_IF_OLDER_0 ZUI_PP_DROP_

// The node's own plugs in order (ZuiPlugTable.h). The script functions' texts are the rows
// from version to bReplace (ZuiPrimatte::getArguments); version is hidden, and only the
// saved statement shows it. clipMode is set once the node is wired. The older form of the
// script function takes the rows of ZUI_PRIMATTE_OLDER_PLUGS alone.
#define ZUI_PRIMATTE_OLDER_PLUGS(P)                                                                \
    P(ClipMode, "clipMode", Int, nullptr, 0)                                                       \
    P(KeyOutput, "output", Int, "1", 0)                                                            \
    P(Arithmetic, "arithmetic", Int, "0", 0)                                                       \
    P(ProcessBG, "processBGColor", Int, "0", 0)
#define ZUI_PRIMATTE_PLUGS(P)                                                                      \
    P(Version, "version", Int, "2", Hidden)                                                        \
    ZUI_PRIMATTE_OLDER_PLUGS(P)                                                                    \
    P(GChannel, "gMatteChannel", String, "a", 0)                                                   \
    P(HChannel, "hMatteChannel", String, "a", 0)                                                   \
    P(ReplaceMode, "replaceMode", Int, "0", 0)                                                     \
    P(RReplace, "rReplace", Float, "0", 0)                                                         \
    P(GReplace, "gReplace", Float, "0", 0)                                                         \
    P(BReplace, "bReplace", Float, "0", 0)                                                         \
    P(EvalToEnd, "evalToEnd", Int, "1", Hidden)                                                    \
    P(OpCount, "_nbOps", Int, "0", Hidden)                                                         \
    P(CurrentOp, "_currOp", Int, "-1", Hidden)                                                     \
    P(AvgScrub, "_avgScrub", Pointer, nullptr, Hidden)                                             \
    P(KeyParms, "_keyParms", Pointer, "0", Hidden)

class ZuiPrimatte : public ZuiNadic {
public:
    ZUI_PLUG_TABLE(ZUI_PRIMATTE_PLUGS)
    ZuiPrimatte();
    ~ZuiPrimatte() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;
    void getPublicPlugs(ZuiPArray<ZuiPlug>& out) override;
    // The texts of the script functions and of the saved statement after the images: the
    // table's rows from version to bReplace.
    ZuiPArray<ZuiPlug> getArguments() const override;
    // "Primatte_v2", registered under "ZuiNadic".
    ZUI_NODE_CLASS();

#define ZUI_PRIMATTE_INPUT_ID_(id, name, older) id,
    enum Input { ZUI_PRIMATTE_INPUTS(ZUI_PRIMATTE_INPUT_ID_) NumInputs };
#undef ZUI_PRIMATTE_INPUT_ID_
    enum OpType { Raw = 0, Center, BackgroundOp, ForegroundOp, FineTune, SuppressForeground,
                  ForegroundRolloff, SoftForeground, SoftBackground, DecolorAll };
    // The plugs of an operator, in list order.
    enum OpPlug { TypeP = 0, ScrubP, AmountAP, AmountBP, AmountCP, ActiveP, PlugsPerOp };

    static const char* const opNames[10];
    static const char codeTable[65];
    static const double fineTuneFactor;
    // The most samples an operator holds.
    static const int maxSamples = 65535;
    // The largest byte length of a sample buffer a sample text may announce.
    static const uint32_t maxSampleBytes = 2 * (3 * 65535 + 1);

    // Operator list. insertOp adds an operator after the current one (a refused type changes
    // nothing and says nothing); update 1 refreshes the average-sample colour.
    void insertOp(int type, int update);
    void deleteCurrOp();
    void cleanNullOp();
    int getNbOps() const { return int(m_ops.size()) / PlugsPerOp; }
    int getCurrOpIndex() const { return m_curr; }
    ZuiPlug* opPlug(int k, OpPlug which) const { return m_ops[size_t(k * PlugsPerOp + which)]; }
    ZuiPlug* getTypePlug() const { return opPlug(m_curr, TypeP); }
    ZuiPlug* getScrubPlug() const { return opPlug(m_curr, ScrubP); }
    ZuiPlug* getAmount1Plug() const { return opPlug(m_curr, AmountAP); }
    ZuiPlug* getAmount2Plug() const { return opPlug(m_curr, AmountBP); }
    ZuiPlug* getAmount3Plug() const { return opPlug(m_curr, AmountCP); }
    ZuiPlug* getActivePlug() const { return opPlug(m_curr, ActiveP); }
    void postRead() { updateAvgScrub(); }

    // Samples of operator k: the count, then red, green and blue of each sample.
    const std::vector<uint16_t>& samples(int k) const;
    void setSamples(int k, const std::vector<uint16_t>& values);

    // Scrubbing: every colour under the cursor (0 to 1), then the end of the stroke.
    void addScrubSample(float r, float g, float b);
    void finScrubSamples();
    void clearHashTable();
    void updateAvgScrub();
    const ZuiBPixel& avgScrub() const { return m_avg; }

    // The sample text of operator k, and back (a text that cannot describe a sample buffer
    // leaves the operator without samples and says so).
    std::string writeOpScrub(int k) const;
    void readOpScrub(const char* text, int k);
    static void encodeIdx(char* out, unsigned const* words);
    static void decodeIdx(unsigned* words, char const* in);

    ZuiPlug* plug(const char* name) const { return getPlug(name); }
    KEYp& keyRecord() { return m_key; }

    // Replays the operator list into the key record (ZuiPrimatteKey.cpp).
    void evalOp(ZuiPlug* type, ZuiPlug* scrub, ZuiPlug* a, ZuiPlug* b, ZuiPlug* c,
                ZuiPlug* active);
    void registTuneaxis(pixel& colour);
    void modify_out(float f) { modifyShell(2, f); }
    void modify_mid(float f) { modifyShell(1, f); }
    void modify_in(float f) { modifyShell(0, f); }
    // Keys w pixels by rows of the 16-bit buffers (foreground written in place); a buffer
    // without colour counts as an unconnected input.
    void pullmatte(ZuiIBuf* fg, const ZuiIBuf* bg, const ZuiIBuf* garbage, const ZuiIBuf* holdOut,
                   const ZuiIBuf* defocused, const ZuiIBuf* replace, int w, int rows);
    void fillOutputBuffer() override;

private:
    void evalKeyParms();
    void modifyShell(int shell, float f);
    // Refreshes the matte channels and the 16-bit replacement colour from their plugs.
    void refreshSettings();
    ZuiName identity();
    // A sample buffer: the values an OpScrub plug points at.
    typedef std::vector<uint16_t> Samples;
    Samples* samplesOf(int k) const;
    void setClipInput(int mode);

    std::vector<ZuiPlug*> m_ops;
    int m_curr = 0;
    int m_serial = 0;
    KEYp m_key;

    // The scrub in progress: 277 buckets of distinct colours, the running sums and count.
    static const int numBuckets = 277;
    struct Entry { uint16_t r, g, b; };
    std::vector<Entry> m_buckets[numBuckets];
    float m_sum[3] = {0, 0, 0};
    int m_count = 0;
    ZuiBPixel m_avg;
    int m_clipSource = -1;

    // Fine-tune registration: axes, weights, and the radii of the inner, middle and outer
    // shells at those axes.
    int m_tuneAxes[3] = {0, 0, 0};
    float m_tuneWeights[3] = {0, 0, 0};
    float m_tuneRadii[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Matte channels (mask and index in a pixel: 0 alpha, 1 blue, 2 green, 3 red), the
    // replacement colour in 16 bits and the settings pullmatte reads.
    int m_gMask = ZuiIBuf::Alpha, m_hMask = ZuiIBuf::Alpha, m_gIndex = 0, m_hIndex = 0;
    uint16_t m_replace16[4] = {0, 0, 0, 0};
    int m_outputMode = 1, m_arith = 0, m_replaceOn = 0;
    ZuiBPixel m_outBPixel;
    ZuiIRect m_dod;
};

// count, then the six images, the texts from version to bReplace, then five texts per keying
// operator and one sample text per operator (the saved form).
ZUI_COUNTED_DECL(Primatte_v2);
// count, then the foreground, background and defocused foreground, clipMode to
// processBGColor, then the operators as above (the older form).
ZUI_COUNTED_DECL(Primatte);
