// Tests of the line cache: stores in memory and in unlinked temporary files, transfers and
// their bounds, the limit read from meminfo files, and the totals.
#include "ILcache.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string fixture(const char* name) {
    return std::string(ZU_TEST_SOURCE_DIR) + "/meminfo/" + name;
}

} // namespace

TEST(ILcache, LimitFromMeminfo) {
    struct {
        const char* file;
        // Expected bytes at a fraction of 0.5. In the second case 16315448 kB * 1024 / 2 =
        // 8353509376, too large for 32 bits, hence the LL. Without a usable line or file the limit
        // is 8388608.
        long long limit;
    } cases[] = {{"mem-line", 33554432},
                 {"memtotal-only", 16315448LL * 1024 / 2},
                 {"neither", 8388608},
                 {"no-such-file", 8388608}};
    for (auto& cs : cases) {
        ILcache::setcachefraction(0.5f, fixture(cs.file).c_str());
        EXPECT_EQ(ILcache::getcachesize(), cs.limit) << cs.file;
    }
    ILcache::setcachesize(12345);
    EXPECT_EQ(ILcache::getcachesize(), 12345);
}

TEST(ILcache, MemoryAndFileStores) {
    ILcache::setcachesize(1000);
    // The totals cover the whole process, so the checks below compare against these starting
    // values, not zero.
    const int64_t mem0 = ILcache::memorytotal(), file0 = ILcache::filetotal();
    {
        ILcache small(600);
        EXPECT_EQ(small.fd, -1);
        ASSERT_NE(small.memory, nullptr);
        EXPECT_EQ(ILcache::memorytotal(), mem0 + 600);
        // 600 + 600 is over the limit: the second store goes to a file.
        ILcache big(600);
        ASSERT_GE(big.fd, 0);
        EXPECT_EQ(big.memory, nullptr);
        EXPECT_EQ(ILcache::filetotal(), file0 + 600);
        struct stat st;
        ASSERT_EQ(fstat(big.fd, &st), 0);
        EXPECT_EQ(st.st_size, 600);
        EXPECT_EQ(st.st_nlink, 0u); // unlinked at once
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        for (ILcache* c : {&small, &big}) {
            std::vector<uint8_t> data(100), back(100, 0);
            for (int i = 0; i < 100; i++) data[size_t(i)] = uint8_t(i * 3 + 1);
            // 500 + 100 is exactly the store's size of 600, the last range still accepted.
            EXPECT_EQ(c->write(data.data(), 100, 500), 0);
            EXPECT_EQ(c->read(back.data(), 100, 500), 0);
            EXPECT_EQ(back, data);
            // Offset 525 lies 25 bytes into the block written at 500, so the first byte back is
            // data[25].
            EXPECT_EQ(c->read(back.data(), 50, 525), 0);
            EXPECT_EQ(back[0], data[25]);
            // Past the end, negative or absurd: refused, nothing touched.
            EXPECT_EQ(c->write(data.data(), 101, 500), -1);
            EXPECT_EQ(c->read(back.data(), 1, 600), -1);
            EXPECT_EQ(c->read(back.data(), 10, -5), -1);
            EXPECT_EQ(c->read(back.data(), -1, 0), -1);
            // Adding 2 to this offset would overflow int64_t, so a bounds check must not rely on
            // that sum.
            EXPECT_EQ(c->read(back.data(), 2, INT64_MAX), -1);
            EXPECT_EQ(c->write(nullptr, 100, 0), 0);
            EXPECT_EQ(c->read(back.data(), 0, 0), 0);
        }
    }
    // Both stores were destroyed at the brace above and must have given their bytes back.
    EXPECT_EQ(ILcache::memorytotal(), mem0);
    EXPECT_EQ(ILcache::filetotal(), file0);

    ILcache::setcachesize(1 << 20);
    // A store of no bytes opens no file. Zero-length transfers succeed on it, while one byte is
    // already past its end.
    ILcache empty(0);
    EXPECT_EQ(empty.fd, -1);
    EXPECT_EQ(empty.read(nullptr, 0, 0), 0);
    uint8_t b = 7;
    EXPECT_EQ(empty.write(&b, 0, 0), 0);
    EXPECT_EQ(empty.write(&b, 1, 0), -1);
}
