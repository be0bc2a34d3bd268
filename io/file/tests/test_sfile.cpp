// The chunk file: groups and chunks of known and unknown size on files and on command pipes,
// their padding and end markers, forward search, and every error a reader or writer meets.
#include "FLsfile.h"
#include "FLsystem.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const uint32_t FOR4 = FLid("FOR4"), FOR8 = FLid("FOR8"), TEST = FLid("TEST"), DATA = FLid("DATA"),
               MORE = FLid("MORE");

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
}

// Writes a group FOR4 TEST of unknown size holding DATA (3 bytes) and MORE (5 bytes).
void writeGroup(FLsfile& f) {
    ASSERT_EQ(f.push(FOR4, -1, TEST), 0);
    ASSERT_EQ(f.put(DATA, 3, "abc"), 0);
    ASSERT_EQ(f.put(MORE, 5, "12345"), 0);
    ASSERT_EQ(f.pop(), 0);
}

struct Target {
    const char* name;
    bool pipe;
};

class ChunkFileTargets : public ::testing::TestWithParam<Target> {};

// The same group to a seekable file and to a pipe: the size patched, or streamed with GEND.
TEST_P(ChunkFileTargets, UnknownSizeGroupIsPatchedOrStreamed) {
    TempDir dir;
    std::string path = dir / "g.iff";
    std::string name = GetParam().pipe ? "|cat > " + path : path;
    FLsfile w;
    ASSERT_EQ(w.open(name.c_str(), "w"), 0);
    writeGroup(w);
    ASSERT_EQ(w.close(), 0);

    // Members start on multiples of 4: DATA at 12, MORE at 12 + 8 + 4 = 24, end at 24 + 8 + 8.
    std::string members = "DATA" + bytes({0, 0, 0, 3}) + "abc" + bytes({0}) + "MORE" + bytes({0, 0, 0, 5}) +
                          "12345" + bytes({0, 0, 0});
    std::string expect = GetParam().pipe
                             ? "FOR4" + bytes({0x80, 0, 0, 2}) + "TEST" + members + "GEND" + bytes({0, 0, 0, 0})
                             : "FOR4" + bytes({0, 0, 0, 32}) + "TEST" + members;
    EXPECT_EQ(TempDir::read(path), expect);

    // Read back; popping the group early skips what is left of it.
    for (const std::string& rname : {path, "|cat " + path}) {
        FLsfile r;
        ASSERT_EQ(r.open(rname.c_str(), "r"), 0);
        uint32_t id, size, type;
        ASSERT_EQ(r.push(&id, &size, &type), 0);
        EXPECT_EQ(id, FOR4);
        EXPECT_EQ(type, TEST);
        EXPECT_EQ(size, GetParam().pipe ? 0x80000002u : 32u);
        ASSERT_EQ(r.push(&id, &size, &type), 0);
        EXPECT_EQ(id, DATA);
        EXPECT_EQ(size, 3u);
        char buf[4] = {};
        EXPECT_EQ(r.read(buf, 3), 3);
        EXPECT_STREQ(buf, "abc");
        ASSERT_EQ(r.pop(), 0);
        ASSERT_EQ(r.pop(), 0); // skips MORE (and, streamed, up to GEND)
        EXPECT_EQ(r.tell(), long(expect.size()));
        ASSERT_EQ(r.push(&id, &size, &type), 0);
        EXPECT_EQ(id, 0u); // end of the data
        EXPECT_EQ(r.close(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ChunkFileTargets, ::testing::Values(Target{"file", false}, Target{"pipe", true}),
                         [](const ::testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

TEST(ChunkFile, StreamedPlainChunkEndsWithPaddingAndTrailer) {
    TempDir dir;
    std::string path = dir / "c.iff";
    FLsfile w;
    ASSERT_EQ(w.open(("|cat > " + path).c_str(), "w"), 0);
    ASSERT_EQ(w.push(DATA, -1, 0), 0);
    ASSERT_EQ(w.write("xyz", 3), 3);
    ASSERT_EQ(w.pop(), 0);
    ASSERT_EQ(w.put(MORE, 1, "!"), 0);
    ASSERT_EQ(w.close(), 0);
    std::string expect = "DATA" + bytes({0x80, 0, 0, 2}) + "xyz" + bytes({0}) + "EOVC" + bytes({0x80, 0, 0, 0}) +
                         "MORE" + bytes({0, 0, 0, 1}) + "!" + bytes({0});
    ASSERT_EQ(TempDir::read(path), expect);

    // A reader that pops the chunk finds the trailer and goes on after it.
    FLsfile r;
    ASSERT_EQ(r.open(("|cat " + path).c_str(), "r"), 0);
    uint32_t id;
    ASSERT_EQ(r.push(&id, nullptr, nullptr), 0);
    ASSERT_EQ(r.pop(), 0);
    EXPECT_EQ(r.lasterror(), 0);
    ASSERT_EQ(r.push(&id, nullptr, nullptr), 0);
    EXPECT_EQ(id, MORE);
    r.close();

    // Without the trailer: error 5, and the pop still succeeds.
    std::string cut = dir.write("cut.iff", expect.substr(0, 16));
    ASSERT_EQ(r.open(cut.c_str(), "r"), 0);
    ASSERT_EQ(r.push(&id, nullptr, nullptr), 0);
    EXPECT_EQ(r.pop(), 0);
    EXPECT_EQ(r.lasterror(), 5);
    EXPECT_STREQ(r.strerror(), "(SF5) end of block not found");
}

TEST(ChunkFile, ChunkInsideFor8IsPaddedToEight) {
    TempDir dir;
    std::string path = dir / "8.iff";
    FLsfile w;
    ASSERT_EQ(w.open(path.c_str(), "w"), 0);
    ASSERT_EQ(w.push(FOR8, -1, TEST), 0);
    ASSERT_EQ(w.put(DATA, 1, "a"), 0);
    ASSERT_EQ(w.put(MORE, 1, "b"), 0);
    ASSERT_EQ(w.close(), 0);
    // DATA at 12 ends at 21 and is padded to 24; MORE ends at 33, padded to 40; the size
    // counts from the type field at 8.
    std::string expect = "FOR8" + bytes({0, 0, 0, 32}) + "TEST" + "DATA" + bytes({0, 0, 0, 1}) + "a" +
                         bytes({0, 0, 0}) + "MORE" + bytes({0, 0, 0, 1}) + "b" + std::string(7, '\0');
    EXPECT_EQ(TempDir::read(path), expect);
}

TEST(ChunkFile, WriterErrors) {
    TempDir dir;
    FLsfile w;
    ASSERT_EQ(w.open((dir / "e.iff").c_str(), "w"), 0);
    EXPECT_EQ(w.push(FOR4, -1, 0), -1);
    EXPECT_EQ(w.lasterror(), 10);
    EXPECT_STREQ(w.strerror(), "(SF10) missing group type");
    EXPECT_EQ(w.push(DATA, 4, TEST), -1);
    EXPECT_EQ(w.lasterror(), 9);
    EXPECT_EQ(w.put(DATA, -2, nullptr), -1);
    EXPECT_EQ(w.lasterror(), 12);
    EXPECT_EQ(w.write("x", 1), -1); // nothing open
    EXPECT_EQ(w.lasterror(), 2);
    EXPECT_EQ(w.pop(), -1);
    EXPECT_EQ(w.lasterror(), 4);
    EXPECT_STREQ(w.strerror(), "(SF4) too many pop");
    // A chunk of known size takes no more than its size.
    ASSERT_EQ(w.push(DATA, 2, 0), 0);
    EXPECT_EQ(w.write("abc", 3), -1);
    EXPECT_EQ(w.lasterror(), 2);
    EXPECT_EQ(w.write("ab", 2), 2);
    EXPECT_EQ(w.push(MORE, 0, 0), -1); // no room for a header inside
    EXPECT_EQ(w.close(), 0);
}

TEST(ChunkFile, ReaderErrors) {
    TempDir dir;
    FLsfile r;
    // Reading past the chunk fails and reads nothing; so does a read with nothing open.
    std::string ok = dir.write("ok.iff", "DATA" + bytes({0, 0, 0, 2}) + "ab");
    ASSERT_EQ(r.open(ok.c_str(), "r"), 0);
    char buf[8];
    EXPECT_EQ(r.read(buf, 1), -1);
    EXPECT_EQ(r.lasterror(), 1);
    EXPECT_STREQ(r.strerror(), "(SF1) read outside of context");
    ASSERT_EQ(r.push(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(r.read(buf, 3), -1);
    EXPECT_EQ(r.tell(), 8);
    EXPECT_EQ(r.read(buf, 2), 2);
    EXPECT_EQ(r.unread(buf, 3), -1);
    EXPECT_EQ(r.lasterror(), 3);
    r.close();

    struct Case {
        const char* fault;
        std::string content;
        int pushResult, popResult, error;
    } cases[] = {
        {"size-never-patched", "FOR4" + bytes({0x80, 0, 0, 1}) + "TEST", 0, -1, 6},
        {"negative-block-size", "DATA" + bytes({0x90, 0, 0, 0}), 0, -1, 7},
        {"member-larger-than-group",
         "FOR4" + bytes({0, 0, 0, 12}) + "TEST" + "DATA" + bytes({0, 0, 1, 0}), -1, 0, 8},
        {"group-without-type", "FOR4" + bytes({0, 0, 0, 4}) + "TE", -1, 0, 11},
        {"group-shorter-than-type", "FOR4" + bytes({0, 0, 0, 2}) + "TEST", -1, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string path = dir.write(std::string(c.fault) + ".iff", c.content);
        FLsfile f;
        ASSERT_EQ(f.open(path.c_str(), "r"), 0);
        int pushed = f.push(nullptr, nullptr, nullptr);
        // A member is read inside its group.
        if (pushed == 0 && f.ctxt()->type != 0 && c.pushResult == -1) pushed = f.push(nullptr, nullptr, nullptr);
        EXPECT_EQ(pushed, c.pushResult);
        if (c.pushResult == 0) {
            EXPECT_EQ(f.pop(), c.popResult);
        }
        EXPECT_EQ(f.lasterror(), c.error);
    }
    std::string inuse = dir.write("u.iff", cases[0].content);
    ASSERT_EQ(r.open(inuse.c_str(), "r"), 0);
    ASSERT_EQ(r.push(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(r.pop(), -1);
    EXPECT_STREQ(r.strerror(), "(SF6) file in use");
}

TEST(ChunkFile, DeeplyNestedStreamedGroupsAreRefused) {
    TempDir dir;
    std::string nest;
    for (int i = 0; i < 100000; i++) nest += "FOR4" + bytes({0x80, 0, 0, 2}) + "TEST";
    std::string path = dir.write("deep.iff", nest);
    FLsfile r;
    ASSERT_EQ(r.open(path.c_str(), "r"), 0);
    EXPECT_EQ(r.pushto(DATA, 0), -1);
    EXPECT_EQ(r.lasterror(), 8);
}

TEST(ChunkFile, PushtoSearchesDepthFirstAndPoptoCloses) {
    TempDir dir;
    std::string path = dir / "s.iff";
    FLsfile w;
    ASSERT_EQ(w.open(path.c_str(), "w"), 0);
    ASSERT_EQ(w.put(DATA, 2, "zz"), 0);
    writeGroup(w);
    ASSERT_EQ(w.push(FOR4, -1, FLid("LAST")), 0);
    ASSERT_EQ(w.put(DATA, 1, "q"), 0);
    ASSERT_EQ(w.close(), 0);

    FLsfile r;
    ASSERT_EQ(r.open(path.c_str(), "r"), 0);
    ASSERT_EQ(r.pushto(MORE, 0), 0); // inside FOR4 TEST
    uint32_t id, size, type;
    r.info(&id, &size, &type);
    EXPECT_EQ(id, MORE);
    EXPECT_EQ(size, 5u);
    ASSERT_EQ(r.pushto(FOR4, FLid("LAST")), 0);
    ASSERT_EQ(r.pushto(DATA, 0), 0);
    char c;
    EXPECT_EQ(r.read(&c, 1), 1);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(r.popto(FOR4, FLid("LAST")), 0);
    EXPECT_EQ(r.ctxt(), nullptr);
    EXPECT_EQ(r.pushto(DATA, 0), -1); // end of the data
    EXPECT_EQ(r.popto(FOR4, 0), 0);   // empty stack
}

} // namespace
