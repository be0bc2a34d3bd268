// Tests of the image cache store: entries made, found and released under the memory limit
// with its two release lists; entries of mode 0 written to the disk cache with the 48-byte
// header and found again after the store restarts; the paint buffers; zuiDiskCacheControl;
// entry files whose header does not match them.
#include "ZuiDiskCache.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiICacheNode.h"
#include "TestDir.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

ZuiPlug* storeKey(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 1);
}

// Each test has a cache location of its own, a memory limit and script.cacheMode; the store
// is shut down after it, as at the end of a process.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        s = ZuiICacheNode::instance();
        ASSERT_NE(s, nullptr);
        s->shutdown();
        storeKey("diskCache.cacheLocation", ZuiPlug::StringType)->set((m_dir / "cache").c_str());
        setMemory(64);
        setMode(1);
    }
    void TearDown() override {
        s->shutdown();
        setMode(1);
        storeKey("diskCache.cacheMaxFileSize", ZuiPlug::IntType)->set(33554432);
        EXPECT_EQ(s->getMemoryInUse(), 0u);
    }
    void setMemory(int mb) {
        storeKey("diskCache.cacheMemory", ZuiPlug::IntType)->set(mb);
    }
    void setMode(int m) { storeKey("script.cacheMode", ZuiPlug::IntType)->set(m); }
    // Restarts the store as a new process would find it.
    void restart() {
        s->shutdown();
        s->init();
    }
    // Fills rows y1 up to y of an entry with a pattern of its name's own.
    static void fill(ZuiICacheEntry* e, int y, unsigned char seed) {
        for (int r = e->rowsInMemory; r < y; r++) {
            size_t row = size_t(r - e->y1());
            if (e->colour)
                for (int i = 0; i < e->colourRowBytes; i++)
                    e->colour[row * e->colourRowBytes + i] = (unsigned char)(seed + row * 7 + i);
            if (e->depth)
                for (int i = 0; i < e->width; i++) e->depth[row * e->width + i] = seed + row + i * .5f;
        }
        e->rowsInMemory = y;
    }
    static bool same(ZuiICacheEntry* e, int y, unsigned char seed) {
        for (int r = e->y1(); r < y; r++) {
            size_t row = size_t(r - e->y1());
            if (e->colour)
                for (int i = 0; i < e->colourRowBytes; i++)
                    if (e->colour[row * e->colourRowBytes + i] != (unsigned char)(seed + row * 7 + i))
                        return false;
            if (e->depth)
                for (int i = 0; i < e->width; i++)
                    if (e->depth[row * e->width + i] != seed + row + i * .5f) return false;
        }
        return true;
    }
    std::string fileOf(unsigned idx) {
        char buf[4096];
        EXPECT_EQ(s->getDiskCache()->getFileName(buf, sizeof buf, idx), 0);
        return buf;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    TestDir m_dir;
    ZuiICacheNode* s = nullptr;
};

uint32_t word(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | (unsigned char)b[at + i];
    return v;
}

ZuiName name(const char* s) {
    return ZuiName(s).compress();
}

TEST_F(Store, EntriesAreMadeFoundAndReleased) {
    ZuiICacheEntry* e = s->create(name("a"), 1, 100, 80, 2, 15, 10, 20, 14, 23);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->allocated);
    EXPECT_EQ(e->width, 4);
    EXPECT_EQ(e->height, 3);
    EXPECT_EQ(e->colourRowBytes, 4 * 4 * 2);
    EXPECT_EQ(e->depth, nullptr);
    EXPECT_EQ(e->rowsInMemory, 20);
    EXPECT_EQ(s->getMemoryInUse(), 3u * 32);
    fill(e, 23, 5);
    s->release(e);
    EXPECT_EQ(e->useCount, 0);
    ZuiICacheEntry* again = s->find(name("a"));
    EXPECT_EQ(again, e);
    EXPECT_EQ(again->useCount, 1);
    EXPECT_TRUE(same(again, 23, 5));
    EXPECT_EQ(s->find(name("none")), nullptr);
    s->release(again);

    // Refused: no channels, a bad depth, an empty rectangle, more than cacheMaxFileSize,
    // and a product that wraps in 32 bits.
    EXPECT_EQ(s->create(name("b"), 1, 4, 4, 1, 0, 0, 0, 4, 4), nullptr);
    EXPECT_EQ(s->create(name("b"), 1, 4, 4, 3, 15, 0, 0, 4, 4), nullptr);
    EXPECT_EQ(s->create(name("b"), 1, 4, 4, 1, 15, 0, 4, 4, 4), nullptr);
    storeKey("diskCache.cacheMaxFileSize", ZuiPlug::IntType)->set(1000);
    EXPECT_EQ(s->create(name("b"), 1, 16, 16, 1, 15, 0, 0, 16, 16), nullptr);  // 1024 bytes
    EXPECT_NE(s->create(name("c"), 1, 15, 16, 1, 15, 0, 0, 15, 16), nullptr);  // 960
    storeKey("diskCache.cacheMaxFileSize", ZuiPlug::IntType)->set(-1);
    EXPECT_EQ(s->create(name("d"), 1, 65536, 65536, 4, 31, 0, 0, 65536, 65536), nullptr);
}

// script.cacheMode 1, the default, keeps images in memory only: making, finding, missing
// and loading entries never makes, opens or locks the disk-cache folder. A render that keeps
// images on disk (mode 2) opens it on first use.
TEST_F(Store, DefaultModeNeverTouchesTheDiskFolder) {
    const std::string folder = m_dir / "cache";
    ZuiICacheEntry* e = s->create(name("a"), 1, 4, 4, 1, 15, 0, 0, 4, 4);
    ASSERT_NE(e, nullptr);
    fill(e, 4, 3);
    s->release(e);
    ZuiICacheEntry* again = s->find(name("a"));
    EXPECT_EQ(again, e);
    s->release(again);
    EXPECT_EQ(s->find(name("none")), nullptr);
    unsigned char pixels[64];
    EXPECT_EQ(s->loadFromCache(name("none"), pixels, nullptr, sizeof pixels, 0), -1);
    struct stat st;
    EXPECT_NE(stat(folder.c_str(), &st), 0) << "the default mode made the disk-cache folder";
    setMode(2);
    EXPECT_EQ(s->find(name("none")), nullptr);
    EXPECT_EQ(stat(folder.c_str(), &st), 0);
}

TEST_F(Store, TheMemoryLimitEvictsListBFirstButNeverItsLast) {
    setMemory(1);
    const unsigned quarter = 256 * 1024; // one entry: 256 rows of 256 RGBA 8-bit pixels
    auto make = [&](const char* n, int mode) {
        ZuiICacheEntry* e = s->create(name(n), mode, 256, 256, 1, 15, 0, 0, 256, 256);
        EXPECT_NE(e, nullptr);
        return e;
    };
    ZuiICacheEntry* b1 = make("b1", 2);
    ZuiICacheEntry* b2 = make("b2", 2);
    ZuiICacheEntry* a1 = make("a1", 1);
    ZuiICacheEntry* a2 = make("a2", 1);
    EXPECT_EQ(s->getMemoryInUse(), 4 * quarter);
    s->release(a1);
    s->release(b1);
    s->release(b2);
    s->release(a2);
    // The first goes from list B; then B holds one and list A gives its least recent (a1).
    ZuiICacheEntry* n1 = make("n1", 1);
    EXPECT_TRUE(n1->allocated);
    EXPECT_EQ(s->find(name("b1")), nullptr);
    ZuiICacheEntry* n2 = make("n2", 1);
    EXPECT_TRUE(n2->allocated);
    EXPECT_EQ(s->find(name("a1")), nullptr);
    EXPECT_TRUE(make("n3", 1)->allocated);
    EXPECT_EQ(s->find(name("a2")), nullptr);
    // Nothing left to evict but the last of list B: the next entry stays without data.
    ZuiICacheEntry* n4 = make("n4", 1);
    EXPECT_FALSE(n4->allocated);
    EXPECT_EQ(n4->colour, nullptr);
    ZuiICacheEntry* last = s->find(name("b2"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->allocated);
    s->release(last);

    // An evict-first entry goes to the head of list A.
    s->release(n1);
    n2->evictFirst = 1;
    s->release(n2);
    s->release(n4);
    make("n5", 1);
    EXPECT_EQ(s->find(name("n2")), nullptr);
    EXPECT_NE(s->find(name("n1")), nullptr);
}

TEST_F(Store, PersistentEntriesAreWrittenAndFoundAfterARestart) {
    setMode(2);
    ZuiICacheEntry* e = s->create(name("img"), 0, 640, 480, 1, 31, 2, 3, 7, 9);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->depth, nullptr);
    fill(e, 9, 40);
    ZuiICacheEntry* part = s->create(name("part"), 0, 8, 8, 4, 8, 0, 0, 2, 4);
    fill(part, 2, 90);
    ZuiICacheEntry* mem = s->create(name("mem"), 1, 8, 8, 1, 15, 0, 0, 2, 2);
    fill(mem, 2, 1);
    s->release(e);
    s->release(part);
    s->release(mem);
    restart();

    // The file: header, 6 colour rows of 5 RGBA 8-bit pixels, then 6 depth rows. The entries
    // are written at shutdown in the order of the store's table, so "img" is one of the two
    // files written: the one whose header gives its width.
    std::string bytes = slurp(fileOf(0));
    if (bytes.size() < 8 || word(bytes, 4) != 640) bytes = slurp(fileOf(1));
    ASSERT_EQ(bytes.size(), 48u + 6 * (20 + 20));
    EXPECT_EQ(bytes.substr(0, 4), "ICUZ");
    const uint32_t expect[] = {640, 480, 1, 31, 2, 3, 7, 9, 9, 48, 48 + 6 * 20};
    for (int i = 0; i < 11; i++) EXPECT_EQ(word(bytes, 4 + 4 * i), expect[i]) << "word " << i + 1;
    EXPECT_EQ((unsigned char)bytes[48 + 20 + 1], (unsigned char)(40 + 7 + 1)); // row 1, byte 1
    float d;
    memcpy(&d, &bytes[48 + 120 + 4 * 5 + 4 * 2], 4); // depth row 1, pixel 2
    EXPECT_EQ(d, 40 + 1 + 1.0f);

    ZuiICacheEntry* back = s->find(name("img"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rowsInMemory, 9);
    EXPECT_TRUE(same(back, 9, 40));
    ZuiICacheEntry* half = s->find(name("part"));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->rowsInMemory, 2);
    EXPECT_EQ(half->colourRowBytes, 2 * 4 * 4);
    EXPECT_TRUE(same(half, 2, 90));
    EXPECT_EQ(s->find(name("mem")), nullptr);

    // The paint buffers: a partly filled entry is not loaded, a complete one is, in memory or
    // from disk, and never into a buffer too small for it.
    unsigned char colour[6 * 20];
    float depth[6 * 5];
    EXPECT_EQ(ZuiICache::loadFromCache(name("part"), colour, nullptr, sizeof colour, 0), -1);
    EXPECT_EQ(ZuiICache::loadFromCache(name("img"), colour, depth, sizeof colour, sizeof depth), 0);
    EXPECT_EQ(colour[20 + 1], (unsigned char)(40 + 7 + 1));
    EXPECT_EQ(ZuiICache::loadFromCache(name("img"), colour, depth, sizeof colour - 1, sizeof depth),
              -1);
    s->release(back);
    s->release(half);
    restart();
    memset(depth, 0, sizeof depth);
    EXPECT_EQ(ZuiICache::loadFromCache(name("img"), nullptr, depth, 0, sizeof depth), 0);
    EXPECT_EQ(depth[5 + 2], 40 + 1 + 1.0f);
    EXPECT_EQ(ZuiICache::loadFromCache(name("img"), nullptr, depth, 0, sizeof depth - 4), -1);
    EXPECT_EQ(ZuiICache::loadFromCache(name("part"), colour, nullptr, sizeof colour, 0), -1);
}

TEST_F(Store, NothingIsWrittenBelowCacheModeTwo) {
    ZuiICacheEntry* e = s->create(name("img"), 0, 4, 4, 1, 15, 0, 0, 4, 4);
    fill(e, 4, 3);
    s->release(e);
    restart();
    EXPECT_EQ(s->find(name("img")), nullptr);
    EXPECT_EQ(access(fileOf(0).c_str(), F_OK), -1);
}

TEST_F(Store, ControlFlushesDeletesAndStopsWriting) {
    setMode(2);
    ZuiICacheEntry* used = s->create(name("used"), 0, 4, 4, 1, 15, 0, 0, 4, 4);
    ZuiICacheEntry* idle = s->create(name("idle"), 0, 4, 4, 1, 15, 0, 0, 4, 4);
    fill(used, 2, 1);
    fill(idle, 4, 2);
    s->release(idle);
    zuiDiskCacheControl(1);
    EXPECT_EQ(used->rowsOnDisk(), 2);
    zuiDiskCacheControl(2);
    EXPECT_EQ(s->entryCount(), 1u); // idle deleted (and flushed), used kept
    fill(used, 4, 1);
    zuiDiskCacheControl(3);
    EXPECT_EQ(used->mode, 1);
    zuiDiskCacheControl(7); // nothing
    s->release(used);
    restart();
    ZuiICacheEntry* u = s->find(name("used"));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->rowsInMemory, 2); // the rows written before mode 3
    ZuiICacheEntry* i = s->find(name("idle"));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->rowsInMemory, 4);
    s->release(u);
    s->release(i);
}

TEST_F(Store, TheLastReleasedEntryIsKeptAtShutdown) {
    setMode(2);
    ZuiICacheEntry* b = s->create(name("b"), 2, 4, 4, 1, 15, 0, 0, 4, 4);
    fill(b, 4, 8);
    s->release(b);
    restart();
    ZuiICacheEntry* back = s->find(name("b"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mode, 0);
    EXPECT_TRUE(same(back, 4, 8));
    s->release(back);

    // List A: the last is kept when the one before it carries the keep mark; a single entry
    // on list A is not.
    s->shutdown();
    for (const char* n : {"one"}) {
        ZuiICacheEntry* e = s->create(name(n), 1, 4, 4, 1, 15, 0, 0, 4, 4);
        e->keep = 1;
        fill(e, 4, 1);
        s->release(e);
    }
    restart();
    EXPECT_EQ(s->find(name("one")), nullptr);
    ZuiICacheEntry* k = s->create(name("k"), 1, 4, 4, 1, 15, 0, 0, 4, 4);
    ZuiICacheEntry* l = s->create(name("l"), 1, 4, 4, 1, 15, 0, 0, 4, 4);
    k->keep = 1;
    fill(k, 4, 1);
    fill(l, 4, 2);
    s->release(k);
    s->release(l);
    restart();
    EXPECT_EQ(s->find(name("k")), nullptr);
    ZuiICacheEntry* kept = s->find(name("l"));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(same(kept, 4, 2));
    s->release(kept);
}

TEST_F(Store, AnEntryFileThatDoesNotMatchItsHeaderIsDropped) {
    setMode(2);
    ZuiICacheEntry* e = s->create(name("img"), 0, 4, 4, 1, 15, 0, 0, 4, 4);
    fill(e, 4, 3);
    s->release(e);
    restart();
    struct Case {
        int word;
        uint32_t value;
    } cases[] = {{0, 0}, {3, 3}, {4, 0}, {4, 64}, {9, 5}, {10, 44}, {11, 0}, {7, 3}};
    std::string good = slurp(fileOf(0));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        std::string bad = good;
        for (int i = 0; i < 4; i++) bad[k.word * 4 + i] = char(k.value >> (8 * i));
        std::ofstream(fileOf(0), std::ios::binary) << bad;
        EXPECT_EQ(s->find(name("img")), nullptr);
        EXPECT_EQ(access(fileOf(0).c_str(), F_OK), -1);
        // Lay the good entry down again through the store.
        ZuiICacheEntry* again = s->create(name("img"), 0, 4, 4, 1, 15, 0, 0, 4, 4);
        fill(again, 4, 3);
        s->release(again);
        restart();
        ASSERT_EQ(slurp(fileOf(0)), good);
    }
}

// Another process: the entry a first run leaves is found by the next; while a process holds
// the cache, another one caches nothing on disk rather than share its files.
TEST_F(Store, ASecondProcessFindsTheEntryButNeverSharesACacheInUse) {
    setMode(2);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ZuiICacheEntry* e = s->create(name("frame"), 0, 6, 6, 2, 15, 0, 0, 6, 6);
        if (!e) _exit(1);
        fill(e, 6, 77);
        s->release(e);
        // The end of the process shuts the store down as the library unloads.
        exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ZuiICacheEntry* e = s->find(name("frame"));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(same(e, 6, 77));
    s->release(e);

    // This process holds the cache now: a child finds it in use.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        MessageCapture cap;
        s->shutdown(); // the parent's store, as the child inherited it
        s->init();
        char verdict = s->getDiskCache()->usable() ? 'u' : 'n';
        if (cap.text().find("in use by another process") == std::string::npos) verdict = '?';
        if (s->find(name("frame"))) verdict = 'f';
        (void)!write(fds[1], &verdict, 1);
        _exit(0);
    }
    close(fds[1]);
    char verdict = 0;
    EXPECT_EQ(read(fds[0], &verdict, 1), 1);
    close(fds[0]);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(verdict, 'n');
}

TEST_F(Store, TheDefaultLocationIsAPrivateDirectoryOfTheUser) {
    storeKey("diskCache.cacheLocation", ZuiPlug::StringType)->set("");
    const char* env = getenv("ZU_CACHE_LOCATION");
    std::string savedEnv = env ? env : "";
    const char* tmp = getenv("TMPDIR");
    std::string savedTmp = tmp ? tmp : "";
    unsetenv("ZU_CACHE_LOCATION");
    setenv("TMPDIR", m_dir.path().c_str(), 1);
    s->init();
    std::string expect = m_dir.path() + "/Orvik-cache-" + std::to_string(geteuid());
    EXPECT_EQ(std::string(s->getDiskCache()->getPartition().text()), expect);
    struct stat st;
    ASSERT_EQ(stat(expect.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    s->shutdown();
    setenv("ZU_CACHE_LOCATION", (m_dir / "env").c_str(), 1);
    s->init();
    EXPECT_EQ(std::string(s->getDiskCache()->getPartition().text()), m_dir / "env");
    if (env) setenv("ZU_CACHE_LOCATION", savedEnv.c_str(), 1); else unsetenv("ZU_CACHE_LOCATION");
    if (tmp) setenv("TMPDIR", savedTmp.c_str(), 1); else unsetenv("TMPDIR");
}

} // namespace
