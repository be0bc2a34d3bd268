// Stat: measures its input over the input's whole domain of definition (the minimum, maximum
// or average of each channel, or a custom statistic written as script statements run once a
// pixel) and shows the result as an image of its own size, every pixel of which carries it:
// red, green, blue and alpha from the colour results, depth from the depth result.
//
// Reading every pixel is costly, so results are kept in one store for the whole process,
// filed under the statistics identity (the input's identity, the kind of statistic and, for
// custom statements, their text and the values of the plugs they read): any Stat node that
// asks for a stored identity gets the result without pulling its input, whatever its output
// size. The store keeps the 5000 results used last (ZuiStatStore.cpp); a spin lock guards it
// only around its table and list work, never while a statistic is computed, so two nodes may
// compute one identity at once, and a change counter tells the second store step to look
// again rather than file the identity twice.
//
// Custom statements see x and y (the pixel's image position), r, g, b, a (its channels on the
// 0..1 scale at every depth, missing channels completed as a consumer would see them) and z
// (its depth sample, 0 without depth), all read-only, and accumulate into rSum, gSum, bSum,
// aSum and zSum, which start at 0 and become the result as they are left; init, also 0 at
// the start, is theirs to use.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiHashTable.h"
#include "ZuiLock.h"

#include <cstdint>
#include <string>
#include <vector>

class ZuiEval;
class ZuiScope;

#define ZUI_STAT_PLUGS(P)                                                                     \
    P(Width, "width", Int, "64", 0)                                                           \
    P(Height, "height", Int, "64", 0)                                                         \
    P(Type, "type", Int, "2", 0)                                                              \
    P(Custom, "custom", String, "", 0)                                                        \
    P(DataId, "_dataId", String, nullptr, Output | Hidden)                                    \
    P(Data, "_data", Pointer, nullptr, Output | Hidden)

class ZuiStat : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_STAT_PLUGS)
    // "Stat", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    // The values of `type`; any other value gives an all-zero result, stored nowhere.
    enum Kind { MinimumStat = 0, MaximumStat = 1, AverageStat = 2, CustomStat = 3 };

    ZuiStat();
    ~ZuiStat() override;
    int eval(ZuiPlug* p) override;

    // A stored result: its statistics identity, the result pixel, and its neighbours in the
    // list from the newest to the oldest record.
    struct StatData {
        ZuiName dataId;
        ZuiBPixel pixel;
        StatData* older = nullptr;
        StatData* newer = nullptr;
    };

    // The records from the newest (head) to the oldest (tail), linked through their newer and
    // older fields.
    struct RecencyList {
        StatData* head = nullptr;
        StatData* tail = nullptr;
        // Links d in as the newest.
        void insert(StatData* d);
        // Unlinks d, whose own links are left as they were.
        void remove(StatData* d);
    };

    // The store. The most results it keeps.
    static constexpr int storeLimit = 5000;
    // The look-up step: when `id` is stored, its record becomes the newest and its result is
    // copied into `pixel`. `sync` receives the change count (records stored and evicted so
    // far), which the store step after a miss hands back.
    static bool lookUp(const ZuiName& id, ZuiBPixel& pixel, uint64_t& sync);
    // The store step after a miss: files `d` (whose dataId and pixel are set) as the newest
    // record, evicting the oldest past the limit; when the store changed since the look-up
    // that answered `sync`, it first looks the identity up again and, when another
    // evaluation filed it meanwhile, frees `d`. True when `d` was filed, false when freed.
    static bool store(StatData* d, uint64_t sync);
    // What the store holds, for the tests: the newest and oldest records (null when empty),
    // the record count, the change count (read under the lock), the table entries of an
    // identity (never more than one), and the table searches made so far.
    static const StatData* newest();
    static const StatData* oldest();
    static int storeSize();
    static uint64_t storeChanges();
    static int storeEntries(const ZuiName& id);
    static uint64_t storeSearches();

    // Fills the record's pixel with the statistic of the input: 0, or -1 when the input
    // failed or the render was interrupted (the interrupt is then raised) and when `type`
    // names no statistic.
    int computeStats(StatData* d);

private:
    // A search of the store's table, under the lock.
    static StatData* find(const ZuiName& id);

    ZuiName dataIdentity();
    void setUpSamples();
    void bindSamples(ZuiScope* scope);
    // The extra text of custom statements: the text, then the full name and value of each
    // plug it reads (the last read first) inside a comment, "<text>/*<plug>=<value>;*/".
    std::string customText(const ZuiName& text);
    ZuiIBuf* serve();

    template <class T, int K> void measureStrip(const ZuiIBuf& strip, int width, bool colour,
                                                bool depth);
    template <class T> void customStrip(const ZuiIBuf& strip, int x1, int width, bool colour,
                                        bool depth);

    static ZuiLockWord cacheLock;
    static ZuiHashTable<StatData*>* cacheTable;
    static RecencyList cacheList;
    static int cacheSize;
    static uint64_t cacheSync;
    static uint64_t cacheSearches;

    ZuiIRect m_dod;         // the output's domain of definition
    ZuiBPixel m_bgPixel;    // five zeros
    ZuiBPixel m_result;     // the current result, which _data points at
    ZuiIRect m_roi;         // the region asked of the input: its domain of definition
    ZuiIBuf m_request;      // the strip asked of the input
    std::vector<unsigned char> m_colour;
    std::vector<float> m_depth;
    bool m_failed = false;  // the last computation failed: computed again at the next request

    // The running statistic of a pass.
    struct Running {
        bool colourSeen = false, depthSeen = false;
        double value[4] = {0, 0, 0, 0};
        double depth = 0;
        long double sum[4] = {0, 0, 0, 0};
        double depthSum = 0;
        int64_t colourCount = 0, depthCount = 0;
        float divisor = 1;
    } m_run;

    // The sample variables the custom statements see, in this order: x, y, r, g, b, a, z,
    // rSum, gSum, bSum, aSum, zSum, init.
    float m_samples[13] = {};
    ZuiScope* m_sampleScope = nullptr;
    ZuiEval* m_sampleEval = nullptr;
    ZuiName m_sampleText;         // the text m_sampleEval holds
    bool m_sampleCompiled = false; // and whether it compiled
};
