// The media database: where it lives, its file to the byte, the reading rules, trimming
// (only inside its own directory), new file names, when it writes, and writes that fail.
#include "TestDir.h"
#include "ZuiGlobals.h"
#include "ZuiMediaDB.h"
#include "ZuiSys.h"
#include "ZuiVHUtils.h"
#include "capture.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks the media database from outside, through its entries and the file it reads and writes.
// The fixture points the media root at a scratch directory; a test then writes a database file by
// hand and opens it, or adds entries and looks at what was written. The database is one shared,
// counted instance: open() takes a reference, close() gives one back, and the last to go writes
// the file if the database is dirty. The file is read on opening, so a test closes the database
// fully before it opens a changed file or root.
const char* const header = "#\r\n# Velar Works Media Database\r\n#\r\nZUMD: v1.1\r\n";

// Uses lstat, so a symbolic link counts by itself, whatever its target. The trimming test relies
// on this to see that the link was left alone.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

ZuiPlug* setting(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

// A key: the atom of a name.
ZuiName key(const std::string& text) {
    return ZuiName::getString(text.data(), unsigned(text.size())).compress();
}

// The settings are global and tests change them, so SetUp puts the root, the maximum and the
// autosave interval back before each test.
class MediaDB : public ::testing::Test {
protected:
    void SetUp() override {
        root(dir.path());
        setting("sys.mediaDBMaxEntries", ZuiPlug::IntType)->set(10000);
        setting("sys.mediaDBAutosaveInterval", ZuiPlug::IntType)->set(300);
    }
    // Some tests end with the database open, and a failed ASSERT can leave more than one
    // reference. The loop releases until no instance is left, so the next test reads afresh. A
    // dirty database may be written here; the scratch directory is a member and still exists then.
    void TearDown() override {
        while (ZuiMediaDB* db = ZuiMediaDB::instance()) ZuiMediaDB::releaseReference(&db);
    }
    static void root(const std::string& path) {
        setting("sys.fastMediaPath", ZuiPlug::StringType)->set(path.c_str());
    }
    std::string dbDir() const { return dir / "ZUDBCache"; }
    std::string dbFile() const { return dbDir() + "/ZU_MediaDB.txt"; }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void writeDB(const std::string& text) {
        ASSERT_EQ(ZuiSys::mkpath(dbDir().c_str(), 1), 0);
        writeFile(dbFile(), text);
    }
    // A file of the database directory, made.
    std::string mediaFile(const std::string& name) {
        const std::string path = dbDir() + "/" + name;
        // The name may hold a subdirectory, as in "000000/f0", so the path up to the last slash is
        // made first.
        ZuiSys::mkpath(path.substr(0, path.rfind('/')).c_str(), 1);
        writeFile(path, "frame");
        return path;
    }
    static ZuiMediaDB* open() { return ZuiMediaDB::getReference(); }
    // Takes the pointer by value: the caller's variable keeps its old address and must not be used
    // once the last reference has gone.
    static void close(ZuiMediaDB* db) { ZuiMediaDB::releaseReference(&db); }

    TestDir dir;
};

TEST_F(MediaDB, LivesUnderTheMediaRootAndMakesNothingBeforeWriting) {
    const struct {
        std::string root, directory;
    } cases[] = {
        {"", "./ZUDBCache"},
        {"/media/", "/media/ZUDBCache"},
        {"/media", "/media/ZUDBCache"},
        {"T:/HesperMedia", "T:/HesperMedia/ZUDBCache"},
    };
    // The roots "" and "T:/HesperMedia" are relative paths here, so a stray directory would appear
    // in the working directory. One may already be there from before, hence the comparison with
    // the earlier state instead of a plain check for absence.
    const bool hadLocal = exists("ZUDBCache") || exists("T:");
    for (const auto& c : cases) {
        root(c.root);
        ZuiMediaDB* db = open();
        EXPECT_EQ(db->getDirectory(), c.directory);
        EXPECT_EQ(db->getFile(), c.directory + "/ZU_MediaDB.txt");
        EXPECT_TRUE(db->loadFailed()); // no file
        close(db);
    }
    EXPECT_EQ(exists("ZUDBCache") || exists("T:"), hadLocal);

    // Under a root not made yet, the first write makes the directories.
    root(dir / "media/disk");
    ZuiMediaDB* db = open();
    // Closing a database without changes writes nothing, so not even the root is made. The entry
    // added after the next open makes it dirty, and that close writes.
    close(db);
    EXPECT_FALSE(exists(dir / "media"));
    db = open();
    db->addEntry(new ZuiMediaDBEntry(key("k"), "f", 1));
    close(db);
    EXPECT_TRUE(exists(dir / "media/disk/ZUDBCache/ZU_MediaDB.txt"));
}

TEST_F(MediaDB, FileIsWrittenExactlyAndReadsBack) {
    // Three keys that share a referenced name.
    const ZuiName plate = key("FileIn(/plates/a.#.dpx)");
    // The text of the plate's atom is put inside the keys, so they hold a reference to the name
    // and not its letters. This is what makes the writer give the name a line of its own.
    std::vector<ZuiName> keys = {key("Blur(" + std::string(plate.text()) + ",1)"),
                                 key("Blur(" + std::string(plate.text()) + ",2)"),
                                 key("Grade(" + std::string(plate.text()) + ")")};
    ZuiMediaDB* db = open();
    for (size_t i = 0; i < keys.size(); i++)
        db->addEntry(
            new ZuiMediaDBEntry(keys[i], "/m/f" + std::to_string(i) + ".yuv", 1000 * long(i + 1)));
    ASSERT_EQ(db->serialize(nullptr, nullptr), 0);
    EXPECT_FALSE(db->isDirty());

    // Entries in key order; the shared name gets index 0, before the first key that uses it.
    std::vector<size_t> order = {0, 1, 2};
    // The order is worked out with the names' own strcmp, not assumed, since the keys are compared
    // as atoms. order[i] is the position in keys of the entry expected in place i.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return keys[a].strcmp(keys[b]) < 0; });
    // A reference in the file is the byte 0x17 and five characters for the index, lowest digit
    // first: index 0 is "00000" and index 1 is "10000". The literal is split because a hex escape
    // would take the digits after it as its own.
    const std::string ref = std::string("\x17") + "00000";
    const std::string texts[] = {"Blur(" + ref + ",1)", "Blur(" + ref + ",2)",
                                 "Grade(" + ref + ")"};
    // Four names for three entries: the shared plate takes index 0, so the key in place i gets
    // index i + 1, and its E line names that same index. If keys[0] sorts first, its lines are P 1
    // and E 1 "/m/f0.yuv" 1000.
    std::string expected =
        std::string(header) + "NUMPERSISTENTRIES: 4\r\nP 0 FileIn(/plates/a.#.dpx)\r\n";
    for (size_t i = 0; i < 3; i++)
        expected += "P " + std::to_string(i + 1) + " " + texts[order[i]] + "\r\n";
    expected += "\r\nNUMENTRIES: 3\r\n";
    for (size_t i = 0; i < 3; i++)
        expected += "E " + std::to_string(i + 1) + " \"/m/f" + std::to_string(order[i]) +
                    ".yuv\" " + std::to_string(1000 * (order[i] + 1)) + "\r\n";
    EXPECT_EQ(readFile(dbFile()), expected);

    close(db);
    db = open();
    EXPECT_FALSE(db->loadFailed());
    EXPECT_FALSE(db->isDirty());
    ASSERT_EQ(db->getEntries().getCount(), 3u);
    for (size_t i = 0; i < 3; i++) {
        const ZuiMediaDBEntry* e = db->getEntries()[unsigned(i)];
        EXPECT_EQ(e->getKey(), keys[order[i]]);
        EXPECT_EQ(std::string(e->getFileName()), "/m/f" + std::to_string(order[i]) + ".yuv");
        EXPECT_EQ(e->getTime(), 1000 * long(order[i] + 1));
        // The status is not in the file; an entry that was read starts as flushable.
        EXPECT_EQ(e->getStatus(), ZuiMediaDBEntry::Flushable);
    }
}

void progressTo(void* data, float fraction) {
    static_cast<std::vector<float>*>(data)->push_back(fraction);
}

TEST_F(MediaDB, NestedNamesAndProgress) {
    // Names three deep, used by 40 keys: every name once, each after those it uses.
    const ZuiName a = key("A"), b = key("B(" + std::string(a.text()) + ")");
    // A is used both directly and through B, at two depths, yet must be written once and before
    // both.
    const ZuiName c = key("C(" + std::string(b.text()) + "," + a.text() + ")");
    ZuiMediaDB* db = open();
    std::vector<ZuiName> keys;
    for (int i = 0; i < 40; i++) {
        keys.push_back(key("K" + std::to_string(i) + "(" + c.text() + ")"));
        db->addEntry(new ZuiMediaDBEntry(keys.back(), "f" + std::to_string(i), i));
    }
    std::vector<float> progress;
    // The first argument forces the write; with false, a database that has only just become dirty
    // would be left unwritten.
    ASSERT_EQ(db->sync(true, progressTo, &progress), 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const std::string text = readFile(dbFile());
    // 43 names are the 40 keys and A, B and C. C refers to B as "10000", index 1, and to A as
    // "00000", index 0.
    EXPECT_NE(text.find("NUMPERSISTENTRIES: 43\r\nP 0 A\r\nP 1 B(\x17"
                        "00000)\r\nP 2 C(\x17"
                        "10000,\x17"
                        "00000)\r\n"),
              std::string::npos)
        << text;
    close(db);
    db = open();
    ASSERT_EQ(db->getEntries().getCount(), 40u);
    // Entries are not in the order they were added, so the number in the file name finds the key:
    // "f12" without its first letter gives keys[12].
    for (const ZuiMediaDBEntry* e : db->getEntries())
        EXPECT_EQ(e->getKey(), keys[size_t(std::stoi(e->getFileName() + 1))]);
}

// What reading a file leaves: the entries, and whether it stopped at a failure.
struct Read {
    unsigned entries;
    bool failed;
};

TEST_F(MediaDB, ReadingRules) {
    const std::string h = header;
    const std::string one = "NUMPERSISTENTRIES: 1\r\nP 0 k\r\n\r\nNUMENTRIES: 1\r\nE 0 \"f\" 5\r\n";
    const std::string two = "NUMPERSISTENTRIES: 2\r\nP 0 k\r\nP 1 j\r\nNUMENTRIES: 2\r\n"
                            "E 0 \"f\" 5\r\nE 1 \"g\" 6\r\n";
    // In a table of two names, index 1 is valid but not yet read while the line P 0 is parsed, and
    // index 5 is never valid. The rows below use them for these two failures.
    const std::string atom1 = std::string("\x17") + "10000", atom5 = std::string("\x17") + "50000";
    // The expected count tells a skipped line from a refused one. An unknown keyword is passed
    // over; a bad index stops the reading, so the good E line after it is not taken. A last line
    // without a line end is dropped without a failure, leaving the count at 1. A negative count
    // reads as an empty table, also without a failure.
    const struct {
        const char* what;
        std::string text;
        Read read;
    } cases[] = {
        {"plain", h + one, {1, false}},
        {"line feeds only",
         "ZUMD: v1.1\nNUMPERSISTENTRIES: 1\nP 0 k\nNUMENTRIES: 1\nE 0 \"f\" 5\n",
         {1, false}},
        {"carriage returns only",
         "ZUMD: v1.1\rNUMPERSISTENTRIES: 1\rP 0 k\rE 0 \"f\" 5\r",
         {1, false}},
        {"NUMENTRIES first", "NUMENTRIES: 1\r\n" + h + one, {0, true}},
        {"another version", "ZUMD: v1.2\r\n" + one, {0, true}},
        {"version text exact", "ZUMD: v1.1 \r\n" + one, {0, true}},
        {"quoted version", "ZUMD: \"v1.1\"\r\n" + one, {1, false}},
        {"lower-case keywords",
         "zumd: v1.1\r\nnumpersistentries: 1\r\np 0 k\r\nnumentries: 1\r\ne 0 \"f\" 5\r\n",
         {1, false}},
        {"comments and unknown keywords",
         "# c\r\nFOO 1\r\n" + h + "BAR\r\n#x\r\n" + one + "BAZ: 3\r\n",
         {1, false}},
        {"two version lines", h + "ZUMD: v1.1\r\n" + one, {0, true}},
        {"two counts", h + "NUMPERSISTENTRIES: 1\r\n" + one, {0, true}},
        {"more P lines than declared", h + "NUMPERSISTENTRIES: 1\r\nP 0 k\r\nP 1 j\r\n", {0, true}},
        {"fewer P lines than declared",
         h + "NUMPERSISTENTRIES: 2\r\nP 0 k\r\nNUMENTRIES: 0\r\n",
         {0, true}},
        {"huge count", h + "NUMPERSISTENTRIES: 2000000000\r\nP 0 k\r\nE 0 \"f\" 5\r\n", {0, true}},
        {"negative count", h + "NUMPERSISTENTRIES: -5\r\nNUMENTRIES: 0\r\n", {0, false}},
        {"empty P text", h + "NUMPERSISTENTRIES: 1\r\nP 0   \r\n", {0, true}},
        {"P index not read yet",
         h + "NUMPERSISTENTRIES: 2\r\nP 0 a" + atom1 + "\r\nP 1 b\r\n",
         {0, true}},
        {"P index outside the table",
         h + "NUMPERSISTENTRIES: 2\r\nP 0 b\r\nP 1 a" + atom5 + "\r\n",
         {0, true}},
        {"cut atom",
         h + "NUMPERSISTENTRIES: 1\r\nP 0 a\x17"
             "00\r\n",
         {0, true}},
        {"E before the table is complete",
         h + "NUMPERSISTENTRIES: 2\r\nP 0 k\r\nE 0 \"f\" 5\r\n",
         {0, true}},
        {"E without NUMENTRIES",
         h + "NUMPERSISTENTRIES: 1\r\nP 0 k\r\nE 0 \"f\" 5\r\n",
         {1, false}},
        {"E index outside, after good lines",
         h + two + "E 2 \"h\" 7\r\nE 0 \"i\" 8\r\n",
         {2, true}},
        {"E without index", h + one + "E \"h\" 7\r\n", {1, true}},
        {"E with empty file name", h + one + "E 0 \"\"\r\n", {1, true}},
        {"E without time", h + one + "E 0 \"h\"\r\n", {2, false}},
        {"file name of 8191 characters",
         h + one + "E 0 \"" + std::string(8191, 'n') + "\" 7\r\n",
         {2, false}},
        {"token of 8192 characters",
         h + one + "E 0 \"" + std::string(8192, 'n') + "\" 7\r\n",
         {1, true}},
        {"keyword of 8192 characters", h + one + std::string(8192, 'Z') + "\r\n", {1, true}},
        {"last line without line end", h + one + "E 0 \"h\" 7", {1, false}},
        {"keyword lines before the version", "P 0 k\r\n" + h + one, {0, true}},
    };
    for (const auto& c : cases) {
        // The database is opened anew for each row, because reading happens on opening. It stays
        // clean after reading, even after a failure, so closing it does not write over the row's
        // file.
        writeDB(c.text);
        ZuiMediaDB* db = open();
        EXPECT_EQ(db->getEntries().getCount(), c.read.entries) << c.what;
        EXPECT_EQ(db->loadFailed(), c.read.failed) << c.what;
        EXPECT_FALSE(db->isDirty()) << c.what;
        close(db);
    }

    // What the lines hold: keys with their references, file names and times.
    writeDB(h + "NUMPERSISTENTRIES: 2\r\nP 7 base\r\nP 9 blur(\x17"
                "00000)\r\n"
                "NUMENTRIES: 9\r\nE: \"1\" \"/m/x.yuv\"  42\r\nE 0 \"/m/y.yuv\" \r\n");
    // The numbers after P do not matter, only the order of the lines: P 7 is index 0 and P 9 is
    // index 1. So the reference "00000" means base, and the quoted "1" picks blur. The declared 9
    // does not keep the two entries from being read, and a missing time becomes 0.
    ZuiMediaDB* db = open();
    ASSERT_EQ(db->getEntries().getCount(), 2u);
    for (const ZuiMediaDBEntry* e : db->getEntries()) {
        // A key is an atom and may hold further references; expand gives the whole text,
        // "blur(base)".
        const std::string name = e->getKey().expand().text();
        if (name == "base") {
            EXPECT_STREQ(e->getFileName(), "/m/y.yuv");
            EXPECT_EQ(e->getTime(), 0);
        } else {
            EXPECT_EQ(name, "blur(base)");
            EXPECT_STREQ(e->getFileName(), "/m/x.yuv");
            EXPECT_EQ(e->getTime(), 42);
        }
    }
    close(db);

    // A line over 16383 characters is cut there; its rest is a line of its own.
    writeDB(h + "NUMPERSISTENTRIES: 1\r\nP 0 " + std::string(16400, 'k') + "\r\nE 0 \"f\" 1\r\n");
    db = open();
    ASSERT_EQ(db->getEntries().getCount(), 1u);
    // "P 0 " takes 4 of the 16383 characters, which leaves 16379 for the name. The other 21
    // letters form a line with an unknown keyword, which is skipped.
    EXPECT_EQ(ZuiName::fromAtom(db->getEntries()[0]->getKey()).length(), 16383u - 4);
    close(db);
}

// ---------------------------------------------------------------------------------------
// Trimming

TEST_F(MediaDB, TrimsTheOldestAtStartUpOnlyInsideItsDirectory) {
    // Twelve entries with times 1 .. 12, in no order; the four oldest name a file of the
    // database, a file elsewhere, a link inside leading out, and a path climbing out.
    const std::string outside = dir / "thesis.tex", outside2 = dir / "notes.txt";
    writeFile(outside, "thesis");
    writeFile(outside2, "notes");
    mediaFile("000000/link");
    // mediaFile is used here for the directory it makes; its file has to go, because symlink does
    // not replace an existing name.
    unlink((dbDir() + "/000000/link").c_str());
    ASSERT_EQ(symlink(outside2.c_str(), (dbDir() + "/000000/link").c_str()), 0);
    // files[i] belongs to key i and time i + 1, so these four are the oldest. The last path begins
    // with the database directory as text but resolves to thesis.tex outside it, so comparing the
    // start of the path would not be enough.
    std::vector<std::string> files = {mediaFile("000000/000001_old"), outside,
                                      dbDir() + "/000000/link",
                                      dbDir() + "/000000/../../thesis.tex"};
    for (int i = 5; i <= 12; i++) files.push_back(mediaFile("000000/00000" + std::to_string(i)));
    std::string text = std::string(header) + "NUMPERSISTENTRIES: 12\r\n";
    for (int i = 0; i < 12; i++)
        text += "P " + std::to_string(i) + " key" + std::to_string(i) + "\r\n";
    text += "NUMENTRIES: 12\r\n";
    const int order[] = {7, 2, 11, 0, 5, 9, 1, 3, 10, 4, 8, 6};
    for (int i : order)
        text += "E " + std::to_string(i) + " \"" + files[size_t(i)] + "\" " +
                std::to_string(i + 1) + "\r\n";
    writeDB(text);

    // Twelve entries are over the maximum of 10, and the trim goes below it, to 8, so times 1 to 4
    // are dropped and 5 to 12 stay.
    setting("sys.mediaDBMaxEntries", ZuiPlug::IntType)->set(10);
    ZuiMediaDB* db = open();
    EXPECT_EQ(db->getEntries().getCount(), 8u);
    for (const ZuiMediaDBEntry* e : db->getEntries()) EXPECT_GT(e->getTime(), 4);
    EXPECT_FALSE(exists(files[0]));
    // The entries of these files are gone, but the files are not: only a file that really lies in
    // the database directory is deleted. The link inside it stays as well, not just its target.
    EXPECT_EQ(readFile(outside), "thesis");
    EXPECT_EQ(readFile(outside2), "notes");
    EXPECT_TRUE(exists(dbDir() + "/000000/link"));
    for (size_t i = 4; i < files.size(); i++) EXPECT_TRUE(exists(files[i])) << files[i];
    EXPECT_TRUE(db->isDirty());
    close(db);
    db = open();
    EXPECT_EQ(db->getEntries().getCount(), 8u); // written back, and 8 is under the maximum
    EXPECT_FALSE(db->isDirty());

    // Held entries are not flushable: too few of them is said.
    for (unsigned i = 0; i < 7; i++) db->setEntryStatus(db->getEntries()[i], ZuiMediaDBEntry::Held);
    setting("sys.mediaDBMaxEntries", ZuiPlug::IntType)->set(5);
    {
        MessageCapture capture;
        EXPECT_EQ(db->checkDBSize(), 3);
        EXPECT_EQ(capture.text(),
                  "warning: : Media DB is large but contains few flushable entries.\n");
    }
    EXPECT_EQ(db->getEntries().getCount(), 7u);
    // A maximum of 0 sets no limit: the check answers 0 with seven entries present. All seven are
    // held at this point, so the loop below shows that newSession made them flushable again.
    setting("sys.mediaDBMaxEntries", ZuiPlug::IntType)->set(0);
    EXPECT_EQ(db->checkDBSize(), 0);
    EXPECT_EQ(db->newSession(), 0);
    for (const ZuiMediaDBEntry* e : db->getEntries())
        EXPECT_EQ(e->getStatus(), ZuiMediaDBEntry::Flushable);
}

TEST_F(MediaDB, ShrinkFreesFlushableEntriesOnly) {
    ZuiMediaDB* db = open();
    std::vector<std::string> files;
    for (int i = 0; i < 6; i++) {
        files.push_back(mediaFile("000000/f" + std::to_string(i)));
        db->addEntry(new ZuiMediaDBEntry(key("s" + std::to_string(i)), files.back(), i));
    }
    const std::string outside = dir / "keep.txt";
    writeFile(outside, "keep");
    db->addEntry(new ZuiMediaDBEntry(key("outside"), outside, 9));
    db->setEntryStatus(db->query(key("s0")), ZuiMediaDBEntry::Held);
    const std::string heldFile = files[0];

    EXPECT_EQ(db->shrinkDBToFree(0), 0);
    EXPECT_EQ(db->getEntries().getCount(), 7u);
    // No disk has that much free: every flushable entry goes, its file with it.
    EXPECT_EQ(db->shrinkDBToFree(INT_MAX), 2);
    // Of seven entries only the held s0 is left. The entry for the file outside goes like the
    // others, though its file must stay.
    ASSERT_EQ(db->getEntries().getCount(), 1u);
    EXPECT_EQ(db->getEntries()[0]->getKey(), key("s0"));
    for (const std::string& f : files) EXPECT_EQ(exists(f), f == heldFile) << f;
    EXPECT_EQ(readFile(outside), "keep");
    // With the 1200 MB the check asks for it answers 0; on a fuller disk it cannot free
    // enough (only the held entry is left) and answers a failure.
    if (ZuiVHUtils::getDiskFreeMB(dir.path().c_str()) >= 1200)
        EXPECT_EQ(db->checkDiskSpace(), 0);
    else
        EXPECT_NE(db->checkDiskSpace(), 0);
}

// ---------------------------------------------------------------------------------------
// New entries and file names

TEST_F(MediaDB, NewFileNamesAndTheirEncoding) {
    // Three bytes become four characters, and a short last group is filled up: six bytes give
    // eight characters, and the two of "ab" give four.
    const struct {
        std::string in, out;
    } codes[] = {
        {std::string("\x17") + "00000", "5p0mC30m"},
        {std::string("\x17") + "B3000", "5q8pC30m"},
        {"ab", "OM80"},
        {"", ""},
    };
    for (const auto& c : codes) {
        char out[32], back[32];
        ZuiMediaDB::encode(out, c.in.c_str());
        EXPECT_EQ(std::string(out), c.out);
        ZuiMediaDB::decode(back, out);
        // Decoding a filled-up group gives more bytes than went in, so only the length of the
        // input is compared.
        EXPECT_EQ(std::string(back, c.in.size()), c.in);
    }
    char bytes[8];
    ZuiMediaDB::decode(bytes, "#@9");
    // Read as unsigned, because plain char may be signed and 0xFB would then compare as a negative
    // number. The input is one character short of a group and still gives three bytes.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    EXPECT_EQ(std::vector<int>(b, b + 3), (std::vector<int>{0xFB, 0xF2, 0x40}));

    ZuiMediaDB* db = open();
    // The number of entries decides the name: 1234 gives directory 000001 (1234 / 1000) and file
    // number 000234 (1234 % 1000).
    for (int i = 0; i < 1234; i++)
        db->addEntry(new ZuiMediaDBEntry(key("n" + std::to_string(i)), "f", i));
    const ZuiName k = key("clip");
    char encoded[16];
    ZuiMediaDB::encode(encoded, k.text());
    const std::string name = db->generateNewFileName(k);
    EXPECT_TRUE(
        std::regex_match(name, std::regex(dbDir() + "/000001/000234_" + encoded + "_[0-9]+")))
        << name;
    EXPECT_TRUE(exists(dbDir() + "/000001"));
    // Key and entry count are unchanged, so only the digits at the end can keep the two names
    // apart.
    EXPECT_NE(db->generateNewFileName(k), name);
}

TEST_F(MediaDB, QueriesAndNewEntries) {
    ZuiMediaDB* db = open();
    db->addEntry(new ZuiMediaDBEntry(key("a"), "fa", 5));
    // Writing makes the database clean, so the checks below show what a query does: a miss leaves
    // it clean, while a hit sets the entry's time from 5 to now and makes it dirty.
    ASSERT_EQ(db->serialize(nullptr, nullptr), 0);
    EXPECT_EQ(db->query(key("absent")), nullptr);
    EXPECT_FALSE(db->isDirty());
    const long before = long(time(nullptr));
    ZuiMediaDBEntry* a = db->query(ZuiName("a")); // a name stands for its atom
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->getTime(), before);
    EXPECT_TRUE(db->isDirty());
    EXPECT_EQ(db->queryCreate(key("a")), a);

    ZuiMediaDBEntry* b = db->queryCreate(key("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getStatus(), ZuiMediaDBEntry::Flushable);
    EXPECT_EQ(std::string(b->getFileName()).rfind(dbDir() + "/000000/000001_", 0), 0u);
    EXPECT_EQ(db->getEntries().getCount(), 2u);
    // An entry from createNoAdd belongs to the caller until it is given to addEntry or to
    // deleteUninitializedEntry, which also clears the caller's pointer.
    ZuiMediaDBEntry* c = db->createNoAdd(key("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getStatus(), ZuiMediaDBEntry::NotInDB);
    EXPECT_EQ(db->getEntries().getCount(), 2u);
    db->deleteUninitializedEntry(&c);
    EXPECT_EQ(c, nullptr);
    ZuiMediaDBEntry* d = db->createNoAdd(key("d"));
    db->addEntry(d);
    EXPECT_EQ(db->query(key("d")), d);
    // This adds a second entry under the key d, so the count becomes 4: a, b and two for d.
    EXPECT_NE(db->create(key("d")), d); // create does not look
    EXPECT_EQ(db->getEntries().getCount(), 4u);

    ::testing::internal::CaptureStdout();
    db->dump();
    const std::string dump = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump.rfind("ZuiMediaDB::dump()\n", 0), 0u);
    EXPECT_NE(dump.find(std::string(key("a").text()) + "  =  fa\n"), std::string::npos);
    EXPECT_EQ(dump.substr(dump.size() - 2), "\n\n");
}

// ---------------------------------------------------------------------------------------
// When it writes, and failed writes

TEST_F(MediaDB, WritesWhenTheLastReferenceGoesOrWhenDue) {
    // Both calls give the same instance, so closing one reference writes nothing even when the
    // database is dirty.
    ZuiMediaDB* a = open();
    ZuiMediaDB* b = open();
    close(a);
    close(b);
    EXPECT_FALSE(exists(dbFile())); // clean: nothing written

    a = open();
    b = open();
    a->addEntry(new ZuiMediaDBEntry(key("k"), "f", 1));
    close(a);
    EXPECT_FALSE(exists(dbFile()));
    EXPECT_EQ(ZuiMediaDB::referenceCount(), 1);
    close(b);
    EXPECT_TRUE(exists(dbFile()));

    // An autosave is due once the database has been dirty for the interval.
    ZuiMediaDB* db = open();
    db->markDirty();
    // The interval is 300 seconds from SetUp, so an unforced sync right after markDirty answers 0
    // without writing, and the database stays dirty.
    EXPECT_FALSE(db->isSyncDesired());
    EXPECT_EQ(db->sync(false, nullptr, nullptr), 0);
    EXPECT_TRUE(db->isDirty());
    // A negative interval makes the save due at once, so the test need not wait. A clean database
    // is still not due, as the last check shows.
    setting("sys.mediaDBAutosaveInterval", ZuiPlug::IntType)->set(-1);
    EXPECT_TRUE(db->isSyncDesired());
    EXPECT_EQ(db->sync(false, nullptr, nullptr), 0);
    EXPECT_FALSE(db->isDirty());
    EXPECT_FALSE(db->isSyncDesired());
}

TEST_F(MediaDB, FailedWritesSayItAndKeepThePreviousFile) {
    // The media root is a file: nothing can be made under it.
    writeFile(dir / "plain", "x");
    root(dir / "plain");
    ZuiMediaDB* db = open();
    db->addEntry(new ZuiMediaDBEntry(key("k"), "f", 1));
    {
        MessageCapture capture;
        EXPECT_EQ(db->serialize(nullptr, nullptr), 1);
        EXPECT_EQ(capture.text(), "error: Failed to write media database file.\n");
    }
    EXPECT_TRUE(db->isDirty());
    {
        MessageCapture capture;
        // The reference is given up although the write fails, so the open() below starts a new
        // database under the restored root.
        close(db); // the last reference writes, and fails too
        EXPECT_EQ(capture.text(), "error: Failed to write media database file.\n");
    }
    root(dir.path());

    // A write cut short (the file size limit) leaves the previous database whole.
    db = open();
    db->addEntry(new ZuiMediaDBEntry(key("first"), "f", 1));
    ASSERT_EQ(db->serialize(nullptr, nullptr), 0);
    const std::string previous = readFile(dbFile());
    // Enough entries to take the file well past the 4096 bytes allowed below, so the write must
    // fail partway.
    for (int i = 0; i < 2000; i++)
        db->addEntry(new ZuiMediaDBEntry(key("more" + std::to_string(i)), "g", i));
    struct rlimit before, small;
    getrlimit(RLIMIT_FSIZE, &before);
    small = before;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 4096;
    // By default this signal ends the process; ignored, it lets the write return an error that the
    // database can handle.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int result;
    {
        MessageCapture capture;
        result = db->serialize(nullptr, nullptr);
    }
    // The limit is lifted before the result is checked, because it holds for files written by the
    // whole process.
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(readFile(dbFile()), previous);
    EXPECT_TRUE(db->isDirty());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dbDir()))
        left.push_back(e.path().filename().string());
    // Nothing but the database file may remain: a partly written file must not be left beside it.
    EXPECT_EQ(left, std::vector<std::string>{"ZU_MediaDB.txt"});
    EXPECT_EQ(db->serialize(nullptr, nullptr), 0);
    close(db);
}

TEST_F(MediaDB, AFileReadInPartIsKeptBeforeItIsReplaced) {
    const std::string damaged = std::string(header) +
                                "NUMPERSISTENTRIES: 2\r\nP 0 k\r\nP 1 j\r\n"
                                "NUMENTRIES: 2\r\nE 0 \"f\" 5\r\nE 5 \"g\" 6\r\n";
    writeDB(damaged);
    // With .bak already taken, the copy has to go to the next free name, .bak1, and the older copy
    // must survive.
    writeFile(dbFile() + ".bak", "an older copy");
    ZuiMediaDB* db = open();
    EXPECT_TRUE(db->loadFailed());
    ASSERT_EQ(db->getEntries().getCount(), 1u);
    db->addEntry(new ZuiMediaDBEntry(key("new"), "n", 7));
    {
        MessageCapture capture;
        EXPECT_EQ(db->serialize(nullptr, nullptr), 0);
        EXPECT_NE(capture.text().find("ZU_MediaDB.txt.bak1"), std::string::npos) << capture.text();
    }
    EXPECT_EQ(readFile(dbFile() + ".bak1"), damaged);
    EXPECT_EQ(readFile(dbFile() + ".bak"), "an older copy");
    // Writing made the database clean, so it is marked again to force a second write. The damaged
    // file has been kept once by then, and no .bak2 may appear.
    db->markDirty();
    EXPECT_EQ(db->serialize(nullptr, nullptr), 0);
    EXPECT_FALSE(exists(dbFile() + ".bak2"));
    close(db);
    db = open();
    EXPECT_FALSE(db->loadFailed());
    EXPECT_EQ(db->getEntries().getCount(), 2u);
}

} // namespace
