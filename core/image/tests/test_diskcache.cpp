// Tests of the disk store of cached images: file paths and private modes, reuse of freed
// indices, eviction under the limits, the database written byte for byte and read back, and
// the databases it must ignore, report or cut short, hostile ones included.
#include "ZuiDiskCache.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "TestDir.h"
#include "capture.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests expect the stamp 25050000 while this record is in place, and the hand-made databases
// are built on that number.
ZuiProductInfo testProduct = {"test", 2.5, 2000.5};

// Points sys.productInfo at a record of version 2.5, build 2000.5 while the test runs.
class DiskCache : public ::testing::Test {
protected:
    // The partition directory is only named here, not made. The cache creates it, which lets a
    // test lay down a directory of its own first.
    void SetUp() override {
        ASSERT_FALSE(m_dir.path().empty());
        m_info = ZuiGlobals::ref(ZuiName("sys.productInfo"), ZuiPlug::PointerType, 1);
        m_saved = m_info->asPtr();
        m_info->set(static_cast<void*>(&testProduct));
        m_part = m_dir / "cache";
    }
    // The plug is global and outlives the test, so the pointer found in SetUp is put back.
    void TearDown() override { m_info->set(m_saved); }

    ZuiName part() const { return ZuiName(m_part.c_str()); }
    std::string db() const { return m_part + "/ZUDC.cdb"; }
    static std::string fileOf(ZuiDiskCache& c, unsigned idx) {
        char buf[4096];
        EXPECT_EQ(c.getFileName(buf, sizeof buf, idx), 0);
        return buf;
    }
    // Makes an entry of that name and size, fills its file and checks it in.
    static unsigned put(ZuiDiskCache& c, const ZuiName& name, unsigned size) {
        ZuiDiskCacheEntry* e = c.create(name, size);
        EXPECT_NE(e, nullptr);
        if (!e) return ~0u;
        // The fill letter follows from the size, so a reader can check the contents without
        // keeping them: 700 % 26 is 24, which gives 'y'.
        std::string data(size, char('a' + size % 26));
        EXPECT_EQ(write(e->fd, data.data(), size), ssize_t(size));
        // Read before the check-in, because the entry goes back to the cache there and must not be
        // used afterwards.
        unsigned idx = e->fileIdx;
        c.checkIn(e);
        return idx;
    }

    TestDir m_dir;
    std::string m_part;
    ZuiPlug* m_info = nullptr;
    void* m_saved = nullptr;
};

// Shifts the value out with the lowest byte first, so the expected bytes do not depend on the
// machine's own order: 2 gives the bytes 2, 0, 0, 0.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = char(v >> (8 * i));
    return s;
}

// A string of the database: its length, its text, and zeros up to a multiple of four. The length
// does not count the padding: the 11 characters of "Read(a.tif)" take 4 + 11 + 1 = 16 bytes.
std::string record(const std::string& text) {
    std::string s = le32(uint32_t(text.size())) + text;
    while (s.size() % 4) s += '\0';
    return s;
}

// An entry is four words, 16 bytes: file index, size in bytes, number of its string in the table,
// and time.
std::string entry(uint32_t idx, uint32_t size, uint32_t str, uint32_t time) {
    return le32(idx) + le32(size) + le32(str) + le32(time);
}

// Entries are looked up by compressed names, so the tests compress theirs in the same way.
ZuiName atom(const char* s) {
    return ZuiName(s).compress();
}

TEST_F(DiskCache, FilesHaveTheirPathsAndArePrivate) {
    // The limits are 1 MiB in total and 8 files.
    ZuiDiskCache c(part(), 1 << 20, 8);
    ASSERT_TRUE(c.usable());
    EXPECT_EQ(fileOf(c, 0), m_part + "/ZUDC0000/ZUDC0000/ZUDC0000/ZUDC0000/0000");
    EXPECT_EQ(fileOf(c, 1000), m_part + "/ZUDC0000/ZUDC0000/ZUDC0000/ZUDC0031/0008");
    // The path is the index in base 32, one level for each digit and each digit printed in
    // decimal: 1000 = 31 * 32 + 8 gives ZUDC0031/0008. 1048576 is 32 to the fourth power, so this
    // index puts a different digit on each of the five levels.
    EXPECT_EQ(fileOf(c, 1048576 + 32768 * 2 + 1024 * 3 + 32 * 4 + 5),
              m_part + "/ZUDC0001/ZUDC0002/ZUDC0003/ZUDC0004/0005");

    ZuiDiskCacheEntry* e = c.create(atom("a"), 1000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fileIdx, 0u);
    EXPECT_GE(e->fd, 0);
    struct stat st;
    ASSERT_EQ(stat(fileOf(c, 0).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(m_part.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((m_part + "/ZUDC0000/ZUDC0000").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Space is counted in blocks of 512 bytes, so 1000 bytes count as 1024.
    EXPECT_EQ(c.getCurSize(), 1024u);
    EXPECT_EQ(c.getCurFile(), 1u);
    EXPECT_EQ(c.getCheckedOut(), 1);
    c.destroy(e);
    EXPECT_EQ(c.getCurSize(), 0u);
    // Destroying the entry removes its file as well as its share of the totals.
    EXPECT_NE(access(fileOf(c, 0).c_str(), F_OK), 0);
}

TEST_F(DiskCache, SharedOrHeldPartitionsAreRefused) {
    {
        MessageCapture cap;
        ASSERT_EQ(mkdir(m_part.c_str(), 0700), 0);
        // A separate chmod is needed because mkdir's mode is cut by the umask, which could hide
        // the open bits this case is about.
        ASSERT_EQ(chmod(m_part.c_str(), 0777), 0);
        ZuiDiskCache c(part(), 1 << 20, 8);
        EXPECT_FALSE(c.usable());
        EXPECT_EQ(c.create(atom("a"), 10), nullptr);
        EXPECT_NE(cap.text().find("warning: diskcache: "), std::string::npos) << cap.text();
        // Made private again, since the next block opens the same directory and must fail only
        // because it is held.
        ASSERT_EQ(chmod(m_part.c_str(), 0700), 0);
    }
    {
        MessageCapture cap;
        ZuiDiskCache first(part(), 1 << 20, 8);
        // The first cache is still alive and holds the partition, so this one is refused even
        // within the same process.
        ZuiDiskCache second(part(), 1 << 20, 8);
        EXPECT_TRUE(first.usable());
        EXPECT_FALSE(second.usable());
        EXPECT_NE(cap.text().find("in use by another process"), std::string::npos);
    }
    // Both caches are gone by now, and the hold on the partition went with them.
    ZuiDiskCache again(part(), 1 << 20, 8);
    EXPECT_TRUE(again.usable());
}

TEST_F(DiskCache, FreedIndicesAreReusedAndTheLeastRecentGoesFirst) {
    ZuiDiskCache c(part(), 1 << 20, 6);
    const char* names[] = {"n0", "n1", "n2", "n3", "n4", "n5"};
    for (unsigned i = 0; i < 6; i++) EXPECT_EQ(put(c, atom(names[i]), 100), i);
    ZuiDiskCacheEntry* e3 = c.checkOut(atom("n3"));
    ASSERT_NE(e3, nullptr);
    // Destroying the entry frees index 3, so the next file takes that number and not 6.
    c.destroy(e3);
    ZuiDiskCacheEntry* e = c.create(atom("new"), 100);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fileIdx, 3u);
    EXPECT_EQ(fileOf(c, 3).substr(fileOf(c, 3).size() - 5), "/0003");
    c.checkIn(e);

    // Full: the next file evicts the least recently checked in (n0), then n1.
    c.checkIn(c.checkOut(atom("n0"))); // n0 becomes the most recent
    // Six files is the limit here, so one has to go. n0 was just checked in again, which leaves n1
    // as the oldest.
    put(c, atom("x"), 100);
    EXPECT_EQ(c.checkOut(atom("n1")), nullptr);
    ZuiDiskCacheEntry* n0 = c.checkOut(atom("n0"));
    EXPECT_NE(n0, nullptr);
    c.checkIn(n0);

    // Larger than the whole limit: refused even with the list emptied.
    ZuiDiskCache small(ZuiName((m_dir / "small").c_str()), 1024, 4);
    put(small, atom("s"), 512);
    EXPECT_EQ(small.create(atom("big"), 1025), nullptr);
    // The refused request still pushed out the 512-byte file while trying to make room, so the
    // cache is now empty.
    EXPECT_EQ(small.getCurFile(), 0u);
}

TEST_F(DiskCache, TheDatabaseIsWrittenByteForByteAndReadBack) {
    ZuiName a = atom("Read(a.tif)");
    // The text of a is placed inside another identity, so that compressing it gives a string that
    // refers to a stored one; the reference is checked in the bytes below.
    ZuiName nested((std::string("Blur(") + a.text() + ",3)").c_str());
    ZuiName b = nested.compress();
    ZuiDiskCache::versionStamp();
    EXPECT_EQ(ZuiDiskCache::versionStamp(), 25050000u);
    {
        ZuiDiskCache c(part(), 1 << 20, 8);
        put(c, a, 10);
        put(c, b, 700);
        ZuiDiskCacheEntry* busy = c.create(atom("busy"), 5); // checked out: not written
        ASSERT_NE(busy, nullptr);
        // Flushed while the third entry is still checked out, the state in which it must be left
        // out of the database.
        c.flushCache();
        c.destroy(busy);
    }
    std::string bytes = readFile(db());
    // Five digits follow the marker byte and give the number of an earlier string in the table.
    std::string ref = std::string(1, '\x17') + std::string(5, '0'); // reference to string 0
    std::string head = "CDUZ" + le32(25050000) + le32(2) + record("Read(a.tif)") +
                       record("Blur(" + ref + ",3)");
    // Two entries of 16 bytes follow the string table.
    ASSERT_EQ(bytes.size(), head.size() + 32);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // Only the first 12 bytes of each entry are compared; the last four are the time, which
    // changes from run to run.
    EXPECT_EQ(bytes.substr(head.size(), 12), le32(0) + le32(10) + le32(0));
    EXPECT_EQ(bytes.substr(head.size() + 16, 12), le32(1) + le32(700) + le32(1));

    MessageCapture cap;
    ZuiDiskCache c(part(), 1 << 20, 8);
    EXPECT_EQ(c.getCurFile(), 2u);
    // 10 bytes count as one block of 512 and 700 bytes as two.
    EXPECT_EQ(c.getCurSize(), 512u + 1024u);
    ZuiDiskCacheEntry* e = c.checkOut(b);
    ASSERT_NE(e, nullptr);
    char buf[700];
    EXPECT_EQ(pread(e->fd, buf, 700, 0), 700);
    EXPECT_EQ(buf[699], char('a' + 700 % 26));
    c.checkIn(e);
    EXPECT_NE(c.checkOut(a), nullptr);
    EXPECT_EQ(cap.text(), "");

    // The next file takes the lowest free index, past the two read back.
    ZuiDiskCacheEntry* n = c.create(atom("next"), 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->fileIdx, 2u);
}

TEST_F(DiskCache, AFileChangedBehindTheCacheDisappears) {
    {
        ZuiDiskCache c(part(), 1 << 20, 8);
        put(c, atom("a"), 100);
        put(c, atom("b"), 100);
        // The file is now 50 bytes long against the recorded 100. The other one is removed
        // outright, and both must be noticed at check-out.
        truncate(fileOf(c, 0).c_str(), 50);
        unlink(fileOf(c, 1).c_str());
        EXPECT_EQ(c.checkOut(atom("a")), nullptr);
        EXPECT_EQ(c.checkOut(atom("b")), nullptr);
        EXPECT_EQ(c.getCurFile(), 0u);
    }
    // The database left by the first cache must not bring back either entry.
    ZuiDiskCache c(part(), 1 << 20, 8);
    EXPECT_EQ(c.getCurFile(), 0u);
}

// Databases laid down by hand: what is kept of each and what is said.
TEST_F(DiskCache, DamagedAndHostileDatabases) {
    // The header without the string count, which each case adds for itself so that it can disagree
    // with what follows.
    const std::string ok = "CDUZ" + le32(25050000);
    const std::string two = record("A") + record("B");
    // Two real files (indices 0 and 1) for the entries that survive.
    struct Case {
        const char* what;
        std::string bytes;
        // The surviving entry is the one with index 0, so this count is also the lowest free
        // index, and the fresh file at the end is checked against it.
        unsigned kept;
        // The start of the warning, up to the database's path. Empty means silence: a database of
        // another version, or one too short to judge, is passed over without a word.
        std::string message;
    } cases[] = {
        {"other version", "CDUZ" + le32(1) + le32(2) + two + entry(0, 4, 0, 0), 0, ""},
        {"bad magic", "ZUDC" + le32(25050000) + le32(2) + two + entry(0, 4, 0, 0), 0,
         "warning: cache database corrupted - not a cache database: "},
        {"short", "CDUZ1234", 0, ""},
        {"cut short", ok + le32(2) + two + entry(0, 4, 0, 0) + entry(1, 4, 1, 0).substr(0, 9),
         1, "warning: cache database corrupted - file truncated: "},
        {"string past the end", ok + le32(2) + record("A") + le32(1000) + "BB", 0,
         "warning: cache database corrupted - bad symbol table: "},
        {"forward reference", ok + le32(1) + record(std::string("x\x17") + "00000"), 0,
         "warning: cache database corrupted - bad symbol table: "},
        {"reference cut by the record's end",
         ok + le32(2) + record("A") + record(std::string("x\x17") + "00"), 0,
         "warning: cache database corrupted - bad symbol table: "},
        {"string index out of range", ok + le32(2) + two + entry(0, 4, 0, 0) + entry(1, 4, 2, 0),
         1, "warning: cache database corrupted - invalid entry: "},
        {"index beyond the bitmap", ok + le32(2) + two + entry(0, 4, 0, 0) + entry(4000000, 4, 1, 0),
         1, "warning: cache database corrupted - invalid entry: "},
        {"index listed twice", ok + le32(2) + two + entry(0, 4, 0, 0) + entry(0, 4, 1, 0), 1,
         "warning: cache database corrupted - invalid entry: "},
        {"name listed twice", ok + le32(2) + two + entry(0, 4, 0, 0) + entry(1, 4, 0, 0), 1,
         "warning: cache database corrupted - invalid entry: "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        {
            ZuiDiskCache c(part(), 1 << 20, 8); // makes the partition
            ASSERT_TRUE(c.usable());
        }
        unlink(db().c_str());
        writeFile(db(), k.bytes);
        // A copy set aside by the previous case would otherwise be compared with this case's
        // bytes.
        unlink((db() + ".corrupt").c_str());
        MessageCapture cap;
        // The count runs on through the whole program, so only its change over the opening
        // matters.
        const int errors = ZuiSys::errorCount();
        ZuiDiskCache c(part(), 1 << 20, 8);
        EXPECT_EQ(c.getCurFile(), k.kept);
        // A damaged database is a warning, never an error: it is set aside, bytes as they
        // were, and written anew.
        EXPECT_EQ(ZuiSys::errorCount(), errors);
        if (k.message.empty()) {
            EXPECT_EQ(cap.text(), "");
        } else {
            EXPECT_EQ(cap.text(), k.message + "set aside as " + db() + ".corrupt, rebuilt\n");
            EXPECT_EQ(readFile(db() + ".corrupt"), k.bytes);
        }
        if (k.kept) {
            // The kept entry names the interned atom of "A"; its file is checked on use.
            writeFile(fileOf(c, 0), "data");
            ZuiDiskCacheEntry* e = c.checkOut(atom("A"));
            EXPECT_NE(e, nullptr);
            c.checkIn(e);
        }
        // The next file takes a free index and the cache goes on working.
        ZuiDiskCacheEntry* n = c.create(atom("fresh"), 4);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->fileIdx, k.kept);
        c.destroy(n);
    }
}

} // namespace
