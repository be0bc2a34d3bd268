// Tests of the growable arrays (growth, the shared empty records, the editing operations on
// both kinds, the typed faces), the name-keyed hash table, and the block pools (where blocks
// come from, chunking, zero-fill, statistics), plus many threads using the shared storage at
// once.
#include "ZuiArray.h"
#include "ZuiCache.h"
#include "ZuiHashTable.h"
#include "ZuiName.h"
#include "ZuiPAlloc.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifdef ZU_POOL_PASSTHROUGH
#define SKIP_IN_PASSTHROUGH() GTEST_SKIP() << "blocks go straight to malloc in this build"
#else
#define SKIP_IN_PASSTHROUGH() (void)0
#endif

// The two array kinds behind one face, so one table of cases runs on both. Entries are
// named by letters: a pointer array holds addresses inside `letters`, an integer array the
// letters' codes.
char letters[128];

template <class A> struct Kind;

template <> struct Kind<ZuiVArray> {
    typedef void* Value;
    static Value value(char c) { return &letters[int(c)]; }
    static char letter(const void* v) { return char(static_cast<const char*>(v) - letters); }
};

template <> struct Kind<ZuiVIArray> {
    typedef uint32_t Value;
    static Value value(char c) { return uint32_t(c); }
    static char letter(uint32_t v) { return char(v); }
};

template <class A> void fill(A& a, const char* s) {
    a.clear();
    for (; *s; s++) a.append(Kind<A>::value(*s));
}

template <class A> std::string show(const A& a) {
    std::string s;
    for (unsigned i = 0; i < a.getCount(); i++) s += Kind<A>::letter(a[i]);
    return s;
}

template <class A> class ArrayKinds : public ::testing::Test {};
typedef ::testing::Types<ZuiVArray, ZuiVIArray> BothKinds;
TYPED_TEST_SUITE(ArrayKinds, BothKinds);

// ---------------------------------------------------------------------------------------
// Pointer-array growth

TEST(PointerArray, CapacityForCount) {
    struct {
        unsigned n, capacity;
    } const cases[] = {
        // clang-format off
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 4},
        {4, 4},
        {5, 8},
        {9, 12},
        {31, 32},
        {32, 32},
        {33, 64},
        {63, 64},
        {64, 128},
        {100, 128},
        {511, 512},
        {512, 1024},
        {1000, 1024},
        {1023, 1024},
        {1024, 1024},
        {1025, 2048},
        {2048, 2048},
        {2049, 3072},
        {5000, 5120},
    }; // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(ZuiVArray::capacityFor(c.n), c.capacity) << "count " << c.n;
}

TEST(PointerArray, AppendsGrowThroughEverySizeAndKeepTheEntries) {
    // The capacity seen right after the n-th append: appends only grow when the capacity
    // is full, so a power of two reached by appending is kept until it overflows.
    struct {
        unsigned append, capacity;
    } const steps[] = {
        // clang-format off
        {1, 1},
        {2, 2},
        {3, 4},
        {4, 4},
        {5, 8},
        {8, 8},
        {9, 12},
        {32, 32},
        {33, 64},
        {64, 64},
        {65, 128},
        {512, 512},
        {513, 1024},
        {1024, 1024},
        {1025, 2048},
        {2048, 2048},
        {2049, 3072},
    }; // clang-format on
    ZuiVArray a;
    unsigned n = 0;
    for (const auto& s : steps) {
        while (n < s.append) {
            a.append(reinterpret_cast<void*>(uintptr_t(n + 1) * 8));
            n++;
        }
        ASSERT_EQ(a.getCount(), n);
        EXPECT_EQ(a.getCapacity(), s.capacity) << "after append " << n;
        for (unsigned i = 0; i < n; i++)
            ASSERT_EQ(a[i], reinterpret_cast<void*>(uintptr_t(i + 1) * 8)) << "entry " << i;
    }
}

TEST(PointerArray, NewAndEmptiedArraysHoldTheSharedEmptyRecord) {
    ZuiVArray a, b;
    EXPECT_EQ(a.getCount(), 0u);
    EXPECT_EQ(a.getCapacity(), 0u);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(a.data(), ZuiVArray::null);
    EXPECT_EQ(a.data(), b.data());

    int x = 0, y = 0;
    a.append(&x);
    EXPECT_FALSE(a.isNull());
    EXPECT_EQ(a.getCapacity(), 1u);
    a.remove(&y); // absent: nothing changes
    EXPECT_EQ(a.getCount(), 1u);
    a.remove(&x);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(a.getCapacity(), 0u);

    a.append(&x);
    a.qremove(&x);
    EXPECT_TRUE(a.isNull());

    a.append(&x);
    a.removeByIndex(0);
    EXPECT_TRUE(a.isNull());

    a.resize(40);
    a.clear();
    EXPECT_TRUE(a.isNull());
    a.resize(0); // already empty
    EXPECT_TRUE(a.isNull());

    ZuiVArray sized(0);
    EXPECT_TRUE(sized.isNull());
    // Each kind has its own empty record.
    EXPECT_NE(static_cast<void*>(ZuiVArray::null), static_cast<void*>(ZuiVIArray::null));
}

TEST(PointerArray, ResizeNeverShrinksStorageExceptToNothing) {
    ZuiVArray a(64); // 64 is no room to grow: the next power of two is taken
    EXPECT_EQ(a.getCount(), 64u);
    EXPECT_EQ(a.getCapacity(), 128u);

    a.resize(2000);
    EXPECT_EQ(a.getCapacity(), 2048u);
    void** storage = a.data();
    a.resize(10);
    EXPECT_EQ(a.getCount(), 10u);
    EXPECT_EQ(a.getCapacity(), 2048u);
    EXPECT_EQ(a.data(), storage);
    a.qresize(1500);
    EXPECT_EQ(a.getCount(), 1500u);
    EXPECT_EQ(a.data(), storage);
    a.resize(2048);
    EXPECT_EQ(a.data(), storage);
    a.qresize(0);
    EXPECT_TRUE(a.isNull());
    a.qresize(3); // from empty qresize takes storage like resize
    EXPECT_EQ(a.getCount(), 3u);
    EXPECT_EQ(a.getCapacity(), 4u);
}

TEST(PointerArray, LargeStorageComesFromTheTemporaryPool) {
    const size_t before = ZuiCache::tempInUse();
    ZuiVArray a;
    for (unsigned i = 0; i < 32; i++) a.append(&a);
    EXPECT_EQ(ZuiCache::tempInUse(), before) << "size classes never use the temporary pool";

    a.append(&a); // 33 entries: capacity 64
    EXPECT_EQ(ZuiCache::tempInUse(), before + ZuiCache::blockSizeFor(8 + 8 * 64));
    a.resize(3000); // capacity 3072, reallocated
    EXPECT_EQ(ZuiCache::tempInUse(), before + ZuiCache::blockSizeFor(8 + 8 * 3072));
    for (unsigned i = 0; i < 33; i++) ASSERT_EQ(a[i], &a);
    a.clear();
    EXPECT_EQ(ZuiCache::tempInUse(), before);
}

TEST(PointerArray, SizeClassBlocksComeFromSlabsAndAreReused) {
    SKIP_IN_PASSTHROUGH();
    // Per class (the one- and two-entry classes, which hold the dependency lists of most
    // plugs, and one of the multiples of 4): take blocks until a slab is taken (whatever the
    // class's free list held before), then exactly 127 more fit before the next slab, each
    // right after the last, the header and the capacity's entries apart.
    struct {
        unsigned capacity, first, later; // the class, and counts that land in it
    } const classes[] = {{1, 1, 1}, {2, 2, 2}, {28, 28, 25}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.capacity);
        const size_t block = 8 + 8 * size_t(c.capacity);
        const size_t slab = (128 * block + 63) & ~size_t(63); // rounded to 64, no header
        std::vector<ZuiVArray> held(2000);
        size_t plain = ZuiCache::plainInUse();
        unsigned k = 0;
        while (ZuiCache::plainInUse() == plain) {
            ASSERT_LT(k, 1000u);
            held[k++].resize(c.first);
        }
        EXPECT_EQ(ZuiCache::plainInUse(), plain + slab);
        EXPECT_EQ(held[k - 1].getCapacity(), c.capacity);
        plain = ZuiCache::plainInUse();
        for (unsigned i = 0; i < 127; i++) {
            held[k++].resize(c.later);
            // In address order, one block after the other.
            ASSERT_EQ(reinterpret_cast<char*>(held[k - 1].data()),
                      reinterpret_cast<char*>(held[k - 2].data()) + block);
        }
        EXPECT_EQ(ZuiCache::plainInUse(), plain);
        held[k++].resize(c.first);
        EXPECT_EQ(ZuiCache::plainInUse(), plain + slab);

        // A freed block goes to the head of its class's list and is the next one handed out.
        void** last = held[k - 1].data();
        held[k - 1].clear();
        ZuiVArray again(c.first);
        EXPECT_EQ(again.data(), last);

        plain = ZuiCache::plainInUse();
        held.clear();
        EXPECT_EQ(ZuiCache::plainInUse(), plain) << "slabs are never given back";
    }
}

// ---------------------------------------------------------------------------------------
// Editing, on both kinds

enum Op { Remove, QRemove, Insert, RemoveByIndex, Swap, Merge };

struct EditCase {
    const char* what;
    Op op;
    const char* before;
    const char* arg; // the value (Remove, QRemove, Insert) or the other array (Merge)
    int i, j;
    const char* after;
};

const EditCase editCases[] = {
    {"remove takes the last occurrence", Remove, "pqp", "p", 0, 0, "pq"},
    {"remove keeps the order", Remove, "pqrs", "q", 0, 0, "prs"},
    {"remove of an absent value", Remove, "pq", "x", 0, 0, "pq"},
    {"remove from empty", Remove, "", "x", 0, 0, ""},
    {"qremove moves the last entry in", QRemove, "pqpr", "p", 0, 0, "pqr"},
    {"qremove of the first", QRemove, "pqrs", "p", 0, 0, "sqr"},
    {"qremove of the last", QRemove, "pqr", "r", 0, 0, "pq"},
    {"qremove of an absent value", QRemove, "pq", "x", 0, 0, "pq"},
    {"insert at the front", Insert, "pq", "x", 0, 0, "xpq"},
    {"insert in the middle", Insert, "pq", "x", 1, 0, "pxq"},
    {"insert at the old count appends", Insert, "pq", "x", 2, 0, "pqx"},
    {"insert into empty", Insert, "", "x", 0, 0, "x"},
    {"insert into a full size class", Insert, "abcdefgh", "x", 3, 0, "abcxdefgh"},
    {"remove by index", RemoveByIndex, "pqr", "", 1, 0, "pr"},
    {"remove the last by index", RemoveByIndex, "pqr", "", 2, 0, "pq"},
    {"swap", Swap, "pqr", "", 0, 2, "rqp"},
    {"swap with itself", Swap, "pqr", "", 1, 1, "pqr"},
    {"merge adds a repeated value once", Merge, "b", "aba", 0, 0, "ba"},
    {"merge into empty", Merge, "", "aba", 0, 0, "ab"},
    {"merge keeps the other's order", Merge, "c", "dcba", 0, 0, "cdba"},
    {"merge of nothing new", Merge, "abc", "cab", 0, 0, "abc"},
    {"merge of empty", Merge, "ab", "", 0, 0, "ab"},
};

TYPED_TEST(ArrayKinds, EditingOperations) {
    typedef Kind<TypeParam> K;
    for (const EditCase& c : editCases) {
        TypeParam a, other;
        fill(a, c.before);
        switch (c.op) {
        case Remove:
            a.remove(K::value(c.arg[0]));
            break;
        case QRemove:
            a.qremove(K::value(c.arg[0]));
            break;
        case Insert:
            a.insert(K::value(c.arg[0]), c.i);
            break;
        case RemoveByIndex:
            a.removeByIndex(unsigned(c.i));
            break;
        case Swap:
            a.swap(c.i, c.j);
            break;
        case Merge:
            fill(other, c.arg);
            a.merge(other);
            EXPECT_EQ(show(other), c.arg) << c.what << ": the other array changed";
            break;
        }
        EXPECT_EQ(show(a), c.after) << c.what;
        EXPECT_EQ(a.isNull(), a.getCount() == 0) << c.what;
    }
}

TYPED_TEST(ArrayKinds, IndexFindsTheLastOccurrence) {
    typedef Kind<TypeParam> K;
    TypeParam a;
    fill(a, "pqpq");
    EXPECT_EQ(a.index(K::value('p')), 2);
    EXPECT_EQ(a.index(K::value('q')), 3);
    EXPECT_EQ(a.index(K::value('x')), -1);
    a.clear();
    EXPECT_EQ(a.index(K::value('p')), -1);
}

TYPED_TEST(ArrayKinds, MergeIntoItselfAddsNothing) {
    TypeParam a;
    fill(a, "abcab");
    a.merge(a);
    EXPECT_EQ(show(a), "abcab");
}

TYPED_TEST(ArrayKinds, CopiesAreIndependent) {
    TypeParam a;
    fill(a, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ"); // past the size classes
    TypeParam b(a);
    EXPECT_EQ(show(b), show(a));
    EXPECT_NE(b.data(), a.data());
    b.removeByIndex(0);
    EXPECT_EQ(show(a).size(), 36u);

    TypeParam c;
    fill(c, "xyz");
    c = a;
    EXPECT_EQ(show(c), show(a));
    TypeParam& self = c;
    c = self; // self-assignment leaves it alone
    EXPECT_EQ(show(c), show(a));
    TypeParam empty;
    c = empty;
    EXPECT_TRUE(c.isNull());
    c.copy(a);
    EXPECT_EQ(show(c), show(a));
}

// Random edits checked against a vector, crossing the size classes and the large sizes in
// both directions.
TYPED_TEST(ArrayKinds, RandomEditsMatchAModel) {
    typedef Kind<TypeParam> K;
    std::mt19937 rng(12345);
    TypeParam a;
    std::vector<char> model;
    auto last = [&](char c) {
        for (int i = int(model.size()) - 1; i >= 0; i--)
            if (model[size_t(i)] == c) return i;
        return -1;
    };
    for (int step = 0; step < 6000; step++) {
        char c = char('A' + rng() % 60);
        // Drift upwards for the first half, downwards after.
        unsigned r = rng() % 10, grow = step < 3000 ? 6 : 3;
        if (r < grow) {
            if (rng() % 2) {
                a.append(K::value(c));
                model.push_back(c);
            } else {
                int i = int(rng() % (model.size() + 1));
                a.insert(K::value(c), i);
                model.insert(model.begin() + i, c);
            }
        } else if (model.empty()) {
            continue;
        } else if (r < 8) {
            unsigned i = unsigned(rng() % model.size());
            a.removeByIndex(i);
            model.erase(model.begin() + i);
        } else if (r < 9) {
            a.remove(K::value(c));
            int i = last(c);
            if (i >= 0) model.erase(model.begin() + i);
        } else {
            a.qremove(K::value(c));
            int i = last(c);
            if (i >= 0) {
                model[size_t(i)] = model.back();
                model.pop_back();
            }
        }
        ASSERT_EQ(a.getCount(), model.size()) << "step " << step;
        ASSERT_GE(a.getCapacity(), a.getCount());
        ASSERT_EQ(show(a), std::string(model.begin(), model.end())) << "step " << step;
    }
}

// ---------------------------------------------------------------------------------------
// Integer arrays

TEST(IntegerArray, StorageIsSizedExactlyToTheCount) {
    ZuiVIArray a;
    EXPECT_EQ(a.data(), ZuiVIArray::null);
    EXPECT_EQ(a.getCapacity(), 0u);
    for (unsigned n = 1; n <= 5; n++) {
        a.append(n * 10);
        EXPECT_EQ(a.getCount(), n);
        EXPECT_EQ(a.getCapacity(), n) << "every append reallocates";
    }
    a.remove(30u); // remove reallocates, shrinking
    EXPECT_EQ(a.getCount(), 4u);
    EXPECT_EQ(a.getCapacity(), 4u);
    a.qremove(10u); // qremove only lowers the count...
    EXPECT_EQ(a.getCount(), 3u);
    EXPECT_EQ(a.getCapacity(), 4u);
    a.append(60u); // ...so the next append fits
    EXPECT_EQ(a.getCapacity(), 4u);
    EXPECT_EQ(a[0], 50u);
    EXPECT_EQ(a[1], 20u);
    EXPECT_EQ(a[2], 40u);
    EXPECT_EQ(a[3], 60u);
    a.resize(100);
    EXPECT_EQ(a.getCapacity(), 100u);
    a.resize(7);
    EXPECT_EQ(a.getCapacity(), 7u);
    EXPECT_EQ(a[3], 60u);
    a.resize(0);
    EXPECT_TRUE(a.isNull());
    ZuiVIArray b(9);
    EXPECT_EQ(b.getCount(), 9u);
    EXPECT_EQ(b.getCapacity(), 9u);
}

// ---------------------------------------------------------------------------------------
// Typed faces

struct Item {
    int v;
};

TEST(TypedArrays, PointerArrayOfObjects) {
    static_assert(sizeof(ZuiPArray<Item>) == sizeof(void*), "a face has no storage of its own");
    Item items[40];
    ZuiPArray<Item> a;
    for (int i = 0; i < 40; i++) {
        items[i].v = i;
        a.append(&items[i]);
    }
    int sum = 0;
    for (Item* p : a) sum += p->v;
    EXPECT_EQ(sum, 40 * 39 / 2);
    EXPECT_EQ(a.index(&items[17]), 17);
    a.remove(&items[0]);
    EXPECT_EQ(a[0], &items[1]);
    a.qremove(&items[1]);
    EXPECT_EQ(a[0], &items[39]);
    a.insert(&items[0], 0);
    a[1]->v = 100;
    EXPECT_EQ(items[39].v, 100);

    const ZuiPArray<Item>& ca = a;
    EXPECT_EQ(ca[0], &items[0]);
    EXPECT_EQ(ca.end() - ca.begin(), 39);

    ZuiPArray<const Item> constant; // pointers to const objects are stored too
    constant.append(&items[5]);
    constant.insert(&items[6], 0);
    EXPECT_EQ(constant.index(&items[5]), 1);
    EXPECT_EQ(constant[0]->v, 6);
}

TEST(TypedArrays, ArrayOfNames) {
    static_assert(sizeof(ZuiArray<ZuiName>) == sizeof(void*), "a face has no storage");
    ZuiArray<ZuiName> names;
    const char* texts[] = {"red", "green", "blue", "green"};
    for (const char* t : texts) names.append(ZuiName(t));
    EXPECT_EQ(names.getCount(), 4u);
    // Names are compared by their interned handle: an equal text made again is found.
    EXPECT_EQ(names.index(ZuiName::getString("green", 5)), 3);
    EXPECT_EQ(names.index(ZuiName("alpha")), -1);
    names.remove(ZuiName("green"));
    names.insert(ZuiName("alpha"), 0);
    std::string joined;
    for (const ZuiName& n : names) joined += std::string(n.text()) + ",";
    EXPECT_EQ(joined, "alpha,red,green,blue,");
    names[1] = ZuiName("crimson");
    EXPECT_STREQ(names[1].text(), "crimson");
}

TEST(TypedArrays, IntegerArrayOfFloats) {
    ZuiIArray<float> f;
    for (int i = 0; i < 10; i++) f.append(i * 0.5f);
    EXPECT_EQ(f.getCapacity(), 10u);
    EXPECT_EQ(f.index(2.5f), 5);
    EXPECT_EQ(f.index(0.25f), -1);
    f.insert(-1.75f, 0);
    EXPECT_FLOAT_EQ(f[0], -1.75f);
    EXPECT_FLOAT_EQ(f[10], 4.5f);
    f.remove(0.0f);
    f.qremove(-1.75f);
    float sum = 0;
    for (float x : f) sum += x;
    EXPECT_FLOAT_EQ(sum, 22.5f);
    EXPECT_EQ(f.getCount(), 9u);
    EXPECT_FLOAT_EQ(f[0], 4.5f);

    ZuiIArray<unsigned> u(3);
    u[0] = 7, u[1] = 8, u[2] = 7;
    EXPECT_EQ(u.index(7u), 2);
}

// ---------------------------------------------------------------------------------------
// Hash table

// A value that counts the live copies, to see that the table deletes its entries.
struct Counted {
    static int live;
    int v;
    Counted(int x = 0) : v(x) { live++; }
    Counted(const Counted& o) : v(o.v) { live++; }
    Counted& operator=(const Counted& o) = default;
    ~Counted() { live--; }
};
int Counted::live = 0;

unsigned bucketOf(const ZuiName& k) {
    return ZuiName::hash(k.text(), k.length()) % 277;
}

TEST(HashTable, SetReplacesAnExistingKeyAndCountsEveryChange) {
    ZuiHashTable<int> t;
    EXPECT_EQ(t.getBucketCount(), 277u);
    EXPECT_EQ(t.getChanges(), 0u);
    EXPECT_EQ(t.getCount(), 0u);
    for (unsigned i = 0; i < t.getBucketCount(); i++) ASSERT_EQ(t.getBucket(i), nullptr);

    ZuiName k("width");
    t.set(k, 1);
    EXPECT_EQ(t.getChanges(), 1u);
    t.set(ZuiName::getString("width", 5), 2);
    EXPECT_EQ(t.getChanges(), 2u);
    EXPECT_EQ(t.getCount(), 1u);
    ASSERT_NE(t.lookup(k), nullptr);
    EXPECT_EQ(*t.lookup(k), 2);
    EXPECT_EQ(t.lookup(ZuiName("height")), nullptr);

    // The entry sits in the bucket of its text's hash.
    auto* e = t.getBucket(bucketOf(k));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, k);
    EXPECT_EQ(e->next, nullptr);
    EXPECT_EQ(t.find(k), e);
}

TEST(HashTable, EntriesOfOneBucketAreChainedNewestFirst) {
    // Find three names that share a bucket.
    std::vector<ZuiName> same;
    unsigned bucket = bucketOf(ZuiName("key0"));
    same.push_back(ZuiName("key0"));
    for (int i = 1; same.size() < 3; i++) {
        ASSERT_LT(i, 100000);
        ZuiName k = ZuiName::sprintf("key%d", i);
        if (bucketOf(k) == bucket) same.push_back(k);
    }
    ZuiHashTable<int> t;
    for (int i = 0; i < 3; i++) t.set(same[size_t(i)], i);
    auto* head = t.getBucket(bucket);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->key, same[2]);
    EXPECT_EQ(head->next->key, same[1]);
    EXPECT_EQ(head->next->next->key, same[0]);
    for (int i = 0; i < 3; i++) EXPECT_EQ(*t.lookup(same[size_t(i)]), i);

    EXPECT_TRUE(t.remove(same[1])); // the middle of the chain
    EXPECT_FALSE(t.remove(same[1]));
    EXPECT_EQ(t.getCount(), 2u);
    EXPECT_EQ(t.getBucket(bucket)->next->key, same[0]);
    EXPECT_EQ(*t.lookup(same[0]), 0);
    EXPECT_EQ(*t.lookup(same[2]), 2);
}

TEST(HashTable, ClearAndDestructionDeleteEveryEntry) {
    Counted::live = 0;
    {
        ZuiHashTable<Counted> t;
        for (int i = 0; i < 600; i++) t.set(ZuiName::sprintf("n%d", i), Counted(i));
        EXPECT_EQ(Counted::live, 600);
        EXPECT_EQ(t.getCount(), 600u);
        uint64_t changes = t.getChanges();
        t.clear();
        EXPECT_EQ(Counted::live, 0);
        EXPECT_EQ(t.getCount(), 0u);
        EXPECT_EQ(t.getChanges(), changes + 1);
        for (unsigned i = 0; i < t.getBucketCount(); i++) ASSERT_EQ(t.getBucket(i), nullptr);

        for (int i = 0; i < 50; i++) t.set(ZuiName::sprintf("m%d", i), Counted(i));
        EXPECT_EQ(t.lookup(ZuiName("m49"))->v, 49);
        EXPECT_EQ(Counted::live, 50);
    }
    EXPECT_EQ(Counted::live, 0);
}

// ---------------------------------------------------------------------------------------
// Block pools

TEST(Pools, RequestsOfTheBlockSizeUseThePoolAndOthersTheTemporaryPool) {
    static ZuiPAlloc pool = ZUI_PALLOC_INIT(64, 16, 0);
    EXPECT_EQ(pool.blockSize, 64u);
    EXPECT_EQ(pool.chunkSize, 64u * 16);
    struct {
        size_t size;
        bool fromPool;
    } const cases[] = {
        // clang-format off
        {60, true},
        {57, true},
        {64, true},
        {56, false},
        {65, false},
        {68, false},
        {8, false},
        {200, false},
    }; // clang-format on
    for (const auto& c : cases) {
        const size_t temp = ZuiCache::tempInUse();
        const unsigned count = pa_count(&pool);
        unsigned char* p = static_cast<unsigned char*>(pa_allocate(&pool, c.size));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.size; i++) p[i] = (unsigned char)i; // the whole request
        EXPECT_EQ(pa_count(&pool), count + (c.fromPool ? 1 : 0)) << "size " << c.size;
        EXPECT_EQ(ZuiCache::tempInUse(), temp + (c.fromPool ? 0 : ZuiCache::blockSizeFor(c.size)))
            << "size " << c.size;
        pa_deallocate(&pool, p, c.size);
        EXPECT_EQ(pa_count(&pool), count) << "size " << c.size;
        EXPECT_EQ(ZuiCache::tempInUse(), temp) << "size " << c.size;
    }
    pa_deallocate(&pool, nullptr, 64); // nothing to give back
    EXPECT_EQ(pa_count(&pool), 0u);
}

// A class allocated from its own pool, as the plugs are, and a larger derived class.
struct Pooled {
    ZUI_DECLARE_POOL
    virtual ~Pooled() {}
    double v[5] = {};
};
ZUI_DEFINE_POOL(Pooled, 512, 0);

struct LargerPooled : Pooled {
    double extra[3] = {};
};

TEST(Pools, ChunksAreCutIntoBlocksInAddressOrder) {
    SKIP_IN_PASSTHROUGH();
    ASSERT_EQ(Pooled::nAlloc(), 0u);
    const unsigned chunks = Pooled::s_pool.nChunk;
    const size_t plain = ZuiCache::plainInUse();
    const size_t block = Pooled::s_pool.blockSize;
    std::vector<Pooled*> objects;
    // Use up whatever a previous test left in the free list and the newest chunk, so the next
    // chunk is fresh.
    while (Pooled::s_pool.freeList || Pooled::s_pool.fresh != Pooled::s_pool.freshEnd)
        objects.push_back(new Pooled);
    const unsigned used = unsigned(objects.size());
    for (int i = 0; i < 513; i++) objects.push_back(new Pooled);
    EXPECT_EQ(Pooled::nAlloc(), used + 513);
    EXPECT_EQ(Pooled::s_pool.nChunk, chunks + 2) << "after 513 allocations, two chunks";
    // Chunks carry no header: the plain pool counts their bytes rounded to 64.
    const size_t chunk = (512 * block + 63) & ~size_t(63);
    EXPECT_EQ(ZuiCache::plainInUse(), plain + 2 * chunk);
    for (unsigned i = used + 1; i < used + 512; i++)
        ASSERT_EQ(reinterpret_cast<char*>(objects[i]),
                  reinterpret_cast<char*>(objects[i - 1]) + block);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(objects[used]) % 64, 0u) << "a chunk starts a cache line";

    // A block given back is the next one handed out.
    Pooled* freed = objects[used + 100];
    delete freed;
    objects[used + 100] = new Pooled;
    EXPECT_EQ(objects[used + 100], freed);

    for (Pooled* p : objects) delete p;
    EXPECT_EQ(Pooled::nAlloc(), 0u);
    EXPECT_EQ(ZuiCache::plainInUse(), plain + 2 * chunk) << "chunks are never given back";
}

TEST(Pools, ADerivedObjectOfAnotherSizeGoesToTheTemporaryPool) {
    const size_t temp = ZuiCache::tempInUse();
    Pooled* base = new Pooled;
    Pooled* larger = new LargerPooled;
    EXPECT_EQ(Pooled::nAlloc(), 1u);
    EXPECT_EQ(ZuiCache::tempInUse(), temp + ZuiCache::blockSizeFor(sizeof(LargerPooled)));
    delete larger; // through the base: the virtual destructor passes the real size
    EXPECT_EQ(ZuiCache::tempInUse(), temp);
    delete base;
    EXPECT_EQ(Pooled::nAlloc(), 0u);
}

TEST(Pools, ZeroFillClearsTheRequestInBothPaths) {
    static ZuiPAlloc pool = ZUI_PALLOC_INIT(40, 8, 1);
    for (size_t size : {size_t(40), size_t(36), size_t(100)}) {
        for (int round = 0; round < 2; round++) {
            unsigned char* p = static_cast<unsigned char*>(pa_allocate(&pool, size));
            for (size_t i = 0; i < size; i++) ASSERT_EQ(p[i], 0) << "size " << size;
            memset(p, 0xAB, size); // what the next allocation must not see
            pa_deallocate(&pool, p, size);
        }
    }
}

TEST(Pools, StatWordsTheCount) {
    static ZuiPAlloc pool = ZUI_PALLOC_INIT(24, 8, 0);
    struct {
        int held;
        const char* text;
    } const cases[] = {
        {0, "debug: plugs: 0 object still allocated \n"},
        {1, "debug: plugs: 1 object still allocated \n"},
        {2, "debug: plugs: 2 objects still allocated \n"},
        {3, "debug: plugs: 3 objects still allocated \n"},
    };
    for (const auto& c : cases) {
        std::vector<void*> held;
        for (int i = 0; i < c.held; i++) held.push_back(pa_allocate(&pool, 24));
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        ZuiSys::pushErrorFile(f);
        pa_stat(&pool, "plugs");
        ZuiSys::popErrorFile();
        rewind(f);
        char buf[200] = {};
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        EXPECT_EQ(std::string(buf, n), c.text);
        for (void* p : held) pa_deallocate(&pool, p, 24);
    }
}

// ---------------------------------------------------------------------------------------
// Many threads at once

struct SmallPooled {
    ZUI_DECLARE_POOL
    uintptr_t owner;
    unsigned index;
};
ZUI_DEFINE_POOL(SmallPooled, 64, 0); // small chunks, so refills race too

TEST(Concurrency, ThreadsGrowArraysAndUsePoolsAtOnce) {
    const int nThread = 8, rounds = 40;
    const size_t temp = ZuiCache::tempInUse();
    std::vector<int> failures(nThread, 0);
    auto work = [&](int t) {
        std::mt19937 rng(unsigned(t) + 1);
        for (int round = 0; round < rounds; round++) {
            // Pointer arrays of every size class and a few large ones.
            ZuiVArray arrays[6];
            unsigned sizes[6];
            for (int k = 0; k < 6; k++) {
                sizes[k] = 1 + rng() % (k < 4 ? 32 : 1500);
                for (unsigned i = 0; i < sizes[k]; i++)
                    arrays[k].append(reinterpret_cast<void*>(uintptr_t(t) << 32 | i << 4 | k));
            }
            ZuiVIArray values;
            for (unsigned i = 0; i < 50; i++) values.append(unsigned(t) << 16 | i);
            std::vector<SmallPooled*> objects;
            for (unsigned i = 0; i < 100; i++) {
                SmallPooled* o = new SmallPooled;
                o->owner = uintptr_t(t);
                o->index = i;
                objects.push_back(o);
            }
            for (int k = 0; k < 6; k++) {
                if (arrays[k].getCount() != sizes[k]) failures[size_t(t)]++;
                for (unsigned i = 0; i < sizes[k]; i++)
                    if (arrays[k][i] != reinterpret_cast<void*>(uintptr_t(t) << 32 | i << 4 | k))
                        failures[size_t(t)]++;
            }
            for (unsigned i = 0; i < 50; i++)
                if (values[i] != (unsigned(t) << 16 | i)) failures[size_t(t)]++;
            for (unsigned i = 0; i < 100; i++) {
                if (objects[i]->owner != uintptr_t(t) || objects[i]->index != i)
                    failures[size_t(t)]++;
                delete objects[i];
            }
            // Shrink some arrays back to nothing entry by entry.
            while (arrays[0].getCount()) arrays[0].removeByIndex(0);
            while (arrays[4].getCount()) arrays[4].qremove(arrays[4][0]);
            if (!arrays[0].isNull() || !arrays[4].isNull()) failures[size_t(t)]++;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < nThread; t++) threads.emplace_back(work, t);
    for (auto& th : threads) th.join();
    for (int t = 0; t < nThread; t++) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(SmallPooled::nAlloc(), 0u);
    EXPECT_EQ(ZuiCache::tempInUse(), temp);
}

} // namespace
