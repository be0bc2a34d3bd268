// Tests of the memory pipe between two threads: blocking on a full ring, wrapping, what each
// side sees once the other has closed, and ends used the wrong way.
#include "FLmpipe.h"
#include "FLsystem.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Pipe {
    FLmpipe* r = nullptr;
    FLmpipe* w = nullptr;
    explicit Pipe(int size) { EXPECT_EQ(FLsystem::mpipe(&r, &w, size), 0); }
    ~Pipe() {
        delete r;
        delete w;
    }
};

TEST(FLmpipe, WriterWaitsForRoomAndReaderForData) {
    Pipe p(8);
    std::string text = "abcdefghijklmnopqrst"; // 20 bytes through 8 of ring
    int written = -1;
    std::thread writer([&] { written = p.w->write(text.data(), int(text.size())); });
    char got[20];
    EXPECT_EQ(p.r->read(got, 20), 20);
    writer.join();
    EXPECT_EQ(written, 20); // it could only finish by waiting for the reader to make room
    EXPECT_EQ(std::string(got, 20), text);
    p.r->close();
    p.w->close();
}

TEST(FLmpipe, ManyPiecesWrapTheRing) {
    Pipe p(7);
    std::vector<unsigned char> sent(100000), got(sent.size());
    for (size_t i = 0; i < sent.size(); i++) sent[i] = (unsigned char)(i * 31 + i / 251);
    std::thread writer([&] {
        size_t at = 0;
        for (int piece = 1; at < sent.size(); piece = piece % 13 + 1) {
            int n = int(std::min(sent.size() - at, size_t(piece)));
            EXPECT_EQ(p.w->write(&sent[at], n), n);
            at += size_t(n);
        }
        p.w->close();
    });
    size_t at = 0;
    for (int piece = 5; at < got.size(); piece = piece % 17 + 3) {
        int r = p.r->read(&got[at], int(std::min(got.size() - at, size_t(piece))));
        ASSERT_GT(r, 0);
        at += size_t(r);
    }
    writer.join();
    EXPECT_EQ(got, sent);
    EXPECT_EQ(p.r->read(&got[0], 1), 0); // the writer has closed: the end of the data
    p.r->close();
}

// Two pipes as a conversation: each message is answered before the next goes, so a side
// asleep must be woken as soon as what it waits for is there, however small against the
// ring, and a side must wake the other before it waits itself. A ring larger than anything
// said, and messages of a byte to more than half the ring, wrapping.
TEST(FLmpipe, SmallMessagesAnsweredInTurnNeverWait) {
    Pipe ask(64), answer(64);
    std::thread peer([&] {
        std::vector<char> m(40);
        for (int n = 1; n <= 40; n++) {
            ASSERT_EQ(ask.r->read(m.data(), n), n);
            for (int i = 0; i < n; i++) m[size_t(i)] = char(m[size_t(i)] + 1);
            ASSERT_EQ(answer.w->write(m.data(), n), n);
        }
        answer.w->close();
    });
    std::vector<char> m(40), back(40);
    for (int n = 1; n <= 40; n++) {
        for (int i = 0; i < n; i++) m[size_t(i)] = char(n + i);
        ASSERT_EQ(ask.w->write(m.data(), n), n);
        ASSERT_EQ(answer.r->read(back.data(), n), n);
        for (int i = 0; i < n; i++) ASSERT_EQ(back[size_t(i)], char(n + i + 1));
    }
    peer.join();
    ask.w->close();
    ask.r->close();
    answer.r->close();
}

TEST(FLmpipe, ReaderGetsWhatWasWrittenBeforeClose) {
    Pipe p(8);
    std::thread writer([&] {
        EXPECT_EQ(p.w->write("0123456789ab", 12), 12);
        p.w->close();
    });
    char got[20];
    int n = 0, r;
    // One read of 20 returns 12 once the writer closes; a read started before the second
    // write may return part of it first.
    while (n < 20 && (r = p.r->read(got + n, 20 - n)) > 0) n += r;
    writer.join();
    EXPECT_EQ(std::string(got, size_t(n)), "0123456789ab");
    p.r->close();
}

TEST(FLmpipe, WriterAfterReaderClosedReturnsWhatFitted) {
    Pipe p(8);
    p.r->close();
    EXPECT_EQ(p.w->write("0123456789abcdefghij", 20), 8);
    p.w->close();
}

TEST(FLmpipe, WrongDirection) {
    Pipe p(8);
    StderrCapture err;
    char c;
    EXPECT_EQ(p.w->read(&c, 1), -1);
    EXPECT_EQ(p.r->write("x", 1), -1);
    EXPECT_EQ(err.text(), "internal error: reading on a write only mpipe\n"
                          "internal error: writing on a read only mpipe\n");
    p.r->close();
    p.w->close();
}

} // namespace
