// The frame memory cache: frames read whole from files, kept when they are pool buffers of
// the cache's size, found again by name, evicted at random, and written to files.
#include "TestDir.h"
#include "ZuiVHMemCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kFrame = 4096;

// A scratch folder with frame files, and a pool of pool buffers of the frame size (with
// 64-byte alignment and rounding, as the cache asks for them) freed after each test.
class MemCache : public ::testing::Test {
protected:
    void SetUp() override {
        ZuiVHMemPool::BufferRequest r{6, kFrame + 128};
        ZuiPArray<ZuiVHMemPool::BufferRequest> requests;
        requests.append(&r);
        ASSERT_TRUE(ZuiVHMemMgr::getInstance()->initializePool(requests));
    }
    void TearDown() override { ZuiVHMemMgr::getInstance()->freePool(); }

    ZuiName frameFile(const std::string& name, char fill, size_t bytes = kFrame) {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
        return ZuiName(path.c_str());
    }
    static char firstByte(const ZuiRefBuffer* b) {
        return static_cast<const char*>(b->getBuffer())[0];
    }
    static std::vector<std::string> names(const ZuiVHMemCache& c) {
        std::vector<std::string> v;
        for (const ZuiVHMemCache::ZuiVHMemCacheEntry* e : c.getEntries())
            v.push_back(e->getFileName().text());
        return v;
    }

    TestDir dir;
};

} // namespace

TEST_F(MemCache, ReadsFramesAndKeepsPoolBuffers) {
    ZuiVHMemCache cache;
    ZuiVHMCFileInfo info;
    // Missing, short and empty requests read nothing and keep nothing.
    cache.setBufferInfo(2, kFrame);
    EXPECT_EQ(nullptr, cache.getBuffer(ZuiName((dir / "missing").c_str()), kFrame, 64, &info));
    EXPECT_EQ(nullptr, cache.getBuffer(frameFile("short", 's', kFrame / 2), kFrame, 64, &info));
    EXPECT_EQ(nullptr, cache.getBuffer(frameFile("zero", 'z'), 0, 64, &info));
    EXPECT_EQ(0u, cache.getEntries().getCount());

    // A frame read is kept; found again from memory, sharing its block.
    const ZuiName a = frameFile("a", 'a'), b = frameFile("b", 'b'), c = frameFile("c", 'c');
    ZuiRefBuffer* first = cache.getBuffer(a, kFrame, 64, &info);
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(info.fromMemory);
    EXPECT_FALSE(first->isAllocatedWithNew());
    EXPECT_EQ('a', firstByte(first));
    ZuiRefBuffer* again = cache.getBuffer(a, kFrame, 64, &info);
    EXPECT_TRUE(info.fromMemory);
    EXPECT_EQ(first->getBuffer(), again->getBuffer());
    delete again;

    // A hit moves its entry to the end.
    delete cache.getBuffer(b, kFrame, 64, nullptr);
    EXPECT_EQ((std::vector<std::string>{a.text(), b.text()}), names(cache));
    delete cache.getBuffer(a, kFrame, 64, nullptr);
    EXPECT_EQ((std::vector<std::string>{b.text(), a.text()}), names(cache));

    // A third frame in a cache of two evicts one.
    ZuiRefBuffer* third = cache.getBuffer(c, kFrame, 64, &info);
    EXPECT_EQ(2u, cache.getEntries().getCount());
    EXPECT_EQ(c.text(), names(cache).back());
    delete third;
    delete first;

    // A new buffer size empties the cache; a smaller maximum evicts down to it.
    cache.setBufferInfo(2, kFrame);
    EXPECT_EQ(2u, cache.getEntries().getCount());
    cache.setBufferInfo(1, kFrame);
    EXPECT_EQ(1u, cache.getEntries().getCount());
    cache.setBufferInfo(2, kFrame * 2);
    EXPECT_EQ(0u, cache.getEntries().getCount());
}

TEST_F(MemCache, KeepsOnlyWhatFits) {
    ZuiVHMemCache cache;
    ZuiVHMemMgr* mgr = ZuiVHMemMgr::getInstance();
    // With a maximum of 0 nothing is kept: each look-up reads the file again.
    const ZuiName f = frameFile("f", '1');
    ZuiRefBuffer* one = cache.getBuffer(f, kFrame, 64, nullptr);
    frameFile("f", '2');
    ZuiRefBuffer* two = cache.getBuffer(f, kFrame, 64, nullptr);
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->isAllocatedWithNew());
    EXPECT_EQ('1', firstByte(one));
    EXPECT_EQ('2', firstByte(two));
    delete one;
    delete two;

    cache.setBufferInfo(2, kFrame);
    ZuiRefBuffer* p1 = mgr->allocateBuffer(kFrame, 64, true);
    ZuiRefBuffer* p2 = mgr->allocateBuffer(kFrame, 64, true);
    ZuiRefBuffer* p3 = mgr->allocateBuffer(kFrame, 64, true);
    ZuiRefBuffer* odd = mgr->allocateBuffer(kFrame - 64, 64, true);
    ZuiRefBuffer own(kFrame, 64, true, true);
    ASSERT_TRUE(p1 && p2 && p3 && odd);
    EXPECT_FALSE(cache.add(&own, ZuiName("own"), true));  // allocated with new
    EXPECT_FALSE(cache.add(odd, ZuiName("odd"), true));   // another size
    EXPECT_FALSE(cache.add(p1, ZuiName(), true));         // no name
    EXPECT_FALSE(cache.add(nullptr, ZuiName("x"), true));
    EXPECT_TRUE(cache.add(p1, ZuiName("x"), true));
    // An entry of an existing name is not replaced: look-ups find the first.
    EXPECT_TRUE(cache.add(p2, ZuiName("x"), true));
    ZuiRefBuffer* found = cache.getBuffer(ZuiName("x"), kFrame, 64, nullptr);
    EXPECT_EQ(p1->getBuffer(), found->getBuffer());
    delete found;
    EXPECT_FALSE(cache.add(p3, ZuiName("y"), false)); // full, no eviction
    EXPECT_TRUE(cache.add(p3, ZuiName("y"), true));
    EXPECT_EQ(2u, cache.getEntries().getCount());
    EXPECT_EQ(2, p3->referenceCount());

    cache.disable();
    EXPECT_EQ(0u, cache.getEntries().getCount());
    EXPECT_FALSE(cache.add(p3, ZuiName("z"), true));
    EXPECT_EQ(1, p3->referenceCount());
    cache.enable();
    EXPECT_TRUE(cache.isEnabled());
    for (ZuiRefBuffer* b : {p1, p2, p3, odd}) delete b;
}

TEST_F(MemCache, WritesFrames) {
    ZuiVHMemCache cache;
    cache.setBufferInfo(2, kFrame);
    ZuiRefBuffer* b = ZuiVHMemMgr::getInstance()->allocateBuffer(kFrame, 64, true);
    ASSERT_NE(nullptr, b);
    memset(b->getBuffer(), 'w', kFrame);
    ZuiVHMCFileInfo info;
    ZuiRefBuffer empty(0, true);
    const struct {
        ZuiRefBuffer* buffer;
        std::string name;
        int result;
    } rows[] = {
        {nullptr, dir / "n", -1},
        {&empty, dir / "e", -1},
        {b, dir / "no/such/dir/f", -4},
        {b, "/dev/full", -3},
        {b, dir / "written", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.result, cache.writeBuffer(r.buffer, ZuiName(r.name.c_str()), &info)) << r.name;
    EXPECT_EQ(0u, cache.getEntries().getCount()); // with a record nothing is kept
    std::ifstream in(dir / "written", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(kFrame, 'w'), bytes);
    EXPECT_EQ(0, cache.waitForIO(&info));
    EXPECT_EQ(-1, cache.waitForIO(nullptr));
    EXPECT_TRUE(cache.truncateFastWriteFile(b, ZuiName("x")));

    // The network name of this host is written where the cache then reads it from.
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof host - 1));
    const std::string unc = std::string("//") + host + (dir / "unc");
    EXPECT_EQ(0, cache.writeBuffer(b, ZuiName(unc.c_str()), nullptr)); // kept: no record
    EXPECT_EQ(1u, cache.getEntries().getCount());
    cache.flush();
    ZuiRefBuffer* back = cache.getBuffer(ZuiName(unc.c_str()), kFrame, 64, &info);
    ASSERT_NE(nullptr, back);
    EXPECT_FALSE(info.fromMemory);
    EXPECT_EQ(0, access((dir / "unc").c_str(), F_OK));
    EXPECT_EQ('w', static_cast<char*>(back->getBuffer())[kFrame - 1]);
    delete back;
    delete b;
}
