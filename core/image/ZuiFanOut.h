// The fan-out: the node that stands between one image output and its consumers when there is
// more than one, so that the producer computes each row once although every consumer pulls
// its own strips, in its own order and size.
//
// It has one input "In", which takes the producer's image, and one branch output per
// consumer (Out0, Out1, ...). The image plug's connect makes it when a second consumer
// arrives (ZuiIPlug::connect) and its disconnect dissolves it when one consumer is left (but
// for a consumer that lets go while the fan-out is being evaluated: it then stays, passing
// requests through).
//
// A branch shows the image as "In" sees it; its requests are served from a line cache: two
// tiled caches of the memory manager (colour and depth), one strip of the producer's best
// strip height per tile, spanning the union of the active branches' regions. Rows are
// pulled from the producer once, tile by tile, and kept from the slowest branch (less
// "linger" rows) to the fastest; each branch is given only the channels it asks for. A
// branch is active when it is enabled, asks for channels and has a region (one switched off
// is not asked for the other two); with fewer than two active branches requests pass straight
// through, without a copy. The cache is reset when the producer's identity changes, when a branch
// asks for channels the cache lacks, or when the union of the regions changes.
#pragma once

#include "ZuiIPlug.h"
#include "ZuiNode.h"

#include <vector>

class ZuiCache;

class ZuiFanOut : public ZuiNode {
public:
    // A fan-out on the producer's output (or on an input plug that shortcut folding reads).
    explicit ZuiFanOut(ZuiPlug* source = nullptr);
    ~ZuiFanOut() override;

    int eval(ZuiPlug* p) override;
    // A fan-out is no part of the saved script: it writes no statement.
    int serialize(ZuiFile& f, int mode) override;
    ZUI_NODE_CLASS();

    // The fan-out that owns a plug, or null.
    static ZuiFanOut* of(const ZuiPlug* p);
    // The reader of p: its consumer or, where fan-outs stand after it, the consumer of their
    // first branch; null when none.
    static ZuiPlug* firstReader(const ZuiPlug* p);

    // Reads made alone: a node that reads an image of its own while its output is being
    // described (a reference for its curves) cannot wait for what the other consumers of that
    // image will ask, which may hang on that very description. Between beginSoloReads and
    // endSoloReads every fan-out serves the branch that asks straight from the producer,
    // asking nothing of its other branches; at the end, those that did ask all their branches
    // again. The calls nest.
    // The image caches on the way do not make the caches nearer the outputs decide first
    // meanwhile (soloReading), as those wait for the same description.
    static void beginSoloReads();
    static void endSoloReads();
    static bool soloReading();
    // Whether a fan-out is asking its branches for their regions and channels. The image
    // caches in the branches, described meanwhile, do not make the caches nearer the outputs
    // decide first either: those may lie before the fan-out (a cache within a branch's
    // consumer may be a level deeper than one before the fan-out) and wait for the region it
    // is working out.
    static bool askingBranches();

    // Makes a branch for a consumer's input plug and connects the consumer to it; 0.
    int addBranch(ZuiIPlug* consumer);
    // Wires a new branch to "In" and to the cached identity.
    void connectBranch(ZuiIPlug* branch);
    // Takes a branch out and deletes it (its consumer must have let go of it).
    void removeBranch(ZuiIPlug* branch);

    ZuiIPlug* getIn() const { return m_in; }
    ZuiPlug* getSource() const { return m_source; }
    ZuiPlug* getLinger() const { return m_linger; }
    int getNbBranches() const { return int(m_branches.getCount()); }
    ZuiIPlug* getBranch(int i) const { return m_branches[unsigned(i)]; }
    bool isBranch(const ZuiPlug* p) const { return m_branches.ZuiVArray::index(p) >= 0; }
    // True while the node is being destroyed (its plugs' disconnections then leave it alone).
    bool isDying() const { return m_dying; }
    // True while one of its plugs is being evaluated: a consumer that lets go of it then
    // leaves it in place (a fan-out of one branch passes requests straight through).
    bool isEvaluating() const { return m_evaluating > 0; }

    // The line cache.
    void initBranches();
    // Sets the cache up for the channels of `mask`; -1 (reported, nothing set up) when the
    // image's depth is unknown.
    int initCache(int mask);
    void resetCache();
    ZuiIBuf* getFromCache(int index);
    int fillCache(int from, int to);
    int refillCache(int from, int to);
    void cleanCache();
    void removeCacheLines(int from, int to);
    void clearCache();
    int getLoWaterLevel() const;
    // Copy rows y .. y + n - 1, columns x1 .. x2 - 1 of the cache into a descriptor; false
    // when a tile's contents are lost. Of the colour, only the channels of `mask` (those the
    // branch asks for) are written: the cache may hold others, asked by other branches or
    // never filled, and the consumer's memory keeps what it has in those.
    bool fillFromCCache(const ZuiIBuf& buf, int x1, int x2, int y, int n, int mask);
    bool fillFromZCache(const ZuiIBuf& buf, int x1, int x2, int y, int n);

    // What the cache holds, for tests and diagnostics.
    bool isSetUp() const { return m_setUp != 0; }
    int getLowRow() const { return m_low; }
    int getHighRow() const { return m_high; }
    int getStripHeight() const { return m_stripHeight; }
    int getNbActive() const { return int(m_active.getCount()); }

private:
    // What the fan-out knows of an active branch: the first row it has not yet taken and
    // its region of interest.
    struct Record {
        int next;
        ZuiIRect roi;
    };

    ZuiIBuf* serveBranch(ZuiIPlug* branch);
    void rebuildActive();
    // During solo reads: the branch served alone becomes `b`, and what is asked of the
    // producer is worked out again from it.
    void serveAlone(ZuiIPlug* b);
    // At the end of solo reads: what is asked of the producer comes from every branch again.
    void endAlone();
    // What is asked of the producer (enable, cache level, region, channels) is worked out again
    // at its next reading.
    void askProducerAgain();
    int tileOf(int y) const { return (y - m_cacheRect.y1) / m_stripHeight; }

    ZuiIPlug* m_in;
    ZuiPArray<ZuiIPlug> m_branches;
    // The branch served alone during solo reads, or null.
    ZuiIPlug* m_alone = nullptr;
    ZuiPArray<ZuiIPlug> m_active;
    int m_bytes = 0;
    ZuiPlug* m_linger;
    std::vector<Record> m_records;
    ZuiCache* m_cCache = nullptr;
    ZuiCache* m_zCache = nullptr;
    // Pulls from the producer into the cache in progress, the resets of the cache so far, and
    // the caches reset while a pull was writing into them, deleted once the pulls return.
    int m_filling = 0;
    unsigned m_resets = 0;
    std::vector<ZuiCache*> m_retired;
    ZuiIBuf m_fill;       // the descriptor of the rows pulled from the producer
    ZuiIRect m_union;     // the union of the active regions: the region asked of the producer
    int m_activeMask = 0; // the channels the active branches ask for
    int m_stripHeight = 0;
    int m_mask = 0; // the channels the cache holds
    ZuiIRect m_cacheRect;
    int m_cacheWidth = 0;
    int m_setUp = 0;
    int m_low = 0, m_high = 0; // rows [low, high) are in the cache
    ZuiPlug* m_cacheId;        // "_foCacheId": the identity of the cached image
    ZuiPlug* m_source;
    ZuiName m_seenId;
    int m_branchesChanged = 0;
    bool m_dying = false;
    int m_evaluating = 0; // evaluations of the fan-out's plugs in progress
};
