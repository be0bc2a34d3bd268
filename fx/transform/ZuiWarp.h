// The warp engine: the base of every operator whose output pixel at (x, y) is made from the
// input at one or more source positions that a function of (x, y) gives (the matrix
// transforms' warp nodes, PinCushion, the blurs along paths, the expression warps). A
// subclass supplies the mapping, `warp`, and whether it changes anything, `hasEffect`, and
// answers its identity (with getCIdDependencies), its domain of definition and the region of
// the pre-filtered input it needs; the engine does the rest: supersampling, nearest-pixel
// reads at quality 0 and bilinear ones above, the strips through the tile cache
// (ZuiTCache.h), the split over the workers and the release of cells behind the output.
//
// Each strip: the cache is set up once per image (again after a reset, or when a strip starts
// before the previous one ended, from the top), the store's marker is the strip's end plus the
// linger while the strip is made, then the cells last used more than a cell height before the
// strip's end are released; the strip that reaches the bottom drops the cache.
//
// Threads: with one worker the rows run on the evaluating thread, whose fetches fill the cache
// as they need. With several, the forking thread first fills every row that a lattice of the
// strip's samples reaches (so that the workers are not woken and stopped once per cell row),
// then the strip's rows are dealt out in interleaved groups (with runs of R adjacent rows,
// group g of K takes runs g, g + K, ...: R up to runRows, less where the strip has few rows
// for its workers), one share of a fork per group and a few groups per worker, taken as the
// workers come (so that a worker slowed down holds up the fork's end by a small group, not by
// a whole worker's part; adjacent rows read much the same input, which a worker then finds
// in its processor's cache); a share whose fetch still needs rows not yet
// stored stops there, the forking thread fills once for all the stopped shares, and they
// resume where they stopped. The image does not depend on the number of workers.
//
// A subclass derives from ZuiWarpOp<Leaf> (below), which runs the engine with the leaf's warp
// called directly, without a virtual call per sample.
//
// Writing a warp leaf.
//
// An operator whose output pixel is read from the input at positions that a function of the
// output position gives (a rotation, a lens distortion, a displacement) derives from
// ZuiWarpOp<Leaf> (fx/transform/ZuiWarp.h), on the warp engine ZuiWarp and the tile
// cache ZuiTCache (ZuiTCache.h), which pulls the input once per pass, from the top, into
// cells it can read again in any order. The leaf supplies:
//
// - int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* t) override: the
//   source positions (pairs x, y in the pixels of the pre-filtered input _prescaleIn) of the
//   output sample at (x, y), and how many (at most maxSamples(); none gives the background).
//   The engine calls it from every worker at once, directly (not through the virtual table): it
//   reads only values copied out of plugs before the strip;
// - int hasEffect() override: 0 when its settings change nothing; strips then pass through;
// - in eval, before handing the plug to ZuiWarpOp<Leaf>::eval: _cacheOut's identity
//   (with getCIdDependencies, so that the quality and the sampling count are in it), its
//   domain of definition, and _prescaleIn's region of interest: the input the output region
//   needs, with one pixel more on each side for bilinear reads. Nothing outside that region
//   is read.
//
// The engine reads the nearest pixel at quality 0 and bilinearly above, averages
// overSampling x overSampling sub-positions (overSampling held to 1..64,
// zuiMaxOverSampling), deals a strip's rows out to the workers in interleaved groups of runs
// of adjacent rows, a few
// per worker (one per worker for a leaf that sets fewGroupsPerWorker to 0, as WarpX does for
// its per-worker expression sets), and releases the cells behind the output. Fills run on the
// evaluating thread only, most of a strip's before its fork: a worker whose fetch needs rows
// not cached yet stops, and the forking thread fills once for all the stopped workers before they
// resume. A warp that shrinks its input
// asks for a pre-scale with setPreScale and maps into the shrunken image. The tests'
// KitWarp (fx/transform/tests/warp_kit.h) is a small example; Flip uses the cache
// alone, reading whole rows with tcRead upside down, straight into its strip.
#pragma once

#include "ZuiClassName.h"
#include "ZuiTCache.h"

#include <climits>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

// The most source positions one warp call may return, and the sub-positions per axis of each
// output pixel (held to 1..zuiMaxOverSampling).
#define ZUI_WARP_PLUGS(P)                                                                          \
    P(MaxSamples, "_maxSamples", Int, "1", Hidden) ZUI_WARP_OVERSAMPLING_PLUGS(P)
// The sampling row alone, for a warp whose script function takes it after its own arguments.
#define ZUI_WARP_OVERSAMPLING_PLUGS(P) P(OverSampling, "overSampling", Int, "1", 0)

// The most sub-positions a warp averages along each axis of a pixel.
constexpr int zuiMaxOverSampling = 64;

class ZuiWarp : public ZuiTCache {
public:
    ZUI_PLUG_TABLE(ZUI_WARP_PLUGS)
    // "ZuiWarp", registered under "ZuiTCache"; abstract.
    ZUI_CLASS_NAME();

    ZuiWarp();
    ~ZuiWarp() override;
    int eval(ZuiPlug* p) override;

    // 0 when the warp leaves the image unchanged: strips are then the pre-filtered input's,
    // pulled straight into the output.
    virtual int hasEffect() = 0;
    // Writes the source positions (pairs x, y in "_prescaleIn"'s pixels) of the output sample
    // at (x, y) (pixel (ix, iy) covers [ix, ix + 1) x [iy, iy + 1)) and answers how many, at
    // most maxSamples(); none gives the background. Called at once from every worker (thread
    // the share's record, for per-worker state) and by subclasses with a null thread.
    virtual int warp(float* samples, float x, float y, int ix, int iy, ZuiThread* thread) = 0;

    // The overlap (1 for bilinear reads, 0 for nearest pixels) and the sampling count, for the
    // subclass's identity text.
    void getCIdDependencies(int& overlap, int& samples);
    // Rows the store keeps cells beyond a strip, for warps whose source rows trail their
    // output rows by more than a cell height.
    void setLinger(int rows) { m_linger = rows; }
    int maxSamples();
    int overSampling();

    // One strip's work, as eval hands it to the engine.
    struct StripJob {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // the output's region of interest
        int linger = 0, bytes = 1, mask = 0, maxSamples = 1, overlap = 0, n = 1;
        ZuiIBuf buf;
        ZuiWarp* node = nullptr;
    };
    // A group of interleaved runs of rows and where it has got to.
    struct Group {
        int row = 0, col = 0;
        bool done = false, stopped = false;
    };

    // Whether the engine forks (1) or runs every strip on the evaluating thread.
    int forkSwitch = 1;
    // Whether a strip's rows go out in a few groups per worker (1) or in one group per worker
    // (0), for a warp that keeps state per share index sized to the worker count.
    int fewGroupsPerWorker = 1;

protected:
    // Makes one strip: 0, or -1 when a fill failed. ZuiWarpOp runs it with the leaf's warp.
    virtual int runStrip(StripJob& job);
    template <class Map> int runStripWith(StripJob& job, Map& map);
    void resetDone() override { m_stripEnd = INT_MIN; }
    // The fill row that the samples of a lattice over the strip (every latticeStep-th row and
    // column, and the last of each) need: most of what the strip's fetches will ask for, so
    // that one fill before the fork spares the workers stopping for rows one cell row at a
    // time. The lattice can miss a sample's row; the stops still fill what it missed.
    static const int latticeStep = 8;
    // The most adjacent rows a group of a fork makes before it skips the other groups' rows.
    static const int runRows = 32;
    template <class Map> int latticeReach(const StripJob& job, Map& map);

private:
    ZuiIBuf* serve();

    template <class Map, class T, bool C, bool Z, bool Bi, bool Multi>
    static int rowsOf(ZuiWarp* w, const StripJob& job, Map& map, Group& g, int step, int run,
                      ZuiThread* th);
    template <class Map> struct Runner;
    template <class T, bool C, bool Z, bool Bi>
    int fetch(Pin& p, Cursor& cur, T* c, float* z, float sx, float sy);

    int m_linger = 0;
    int m_stripEnd = INT_MIN; // where the last strip of the live cache ended
};

// Whether a mapping of the engine also gives the positions of a run of pixels at once:
// map.run(xs, ys, n, x, y) writes the one source position of each of the pixels (x + k, y),
// k < n, as the mapping gives it for the centre (x + k + 0.5, y + 0.5), NaN for x where it gives
// none; for leaves whose mapping gives one position per sample and runs faster over a row.
template <class Map, class = void> struct zuiWarpHasRun : std::false_type {};
template <class Map>
struct zuiWarpHasRun<Map, decltype(std::declval<Map&>().run(nullptr, nullptr, 0, 0, 0))>
    : std::true_type {};

// A warp whose engine calls Leaf::warp directly. Leaf derives from it and declares
// `int warp(float*, float, float, int, int, ZuiThread*) override`; a leaf whose warp gives one
// position per sample may also declare `void warpRun(float* xs, float* ys, int n, int x, int y)`,
// the positions of a run of pixels as zuiWarpHasRun describes them.
template <class Leaf> class ZuiWarpOp : public ZuiWarp {
protected:
    int runStrip(StripJob& job) override {
        // Chosen here, where the leaf is a complete class.
        typedef typename std::conditional<HasRun<Leaf>::value, Runs, Plain>::type Map;
        Map map{{static_cast<Leaf*>(this)}};
        return runStripWith(job, map);
    }

private:
    template <class L, class = void> struct HasRun : std::false_type {};
    template <class L>
    struct HasRun<L, decltype(std::declval<L&>().warpRun(nullptr, nullptr, 0, 0, 0))>
        : std::true_type {};
    // The leaf's warp, and its runs where it has them.
    struct Plain {
        Leaf* leaf;
        int operator()(float* s, float x, float y, int ix, int iy, ZuiThread* t) const {
            return leaf->Leaf::warp(s, x, y, ix, iy, t);
        }
    };
    struct Runs : Plain {
        void run(float* xs, float* ys, int n, int x, int y) const {
            this->leaf->Leaf::warpRun(xs, ys, n, x, y);
        }
    };
};

// ---------------------------------------------------------------------------------------
// The engine

// A sample position as an integer pixel: truncated toward zero (-0.5 reads pixel 0); NaN
// and positions beyond any image read as outside.
inline int zuiWarpTrunc(float v) {
    return (v > -1e9f && v < 1e9f) ? int(v) : INT_MIN;
}

template <class T, bool C, bool Z, bool Bi>
inline int ZuiWarp::fetch(Pin& p, Cursor& cur, T* c, float* z, float sx, float sy) {
    if constexpr (Bi)
        return floatFetch<T>(p, cur, C ? c : nullptr, Z ? z : nullptr, sx, sy);
    else
        return intFetch<T>(p, C ? c : nullptr, Z ? z : nullptr, zuiWarpTrunc(sx), zuiWarpTrunc(sy));
}

template <class Map, class T, bool C, bool Z, bool Bi, bool Multi>
int ZuiWarp::rowsOf(ZuiWarp* w, const StripJob& job, Map& map, Group& g, int step, int run,
                    ZuiThread* th) {
    const int width = job.x2 - job.x1;
    // The request as a typed view of its rows.
    const ZuiStripView<T> view =
        ZuiStrip::ofRequest(job.buf, job.x1, width, job.bytes).template view<T>();
    Pin& pin = th ? w->slot(th) : w->m_pin;
    Cursor cur; // the cell the row's samples last read
    const int most = std::max(job.maxSamples, 1);
    std::vector<float> samples(size_t(2 * most)); // per call, not per pixel
    const float sub = 1.0f / float(job.n), half = sub / 2;
    if constexpr (Bi && C && !Z && !Multi) {
        // Bilinear colour alone: the positions of a chunk of pixels first, then their samples
        // together. A position the warp does not give is NaN, which reads as the background,
        // as below. A run of adjacent rows is made a chunk of columns at a time, every row of
        // the run in turn: the rows of a chunk read much the same input pixels, which are still
        // in the processor's nearest cache for the next row, where a whole turned row reads
        // more of them than that cache holds. A stopped group resumes in the chunk and row it
        // stopped at.
        constexpr int chunk = 64;
        float xs[chunk], ys[chunk];
        const int rows = job.buf.rowCount, from = g.row - g.row % run,
                  chunkFrom = g.col - g.col % chunk;
        for (int r0 = from; r0 < rows; r0 += step * run) {
            const int r1 = std::min(r0 + run, rows);
            for (int c0 = r0 == from ? chunkFrom : 0; c0 < width; c0 += chunk) {
                const int c1 = std::min(c0 + chunk, width);
                const bool first = r0 == from && c0 == chunkFrom;
                for (int r = first ? g.row : r0; r < r1; r++) {
                    const int y = job.buf.firstRow + r, i0 = first && r == g.row ? g.col : c0;
                    const int n = c1 - i0;
                    if (n <= 0) continue;
                    if constexpr (zuiWarpHasRun<Map>::value) {
                        map.run(xs, ys, n, job.x1 + i0, y);
                    } else {
                        const float fy = float(y) + 0.5f;
                        for (int k = 0; k < n; k++) {
                            const int x = job.x1 + i0 + k;
                            float at[2];
                            const bool some = map(at, float(x) + 0.5f, fy, x, y, th) >= 1;
                            xs[k] = some ? at[0] : std::numeric_limits<float>::quiet_NaN();
                            ys[k] = some ? at[1] : 0.0f;
                        }
                    }
                    int done = 0;
                    if (const int res = w->floatSpan<T>(pin, cur, view.row(y) + 4 * i0, xs, ys,
                                                        n, done)) {
                        g.row = r;
                        g.col = i0 + done;
                        g.stopped = res == tcStop;
                        return res;
                    }
                }
            }
        }
        g.done = true;
        return 0;
    }
    // The group's runs of `run` rows, one run in every `step`.
    for (int r = g.row; r < job.buf.rowCount;
         r = (r + 1) % run ? r + 1 : r + 1 + (step - 1) * run) {
        const int y = job.buf.firstRow + r;
        T* crow = C ? view.row(y) : nullptr;
        float* zrow = Z ? view.depthRow(y) : nullptr;
        for (int i = r == g.row ? g.col : 0; i < width; i++) {
            const int x = job.x1 + i;
            T* c = C ? crow + 4 * i : nullptr;
            float* z = Z ? zrow + i : nullptr;
            int res = 0;
            if constexpr (!Multi) {
                // One position, in a local that the compiler keeps in registers (through the
                // vector, its stores could alias the node's float members).
                float at[2];
                const int m = map(at, float(x) + 0.5f, float(y) + 0.5f, x, y, th);
                if (m < 1)
                    w->background(c, z, 1);
                else
                    res = w->fetch<T, C, Z, Bi>(pin, cur, c, z, at[0], at[1]);
            } else {
                float sum[5] = {0, 0, 0, 0, 0};
                int count = 0;
                T one[4] = {0, 0, 0, 0};
                float oneZ = 0;
                float ys = float(y) + half;
                for (int j = 0; j < job.n && !res; j++, ys += sub) {
                    float xs = float(x) + half;
                    for (int k = 0; k < job.n && !res; k++, xs += sub) {
                        const int m = std::min(map(samples.data(), xs, ys, x, y, th), most);
                        for (int s = 0; s < m && !res; s++) {
                            res = w->fetch<T, C, Z, Bi>(pin, cur, one, &oneZ, samples[2 * s],
                                                        samples[2 * s + 1]);
                            if (C)
                                for (int ch = 0; ch < 4; ch++) sum[ch] += float(one[ch]);
                            if (Z) sum[4] += oneZ;
                        }
                        if (m > 0) count += m;
                    }
                }
                if (!res) {
                    if (count == 0) {
                        w->background(c, z, 1);
                    } else {
                        if constexpr (C)
                            for (int ch = 0; ch < 4; ch++) {
                                const float v = sum[ch] / float(count);
                                if constexpr (sizeof(T) == 1)
                                    c[ch] = ZuiF2B(v);
                                else if constexpr (sizeof(T) == 2)
                                    c[ch] = ZuiF2S(v);
                                else
                                    c[ch] = v;
                            }
                        if constexpr (Z) *z = sum[4] / float(count);
                    }
                }
            }
            if (res) {
                // A share stops where its fetch needs rows not stored yet, and resumes there.
                g.row = r;
                g.col = i;
                g.stopped = res == tcStop;
                return res;
            }
        }
    }
    g.done = true;
    return 0;
}

// Picks the loop of a strip's combination once, and runs the shares of a fork.
template <class Map> struct ZuiWarp::Runner {
    typedef int (*Loop)(ZuiWarp*, const StripJob&, Map&, Group&, int, int, ZuiThread*);

    template <class T, bool C, bool Z> static Loop pick3(bool bi, bool multi) {
        if (bi) return multi ? &rowsOf<Map, T, C, Z, true, true> : &rowsOf<Map, T, C, Z, true, false>;
        return multi ? &rowsOf<Map, T, C, Z, false, true> : &rowsOf<Map, T, C, Z, false, false>;
    }
    template <class T> static Loop pick2(bool c, bool z, bool bi, bool multi) {
        if (c && z) return pick3<T, true, true>(bi, multi);
        if (c) return pick3<T, true, false>(bi, multi);
        return pick3<float, false, true>(bi, multi);
    }
    static Loop pick(const StripJob& job, bool c, bool z) {
        const bool bi = job.overlap != 0, multi = job.maxSamples > 1 || job.n > 1;
        Loop loop = nullptr;
        (void)zuiWithChannel(job.bytes, [&](auto tag) {
            loop = pick2<decltype(tag)>(c, z, bi, multi);
        });
        return loop;
    }

    // What the shares of a fork read: the job, the mapping, the loop and the groups.
    struct Shared {
        ZuiWarp* node;
        const StripJob* job;
        Map* map;
        Loop loop;
        Group* groups;
        int count, run;
    };
    static void share(ZuiThread* self, void* arg) {
        Shared& s = *static_cast<Shared*>(arg);
        Group& g = s.groups[self->index];
        if (g.done) return;
        g.stopped = false;
        s.loop(s.node, *s.job, *s.map, g, s.count, s.run, self);
    }
};

template <class Map> int ZuiWarp::runStripWith(StripJob& job, Map& map) {
    typedef Runner<Map> R;
    const bool c = (job.mask & 15) && job.buf.colorPtr, z = (job.mask & 16) && job.buf.depthPtr;
    if (!c) job.buf.colorPtr = nullptr;
    if (!z) job.buf.depthPtr = nullptr;
    const typename R::Loop loop = R::pick(job, c, z);
    if (!loop) return -1; // an unknown depth, refused before the engine runs
    const int rows = job.buf.rowCount, width = job.x2 - job.x1;
    const double work = double(width) * rows * (c ? 4.0 * zuiChannelSize(job.bytes) : 0.0) +
                        double(width) * rows * (z ? 4.0 : 0.0);
    const double weight = 8.0 * job.n * job.n * std::max(job.maxSamples, 1);
    const int workers =
        forkSwitch ? std::min(int(ZuiThread::m_workersFor(work * weight)), rows) : 1;
    // A few groups per worker, taken as the workers come, so that the fork's end does not wait
    // on one worker that started late or was slowed down with a whole worker's part of the rows.
    // A group makes runs of adjacent rows, which read much the same input (a turned row reads
    // across many cached rows; its neighbour reads them again while they are still in the
    // worker's processor cache), as long as the strip still has a few runs per group.
    const int run = std::max(1, std::min(int(runRows), rows / (4 * std::max(workers, 1))));
    const int runs = (rows + run - 1) / run;
    const int groups =
        std::min(fewGroupsPerWorker ? int(ZuiThread::m_sharesFor(unsigned(std::max(workers, 1)),
                                                                 unsigned(std::max(runs, 1))))
                                    : workers,
                 int(maxSlots));
    if (workers <= 1) {
        // One worker: the evaluating thread runs every row, filling as its fetches need.
        Group g;
        return loop(this, job, map, g, 1, runRows, nullptr) < 0 ? -1 : 0;
    }
    prepareSlots();
    std::vector<Group> state(static_cast<size_t>(groups));
    for (int k = 0; k < groups; k++) state[size_t(k)].row = k * run;
    typename R::Shared shared{this, &job, &map, loop, state.data(), groups, run};
    // The rows the strip reaches, stored before the workers start: a fill while they wait
    // leaves all but the evaluating thread idle.
    const int reached = latticeReach(job, map);
    if (reached > fillRow() && tcFill(reached) < 0) return -1;
    for (;;) {
        ZuiThread::m_forkShares(&R::share, &shared, unsigned(groups), unsigned(workers));
        // Shares that stopped wait for rows: one fill for all of them, then they resume.
        int need = INT_MIN, left = 0;
        for (int k = 0; k < groups; k++) {
            const Group& g = state[size_t(k)];
            if (g.done) continue;
            left++;
            if (!g.stopped) return -1; // a fill failed on its own (no store, interrupted)
            need = std::max(need, stopRow(k));
        }
        if (!left) return 0;
        if (tcFill(need) < 0) return -1;
    }
}

template <class Map> int ZuiWarp::latticeReach(const StripJob& job, Map& map) {
    const int rows = job.buf.rowCount, width = job.x2 - job.x1;
    const bool bi = job.overlap != 0;
    const int most = std::max(job.maxSamples, 1);
    std::vector<float> at(size_t(2 * most));
    int need = INT_MIN;
    auto reach = [&](int i, int r) {
        const int x = job.x1 + i, y = job.buf.firstRow + r;
        const int m = std::min(map(at.data(), float(x) + 0.5f, float(y) + 0.5f, x, y, nullptr), most);
        for (int s = 0; s < m; s++) {
            const float sx = at[size_t(2 * s)], sy = at[size_t(2 * s + 1)];
            // What the fetchers ask for (floatFetch, intFetch); outside reads no rows.
            if (bi) {
                if (!(sx > m_ex1 && sx < m_ex2 && sy > m_ey1 && sy < m_ey2)) continue;
                float f;
                const int j = blockAt(sy, m_region.y1, m_height, f);
                need = std::max(need, std::min(m_region.y1 + j + 2, m_region.y2));
            } else {
                const int ix = zuiWarpTrunc(sx), iy = zuiWarpTrunc(sy);
                if (ix < m_region.x1 || ix >= m_region.x2 || iy < m_region.y1 || iy >= m_region.y2)
                    continue;
                need = std::max(need, iy + 1);
            }
        }
    };
    for (int r = 0;; r = std::min(r + latticeStep, rows - 1)) {
        for (int i = 0;; i = std::min(i + latticeStep, width - 1)) {
            reach(i, r);
            if (i >= width - 1) break;
        }
        if (r >= rows - 1) break;
    }
    return need;
}
