// Tests of binary attachments (the set that travels with an image) and raw buffers.
#include "ZuiBData.h"

#include "ZuiCache.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::string value(const ZuiBData& d, const ZuiName& name) {
    size_t size = 99;
    const void* p = d.get(name, &size);
    if (!p) {
        EXPECT_EQ(size, 0u);
        return "<none>";
    }
    return std::string(static_cast<const char*>(p), size);
}

void put(ZuiBData& d, const ZuiName& name, const std::string& v, ZuiId type = 25) {
    d.set(name, type, v.data(), v.size());
}

// Names of the well-known and other attachments, and pairs that share one of the 13 buckets.
std::vector<std::pair<ZuiName, ZuiName>> namesSharingBuckets(int pairs) {
    std::map<unsigned, ZuiName> seen;
    std::vector<std::pair<ZuiName, ZuiName>> out;
    for (int i = 0; int(out.size()) < pairs; i++) {
        ZuiName n = ZuiName::sprintf("attachment%d", i);
        unsigned b = unsigned((reinterpret_cast<uintptr_t>(n.text()) >> 3) % 13);
        auto it = seen.find(b);
        if (it == seen.end()) {
            seen[b] = n;
        } else {
            out.emplace_back(it->second, n);
            seen.erase(it);
        }
    }
    return out;
}

TEST(Attachments, WellKnownNames) {
    EXPECT_STREQ(ZuiBData::imageName.text(), "NAM");
    EXPECT_STREQ(ZuiBData::formatName.text(), "FMT");
    EXPECT_STREQ(ZuiBData::codecName.text(), "CDC");
}

TEST(Attachments, SetGetAndRemove) {
    ZuiBData d;
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(value(d, ZuiBData::imageName), "<none>");
    EXPECT_EQ(d.get(ZuiBData::imageName), nullptr);
    // Removing from an empty set makes no table and does nothing.
    d.set(ZuiBData::imageName, 25, nullptr, 4);
    d.set(ZuiBData::imageName, 25, "x", 0);
    EXPECT_TRUE(d.isEmpty());

    std::string name = "/shots/a.0001.tif";
    put(d, ZuiBData::imageName, name);
    put(d, ZuiBData::formatName, "TIFF", 6);
    name[0] = 'X'; // the set holds its own copy
    EXPECT_EQ(value(d, ZuiBData::imageName), "/shots/a.0001.tif");
    EXPECT_EQ(value(d, ZuiBData::formatName), "TIFF");
    EXPECT_EQ(d.getType(ZuiBData::formatName), 6);
    EXPECT_EQ(d.getType(ZuiBData::codecName), 0);

    // The same name again keeps one entry, with the second value.
    put(d, ZuiBData::formatName, "DPX", 10);
    EXPECT_EQ(value(d, ZuiBData::formatName), "DPX");
    EXPECT_EQ(d.getType(ZuiBData::formatName), 10);

    // A null data or a zero size removes the attachment.
    d.set(ZuiBData::formatName, 25, nullptr, 3);
    EXPECT_EQ(value(d, ZuiBData::formatName), "<none>");
    d.set(ZuiBData::imageName, 25, "y", 0);
    EXPECT_EQ(value(d, ZuiBData::imageName), "<none>");
    EXPECT_TRUE(d.isEmpty());
}

TEST(Attachments, NamesInOneBucketAreRemovedEitherWay) {
    auto pairs = namesSharingBuckets(2);
    for (int removeOlder = 0; removeOlder < 2; removeOlder++) {
        const auto& [older, newer] = pairs[size_t(removeOlder)];
        ZuiBData d;
        put(d, ZuiBData::codecName, "other");
        put(d, older, "older");
        put(d, newer, "newer");
        EXPECT_EQ(value(d, older), "older");
        EXPECT_EQ(value(d, newer), "newer");
        const ZuiName& gone = removeOlder ? older : newer;
        const ZuiName& kept = removeOlder ? newer : older;
        d.set(gone, 25, nullptr, 0);
        EXPECT_EQ(value(d, gone), "<none>");
        EXPECT_EQ(value(d, kept), removeOlder ? "newer" : "older");
        // The chain stays whole: the kept one can be replaced and removed in turn.
        put(d, kept, "again");
        EXPECT_EQ(value(d, kept), "again");
        d.set(kept, 25, nullptr, 0);
        EXPECT_EQ(value(d, kept), "<none>");
        EXPECT_EQ(value(d, ZuiBData::codecName), "other");
    }
}

TEST(Attachments, AssignmentCopies) {
    auto pairs = namesSharingBuckets(1);
    ZuiBData a;
    put(a, ZuiBData::imageName, "img");
    put(a, pairs[0].first, "one", 6);
    put(a, pairs[0].second, "two", 10);

    ZuiBData b;
    put(b, ZuiBData::formatName, "stale");
    b = a;
    EXPECT_EQ(value(b, ZuiBData::formatName), "<none>"); // emptied first
    EXPECT_EQ(value(b, ZuiBData::imageName), "img");
    EXPECT_EQ(value(b, pairs[0].first), "one");
    EXPECT_EQ(value(b, pairs[0].second), "two");
    EXPECT_EQ(b.getType(pairs[0].second), 10);
    EXPECT_NE(b.get(ZuiBData::imageName), a.get(ZuiBData::imageName)); // own copies

    // Assigning to itself leaves the set as it was.
    ZuiBData& self = b;
    b = self;
    EXPECT_EQ(value(b, ZuiBData::imageName), "img");
    EXPECT_EQ(value(b, pairs[0].second), "two");

    // Copy construction, and assigning an empty set empties the target.
    ZuiBData c(a);
    EXPECT_EQ(value(c, pairs[0].first), "one");
    ZuiBData empty;
    c = empty;
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(value(c, ZuiBData::imageName), "<none>");
    EXPECT_EQ(value(a, ZuiBData::imageName), "img");
}

TEST(Buffers, AllocateGrowsButNeverShrinks) {
    size_t base = ZuiCache::cacheInUse();
    ZuiBuffer b;
    EXPECT_EQ(b.getData(), nullptr);
    EXPECT_FALSE(b.isOwned());

    b.allocate(0); // nothing owned, nothing taken
    EXPECT_EQ(b.getData(), nullptr);
    EXPECT_EQ(b.getCapacity(), 0u);
    EXPECT_FALSE(b.isOwned());

    b.allocate(100);
    ASSERT_NE(b.getData(), nullptr);
    EXPECT_TRUE(b.isOwned());
    EXPECT_EQ(b.getCapacity(), 100u);
    EXPECT_EQ(ZuiCache::cacheInUse(), base + ZuiCache::blockSizeFor(100));
    memset(b.getData(), 7, 100);

    b.allocate(50);
    EXPECT_EQ(b.getCapacity(), 100u);
    b.allocate(400); // grows in the cache pool and keeps the contents
    EXPECT_EQ(b.getCapacity(), 400u);
    EXPECT_EQ(static_cast<unsigned char*>(b.getData())[99], 7);
    EXPECT_EQ(ZuiCache::cacheInUse(), base + ZuiCache::blockSizeFor(400));

    b.deallocate();
    EXPECT_EQ(b.getData(), nullptr);
    EXPECT_FALSE(b.isOwned());
    EXPECT_EQ(b.getCapacity(), 400u); // kept, but not used again
    EXPECT_EQ(ZuiCache::cacheInUse(), base);
    b.deallocate(); // harmless

    b.allocate(50); // a fresh block of 50
    EXPECT_EQ(b.getCapacity(), 50u);
    EXPECT_EQ(ZuiCache::cacheInUse(), base + ZuiCache::blockSizeFor(50));

    b.allocate(4, 3, 2, 2); // 48 bytes: fits
    EXPECT_EQ(b.getCapacity(), 50u);
    b.allocate(10, 10, 4, 2);
    EXPECT_EQ(b.getCapacity(), 800u);
}

TEST(Buffers, ImageSizesThatOverflowAreRefused) {
    ZuiBuffer b;
    b.allocate(16);
    MessageCapture capture;
    int errors = ZuiSys::errorCount();
    b.allocate(SIZE_MAX / 2, 3, 1, 1);
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    EXPECT_NE(capture.text().find("too large"), std::string::npos);
    EXPECT_EQ(b.getCapacity(), 16u);
}

TEST(Buffers, DestructorGivesTheMemoryBack) {
    size_t base = ZuiCache::cacheInUse();
    {
        ZuiBuffer b;
        b.allocate(1000);
        EXPECT_GT(ZuiCache::cacheInUse(), base);
    }
    EXPECT_EQ(ZuiCache::cacheInUse(), base);
}

} // namespace
