// The batch render's reading ahead: while a frame of a sequence is worked, the file of the
// next frame number is read into the system's file cache, whole, on a thread of its own, and
// no further, once the frame's pixels are asked for; off (any other render) nothing is read
// ahead; a missing next frame is told by no one, and every frame reads as before.
#include "ZuiFileIn.h"
#include "ZuiGlobals.h"
#include "ZuxImageReader.h"
#include "capture.h"
#include "input_kit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The share of the file's pages in the system's file cache (0 to 1), or -1 when it could not
// be told.
double cachedShare(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat st;
    double share = -1;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const size_t page = size_t(sysconf(_SC_PAGESIZE));
            std::vector<unsigned char> in((size_t(st.st_size) + page - 1) / page);
            if (mincore(map, size_t(st.st_size), in.data()) == 0) {
                size_t n = 0;
                for (unsigned char c : in) n += c & 1;
                share = double(n) / double(in.size());
            }
            munmap(map, size_t(st.st_size));
        }
    }
    close(fd);
    return share;
}

// Drops the file's pages from the system's file cache; false when some stay (a file system
// that keeps its files in memory).
bool evict(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    return cachedShare(path) == 0;
}

// Waits until the system's file cache holds the whole file: the reading ahead runs on its own
// thread and the system fills its cache as the disk answers, so on a busy machine it may land
// a while after it was asked for. A bounded wait: a test fails if it never comes.
void waitUntilCached(const std::string& path) {
    for (int waited = 0; cachedShare(path) < 1.0 && waited < 1000; waited++) usleep(10000);
}

class ReadAhead : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
    }
    void TearDown() override {
        ZuxImageReader::readAheadFrames(false);
        InputTest::TearDown();
    }
    // Frame f of the sequence <name>.#.iff in the test folder.
    std::string frame(const std::string& name, int f) {
        return dir / (name + ".000" + std::to_string(f) + ".iff");
    }
    // Writes frames 1 to `last` of the sequence and drops frames `from` to `last` from the
    // system's file cache: false when the cache keeps one (a file system that keeps its files
    // in memory).
    bool writeSequence(const std::string& name, int last, int from) {
        for (int f = 1; f <= last; f++)
            writeImage(frame(name, f), 256, 128, 2, ILimage::C_COLOR | ILimage::C_ALPHA);
        for (int f = from; f <= last; f++)
            if (!evict(frame(name, f))) return false;
        return true;
    }
    // The image of a FileIn of the sequence, or null.
    ZuiIPlug* sequenceIn(const std::string& name) {
        ZuiPlug* node = FileIn(4, (dir / (name + ".#.iff")).c_str(), "Auto", "0", "0");
        return node ? dynamic_cast<ZuiFileIn*>(node->getOwner())->getPublicOut() : nullptr;
    }
};

} // namespace

TEST_F(ReadAhead, TheNextFrameIsReadIntoTheFileCacheAndNothingIsTold) {
    // Frames 1 to 4 of a sequence; frame 5 is missing.
    if (!writeSequence("r", 4, 2)) GTEST_SKIP() << "the file cache keeps the frames' files";
    MessageCapture m;
    ZuiIPlug* out = sequenceIn("r");
    ASSERT_NE(out, nullptr);
    Puller pull(out);
    const ZuiIRect all(0, 0, 256, 128);
    // Off (any render but the batch render's), frame 1 reads nothing ahead.
    pull.begin(all, 15, 1.0f);
    ASSERT_TRUE(pull.pullAll(16));
    EXPECT_EQ(cachedShare(frame("r", 2)), 0.0);
    // On, frame 2 reads frame 3 ahead, whole, and nothing further: wait for it, then turn the
    // reading off.
    ZuxImageReader::readAheadFrames(true);
    pull.begin(all, 15, 2.0f);
    ASSERT_TRUE(pull.pullAll(16));
    waitUntilCached(frame("r", 3));
    ZuxImageReader::readAheadFrames(false);
    EXPECT_EQ(cachedShare(frame("r", 3)), 1.0);
    EXPECT_EQ(cachedShare(frame("r", 4)), 0.0);
    // Every frame reads as ever, and frame 4 asks for the missing frame 5 without a word.
    ZuxImageReader::readAheadFrames(true);
    for (int f : {1, 2, 3, 4}) {
        pull.begin(all, 15, float(f));
        ASSERT_TRUE(pull.pullAll(16)) << "frame " << f;
        EXPECT_TRUE(pixelsMatch<uint16_t>(pull, 15, fileValue)) << "frame " << f;
    }
    ZuxImageReader::readAheadFrames(false);
    EXPECT_EQ(m.text(), "");
}

// An input pulled for no channels (one that nothing reads, which the batch render pulls all
// the same) reads none of its frames' pixels: the next frame's file is not read ahead. Once
// its channels are asked for, it is.
TEST_F(ReadAhead, AnInputPulledForNoChannelsReadsNothingAhead) {
    if (!writeSequence("u", 3, 2)) GTEST_SKIP() << "the file cache keeps the frames' files";
    ZuiIPlug* out = sequenceIn("u");
    ASSERT_NE(out, nullptr);
    Puller pull(out);
    const ZuiIRect all(0, 0, 256, 128);
    ZuxImageReader::readAheadFrames(true);
    pull.begin(all, 0, 1.0f);
    ASSERT_TRUE(pull.pullAll(16));
    // A reading ahead would have taken the small file whole by now.
    usleep(300000);
    EXPECT_EQ(cachedShare(frame("u", 2)), 0.0);
    pull.begin(all, 15, 1.0f);
    ASSERT_TRUE(pull.pullAll(16));
    waitUntilCached(frame("u", 2));
    ZuxImageReader::readAheadFrames(false);
    EXPECT_EQ(cachedShare(frame("u", 2)), 1.0);
    EXPECT_EQ(cachedShare(frame("u", 3)), 0.0);
}

// Files larger than any read-ahead window the system keeps (8 MB at most on common disks, 128
// KB by default), asked for back to back as the inputs of a render ask for their next frames:
// each is read whole, the later ones not dropped while the first is read.
TEST_F(ReadAhead, EveryFileAskedForIsReadWholeHoweverLarge) {
    std::vector<std::string> files;
    const std::vector<char> block(1 << 20, 'x');
    for (int k = 0; k < 3; k++) {
        files.push_back(dir / ("large" + std::to_string(k) + ".raw"));
        std::ofstream out(files.back(), std::ios::binary);
        for (int mb = 0; mb < 20; mb++) out.write(block.data(), std::streamsize(block.size()));
        ASSERT_TRUE(out.good());
    }
    for (const std::string& f : files)
        if (!evict(f)) GTEST_SKIP() << "the file cache keeps " << f;
    ZuxImageReader::readAheadFrames(true);
    for (const std::string& f : files) ZuxImageReader::readAhead(f.c_str());
    for (const std::string& f : files) waitUntilCached(f);
    ZuxImageReader::readAheadFrames(false);
    for (const std::string& f : files) EXPECT_EQ(cachedShare(f), 1.0) << f;
}

// A file most of whose pages the system still holds (read before, then partly let go of):
// the pages it let go of, one here and there and a run of them longer than any read-ahead
// window the system keeps (8 MB at most on common disks), are read again, so that the whole
// file is cached once more.
TEST_F(ReadAhead, AFilePartlyLetGoOfIsCachedWholeAgain) {
    const std::string file = dir / "partly.raw";
    const int megabytes = 24;
    {
        const std::vector<char> block(1 << 20, 'y');
        std::ofstream out(file, std::ios::binary);
        for (int mb = 0; mb < megabytes; mb++)
            out.write(block.data(), std::streamsize(block.size()));
        ASSERT_TRUE(out.good());
    }
    if (!evict(file)) GTEST_SKIP() << "the file cache keeps " << file;
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> all(size_t(megabytes) << 20);
        ASSERT_TRUE(in.read(all.data(), std::streamsize(all.size())));
    }
    const int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const off_t page = sysconf(_SC_PAGESIZE);
    for (off_t at = 0; at < (off_t(megabytes) << 20); at += 37 * page)
        posix_fadvise(fd, at, page, POSIX_FADV_DONTNEED);
    posix_fadvise(fd, 5 << 20, 9 << 20, POSIX_FADV_DONTNEED);
    close(fd);
    const double before = cachedShare(file);
    if (before == 1.0 || before <= 0.5)
        GTEST_SKIP() << "the file cache holds " << before << " of " << file << ", not most of it";
    ZuxImageReader::readAheadFrames(true);
    ZuxImageReader::readAhead(file.c_str());
    waitUntilCached(file);
    ZuxImageReader::readAheadFrames(false);
    EXPECT_EQ(cachedShare(file), 1.0);
}
