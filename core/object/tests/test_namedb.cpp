// Tests of the base-name counters and of name databases: adding atoms and nested atoms,
// saving and reloading, and refusing damaged database files.
#include "ZuiNameDB.h"

#include "TestDir.h"
#include "ZuiFile.h"
#include "capture.h"

#include "file_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Two different names that share a bucket of the base-name table.
std::pair<ZuiName, ZuiName> namesInOneBucket() {
    // One slot for each bucket, holding the first probe name that fell into it.
    std::vector<ZuiName> seen(ZuiBaseNameEntry::nBucket);
    // Needs no upper bound: the probe names all differ, so after nBucket + 1 of them at least two
    // must share a bucket.
    for (int i = 0;; i++) {
        ZuiName n = ZuiName::sprintf("BucketProbe%d", i);
        unsigned b = ZuiBaseNameEntry::bucketOf(n);
        if (!seen[b].isNull()) return {seen[b], n};
        seen[b] = n;
    }
}

TEST(BaseNames, CountersNumberEachBaseOnItsOwn) {
    // The table is shared by the whole process; without this, entries left by other tests would
    // upset the counts below.
    ZuiBaseNameEntry::clearTable();
    ZuiName blur("Blur"), over("Over");
    // find() only looks, while get() creates the entry when it is missing.
    EXPECT_EQ(ZuiBaseNameEntry::find(blur), nullptr);

    ZuiBaseNameEntry* b = ZuiBaseNameEntry::get(blur);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getName(), blur);
    EXPECT_EQ(b->getCounter(), 0);
    // The counter starts at 0 and is raised before it is returned, so the first number handed out
    // is 1.
    EXPECT_EQ(b->nextCounter(), 1);
    // A second get() returns the same entry, so the numbering goes on at 2 instead of starting
    // over.
    EXPECT_EQ(ZuiBaseNameEntry::get(blur)->nextCounter(), 2);
    EXPECT_EQ(ZuiBaseNameEntry::get(over)->nextCounter(), 1);
    EXPECT_EQ(ZuiBaseNameEntry::find(blur), b);
    EXPECT_EQ(ZuiBaseNameEntry::count(), 2u);

    // Clearing forgets every counter: numbering starts again at 1.
    ZuiBaseNameEntry::clearTable();
    EXPECT_EQ(ZuiBaseNameEntry::count(), 0u);
    EXPECT_EQ(ZuiBaseNameEntry::find(blur), nullptr);
    // This get() makes a new entry, whose counter starts at 0 again.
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
    // The bucket comes from the address of the interned text, not from its characters: address
    // 4096 gives 4096 >> 3 = 512, and 512 % 127 = 4. Addresses can differ between runs, so the
    // colliding pair has to be searched for and cannot be written down.
    EXPECT_EQ(bucket, (reinterpret_cast<uintptr_t>(a.text()) >> 3) % 127);

    // The constructor links the entry into its bucket by itself; find() sees both without a
    // further call, and clearTable() takes them out again.
    ZuiBaseNameEntry* ea = new ZuiBaseNameEntry(a, bucket);
    ZuiBaseNameEntry* eb = new ZuiBaseNameEntry(b, bucket);
    EXPECT_EQ(eb->getNext(), ea); // the newer entry is linked at the head
    ea->nextCounter();
    ea->nextCounter();
    eb->nextCounter();
    // Both lookups walk the same chain, so they must tell the entries apart by name to get 2 and
    // 1.
    EXPECT_EQ(ZuiBaseNameEntry::find(a)->getCounter(), 2);
    EXPECT_EQ(ZuiBaseNameEntry::find(b)->getCounter(), 1);
    EXPECT_EQ(ZuiBaseNameEntry::count(), 2u);
    ZuiBaseNameEntry::clearTable();
    EXPECT_EQ(ZuiBaseNameEntry::find(a), nullptr);
    EXPECT_EQ(ZuiBaseNameEntry::find(b), nullptr);
}

// ---------------------------------------------------------------------------------------
// Name databases

std::string atomOf(const char* text) {
    // Gives the atom of the text: the mark 0x17 and five digits. The digits depend on this
    // process's name table, so expected file contents use digits() instead.
    return ZuiName(text).compress().text();
}

ZuiName nameOf(const std::string& s) {
    // Passes the length explicitly, so the name does not stop at a NUL byte in the string.
    return ZuiName::getString(s.data(), unsigned(s.size()));
}

// Digits of an entry number in file form.
std::string digits(unsigned v) {
    char d[5];
    // encodeIdx() writes five characters and no terminator, hence the explicit length below. The
    // lowest digit comes first: 1 gives "10000" and 64 gives "01000".
    ZuiName::encodeIdx(d, v);
    return std::string(d, 5);
}

// Builds database files byte by byte, little-endian.
struct Bytes {
    std::string b;
    Bytes& u32(uint32_t v) {
        // Lowest byte first whatever the host's byte order: 0x10001 becomes 01 00 01 00.
        for (int i = 0; i < 4; i++) b += char((v >> (8 * i)) & 0xff);
        return *this;
    }
    // The stored length leaves out the padding. "alpha" takes 4 + 5 bytes and 3 zero bytes to
    // reach a multiple of four. With pad false the file can end where the padding should be.
    Bytes& text(const std::string& t, bool pad = true) {
        u32(uint32_t(t.size()));
        b += t;
        while (pad && b.size() % 4) b += '\0';
        return *this;
    }
    // Adds the bytes alone, without length or padding, for the magic and for deliberately broken
    // contents.
    Bytes& raw(const std::string& t) {
        b += t;
        return *this;
    }
    // The header for a payload of what follows it.
    static Bytes header(uint32_t version = 0x10001, uint32_t atomSize = 6) {
        Bytes h;
        // The last word is the payload size, left at 0 until withPayloadSize() fills it in. Used
        // as it is, the header describes a file without payload.
        h.raw("NSDB").u32(version).u32(atomSize).u32(0);
        return h;
    }
    std::string withPayloadSize() const {
        std::string out = b;
        // The 16 header bytes do not count as payload. The contents must begin with a full header,
        // or this subtraction would wrap around.
        uint32_t payload = uint32_t(out.size() - 16);
        // Bytes 12 to 15 hold the payload size. Only the copy is changed, so the builder itself
        // keeps its 0.
        for (int i = 0; i < 4; i++) out[12 + size_t(i)] = char((payload >> (8 * i)) & 0xff);
        return out;
    }
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int saveTo(ZuiNameDB& db, const std::string& path) {
    ZuiFile f;
    EXPECT_EQ(f.open(path.c_str(), "wb"), 0);
    int rc = db.save(f);
    // Closed before returning, because callers go on to read the file back and compare its bytes.
    EXPECT_EQ(f.close(), 0);
    return rc;
}

int loadFrom(ZuiNameDB& db, const std::string& path) {
    ZuiFile f;
    EXPECT_EQ(f.open(path.c_str(), "rb"), 0);
    return db.load(f);
}

int loadBytes(ZuiNameDB& db, const std::string& bytes) {
    TestDir dir;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before loadFrom() opens it.
    std::ofstream(dir / "db", std::ios::binary) << bytes;
    return loadFrom(db, dir / "db");
}

TEST(NameDB, OneEntryPerTextAndOnePositionPerAdd) {
    ZuiNameDB db;
    ZuiName a = ZuiName("frame index alpha").compress();
    EXPECT_EQ(db.addName(a), 0);
    // The same atom gets a second position but no second entry: afterwards there are 2 positions
    // and 1 entry.
    EXPECT_EQ(db.addName(a), 1);
    EXPECT_EQ(db.getSize(), 2);
    EXPECT_EQ(db.getEntryCount(), 1);
    EXPECT_EQ(db.getName(0), a);
    EXPECT_EQ(db.getName(1), a);
    // A position past the end or below zero gives the null name.
    EXPECT_TRUE(db.getName(2).isNull());
    EXPECT_TRUE(db.getName(-1).isNull());
    db.clear();
    EXPECT_EQ(db.getSize(), 0);
    EXPECT_EQ(db.getEntryCount(), 0);
    EXPECT_EQ(db.addName(a), 0);
}

TEST(NameDB, WhatIsNotAnAtomOfAStorableTextIsRefused) {
    ZuiNameDB db;
    // The entry list positions of texts interned after the atoms below are unknown to the
    // atoms: a reference to a newer entry, or to the null name, names nothing storable.
    std::string future = "\x17" + digits(ZuiName::nEntry() + 1000000);
    // The holder is an ordinary name and its own atom is valid, so refusing it requires looking at
    // the atoms inside its text.
    std::string holder = "holds " + future + " itself";
    const std::pair<const char*, ZuiName> cases[] = {
        {"a plain name", ZuiName("plain")},
        {"the null name", ZuiName::nullName},
        {"the atom of the null name", ZuiName::nullName.compress()},
        {"an atom of a newer entry", nameOf(future)},
        {"a text holding an atom of a newer entry", nameOf(holder).compress()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Made anew for each row, so the text compared below is that row's message alone.
        MessageCapture capture;
        int errors = ZuiSys::errorCount();
        EXPECT_EQ(db.addName(c.second), -1);
        EXPECT_EQ(capture.text(), "internal error: new database entry is invalid\n");
        EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    }
    // Nothing is left behind by a refused add, not even by the holder, whose own text could have
    // been stored before its nested atom was rejected.
    EXPECT_EQ(db.getSize(), 0);
    EXPECT_EQ(db.getEntryCount(), 0);
}

TEST(NameDB, NestedTextsAreNumberedFirstAndSavedByNumber) {
    TestDir dir;
    ZuiNameDB db;
    // 18 bytes long: "mix(", two atoms of 6 bytes, a comma and a closing parenthesis.
    std::string mix = "mix(" + atomOf("alpha") + "," + atomOf("beta") + ")";
    ZuiName holder = nameOf(mix).compress();
    // The result is the position in the list, 0, although three entries were made.
    EXPECT_EQ(db.addName(holder), 0);
    EXPECT_EQ(db.getEntryCount(), 3);
    EXPECT_EQ(db.addName(ZuiName("alpha").compress()), 1);
    EXPECT_EQ(db.getEntryCount(), 3);
    // addString() returns the entry number, not a position, and leaves the list alone: the file
    // below still has two list items.
    EXPECT_EQ(db.addString(ZuiName("beta").compress()), 1);
    EXPECT_EQ(db.addString(holder), 2);

    // The exact bytes: entries alpha (0) and beta (1) come before the text holding them,
    // whose atoms now hold their entry numbers; the list holds 2 and 0.
    std::string expected = Bytes::header()
                               .u32(3)
                               .text("alpha")
                               .text("beta")
                               .text("mix(\x17" + digits(0) + ",\x17" + digits(1) + ")")
                               .u32(2)
                               .u32(2)
                               .u32(0)
                               .withPayloadSize();
    // Header 16, entry count 4, alpha 4 + 8, beta 4 + 4, the mix text 4 + 20, list count 4 and two
    // numbers 8: together 76.
    ASSERT_EQ(expected.size(), 76u);
    EXPECT_EQ(saveTo(db, dir / "index.db"), 76);
    EXPECT_EQ(readAll(dir / "index.db"), expected);
}

TEST(NameDB, SavedAndReloadedAtomsSpellTheSameTexts) {
    TestDir dir;
    ZuiNameDB db;
    ZuiName leaf = ZuiName("Read(/shots/a.0001.tif)").compress();
    ZuiName blur = ZuiName::sprintf("Blur(%s,2.5)", leaf.text()).compress();
    ZuiName over =
        ZuiName::sprintf("Over(%s,%s,%s)", blur.text(), leaf.text(), blur.text()).compress();
    // Five positions but four different texts, as over is added twice. The literal is split
    // because "\x17abc" would be read as one long hex escape; with only three bytes after it, the
    // mark there is plain text.
    std::vector<ZuiName> added = {over, leaf, blur, over,
                                  ZuiName("\x17"
                                          "abc")
                                      .compress()};
    for (const ZuiName& a : added) ASSERT_GE(db.addName(a), 0);
    ASSERT_GT(saveTo(db, dir / "db"), 0);

    ZuiNameDB back;
    // Puts something in the database first: load() has to replace it, or the size below would be 6
    // instead of 5.
    EXPECT_EQ(back.addName(ZuiName("left over").compress()), 0);
    int payload = int(readAll(dir / "db").size()) - 16;
    // load() returns the payload size plus 8; for a file of 76 bytes that is 60 + 8 = 68.
    EXPECT_EQ(loadFrom(back, dir / "db"), payload + 8);
    ASSERT_EQ(back.getSize(), int(added.size()));
    EXPECT_EQ(back.getEntryCount(), 4);
    for (size_t i = 0; i < added.size(); i++) {
        EXPECT_EQ(back.getName(int(i)).expand(), added[i].expand()) << "position " << i;
        EXPECT_EQ(back.getName(int(i)), added[i]); // in one process, the same atoms
    }
    // Saving the loaded database gives the same file again.
    ASSERT_GT(saveTo(back, dir / "again"), 0);
    // Equal bytes show that the numbering of the entries and the order of the positions both
    // survive a round trip.
    EXPECT_EQ(readAll(dir / "again"), readAll(dir / "db"));
}

// A file written by hand, as another process would: its entry numbers mean nothing in this
// process's name table, and the loaded atoms still spell the texts.
TEST(NameDB, LoadsAFileOfAnotherProcess) {
    // Entry 0 is the leaf, entry 1 holds 0, and entry 2 holds 1 and 0: each text refers only to
    // entries before it. The list 2, 0, 2 names the top text twice.
    std::string file = Bytes::header()
                           .u32(3)
                           .text("zu-other-leaf")
                           .text("zu-other-inner(\x17" + digits(0) + ")")
                           .text("zu-other-top(\x17" + digits(1) + ",\x17" + digits(0) + ")")
                           .u32(3)
                           .u32(2)
                           .u32(0)
                           .u32(2)
                           .withPayloadSize();
    ZuiNameDB db;
    EXPECT_EQ(loadBytes(db, file), int(file.size()) - 16 + 8);
    ASSERT_EQ(db.getSize(), 3);
    EXPECT_STREQ(db.getName(0).expand().text(),
                 "zu-other-top(zu-other-inner(zu-other-leaf),zu-other-leaf)");
    EXPECT_STREQ(db.getName(1).expand().text(), "zu-other-leaf");
    EXPECT_EQ(db.getName(2), db.getName(0));
    // Adding the same texts again finds the loaded entries.
    EXPECT_EQ(db.addString(ZuiName("zu-other-leaf").compress()), 0);
    EXPECT_EQ(db.getEntryCount(), 3);
}

TEST(NameDB, LongChainsOfNestedTexts) {
    TestDir dir;
    ZuiNameDB db;
    ZuiName atom = ZuiName("chain0").compress();
    const int depth = 20000;
    // Each text holds the atom of the one before, so it stays short however deep the chain gets.
    // Handling the nesting with one call per level would need 20000 nested calls.
    for (int i = 1; i <= depth; i++) atom = ZuiName::sprintf("c%d(%s)", i, atom.text()).compress();
    EXPECT_EQ(db.addName(atom), 0);
    // The extra entry is the innermost text, "chain0".
    EXPECT_EQ(db.getEntryCount(), depth + 1);
    ASSERT_GT(saveTo(db, dir / "db"), 0);
    ZuiNameDB back;
    ASSERT_GT(loadFrom(back, dir / "db"), 0);
    EXPECT_EQ(back.getName(0), atom);
}

TEST(NameDB, SaveReportsAShortWrite) {
    ZuiNameDB db;
    db.addName(ZuiName("full disk").compress());
    ZuiFile f;
    // Linux's /dev/full opens normally but fails every write for lack of space.
    ASSERT_EQ(f.open("/dev/full", "w"), 0);
    // Without buffering the write fails inside save(). Otherwise so small a file could wait in the
    // buffer, and the failure would show only later.
    f.setvbuf(nullptr, 0);
    EXPECT_EQ(db.save(f), -1);
}

// Damaged and foreign files, each named after what is wrong with it. Every row loads into a
// database that held an entry, which is empty afterwards.
struct BadFile {
    const char* fault;
    std::string bytes;
    // What load() must return: -1 for damage, 0 for a file with another version or atom size or
    // without a usable payload.
    int result;
    const char* message; // "" when none
};

std::vector<BadFile> badFiles() {
    const char* header = "internal error: bad database header\n";
    const char* invalid = "internal error: invalid database entry\n";
    // An atom of entry 0. In a file whose first entry contains it, that entry refers to itself,
    // and expanding it would never end.
    const std::string nested0 = "\x17" + digits(0);
    // Each row breaks one rule. A payload size of 0x80000000 is negative as a signed number and
    // gives 0, like no payload. "payload-cut-short" promises 40 bytes and has 12.
    // "entry-padding-beyond-payload" stops after 13 bytes where padding needs 16. The NUL row
    // gives its length, since a plain literal would end at the NUL.
    return {
        {"short-header", "NSDB\x01\x00", -1, header},
        {"empty-file", "", -1, header},
        {"bad-magic", Bytes().raw("NSDX").u32(0x10001).u32(6).u32(8).u32(0).u32(0).b, -1, header},
        {"other-version", Bytes::header(0x10002).u32(0).u32(0).withPayloadSize(), 0, ""},
        {"other-atom-size", Bytes::header(0x10001, 8).u32(0).u32(0).withPayloadSize(), 0, ""},
        {"no-payload", Bytes::header().b, 0, ""},
        {"negative-payload", Bytes().raw("NSDB").u32(0x10001).u32(6).u32(0x80000000).b, 0, ""},
        {"payload-beyond-file", Bytes().raw("NSDB").u32(0x10001).u32(6).u32(0x7ffffff0).u32(0).b,
         -1, ""},
        {"payload-cut-short", Bytes().raw("NSDB").u32(0x10001).u32(6).u32(40).u32(1).text("x").b,
         -1, ""},
        {"payload-too-small-for-counts", Bytes::header().u32(0).withPayloadSize(), -1, invalid},
        {"entry-count-beyond-payload", Bytes::header().u32(1000).u32(0).withPayloadSize(), -1,
         invalid},
        {"entry-length-beyond-payload",
         Bytes::header().u32(1).u32(0x7fffffff).raw("abcd").u32(0).withPayloadSize(), -1, invalid},
        {"entry-padding-beyond-payload",
         Bytes::header().u32(1).text("abcde", false).withPayloadSize(), -1, invalid},
        {"list-count-missing", Bytes::header().u32(1).text("abcd").withPayloadSize(), -1, invalid},
        {"list-count-beyond-payload",
         Bytes::header().u32(1).text("abcd").u32(3).u32(0).withPayloadSize(), -1, invalid},
        {"list-number-not-below-entry-count",
         Bytes::header().u32(1).text("abcd").u32(2).u32(0).u32(1).withPayloadSize(), -1, invalid},
        {"nested-number-equal-to-own",
         Bytes::header().u32(1).text("self" + nested0).u32(0).withPayloadSize(), -1, invalid},
        {"nested-number-beyond-entries",
         Bytes::header().u32(2).text("leaf").text("x\x17" + digits(7)).u32(0).withPayloadSize(), -1,
         invalid},
        {"nul-inside-text",
         Bytes::header().u32(1).text(std::string("ab\0cd", 5)).u32(0).withPayloadSize(), -1,
         invalid},
    };
}

TEST(NameDB, DamagedOrForeignFilesAreRefusedCleanly) {
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.fault);
        ZuiNameDB db;
        // Gives the database an entry, so the zero sizes below show that a refused load empties it
        // as well.
        db.addName(ZuiName("before").compress());
        MessageCapture capture;
        EXPECT_EQ(loadBytes(db, bad.bytes), bad.result);
        EXPECT_EQ(capture.text(), bad.message);
        EXPECT_EQ(db.getSize(), 0);
        EXPECT_EQ(db.getEntryCount(), 0);
        // Still usable afterwards.
        EXPECT_EQ(db.addName(ZuiName("after").compress()), 0);
        // A quiet load refuses the same files without a message or a counted error.
        TestDir dir;
        std::ofstream(dir / "db", std::ios::binary) << bad.bytes;
        ZuiFile f;
        ASSERT_EQ(f.open((dir / "db").c_str(), "rb"), 0);
        MessageCapture quiet;
        const int errors = ZuiSys::errorCount();
        // The second argument silences the message and the count but must not change the result.
        EXPECT_EQ(db.load(f, true), bad.result);
        EXPECT_EQ(quiet.text(), "");
        EXPECT_EQ(ZuiSys::errorCount(), errors);
        EXPECT_EQ(db.getSize(), 0);
    }
}

// A fault that only the text's own scanning limit hides: an atom mark in the last five
// bytes of a text is plain text, in a file as in memory.
TEST(NameDB, AtomMarksTooCloseToTheEndArePlainText) {
    ZuiNameDB db;
    // The text has 7 bytes with the mark at index 4, so only two bytes follow it where an atom
    // needs five digits.
    std::string file = Bytes::header()
                           .u32(1)
                           .text("tail\x17"
                                 "12")
                           .u32(1)
                           .u32(0)
                           .withPayloadSize();
    EXPECT_GT(loadBytes(db, file), 0);
    // Expanding gives the text back byte for byte, mark included.
    EXPECT_EQ(db.getName(0).expand(), ZuiName("tail\x17"
                                              "12"));
}

} // namespace
