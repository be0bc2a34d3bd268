// Tests of the file object: its name forms and modes, errors and their texts, reading,
// writing and positioning on files, command pipes, memory regions and memory pipes,
// push-back, mapped files, files past 2 GiB, and the utilities built on them.
#include "FLfile.h"
#include "FLmpipe.h"
#include "FLsystem.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Drives file objects through open, transfer, seek and close, and compares the results with the
// bytes on disk, the type flags and the last error. Names built from an address or a descriptor
// number go through openinternal, since open takes them as plain paths. One object is often opened
// several times in a test, so state that outlives a close, such as the raw flag, matters to the
// steps after it. Many checks depend on the position left by the step before, so the order of the
// calls within a test is part of what it checks.
std::string memName(const void* p, long length) {
    return "mem:" + std::to_string(reinterpret_cast<uintptr_t>(p)) + "," + std::to_string(length);
}

// Reads from the current position, not from the start. A read error ends the loop just as the end
// of the data does, so tests that care about failure look at close() afterwards.
std::string readAll(FLfile& f) {
    std::string s;
    char buf[4096];
    int n;
    while ((n = f.read(buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    // Each block of 26 letters is the one before shifted by one: index 0 gives 'a', index 1 'h'
    // and index 26 'b'. The text repeats only after 676 bytes, so data displaced by a 4096-byte
    // block does not match.
    for (size_t i = 0; i < n; i++) s[i] = char('a' + (i * 7 + i / 26) % 26);
    return s;
}

// While it lives, the standard input reads the given file.
class StdinFrom {
public:
    // The duplicate is taken before descriptor 0 is replaced; the destructor has nothing else to
    // restore the old input from.
    explicit StdinFrom(const std::string& path) : m_saved(dup(0)) {
        int fd = ::open(path.c_str(), O_RDONLY);
        dup2(fd, 0);
        ::close(fd);
        // The C stream keeps its end-of-file mark when the descriptor under it changes, so the
        // mark is cleared here and again on restoring.
        std::clearerr(stdin);
    }
    ~StdinFrom() {
        dup2(m_saved, 0);
        ::close(m_saved);
        std::clearerr(stdin);
    }

private:
    int m_saved;
};

TEST(FLfileOpen, StandardStreamsAndModes) {
    TempDir dir;
    // Declared after the directory, so it is destroyed first and the standard input is back before
    // the file is removed.
    StdinFrom in(dir.write("in", "typed"));
    FLfile f;
    ASSERT_EQ(f.open("-", "r"), 0);
    EXPECT_STREQ(f.filename(), "stdin");
    EXPECT_EQ(f.gettype() & (FLfile::F_STD | FLfile::F_READ | FLfile::F_OPEN),
              FLfile::F_STD | FLfile::F_READ | FLfile::F_OPEN);
    EXPECT_EQ(readAll(f), "typed");
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.filename(), nullptr);

    // "-" for writing is the standard output, which a close flushes but never closes.
    std::string outPath = dir / "out";
    // Text still buffered by the test framework would otherwise land in the redirected file and
    // spoil the comparison.
    std::fflush(stdout);
    int savedOut = dup(1);
    int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outFd, 1);
    ::close(outFd);
    ASSERT_EQ(f.open("-", "w"), 0);
    EXPECT_STREQ(f.filename(), "stdout");
    EXPECT_EQ(f.puts("printed"), 7);
    // Results are kept in variables and checked once descriptor 1 is restored, so that a failure
    // message reaches the real output and not the file.
    int closed = f.close();
    std::string printed = TempDir::read(outPath);
    // Must come before the dup2 below, which would open descriptor 1 again and hide a wrong close.
    bool stillOpen = fcntl(1, F_GETFD) != -1;
    dup2(savedOut, 1);
    ::close(savedOut);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(printed, "printed");
    EXPECT_TRUE(stillOpen);

    struct Bad {
        const char* name;
        const char* mode;
    } bad[] = {{"stdin", "w"}, {"stdin", "a"}, {"stdout", "r"}, {"stderr", "r+"},
               {"x", "q"},     {"x", ""},      {"x", "+r"}};
    // A stream name fits only its own direction, and a mode must begin with a known letter. Each
    // refusal leaves the object closed and without a name.
    for (const Bad& b : bad) {
        EXPECT_EQ(f.open(b.name, b.mode), -1) << b.name << " " << b.mode;
        EXPECT_EQ(f.lasterror(), FLfile::E_BADMODE);
        EXPECT_FALSE(f.isopen());
        EXPECT_EQ(f.filename(), nullptr);
    }
    EXPECT_STREQ(f.strerror(), "(FL2) bad open mode");
    EXPECT_TRUE(f.gettype() & FLfile::F_ERROR);
    // An error of the object is also recorded as the library's last error.
    EXPECT_STREQ(FLsystem::strerror(), "(FL2) bad open mode");

    // Closing a closed object.
    EXPECT_EQ(f.close(), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_NOTOPEN);
    EXPECT_STREQ(f.strerror(), "(FL3) file not open");

    // The C library's errors keep their own text.
    EXPECT_EQ(f.open((dir / "missing").c_str(), "r"), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_RTL);
    EXPECT_STREQ(f.strerror(), "(R2) No such file or directory");
    f.seterror(0);
    EXPECT_FALSE(f.gettype() & FLfile::F_ERROR);
}

TEST(FLfileOpen, PlainFilesAndTheirFlags) {
    TempDir dir;
    std::string path = dir / "a";
    {
        // The inner block ends the writer's life, and its destructor must flush and close before
        // the file is read back below.
        FLfile w(path.c_str(), "w");
        ASSERT_TRUE(w.isopen());
        EXPECT_EQ(w.gettype(),
                  FLfile::F_NAMED | FLfile::F_OPEN | FLfile::F_WRITE | FLfile::F_CREATE);
        EXPECT_EQ(w.puts("0123456789"), 10);
        EXPECT_EQ(w.printf("%s=%d", "n", 42), 4);
        EXPECT_EQ(w.tell(), 14);
    }
    EXPECT_EQ(TempDir::read(path), "0123456789n=42");

    FLfile f;
    ASSERT_EQ(f.open(path.c_str(), "r"), 0);
    EXPECT_EQ(f.gettype(), FLfile::F_NAMED | FLfile::F_OPEN | FLfile::F_READ);
    EXPECT_EQ(f.filesize(), 14);
    EXPECT_EQ(f.write("x", 1), -1); // not open for writing
    EXPECT_EQ(f.lasterror(), FLfile::E_BADMODE);
    EXPECT_EQ(f.seek(4, 2), 0); // whence 2 counts back from the end
    EXPECT_EQ(f.tell(), 10);
    EXPECT_EQ(readAll(f), "n=42");
    EXPECT_EQ(f.seek(2, 0), 0);
    // Whence 1 counts from the current position: 2 + 3 = 5, where the digit '5' stands.
    EXPECT_EQ(f.seek(3, 1), 0);
    char c;
    EXPECT_EQ(f.read(&c, 1), 1);
    EXPECT_EQ(c, '5');
    EXPECT_EQ(f.seek(-1, 0), -1);
    f.close();

    // "a" appends; "r+" reads and writes in place.
    ASSERT_EQ(f.open(path.c_str(), "a"), 0);
    EXPECT_EQ(f.puts("!"), 1);
    f.close();
    ASSERT_EQ(f.open(path.c_str(), "r+"), 0);
    EXPECT_EQ(f.gettype() & FLfile::F_UPDATE, unsigned(FLfile::F_UPDATE));
    char head[3] = {};
    EXPECT_EQ(f.read(head, 2), 2);
    // C streams require a seek or flush between reading and writing, and none is made here, so the
    // object has to handle the switch. The read took bytes 0 and 1, AB replaces "23", and the next
    // read gives "45".
    EXPECT_EQ(f.write("AB", 2), 2); // a write after a read
    EXPECT_EQ(f.read(head, 2), 2);  // and a read after a write
    EXPECT_STREQ(head, "45");
    EXPECT_EQ(f.seek(1, 2), 0);
    EXPECT_EQ(readAll(f), "!");
    f.close();
    EXPECT_EQ(TempDir::read(path), "01AB456789n=42!");

    // "w" replaces the file: a link to the old one keeps the old content.
    std::string link = dir / "link";
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    struct stat before, after;
    stat(path.c_str(), &before);
    ASSERT_EQ(f.open(path.c_str(), "w"), 0);
    f.puts("new");
    f.close();
    stat(path.c_str(), &after);
    // The link keeps the old inode in use, so its number cannot be given to the new file and the
    // comparison is reliable.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(TempDir::read(path), "new");
    EXPECT_EQ(TempDir::read(link), "01AB456789n=42!");

    // A named pipe (as a device would be) is written, not replaced.
    std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody has the pipe open for reading. A plain blocking open for writing alone would wait for
    // a reader, so this also checks that open returns.
    ASSERT_EQ(f.open(fifo.c_str(), "w"), 0);
    EXPECT_TRUE(f.gettype() & FLfile::F_NOSEEK);
    f.close();
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // The raw flag, or okmagic(0), turns recognition off for later opens too.
    ASSERT_EQ(f.open(path.c_str(), "r", 1), 0);
    EXPECT_TRUE(f.gettype() & FLfile::F_NOMAGIC);
    // No raw argument is given this time, yet the flag is still set: it stays with the object
    // until okmagic(1) clears it.
    ASSERT_EQ(f.open(path.c_str(), "r"), 0); // closes first
    EXPECT_TRUE(f.gettype() & FLfile::F_NOMAGIC);
    f.okmagic(1);
    ASSERT_EQ(f.open(path.c_str(), "r"), 0);
    EXPECT_FALSE(f.gettype() & FLfile::F_NOMAGIC);
}

TEST(FLfileOpen, ReservedNamesAreOnlyForTheSystem) {
    TempDir dir;
    char region[16] = "secret";
    int open = ::open(dir.write("x", "x").c_str(), O_RDONLY | O_CLOEXEC);
    std::string fd = "fd:" + std::to_string(open);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    std::string names[] = {memName(region, 6), fd,
                           "mpipe:" + std::to_string(reinterpret_cast<uintptr_t>(region))};
    // The names are relative paths once open refuses to treat them specially, so the test moves
    // into its own directory to keep the files it makes there.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const std::string& n : names) {
        FLfile f;
        // A name from outside is a path, which does not exist here.
        EXPECT_EQ(f.open(n.c_str(), "r"), -1) << n;
        EXPECT_EQ(f.lasterror(), FLfile::E_RTL);
        // Writing makes a file of that name, and touches no memory or descriptor.
        ASSERT_EQ(f.open(n.c_str(), "w"), 0) << n;
        EXPECT_EQ(f.gettype() & FLfile::F_NAMED, unsigned(FLfile::F_NAMED));
        f.puts("file");
        f.close();
        EXPECT_EQ(TempDir::read(dir / n), "file");
    }
    EXPECT_STREQ(region, "secret");
    // Opening the descriptor's entry under /proc reads the file from its start. One byte means
    // that nothing was written through the descriptor.
    EXPECT_EQ(TempDir::read("/proc/self/fd/" + std::to_string(open)).size(), 1u);
    ::close(open);
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(FLfileOpen, PrefixRemapping) {
    TempDir dir;
    dir.write("a.tif", "remapped");
    std::string from = "/zuio-remap-test-" + std::to_string(getpid()) + "/old/";
    // Both prefixes end in a slash, so the rest of the name, "a.tif", is joined on unchanged. The
    // process id keeps the old prefix from matching a real path.
    FLfile::addpathremap(from.c_str(), (dir.path() + "/").c_str());
    FLfile f;
    ASSERT_EQ(f.open((from + "a.tif").c_str(), "r"), 0);
    EXPECT_EQ(std::string(f.filename()), dir / "a.tif");
    EXPECT_EQ(readAll(f), "remapped");
    std::string other = from;
    other.insert(other.size() - 1, "er"); // ".../older/" does not begin with ".../old/"
    EXPECT_EQ(f.open((other + "a.tif").c_str(), "r"), -1);
}

TEST(FLfileMemory, Regions) {
    char region[100];
    std::memset(region, '.', sizeof region);
    // The list covers a zero, missing, negative or non-numeric length and a null, missing or
    // malformed address. Each must be refused from the name alone, before memory is touched.
    for (const char* bad :
         {"mem:123,0", "mem:,10", "mem:123", "mem:0,10", "mem:12a,4", "mem:123,-5", "mem:123,x"}) {
        FLfile f;
        EXPECT_EQ(f.openinternal(bad, "r"), -1) << bad;
        EXPECT_EQ(f.lasterror(), FLfile::E_BADARG) << bad;
    }

    FLfile f;
    ASSERT_EQ(f.openinternal(memName(region, 10).c_str(), "r"), 0);
    EXPECT_EQ(f.gettype() & 0xff, unsigned(FLfile::F_MEMORY));
    char buf[64];
    // A read is cut to what the region holds, and the next one returns 0 for the end.
    EXPECT_EQ(f.read(buf, 64), 10);
    EXPECT_EQ(f.read(buf, 64), 0);
    EXPECT_EQ(f.seek(3, 2), 0);
    EXPECT_EQ(f.tell(), 7);
    f.close();

    ASSERT_EQ(f.openinternal(memName(region, 100).c_str(), "w"), 0);
    ASSERT_EQ(f.seek(95, 0), 0);
    // Only 100 - 95 = 5 bytes fit. The call returns that count and still records the limit error,
    // so a caller has to compare the count with what it asked for.
    EXPECT_EQ(f.write("0123456789", 10), 5);
    EXPECT_EQ(f.lasterror(), FLfile::E_LIMIT);
    EXPECT_STREQ(f.strerror(), "(FL5) write past file limit");
    EXPECT_EQ(std::string(region + 95, 5), "01234");
    f.close();

    char small[9] = "--------";
    ASSERT_EQ(f.openinternal(memName(small, 8).c_str(), "w"), 0);
    // The formatted text has ten characters and the region eight. The array's ninth byte is its
    // terminator, outside the region, and the string check below fails if printf overwrites it.
    EXPECT_EQ(f.printf("%s%d", "abcdefgh", 12), 8);
    EXPECT_EQ(f.lasterror(), FLfile::E_LIMIT);
    EXPECT_STREQ(small, "abcdefgh");
    f.close();

    // Push-back on a region moves the position back; the region's own bytes come again.
    ASSERT_EQ(f.openinternal(memName("hello", 5).c_str(), "r"), 0);
    EXPECT_EQ(f.read(buf, 3), 3);
    EXPECT_EQ(f.unread("hel", 3), 3);
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(readAll(f), "hello");
    EXPECT_EQ(f.seek(1, 0), 0);
    EXPECT_EQ(readAll(f), "ello");
}

TEST(FLfileMemory, PipesBetweenThreads) {
    FLmpipe *r, *w;
    ASSERT_EQ(FLsystem::mpipe(&r, &w, 64), 0);
    FLfile reader;
    ASSERT_EQ(reader.open(r, "r"), 0);
    EXPECT_EQ(reader.gettype() & 0xff, 0x44u);
    EXPECT_EQ(std::string(reader.filename()).rfind("mpipe:", 0), 0u);
    std::string text = pattern(100000);
    // A pipe's writer may have to wait for its reader, so the two ends run on separate threads.
    // The writer's object is destroyed as the thread ends, and without that readAll would never
    // return.
    std::thread writer([&] {
        FLfile out;
        ASSERT_EQ(out.open(w, "w"), 0);
        EXPECT_EQ(out.write(text.data(), 60000), 60000);
        EXPECT_EQ(out.printf("%s", text.c_str() + 60000), 40000);
    }); // closing the write end ends the stream
    char head[10];
    ASSERT_EQ(reader.read(head, 10), 10);
    EXPECT_EQ(reader.unread(head, 10), 10);
    // The ten bytes pushed back put the position at 0 again, so this skip takes the first five of
    // them and the rest of the text starts at offset 5.
    EXPECT_EQ(reader.seek(5, 1), 0); // forward on a pipe: read and discard
    EXPECT_EQ(reader.seek(0, 0), -1);
    EXPECT_EQ(reader.lasterror(), FLfile::E_NOSEEK);
    EXPECT_EQ(readAll(reader), text.substr(5));
    writer.join();
    EXPECT_EQ(reader.close(), 0);
}

TEST(FLfilePushback, LastPushedIsReadFirst) {
    TempDir dir;
    std::string path = dir.write("p", "XYZ0123456789");
    FLfile f(path.c_str(), "r");
    ASSERT_TRUE(f.isopen());
    char buf[8] = {};
    ASSERT_EQ(f.read(buf, 3), 3);
    long before = f.tell();
    EXPECT_EQ(f.unread("ab", 2), 2);
    EXPECT_EQ(f.unread("cd", 2), 2);
    // Pushed bytes need not be those that were read, and may outnumber them: three read and four
    // pushed back give a position of -1.
    EXPECT_EQ(f.tell(), before - 4);
    EXPECT_EQ(f.read(buf, 5), 5);
    // The later group comes first, but the bytes within a group keep their order; then the file
    // goes on with '0'.
    EXPECT_EQ(std::string(buf, 5), "cdab0");
    // Push back within the buffer's free head, then more than it holds.
    EXPECT_EQ(f.unread("e", 1), 1);
    EXPECT_EQ(f.unread("fghij", 5), 5);
    EXPECT_EQ(f.read(buf, 7), 7);
    EXPECT_EQ(std::string(buf, 7), "fghije1");

    // A forward seek with bytes pending reads through them; a backward one drops them.
    EXPECT_EQ(f.unread("zz", 2), 2);
    // The position is 3 with "zz" pending, so the target is 6: both z's and the file's '2' are
    // skipped, and '3' comes next.
    EXPECT_EQ(f.seek(f.tell() + 3, 0), 0);
    EXPECT_EQ(f.read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "34");
    EXPECT_EQ(f.unread("qq", 2), 2);
    EXPECT_EQ(f.seek(0, 0), 0);
    EXPECT_EQ(readAll(f), "XYZ0123456789");
    f.close();
    EXPECT_EQ(f.unread("x", 1), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_NOTOPEN);
}

class FLfileCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // One MiB is more than a pipe usually holds, so a command writing it is still busy when a
        // test stops reading early.
        data = pattern(1 << 20);
        big = dir.write("big", data);
    }
    TempDir dir;
    std::string data, big;
};

TEST_F(FLfileCommand, ReadingSeeksOnlyForward) {
    FLfile f;
    ASSERT_EQ(f.open(("|cat " + big).c_str(), "r"), 0);
    EXPECT_EQ(f.gettype() & 0xff, unsigned(FLfile::F_COMMAND | FLfile::F_NOSEEK));
    EXPECT_EQ(f.filesize(), -1);
    EXPECT_EQ(f.seek(10000, 1), 0);
    EXPECT_EQ(f.tell(), 10000);
    char buf[16];
    ASSERT_EQ(f.read(buf, 16), 16);
    EXPECT_EQ(std::string(buf, 16), data.substr(10000, 16));
    EXPECT_EQ(f.seek(0, 0), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_NOSEEK);
    EXPECT_STREQ(f.strerror(), "(FL6) seek not allowed on this file");
    EXPECT_EQ(f.seek(10, 2), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_SEEKEND);
    // The length is unknown beforehand, so the object finds the end only by reading up to it. This
    // uses up the stream and therefore comes last.
    EXPECT_EQ(f.seek(long(data.size()) * 2, 0), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_PASTEND);
    // Leaving a command early is no failure.
    ASSERT_EQ(f.open(("pipe:cat " + big).c_str(), "r"), 0);
    EXPECT_EQ(f.read(buf, 16), 16);
    // cat still has most of its data to write and is cut off by the closed pipe, which close must
    // not report as a failure.
    EXPECT_EQ(f.close(), 0);
}

TEST_F(FLfileCommand, WritingWaitsForTheCommandAtClose) {
    std::string out = dir / "out";
    FLfile f;
    ASSERT_EQ(f.open(("|gzip -c > " + out).c_str(), "w"), 0);
    EXPECT_EQ(f.write(data.data(), unsigned(data.size())), int(data.size()));
    // The next command reads this output, so close has to wait until gzip has finished writing it.
    EXPECT_EQ(f.close(), 0);
    ASSERT_EQ(f.open(("|gzip -dc " + out).c_str(), "r"), 0);
    EXPECT_EQ(readAll(f), data);
    EXPECT_EQ(f.close(), 0);
}

TEST_F(FLfileCommand, FailuresAreReported) {
    FLfile f;
    EXPECT_EQ(f.open("|/no/such/program", "r"), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_RTL);
    // A program that cannot be started fails at open, but an exit status is known only when the
    // command ends, so it shows at close.
    ASSERT_EQ(f.open("|sh -c 'exit 3'", "r"), 0);
    EXPECT_EQ(readAll(f), "");
    EXPECT_EQ(f.close(), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_RTL);
    ASSERT_EQ(f.open(("|gzip -dc " + big).c_str(), "r"), 0); // not gzip data
    // Reading to the end lets gzip finish with its own error status; stopping early would count as
    // leaving the command, which is no failure.
    readAll(f);
    EXPECT_EQ(f.close(), -1);
}

TEST_F(FLfileCommand, UpdateModesGoThroughATemporaryCopy) {
    FLfile f;
    ASSERT_EQ(f.open(("|cat " + big).c_str(), "r+"), 0);
    EXPECT_FALSE(f.gettype() & FLfile::F_NOSEEK);
    EXPECT_EQ(std::string(f.filename()), "|cat " + big);
    char buf[16];
    // Reading first makes the seek to 0 a backward one, which the plain command stream refuses.
    ASSERT_EQ(f.read(buf, 16), 16);
    EXPECT_EQ(f.seek(0, 0), 0);
    EXPECT_EQ(readAll(f), data);
    EXPECT_EQ(f.seek(16, 2), 0);
    EXPECT_EQ(readAll(f), data.substr(data.size() - 16));
    EXPECT_EQ(f.close(), 0);

    std::string out = dir / "out";
    ASSERT_EQ(f.open(("|cat > " + out).c_str(), "w+"), 0);
    std::string first(100, 'a');
    EXPECT_EQ(f.write(first.data(), 100), 100);
    EXPECT_EQ(f.seek(0, 0), 0);
    // Overwrites the first ten of the hundred bytes in the copy, so the command receives ten
    // digits and ninety a's, once.
    EXPECT_EQ(f.write("0123456789", 10), 10);
    EXPECT_EQ(TempDir::read(out), "") << "delivered only at close";
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(TempDir::read(out), "0123456789" + std::string(90, 'a'));
}

TEST(FLfileMapped, ReadAndWrite) {
    TempDir dir;
    FLfile f;
    std::string empty = dir.write("empty", "");
    // A mapping of length zero is refused by the system, so an empty file needs its own path: it
    // opens, and reads return 0.
    ASSERT_EQ(f.open(("mmap:" + empty).c_str(), "r"), 0);
    EXPECT_EQ(f.gettype() & 0xff, 0xC0u);
    char buf[8];
    EXPECT_EQ(f.read(buf, 8), 0);
    f.close();
    EXPECT_EQ(f.open(("mmap:" + empty).c_str(), "a"), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_BADARG);

    // Writing across several windows; the file ends where the data does.
    std::string data = pattern(700000), path = dir / "m";
    ASSERT_EQ(f.open(("mmap:" + path).c_str(), "w"), 0);
    // Ten writes of 70000 bytes make up the 700000. The step is no multiple of the page size, so
    // writes start at uneven offsets and can straddle the edge of a window.
    for (size_t at = 0; at < data.size(); at += 70000)
        ASSERT_EQ(f.write(data.data() + at, 70000), 70000);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(TempDir::read(path), data);

    ASSERT_EQ(f.open(("mmap:" + path).c_str(), "r"), 0);
    EXPECT_NE(f.base(), nullptr);
    EXPECT_EQ(f.write("x", 1), -1); // read-only: the mapping is untouched
    EXPECT_EQ(f.seek(300000, 0), 0);
    char piece[10];
    ASSERT_EQ(f.read(piece, 10), 10);
    EXPECT_EQ(std::string(piece, 10), data.substr(300000, 10));
    EXPECT_EQ(readAll(f).size(), data.size() - 300010);
    f.close();

    ASSERT_EQ(f.open(("mmap:" + path).c_str(), "r+"), 0);
    ASSERT_EQ(f.seek(500000, 0), 0);
    EXPECT_EQ(f.printf("%s", "HERE"), 4);
    // Reads two bytes on either side of the four written, to show that the change did not spill
    // over.
    ASSERT_EQ(f.seek(499998, 0), 0);
    ASSERT_EQ(f.read(piece, 8), 8);
    EXPECT_EQ(std::string(piece, 8), data.substr(499998, 2) + "HERE" + data.substr(500004, 2));
    f.close();
    EXPECT_EQ(TempDir::read(path).size(), data.size());
    // Keeps the expected text in step with the file, since the comparison of the whole mapping
    // below uses it.
    data.replace(500000, 4, "HERE");

    // A plain file mapped after opening.
    ASSERT_EQ(f.open(path.c_str(), "r"), 0);
    ASSERT_EQ(f.mmap(0, 0), 0);
    EXPECT_EQ(f.gettype() & 0xff, 0xC0u);
    // Comparing all the bytes shows that mmap(0, 0) mapped the whole file and not just a first
    // window.
    EXPECT_EQ(std::memcmp(f.base(), data.data(), data.size()), 0);
    EXPECT_EQ(f.unmmap(), 0);
    EXPECT_EQ(f.base(), nullptr);
    ASSERT_EQ(f.seek(10, 0), 0);
    ASSERT_EQ(f.read(piece, 10), 10); // mapped again
    EXPECT_EQ(std::string(piece, 10), data.substr(10, 10));
    f.close();
}

TEST(FLfileLarge, PastTwoGigabytes) {
    TempDir dir;
    std::string path = dir / "sparse";
    // Both values exceed 2147483647, the largest signed 32-bit number, so an offset cut to 32 bits
    // anywhere on the way would miss. The extra 3 keeps the mark off any page boundary.
    const off_t size = 3LL << 30, mark = (5LL << 29) + 3; // 3 GiB; a mark past 2.5 GiB
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Extending the file this way leaves a hole that reads as zeros, so the 3 GiB take up hardly
    // any disk space.
    ASSERT_EQ(ftruncate(fd, size), 0);
    ASSERT_EQ(pwrite(fd, "MARK", 4, mark), 4);
    ASSERT_EQ(pwrite(fd, "END", 3, size - 3), 3);
    ::close(fd);

    FLfile f;
    ASSERT_EQ(f.open(path.c_str(), "r+", 1), 0); // zeros read as a type by their contents
    EXPECT_EQ(f.filesize(), long(size));
    ASSERT_EQ(f.seek(long(mark), 0), 0);
    char buf[4];
    ASSERT_EQ(f.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "MARK");
    EXPECT_EQ(f.tell(), long(mark) + 4);
    ASSERT_EQ(f.seek(3, 2), 0);
    EXPECT_EQ(f.tell(), long(size) - 3);
    EXPECT_EQ(readAll(f), "END");
    // Reading END left the position at the file's end. Going back 8 puts "late" on the first four
    // of the last eight bytes, followed by one untouched zero and then END.
    ASSERT_EQ(f.seek(-8, 1), 0);
    EXPECT_EQ(f.write("late", 4), 4);
    EXPECT_EQ(f.close(), 0);

    ASSERT_EQ(f.open(("mmap:" + path).c_str(), "r"), 0);
    ASSERT_EQ(f.seek(long(mark), 0), 0);
    ASSERT_EQ(f.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "MARK");
    ASSERT_EQ(f.seek(8, 2), 0);
    char tail[8];
    ASSERT_EQ(f.read(tail, 8), 8);
    EXPECT_EQ(std::string(tail, 8), std::string("late") + '\0' + "END");
}

TEST(FLfileText, LinesAndLoad) {
    TempDir dir;
    FLfile f;
    ASSERT_EQ(f.open(dir.write("t", "abcdef\nxy\n").c_str(), "r"), 0);
    char buf[16];
    // The size includes the terminator, so 5 gives four characters and the rest of the line stays
    // for the next call.
    EXPECT_STREQ(f.gets(buf, 5), "abcd");
    EXPECT_STREQ(f.gets(buf, 16), "ef\n");
    EXPECT_STREQ(f.gets(buf, 16), "xy\n");
    // A size of 1 has room for the terminator alone: the result is an empty string, even at the
    // end of the file, where the next call with more room returns null.
    EXPECT_STREQ(f.gets(buf, 1), "");
    EXPECT_EQ(f.gets(buf, 16), nullptr);
    f.close();

    int length = -1;
    char* text = FLfile::load(dir.write("empty", "").c_str(), &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(text[0], '\0');
    std::free(text);
}

TEST(FLfileUtilities, Descriptors) {
    int fds[2];
    ASSERT_EQ(FLsystem::pipe(fds, 0, 0), 0);
    // Seven bytes fit into the pipe, so no second thread is needed. The write end is closed before
    // reading, or readAll would wait for more.
    ASSERT_EQ(FLsystem::writens(fds[1], "through", 7), 7);
    ::close(fds[1]);
    FLfile f;
    ASSERT_EQ(f.openinternal(("fd:" + std::to_string(fds[0])).c_str(), "r"), 0);
    // No kind of its own; a pipe cannot seek.
    EXPECT_EQ(f.gettype() & 0xff, unsigned(FLfile::F_NOSEEK));
    EXPECT_EQ(readAll(f), "through");
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1) << "the file object owns the descriptor";
    EXPECT_EQ(f.openinternal("fd:999999", "r"), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_RTL);
}

TEST(FLfileUtilities, TerminalTest) {
    TempDir dir;
    EXPECT_EQ(FLfile::isatty(dir.write("plain", "x").c_str()), 0);
    EXPECT_EQ(FLfile::isatty((dir / "missing").c_str()), 0);
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The other side can be opened only after grantpt and unlockpt.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminals here";
    std::string slave = ptsname(master);
    FLfile f;
    ASSERT_EQ(f.open(slave.c_str(), "w"), 0);
    EXPECT_EQ(f.isatty(), 1);
    f.close();
    ::close(master);
}

TEST(FLfileUtilities, MoveAndCopy) {
    TempDir dir;
    std::string src = dir.write("src", pattern(10000)), dst = dir / "dst";
    FLfile a(src.c_str(), "r"), b(dst.c_str(), "w");
    char head[4];
    ASSERT_EQ(a.read(head, 4), 4);
    FLfile moved;
    // The name, the open file and the position all pass to the new object, so reading goes on at
    // byte 4.
    moved.move(&a);
    EXPECT_FALSE(a.isopen());
    EXPECT_EQ(a.filename(), nullptr);
    EXPECT_EQ(moved.tell(), 4);
    EXPECT_STREQ(moved.filename(), src.c_str());
    // Copies from the current position to the end, so the first four bytes are left out. The
    // target must be closed before its content is checked on disk.
    EXPECT_EQ(moved.copy(&b), 0);
    EXPECT_EQ(moved.copy(nullptr), -1);
    b.close();
    EXPECT_EQ(TempDir::read(dst), pattern(10000).substr(4));
    EXPECT_EQ(a.close(), -1); // nothing is left to close in the object moved from
}

} // namespace
