// Tests of the base-name counters and of name databases: adding atoms and nested atoms,
// saving and reloading, and refusing damaged database files.
#include "ZuiNameDB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two different names that share a bucket of the base-name table.
std::pair<ZuiName, ZuiName> namesInOneBucket() {
    std::vector<ZuiName> seen(ZuiBaseNameEntry::nBucket);
    for (int i = 0;; i++) {
        ZuiName n = ZuiName::sprintf("BucketProbe%d", i);
        unsigned b = ZuiBaseNameEntry::bucketOf(n);
        if (!seen[b].isNull()) return {seen[b], n};
        seen[b] = n;
    }
}

TEST(BaseNames, CountersNumberEachBaseOnItsOwn) {
    ZuiBaseNameEntry::clearTable();
    ZuiName blur("Blur"), over("Over");
    EXPECT_EQ(ZuiBaseNameEntry::find(blur), nullptr);

    ZuiBaseNameEntry* b = ZuiBaseNameEntry::get(blur);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getName(), blur);
    EXPECT_EQ(b->getCounter(), 0);
    EXPECT_EQ(b->nextCounter(), 1);
    EXPECT_EQ(ZuiBaseNameEntry::get(blur)->nextCounter(), 2);
    EXPECT_EQ(ZuiBaseNameEntry::get(over)->nextCounter(), 1);
    EXPECT_EQ(ZuiBaseNameEntry::find(blur), b);
    EXPECT_EQ(ZuiBaseNameEntry::count(), 2u);

    // Clearing forgets every counter: numbering starts again at 1.
    ZuiBaseNameEntry::clearTable();
    EXPECT_EQ(ZuiBaseNameEntry::count(), 0u);
    EXPECT_EQ(ZuiBaseNameEntry::find(blur), nullptr);
    EXPECT_EQ(ZuiBaseNameEntry::get(blur)->nextCounter(), 1);
    ZuiBaseNameEntry::clearTable();
    ZuiBaseNameEntry::clearTable(); // clearing an empty table is harmless
    EXPECT_EQ(ZuiBaseNameEntry::count(), 0u);
}

TEST(BaseNames, NamesSharingABucketStayApart) {
    ZuiBaseNameEntry::clearTable();
    auto [a, b] = namesInOneBucket();
    unsigned bucket = ZuiBaseNameEntry::bucketOf(a);
    ASSERT_EQ(bucket, ZuiBaseNameEntry::bucketOf(b));
    EXPECT_EQ(bucket, (reinterpret_cast<uintptr_t>(a.text()) >> 3) % 127);

    ZuiBaseNameEntry* ea = new ZuiBaseNameEntry(a, bucket);
    ZuiBaseNameEntry* eb = new ZuiBaseNameEntry(b, bucket);
    EXPECT_EQ(eb->getNext(), ea); // the newer entry is linked at the head
    ea->nextCounter();
    ea->nextCounter();
    eb->nextCounter();
    EXPECT_EQ(ZuiBaseNameEntry::find(a)->getCounter(), 2);
    EXPECT_EQ(ZuiBaseNameEntry::find(b)->getCounter(), 1);
    EXPECT_EQ(ZuiBaseNameEntry::count(), 2u);
    ZuiBaseNameEntry::clearTable();
    EXPECT_EQ(ZuiBaseNameEntry::find(a), nullptr);
    EXPECT_EQ(ZuiBaseNameEntry::find(b), nullptr);
}

} // namespace
