// Tests of libzuio's last error and its texts, and of reading whole files into memory:
// regular files, empty ones, pipes of unknown length, and the failures with their reasons.
#include "FLfile.h"
#include "FLsystem.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks how error texts are built and stored, then how a whole file is loaded into one buffer.
// seterror and setrtlerror both replace a single last error, which strerror, errorcode and perror
// then report. The load tests take their files from a fixture that makes a new directory for each
// test, and they free the returned buffer themselves. A failed load is checked through that same
// last error.
TEST(FLsystemErrors, FormattedTexts) {
    struct {
        int code;
        const char* prefix;
        const char* text;
        const char* expect;
    } const cases[] = {
        {8, "SF", "corrupted file structure", "(SF8) corrupted file structure"},
        {-3, nullptr, nullptr, "(-3) "},
        {1, "ABCDEFGHIJ", "x", "(ABCDEFGH1) x"},
    };
    // A null prefix or text counts as empty, but the space after the bracket stays. A prefix is
    // cut to eight characters, so ABCDEFGHIJ with code 1 gives "(ABCDEFGH1) x".
    for (auto& c : cases) EXPECT_STREQ(FLsystem::fmterror(c.code, c.prefix, c.text), c.expect);
    // Texts are cut to 64 characters.
    std::string longText(70, 'y');
    EXPECT_EQ(std::string(FLsystem::fmterror(0, "IL", longText.c_str())),
              "(IL0) " + std::string(64, 'y'));
}

TEST(FLsystemErrors, LastErrorAndPerror) {
    FLsystem::seterror(8, "SF", "corrupted file structure");
    EXPECT_STREQ(FLsystem::strerror(), "(SF8) corrupted file structure");
    // setrtlerror takes its code from errno, so no other call may come between these two lines.
    errno = ENOENT;
    FLsystem::setrtlerror();
    EXPECT_EQ(FLsystem::errorcode(), ENOENT);
    StderrCapture err;
    FLsystem::perror("c.xl");
    // With a null name the line starts at the reason itself, without the ": " separator.
    FLsystem::perror(nullptr);
    std::string reason = "(R" + std::to_string(ENOENT) + ") " + std::strerror(ENOENT);
    EXPECT_EQ(err.text(), "c.xl: " + reason + "\n" + reason + "\n");
}

class FLfileLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, since mkdtemp writes the final name into it.
        char tmpl[] = "/tmp/flloadXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string write(const char* name, const std::string& data) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        return path;
    }
    std::string dir;
};

TEST_F(FLfileLoad, RegularFilesWholeAndZeroEnded) {
    struct {
        const char* name;
        std::string data;
    } const cases[] = {
        {"empty", ""},
        {"text", "a = 1;\nb = a + 2;\n"},
        {"binary", std::string("\0\1\2zero\0inside", 14)},
        {"large", std::string(300000, 'q')},
    };
    for (auto& c : cases) {
        std::string path = write(c.name, c.data);
        int len = -1;
        char* buf = FLfile::load(path.c_str(), &len);
        ASSERT_NE(buf, nullptr) << c.name;
        EXPECT_EQ(len, int(c.data.size())) << c.name;
        // Built from the length, because the binary case holds zero bytes and a C string
        // comparison would stop at its first one.
        EXPECT_EQ(std::string(buf, size_t(len)), c.data) << c.name;
        // The closing zero lies past the reported length, so even the empty file gets a buffer of
        // at least one byte.
        EXPECT_EQ(buf[len], 0) << c.name;
        std::free(buf);
    }
    // The length pointer may be null.
    char* buf = FLfile::load(write("n", "xy").c_str(), nullptr);
    ASSERT_NE(buf, nullptr);
    EXPECT_STREQ(buf, "xy");
    std::free(buf);
}

TEST_F(FLfileLoad, StreamsOfUnknownLength) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string data;
    for (int i = 0; i < 50000; i++) data += char('a' + i % 26);
    data += data + data + data; // 200000 bytes: several pieces, past the largest piece size
    // The writer needs its own thread: 200000 bytes exceed the usual pipe capacity, so writing
    // them before the load would block for good. Its close of the write end is what lets the load
    // see the end.
    std::thread writer([&] {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t w = ::write(fds[1], data.data() + done, data.size() - done);
            if (w <= 0) break;
            done += size_t(w);
        }
        ::close(fds[1]);
    });
    std::string name = "/dev/fd/" + std::to_string(fds[0]);
    int len = 0;
    char* buf = FLfile::load(name.c_str(), &len);
    writer.join();
    ::close(fds[0]);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(len, int(data.size()));
    EXPECT_TRUE(std::string(buf, size_t(len)) == data);
    EXPECT_EQ(buf[len], 0);
    std::free(buf);
}

TEST_F(FLfileLoad, FailuresGiveNullZeroAndTheReason) {
    struct {
        std::string name;
        int err;
    } const cases[] = {
        {dir + "/missing.xl", ENOENT},
        {dir, EISDIR},
    };
    for (auto& c : cases) {
        // A nonzero start value shows that the failing load itself sets the length to zero.
        int len = 7;
        EXPECT_EQ(FLfile::load(c.name.c_str(), &len), nullptr) << c.name;
        EXPECT_EQ(len, 0);
        EXPECT_EQ(FLsystem::errorcode(), c.err) << c.name;
        EXPECT_STREQ(FLsystem::strerror(),
                     ("(R" + std::to_string(c.err) + ") " + std::strerror(c.err)).c_str());
    }
}

} // namespace
