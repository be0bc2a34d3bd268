// Tests of virtual file systems: routing of ZuiFile through the file system that claims a
// path, the order in which file systems are asked, the path cache and its trimming, the
// destruction of a file system with open files, the example file system's messages,
// look-ups and opens from several threads while file systems come and go, and a file
// system's matchPath that takes its time without holding up other threads.
#include "ZuiVFS.h"

#include "TestDir.h"
#include "ZuiDir.h"
#include "ZuiFile.h"
#include "capture.h"

#include "file_fixtures.h"
#include "gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::string localName(const std::string& path) {
    char buf[ZuiFile::maxPath];
    return ZuiFile::localFileName(buf, path.c_str()) ? buf : "";
}

// A file system in memory: claims the paths that match its pattern; every file starts with
// the text "data of <path>\n". Paths holding "missing" fail with code 2, paths holding
// "silent" fail without a code.
class MemVFS : public ZuiVFS {
public:
    explicit MemVFS(const char* pattern) : m_pattern(pattern) { registerVFS(); }
    ~MemVFS() override { unregister(); }

    ZuiName rootName() const override { return ZuiName("mem"); }
    int matchPath(const ZuiName& path) override {
        asked++;
        return ZuiGlobbing::matches(path.text(), m_pattern.c_str());
    }
    ZuiVFSFile* open(const ZuiName& path, const char* mode, int* error) override;

    std::atomic<int> asked{0};  // matchPath calls
    std::atomic<int> opened{0}; // open calls
    std::atomic<int> live{0};   // files not yet deleted

private:
    std::string m_pattern;
};

class MemFile : public ZuiVFSFile {
public:
    MemFile(MemVFS* owner, const std::string& text) : ZuiVFSFile(owner), m_data(text), m_pos(0) {
        owner->live++;
    }
    ~MemFile() override { static_cast<MemVFS*>(getVFS())->live--; }

    size_t read(void* buf, size_t n) override {
        size_t k = m_pos < m_data.size() ? std::min(n, m_data.size() - m_pos) : 0;
        memcpy(buf, m_data.data() + m_pos, k);
        m_pos += k;
        return k;
    }
    size_t write(const void* buf, size_t n) override {
        if (m_data.size() < m_pos + n) m_data.resize(m_pos + n);
        memcpy(&m_data[m_pos], buf, n);
        m_pos += n;
        return n;
    }
    int seek(long offset, int whence) override {
        long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? long(m_pos) : long(m_data.size());
        if (base + offset < 0) return -1;
        m_pos = size_t(base + offset);
        return 0;
    }
    long tell() override { return long(m_pos); }
    int flush() override { return 0; }
    int vprintf(const char* fmt, va_list args) override {
        char buf[256];
        int n = vsnprintf(buf, sizeof buf, fmt, args);
        if (n > 0) write(buf, size_t(n));
        return n;
    }

private:
    std::string m_data;
    size_t m_pos;
};

ZuiVFSFile* MemVFS::open(const ZuiName& path, const char*, int* error) {
    opened++;
    if (strstr(path.text(), "missing")) {
        *error = 2;
        return nullptr;
    }
    *error = 0;
    if (strstr(path.text(), "silent")) return nullptr;
    return new MemFile(this, std::string("data of ") + path.text() + "\n");
}

TEST(VFS, WithoutFileSystemsEveryOpenIsPlain) {
    TestDir dir;
    writeFile(dir / "a.mem", "plain");
    EXPECT_EQ(ZuiVFS::findVFS((dir / "a.mem").c_str()), nullptr);
    ZuiFile f;
    ASSERT_EQ(f.open((dir / "a.mem").c_str(), "r"), 0);
    EXPECT_EQ(f.getVFS(), nullptr);
    EXPECT_EQ(f.getVFSFile(), nullptr);
    char buf[16] = {};
    EXPECT_EQ(f.read(buf, sizeof buf), 5u);
    EXPECT_EQ(ZuiVFS::getCacheCount(), 0u);
}

TEST(VFS, AClaimedPathIsServedByItsFileSystem) {
    MemVFS vfs("*.mem");
    ZuiFile f;
    ASSERT_EQ(f.open("/nowhere/a.mem", "r"), 0);
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(f.getVFS(), &vfs);
    ASSERT_NE(f.getVFSFile(), nullptr);
    EXPECT_EQ(f.getVFSFile()->getVFS(), &vfs);
    EXPECT_EQ(vfs.live, 1);

    char line[64];
    ASSERT_NE(f.gets(line, sizeof line - 1), nullptr);
    EXPECT_STREQ(line, "data of /nowhere/a.mem");
    EXPECT_EQ(f.gets(line, sizeof line - 1), nullptr);
    EXPECT_EQ(f.seek(0, SEEK_SET), 0);
    EXPECT_EQ(f.write("DATA", 4), 4u);
    EXPECT_EQ(f.tell(), 4);
    EXPECT_EQ(f.printf("%d%s", 12, "x"), 3);
    EXPECT_EQ(f.tell(), 7);
    EXPECT_EQ(f.flush(), 0);
    char vbuf[16];
    EXPECT_EQ(f.setvbuf(vbuf, sizeof vbuf), 0);
    EXPECT_EQ(f.seek(0, SEEK_SET), 0);
    char buf[12] = {};
    EXPECT_EQ(f.read(buf, 11), 11u);
    EXPECT_STREQ(buf, "DATA12x /no");

    EXPECT_EQ(f.close(), 0);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(vfs.live, 0);
    EXPECT_EQ(f.read(buf, 4), 0u);
    EXPECT_EQ(f.close(), 0);
    // The file system stays known until the next open.
    EXPECT_EQ(f.getVFS(), &vfs);

    // Paths it does not claim are plain.
    EXPECT_EQ(f.open("/nowhere/a.txt", "r"), -1);
    EXPECT_EQ(f.getVFS(), nullptr);
}

TEST(VFS, TheFileSystemsErrorCodeIsAnswered) {
    MemVFS vfs("*.mem");
    ZuiFile f;
    EXPECT_EQ(f.open("/nowhere/missing.mem", "r"), 2);
    EXPECT_FALSE(f.isOpen());
    // No file and no code is still a failure.
    EXPECT_EQ(f.open("/nowhere/silent.mem", "r"), -1);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(vfs.opened, 2);
}

TEST(VFS, RoutingOffOpensPlainFiles) {
    MemVFS vfs("*.mem");
    TestDir dir;
    writeFile(dir / "real.mem", "real");
    ZuiFile f;
    EXPECT_EQ(f.vfsControl(0), 0);
    ASSERT_EQ(f.open((dir / "real.mem").c_str(), "r"), 0);
    EXPECT_EQ(f.getVFS(), nullptr);
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, sizeof buf), 4u);
    EXPECT_EQ(vfs.opened, 0);
    f.close();

    // On a file that a file system opened, the switch is refused.
    ZuiFile g;
    ASSERT_EQ(g.open("/nowhere/b.mem", "r"), 0);
    MessageCapture capture;
    EXPECT_EQ(g.vfsControl(0), -1);
    EXPECT_EQ(capture.text(), "error: ZuiFile::vfsControl cannot be called on an open file\n");
    EXPECT_EQ(g.routing(), 1);
}

TEST(VFS, TheNewestClaimantWinsAndACachedAnswerStays) {
    ASSERT_EQ(ZuiVFS::getCacheCount(), 0u);
    MemVFS a("*.vfs");
    MemVFS* b = new MemVFS("*.vfs");
    EXPECT_EQ(ZuiVFS::findVFS("/p/1.vfs"), b);
    EXPECT_EQ(a.asked, 0);
    EXPECT_EQ(ZuiVFS::getCacheCount(), 1u);
    // A path no one claims is asked of every file system and not cached.
    EXPECT_EQ(ZuiVFS::findVFS("/p/1.txt"), nullptr);
    EXPECT_EQ(a.asked, 1);
    EXPECT_EQ(ZuiVFS::getCacheCount(), 1u);

    // A newer claimant wins new paths only.
    MemVFS* c = new MemVFS("*.vfs");
    EXPECT_EQ(ZuiVFS::findVFS("/p/1.vfs"), b);
    EXPECT_EQ(c->asked, 0);
    EXPECT_EQ(ZuiVFS::findVFS("/p/2.vfs"), c);
    EXPECT_EQ(ZuiVFS::getCacheCount(), 2u);

    // Destroying the head of the list takes its paths out of the cache and leaves the others
    // reachable.
    delete c;
    EXPECT_EQ(ZuiVFS::getCacheCount(), 1u);
    EXPECT_EQ(ZuiVFS::findVFS("/p/2.vfs"), b);
    EXPECT_EQ(ZuiVFS::findVFS("/p/1.vfs"), b);
    // Destroying one in the middle of the list too.
    MemVFS* d = new MemVFS("*.d");
    EXPECT_EQ(ZuiVFS::findVFS("/p/1.d"), d);
    delete b;
    EXPECT_EQ(ZuiVFS::findVFS("/p/1.vfs"), &a);
    EXPECT_EQ(ZuiVFS::findVFS("/p/1.d"), d);
    delete d;
    EXPECT_EQ(ZuiVFS::findVFS("/p/1.d"), nullptr);
}

TEST(VFS, OnceItsFileSystemIsGoneAPathOpensPlain) {
    TestDir dir;
    writeFile(dir / "f.vfs", "real");
    {
        MemVFS vfs("*.vfs");
        ZuiFile f;
        ASSERT_EQ(f.open((dir / "f.vfs").c_str(), "r"), 0);
        EXPECT_EQ(f.getVFS(), &vfs);
    }
    EXPECT_EQ(ZuiVFS::getCacheCount(), 0u);
    ZuiFile f;
    ASSERT_EQ(f.open((dir / "f.vfs").c_str(), "r"), 0);
    EXPECT_EQ(f.getVFS(), nullptr);
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "real");
}

TEST(VFS, TheCacheKeepsTheMostRecentlyUsedPaths) {
    ASSERT_EQ(ZuiVFS::getCacheCount(), 0u);
    MemVFS vfs("/c/*");
    auto path = [](int i) { return "/c/" + std::to_string(i); };
    for (int i = 0; i <= 1000; i++) ASSERT_EQ(ZuiVFS::findVFS(path(i).c_str()), &vfs);
    EXPECT_EQ(ZuiVFS::getCacheCount(), 1001u);
    EXPECT_EQ(vfs.asked, 1001);
    // Hits ask no file system; they make the first ten paths the most recently used.
    for (int i = 0; i < 10; i++) ASSERT_EQ(ZuiVFS::findVFS(path(i).c_str()), &vfs);
    EXPECT_EQ(vfs.asked, 1001);

    // The next new path trims the cache to 500 entries, then adds itself.
    EXPECT_EQ(ZuiVFS::findVFS("/c/new"), &vfs);
    EXPECT_EQ(ZuiVFS::getCacheCount(), 501u);
    // Kept: the ten used last, and the 490 added last.
    int asked = vfs.asked;
    for (int i : {0, 9, 511, 700, 1000}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ZuiVFS::findVFS(path(i).c_str()), &vfs);
        EXPECT_EQ(vfs.asked, asked);
    }
    // Gone: the others, which are asked again.
    for (int i : {10, 300, 510}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ZuiVFS::findVFS(path(i).c_str()), &vfs);
        EXPECT_EQ(vfs.asked, ++asked);
    }
    EXPECT_EQ(ZuiVFS::getCacheCount(), 504u);
}

TEST(VFS, DestroyingAFileSystemClosesItsFiles) {
    ZuiFile kept;
    MemVFS* vfs = new MemVFS("*.mem");
    ZuiFile a, b;
    ASSERT_EQ(a.open("/nowhere/a.mem", "r"), 0);
    ASSERT_EQ(b.open("/nowhere/b.mem", "r"), 0);
    ASSERT_EQ(kept.open("/nowhere/c.mem", "r"), 0);
    EXPECT_EQ(vfs->live, 3);
    EXPECT_EQ(b.close(), 0);
    EXPECT_EQ(vfs->live, 2);
    delete vfs;
    // The files that were still open are closed and their file system forgotten; using and
    // closing them again is harmless.
    for (ZuiFile* f : {&a, &kept}) {
        EXPECT_FALSE(f->isOpen());
        EXPECT_EQ(f->getVFS(), nullptr);
        EXPECT_EQ(f->getVFSFile(), nullptr);
        char buf[4];
        EXPECT_EQ(f->read(buf, 4), 0u);
        EXPECT_EQ(f->close(), 0);
    }
}

TEST(VFS, FilesOpenedAfterCloseAllFilesAreClosedOnce) {
    MemVFS* vfs = new MemVFS("*.mem");
    ZuiFile a, b;
    ASSERT_EQ(a.open("/nowhere/a.mem", "r"), 0);
    vfs->closeAllFiles();
    EXPECT_FALSE(a.isOpen());
    EXPECT_EQ(vfs->live, 0);
    // The file system serves new files afterwards, and closes them once.
    ASSERT_EQ(a.open("/nowhere/a.mem", "r"), 0);
    ASSERT_EQ(b.open("/nowhere/b.mem", "r"), 0);
    EXPECT_EQ(vfs->live, 2);
    EXPECT_EQ(a.close(), 0);
    EXPECT_EQ(vfs->live, 1);
    delete vfs;
    EXPECT_FALSE(b.isOpen());
}

// -----------------------------------------------------------------------------------------
// The example file system

std::string hex(const void* p) {
    char buf[32];
    snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return buf;
}

class CountingSample : public ZuxSampleVFS {
public:
    using ZuxSampleVFS::ZuxSampleVFS;
    int matchPath(const ZuiName& path) override {
        asked++;
        return ZuxSampleVFS::matchPath(path);
    }
    std::atomic<int> asked{0};
};

TEST(SampleVFS, ReadsAreForwardedAndLogged) {
    TestDir dir;
    writeFile(dir / "x.vfs", "abc");
    CountingSample vfs("sample", "*.vfs", nullptr);
    EXPECT_EQ(vfs.rootName(), ZuiName::nullName);
    const std::string path = localName(dir / "x.vfs");
    MessageCapture capture;
    std::string expected;
    for (int round = 0; round < 2; round++) {
        ZuiFile f;
        ASSERT_EQ(f.open((dir / "x.vfs").c_str(), "rb"), 0);
        EXPECT_EQ(f.getVFS(), &vfs);
        std::string file = "\"" + path + "\" - " + hex(f.getVFSFile());
        char buf[8] = {};
        EXPECT_EQ(f.read(buf, sizeof buf), 3u);
        EXPECT_STREQ(buf, "abc");
        EXPECT_EQ(f.close(), 0);
        expected += "info: VFS sample::open(\"" + path + "\",\"rb\")= 0\n";
        expected += "info: VFS sample::read(" + file + ",\"abc\",8)= 3, error= 0\n";
        expected += "info: VFS sample::close(" + file + "), error= 0\n";
    }
    EXPECT_EQ(capture.text(), expected);
    // The second open found the path in the cache.
    EXPECT_EQ(vfs.asked, 1);
}

TEST(SampleVFS, WritesAndTheOtherCallsAreLogged) {
    TestDir dir;
    ZuxSampleVFS vfs("out", "*.vfs", nullptr);
    const std::string path = localName(dir / "w.vfs");
    std::string digits;
    for (int i = 0; i < 100; i++) digits += char('0' + i % 10);

    MessageCapture capture;
    ZuiFile f;
    ASSERT_EQ(f.open((dir / "w.vfs").c_str(), "w"), 0);
    std::string file = "\"" + path + "\" - " + hex(f.getVFSFile());
    EXPECT_EQ(f.write(digits.data(), 100), 100u);
    EXPECT_EQ(f.write("ab\0cd", 5), 5u);
    EXPECT_EQ(f.printf("n=%d", 7), 3);
    EXPECT_EQ(f.flush(), 0);
    EXPECT_EQ(f.tell(), 108);
    // Reading a file open for writing fails with the C library's error.
    char buf[4];
    EXPECT_EQ(f.read(buf, 4), 0u);
    EXPECT_EQ(f.getVFSFile()->getLastError(), EBADF);
    EXPECT_EQ(f.seek(-3, SEEK_END), 0);
    EXPECT_EQ(f.tell(), 105);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(readFile(dir / "w.vfs"), digits + std::string("ab\0cd", 5) + "n=7");

    const std::string ebadf = std::to_string(EBADF);
    std::string expected = "info: VFS out::open(\"" + path + "\",\"w\")= 0\n";
    expected +=
        "info: VFS out::write(" + file + "," + digits.substr(0, 51) + ",100)= 100, error= 0\n";
    expected += "info: VFS out::write(" + file + ",ab,5)= 5, error= 0\n";
    expected += "info: VFS out::vprintf(" + file + ",\"n=%d\",...)= 3, error= 0\n";
    expected += "info: VFS out::flush(" + file + ")= 0, error= 0\n";
    expected += "info: VFS out::tell(" + file + ")= 108, error= 0\n";
    expected += "info: VFS out::read(" + file + ",\"\",4)= 0, error= " + ebadf + "\n";
    expected += "info: VFS out::seek(" + file + ",-3,2)= 0, error= 0\n";
    expected += "info: VFS out::tell(" + file + ")= 105, error= 0\n";
    expected += "info: VFS out::close(" + file + "), error= 0\n";
    EXPECT_EQ(capture.text(), expected);
}

TEST(SampleVFS, AFailedOpenIsLoggedAndAnswered) {
    TestDir dir;
    ZuxSampleVFS vfs("sample", "*.vfs", nullptr);
    MessageCapture capture;
    ZuiFile f;
    EXPECT_EQ(f.open((dir / "missing.vfs").c_str(), "r"), -1);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(capture.text(),
              "info: VFS sample::open(\"" + localName(dir / "missing.vfs") + "\",\"r\")= -1\n");
}

// With a root name, the path opened starts where the text of the pattern list occurs in the
// requested path, and is the requested path when it does not occur.
TEST(SampleVFS, ARootNameCutsThePathAtThePatternText) {
    TestDir dir;
    writeFile(dir / "x.vfs", "whole path");
    writeFile(dir / "in.txt *in.txt", "from the pattern text");
    {
        ZuxSampleVFS vfs("rooted", "*.vfs", "root");
        EXPECT_STREQ(vfs.rootName().text(), "root");
        MessageCapture capture;
        ZuiFile f;
        ASSERT_EQ(f.open((dir / "x.vfs").c_str(), "r"), 0);
        char buf[32] = {};
        f.read(buf, sizeof buf - 1);
        EXPECT_STREQ(buf, "whole path");
    }
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    {
        ZuxSampleVFS vfs("rooted", "in.txt *in.txt", "root");
        MessageCapture capture;
        ZuiFile f;
        // No such file: only the text from the pattern list on names one.
        ASSERT_EQ(f.open((dir / "elsewhere/in.txt *in.txt").c_str(), "r"), 0);
        char buf[32] = {};
        f.read(buf, sizeof buf - 1);
        EXPECT_STREQ(buf, "from the pattern text");
    }
    ASSERT_EQ(chdir(old), 0);
    free(old);
}

// -----------------------------------------------------------------------------------------
// Threads

TEST(VFSThreads, LookUpsAndOpensWhileFileSystemsComeAndGo) {
    ASSERT_EQ(ZuiVFS::getCacheCount(), 0u);
    MemVFS stable("/stable/*");
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};

    // Makes and destroys a file system again and again, with a file open through it that is
    // closed before the file system goes, or closed by it.
    std::thread churn([&] {
        for (int round = 0; !stop; round++) {
            ZuiFile f;
            MemVFS transient("/transient/*");
            if (ZuiVFS::findVFS("/transient/x") != &transient) failures++;
            if (f.open("/transient/x", "r") != 0 || f.getVFS() != &transient) failures++;
            if (round % 2) f.close();
        }
    });

    const int nWorker = 4, nPath = 1500;
    std::vector<std::thread> workers;
    for (int w = 0; w < nWorker; w++) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 3 * nPath; i++) {
                std::string path = "/stable/" + std::to_string(w) + "/" + std::to_string(i % nPath);
                if (ZuiVFS::findVFS(path.c_str()) != &stable) failures++;
                if (ZuiVFS::findVFS("/elsewhere/x") != nullptr) failures++;
                ZuiVFS::findVFS("/transient/y"); // either answer, while it comes and goes
                if (i % 8 == 0) {
                    ZuiFile f;
                    char line[128];
                    if (f.open(path.c_str(), "r") != 0 || !f.gets(line, sizeof line - 1) ||
                        std::string(line) != "data of " + path)
                        failures++;
                }
            }
        });
    }
    for (std::thread& t : workers) t.join();
    stop = true;
    churn.join();
    EXPECT_EQ(failures, 0);
    EXPECT_LE(ZuiVFS::getCacheCount(), 1001u);
    EXPECT_EQ(stable.live, 0);
}

// A file system whose matchPath stops at a gate when asked about a path holding "slow". It
// fails every open. After its destructor has unregistered it, `gone` is set; a matchPath
// call that ends after that counts a late call.
class GatedVFS : public ZuiVFS {
public:
    GatedVFS(const char* pattern, Gate& gate, std::atomic<bool>* gone = nullptr,
             std::atomic<int>* lateCalls = nullptr)
        : m_pattern(pattern), m_gate(gate), m_gone(gone), m_lateCalls(lateCalls) {
        registerVFS();
    }
    ~GatedVFS() override {
        unregister();
        if (m_gone) *m_gone = true;
    }

    ZuiName rootName() const override { return ZuiName("gated"); }
    int matchPath(const ZuiName& path) override {
        if (strstr(path.text(), "slow")) m_gate.pass();
        if (m_gone && *m_gone) (*m_lateCalls)++;
        return ZuiGlobbing::matches(path.text(), m_pattern.c_str());
    }
    ZuiVFSFile* open(const ZuiName&, const char*, int* error) override {
        *error = 2;
        return nullptr;
    }

private:
    std::string m_pattern;
    Gate& m_gate;
    std::atomic<bool>* m_gone;
    std::atomic<int>* m_lateCalls;
};

TEST(VFSThreads, ASlowMatchPathHoldsUpNoOtherThread) {
    TestDir dir;
    writeFile(dir / "plain.txt", "plain\n");
    Gate gate;
    GatedVFS gated("/gated/*", gate);
    Event askerDone, otherDone;
    ZuiVFS* answer = nullptr;
    std::thread asker([&] {
        answer = ZuiVFS::findVFS("/gated/slow");
        askerDone.set();
    });
    ASSERT_TRUE(gate.waitArrived());

    int failures = 0;
    std::thread other([&] {
        // A path nobody claims is asked of every file system, the one at work included.
        if (ZuiVFS::findVFS("/elsewhere/x") != nullptr) failures++;
        // A file system comes, serves a file and goes.
        {
            MemVFS mem("/mem/*");
            ZuiFile f;
            char line[64];
            if (f.open("/mem/a", "r") != 0 || f.getVFS() != &mem || !f.gets(line, sizeof line - 1))
                failures++;
        }
        if (ZuiVFS::findVFS("/mem/a") != nullptr) failures++;
        ZuiFile plain;
        if (plain.open((dir / "plain.txt").c_str(), "r") != 0 || plain.getVFS()) failures++;
        otherDone.set();
    });
    EXPECT_TRUE(otherDone.wait()) << "held up by another thread's matchPath";
    EXPECT_FALSE(askerDone.isSet());
    gate.open();
    asker.join();
    other.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(answer, &gated);
}

TEST(VFSThreads, AFileSystemGoesOnceItsMatchPathCallsHaveEnded) {
    Gate gate;
    std::atomic<bool> gone{false};
    std::atomic<int> lateCalls{0};
    GatedVFS* gated = new GatedVFS("/gated/*", gate, &gone, &lateCalls);
    ASSERT_EQ(ZuiVFS::findVFS("/gated/cached"), gated);
    const uint64_t cached = ZuiVFS::getCacheCount();

    ZuiVFS* answer = gated;
    std::thread asker([&] { answer = ZuiVFS::findVFS("/gated/slow"); });
    ASSERT_TRUE(gate.waitArrived());
    Event destroyed;
    std::thread destroyer([&] {
        delete gated;
        destroyed.set();
    });
    // Unregistering takes the file system's paths out of the cache before it waits.
    const auto deadline = std::chrono::steady_clock::now() + kHeldUpDeadline;
    while (ZuiVFS::getCacheCount() == cached && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_LT(ZuiVFS::getCacheCount(), cached) << "the file system was not unregistered";
    EXPECT_FALSE(destroyed.isSet()) << "destroyed while its matchPath runs";
    gate.open();
    asker.join();
    destroyer.join();
    EXPECT_EQ(lateCalls, 0);
    EXPECT_EQ(answer, nullptr) << "a file system that went while it was asked is not answered";
    EXPECT_EQ(ZuiVFS::findVFS("/gated/slow"), nullptr);
}

} // namespace
