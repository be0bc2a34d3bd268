// Tests of buffered files: open modes, reading lines over mixed line ends, formatted output,
// failures of writes and closes, and the routing switch.
#include "ZuiFile.h"

#include "TestDir.h"
#include "capture.h"

#include "file_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {


// What a mode lets a file do: each row opens a file holding "old", writes "new" at the
// start, reads from the start, and looks at what the file holds after closing.
struct ModeCase {
    const char* mode;
    bool create;       // whether the file is missing before the open
    int openResult;    // 0 or -1
    bool writes;       // whether the write of "new" goes through
    const char* reads; // what a read from the start gives
    const char* after; // the file afterwards (null: still missing)
};

const ModeCase modeCases[] = {
    {"rb", false, 0, false, "old", "old"},  // b is dropped: "r"
    {"r+b", false, 0, true, "new", "new"},  // "r+": no truncation, writes over
    {"wb+", false, 0, true, "new", "new"},  // "w+": truncates, reads back
    {"wb", false, 0, true, "", "new"},      // "w": cannot read
    {"ab", false, 0, true, "", "oldnew"},   // "a": appends
    {"+", false, 0, false, "old", "old"},   // '+' with no letter before it: "r"
    {"", false, 0, false, "old", "old"},    // no letter: "r"
    {"b+r", false, 0, false, "old", "old"}, // the '+' stood before the letter: "r"
    {"xyz", true, -1, false, "", nullptr},  // "r" of a missing file fails
    {"w", true, 0, true, "", "new"},        // "w" creates
    {"bw+", true, 0, true, "new", "new"},   // "w+" creates
};

TEST(Files, OpenModesKeepOnlyTheLettersTheCLibraryNeeds) {
    for (const ModeCase& c : modeCases) {
        SCOPED_TRACE(std::string("mode \"") + c.mode + "\"");
        TestDir dir;
        std::string path = dir / "f.txt";
        if (!c.create) writeFile(path, "old");

        ZuiFile f;
        ASSERT_EQ(f.open(path.c_str(), c.mode), c.openResult);
        EXPECT_EQ(f.isOpen(), c.openResult == 0);
        EXPECT_EQ(f.getVFS(), nullptr);
        if (c.openResult == 0) {
            EXPECT_EQ(f.seek(0, SEEK_SET), 0);
            EXPECT_EQ(f.write("new", 3) == 3 && f.flush() == 0, c.writes);
            EXPECT_EQ(f.seek(0, SEEK_SET), 0);
            char buf[16] = {};
            size_t n = f.read(buf, sizeof buf - 1);
            EXPECT_EQ(std::string(buf, n), c.reads);
            f.close();
        }
        std::ifstream probe(path);
        EXPECT_EQ(probe.good(), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(readFile(path), c.after);
        }
    }
}

TEST(Files, MissingOrOverlongPathsFail) {
    ZuiFile f;
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        // fopen would set errno; a missing path never gets that far.
        errno = 12345;
        EXPECT_EQ(f.open(path, "r"), -1);
        EXPECT_EQ(errno, 12345);
        EXPECT_FALSE(f.isOpen());
    }
    // A path longer than a path buffer is refused rather than cut to another name.
    TestDir dir;
    std::string overlong = dir.path() + "/" + std::string(ZuiFile::maxPath, 'a');
    EXPECT_EQ(f.open(overlong.c_str(), "w"), -1);
    EXPECT_FALSE(f.isOpen());
}

TEST(Files, SecondOpenClosesTheFirstAndPathsAreOpenedInLocalForm) {
    TestDir dir;
    writeFile(dir / "a.txt", "A");
    writeFile(dir / "b.txt", "B");
    ZuiFile f;
    ASSERT_EQ(f.open((dir / "a.txt").c_str(), "r"), 0);
    // An untidy spelling of the path still opens the file.
    std::string untidy = dir.path() + "//.//./b.txt";
    ASSERT_EQ(f.open(untidy.c_str(), "r"), 0);
    char c = 0;
    EXPECT_EQ(f.read(&c, 1), 1u);
    EXPECT_EQ(c, 'B');
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.close(), 0); // closing twice is harmless
    EXPECT_FALSE(f.isOpen());
}

struct LinesCase {
    const char* name;
    std::string text;
    unsigned maxChars;
    std::vector<std::string> lines;
};

TEST(Files, GetsSkipsEmptyLinesOverMixedLineEndsAndCutsLongLines) {
    const LinesCase cases[] = {
        {"two line feeds, then CR LF", std::string("\n\nabc\r\ndef"), 80, {"abc", "def"}},
        {"CR alone ends a line", "a\rb\n\r\nc\r", 80, {"a", "b", "c"}},
        {"only line ends", "\r\n\n\r", 80, {}},
        {"empty file", "", 80, {}},
        {"long line in pieces", "abcdefgh\nij", 3, {"abc", "def", "gh", "ij"}},
        {"line of exactly maxChars", "abc\ndef\n", 3, {"abc", "def"}},
        {"one character at a time", "xy\n", 1, {"x", "y"}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        writeFile(dir / "lines", c.text);
        ZuiFile f;
        ASSERT_EQ(f.open((dir / "lines").c_str(), "r"), 0);
        std::vector<std::string> got;
        // The buffer holds maxChars + 1 bytes; the bytes after it must stay untouched.
        std::vector<char> buf(c.maxChars + 1 + 8, '#');
        while (char* line = f.gets(buf.data(), c.maxChars)) {
            EXPECT_EQ(line, buf.data());
            got.push_back(line);
            for (size_t i = c.maxChars + 1; i < buf.size(); i++) ASSERT_EQ(buf[i], '#');
            ASSERT_LT(got.size(), 20u);
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(f.gets(buf.data(), c.maxChars), nullptr); // stays at the end
    }
}

TEST(Files, GetsWithoutRoomReadsNothing) {
    TestDir dir;
    writeFile(dir / "lines", "abc\n");
    ZuiFile f;
    ASSERT_EQ(f.open((dir / "lines").c_str(), "r"), 0);
    char buf[1] = {'#'};
    EXPECT_EQ(f.gets(buf, 0), nullptr);
    EXPECT_EQ(f.tell(), 0);
}

TEST(Files, FormattedOutputSeekAndTell) {
    TestDir dir;
    std::string path = dir / "out.txt";
    {
        ZuiFile f;
        ASSERT_EQ(f.open(path.c_str(), "w+"), 0);
        EXPECT_EQ(f.printf("%s=%d;", "x", 42), 5);
        EXPECT_EQ(f.tell(), 5);
        EXPECT_EQ(f.seek(2, SEEK_SET), 0);
        char buf[4] = {};
        EXPECT_EQ(f.read(buf, 3), 3u);
        EXPECT_STREQ(buf, "42;");
        EXPECT_EQ(f.seek(0, SEEK_END), 0);
        EXPECT_EQ(f.printf("%.1f", 2.25), 3);
        // The destructor closes, and what was written reaches the file.
    }
    EXPECT_EQ(readFile(path), "x=42;2.2");
}

TEST(Files, ClosedFilesDoNothing) {
    ZuiFile f;
    char buf[8];
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.setvbuf(buf, sizeof buf), 0);
    EXPECT_EQ(f.read(buf, 4), 0u);
    EXPECT_EQ(f.write("abc", 3), 0u);
    EXPECT_EQ(f.gets(buf, 4), nullptr);
    EXPECT_EQ(f.seek(0, SEEK_SET), -1);
    EXPECT_EQ(f.tell(), -1);
    EXPECT_EQ(f.flush(), -1);
    EXPECT_LT(f.printf("x"), 0);
    EXPECT_FALSE(f.reserve(0, 4096));
}

// Bytes reserved ahead are allocated, and the file stays as it was until they are written:
// its size, its bytes, and the end a stream read meets. Nothing is reserved for a negative
// place or an empty length.
TEST(Files, ReservedBytesAreAllocatedWithoutChangingTheFile) {
    TestDir dir;
    const std::string path = dir / "reserved.bin";
    ZuiFile f;
    ASSERT_EQ(f.open(path.c_str(), "w+"), 0);
    ASSERT_EQ(f.write("abc", 3), 3u);
    ASSERT_EQ(f.flush(), 0);
    EXPECT_FALSE(f.reserve(-1, 4096));
    EXPECT_FALSE(f.reserve(4096, 0));
    const long length = 1 << 20;
    if (!f.reserve(4096, length)) GTEST_SKIP() << "the file system allocates nothing ahead";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    EXPECT_GE((long long)st.st_blocks * 512, length);
    char buf[8] = {};
    ASSERT_EQ(f.seek(0, SEEK_SET), 0);
    EXPECT_EQ(f.read(buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "abc");
    // Written, the reserved bytes are the file's like any others.
    const std::vector<char> block(size_t(length), 'z');
    ASSERT_EQ(f.seek(4096, SEEK_SET), 0);
    ASSERT_EQ(f.write(block.data(), block.size()), block.size());
    ASSERT_EQ(f.close(), 0);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096 + length);
}

// A memory file system would clear every page allocated ahead before the writes fill it,
// which costs more than it saves: a file there is not reserved.
TEST(Files, FilesInMemoryAreNotReserved) {
    struct statfs fs;
    constexpr long memoryFs = 0x01021994;
    if (statfs("/dev/shm", &fs) != 0 || long(fs.f_type) != memoryFs)
        GTEST_SKIP() << "no memory file system at /dev/shm";
    const std::string path = "/dev/shm/zu_reserve_" + std::to_string(getpid());
    ZuiFile f;
    ASSERT_EQ(f.open(path.c_str(), "w"), 0);
    EXPECT_FALSE(f.reserve(0, 1 << 20));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_blocks, 0);
    f.close();
    std::remove(path.c_str());
}

// /dev/full accepts the open and fails every write with "no space".
TEST(Files, WriteFailuresAreReportedByWriteOrByClose) {
    {
        ZuiFile f;
        ASSERT_EQ(f.open("/dev/full", "w"), 0);
        EXPECT_EQ(f.write("abc", 3), 3u); // buffered: the failure comes at close
        EXPECT_EQ(f.close(), -1);
    }
    {
        ZuiFile f;
        ASSERT_EQ(f.open("/dev/full", "w"), 0);
        EXPECT_EQ(f.setvbuf(nullptr, 0), 0); // unbuffered: the write itself falls short
        EXPECT_LT(f.write("abc", 3), 3u);
        EXPECT_EQ(f.close(), -1);
    }
    {
        ZuiFile f;
        ASSERT_EQ(f.open("/dev/full", "w"), 0);
        EXPECT_EQ(f.setvbuf(nullptr, 0), 0);
        EXPECT_LT(f.printf("%d", 1234), 0);
        EXPECT_EQ(f.close(), -1); // an earlier failed write is not forgotten at close
    }
}

TEST(Files, SetvbufBuffersOnTheCallersBuffer) {
    TestDir dir;
    std::string path = dir / "buffered";
    ZuiFile f;
    ASSERT_EQ(f.open(path.c_str(), "w"), 0);
    std::vector<char> buf(4096);
    EXPECT_EQ(f.setvbuf(buf.data(), unsigned(buf.size())), 0);
    EXPECT_EQ(f.write("abc", 3), 3u);
    EXPECT_EQ(readFile(path), ""); // still in the caller's buffer
    EXPECT_EQ(f.flush(), 0);
    EXPECT_EQ(readFile(path), "abc");
    EXPECT_EQ(f.close(), 0);
}

TEST(Files, VfsControlIsRefusedOnAnOpenFile) {
    TestDir dir;
    writeFile(dir / "a", "a");
    ZuiFile f;
    EXPECT_EQ(f.routing(), 1);
    ASSERT_EQ(f.open((dir / "a").c_str(), "r"), 0);
    {
        MessageCapture capture;
        int errors = ZuiSys::errorCount();
        EXPECT_EQ(f.vfsControl(0), -1);
        EXPECT_EQ(capture.text(), "error: ZuiFile::vfsControl cannot be called on an open file\n");
        EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    }
    EXPECT_EQ(f.routing(), 1);
    f.close();
    EXPECT_EQ(f.vfsControl(0), 0);
    EXPECT_EQ(f.routing(), 0);
    // With routing off, plain files open as before.
    EXPECT_EQ(f.open((dir / "a").c_str(), "r"), 0);
    EXPECT_EQ(f.vfsControl(1), -1);
}

} // namespace
