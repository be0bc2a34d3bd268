// The message formatter and its directives, the error count, the stack of message files,
// and the exit path with its at-exit callbacks.
#include "ZuiName.h"
#include "ZuiSys.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns what one message writes. The capture ends with the call, so results never run together,
// but the error count is not reset: each %E or %X still adds to the process total.
std::string format(const char* fmt, ...) {
    MessageCapture cap;
    va_list args;
    va_start(args, fmt);
    ZuiSys::verror(fmt, args);
    va_end(args);
    return cap.text();
}

// Installs message hooks for one test and restores the previous ones after it.
class HookScope {
public:
    // Copies the whole hook record, so a test may overwrite it freely. The destructor puts the
    // copy back even when an ASSERT leaves the test early.
    HookScope() : m_saved(ZuiSys::messageHooks()) {}
    ~HookScope() { ZuiSys::messageHooks() = m_saved; }

private:
    ZuiMessageHooks m_saved;
};

// Stand-ins for the records whose owners fill the hooks: a source position and a lexer.
struct Source {
    const char* name;
    // Zero stands for no known position: the sourcePosition hook then returns false.
    unsigned line;
};
struct Lexer {
    const char* source;
    // These counters outlive a test because theLexer is global, so a test that checks them must
    // zero them first.
    int errors = 0, warnings = 0;
};
Lexer theLexer{"/a/b/c.orv"};

TEST(Messages, KindsAndConversions) {
    struct Case {
        std::string out, expected;
        // What the row adds to the error count: one for each %E or %X, so the row with %E twice
        // counts 2.
        int counted;
    };
    // Must be read before the array is built, since its initialisers already run the formatter and
    // count the errors.
    int before = ZuiSys::errorCount();
    // Each kind directive brings its own trailing space, so "mid %E text" ends up with two spaces
    // before "text". A directive the formatter does not know, a width as in %5d, and a lone
    // percent sign at the end are copied as they stand.
    Case cases[] = {
        {format("%Ebad %d\n", 5), "error: bad 5\n", 1},
        {format("%I%d%%\n", 50), "info: 50%\n", 0},
        {format("%Wlow %s\n", "memory"), "warning: low memory\n", 0},
        {format("%Dx=%x o=%o i=%i\n", 255, 8, -3), "debug: x=ff o=10 i=-3\n", 0},
        {format("%Rc=%c f=%f g=%g\n", 'q', 1.5, 0.25), "remark: c=q f=1.500000 g=0.25\n", 0},
        {format("%Xbroken\n"), "internal error: broken\n", 1},
        {format("[%s]\n", static_cast<const char*>(nullptr)), "[]\n", 0},
        {format("%q%5d 100%"), "%q%5d 100%", 0},
        {format("%E%E twice\n"), "error: error:  twice\n", 2},
        {format("mid %E text\n"), "mid error:  text\n", 1},
    };
    int counted = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.out, c.expected);
        counted += c.counted;
    }
    // The rows add up to 1 + 1 + 2 + 1 = 5; comparing the difference keeps errors from earlier
    // tests out.
    EXPECT_EQ(ZuiSys::errorCount() - before, counted);
}

TEST(Messages, DirectivesOfOtherOwners) {
    HookScope scope;
    ZuiMessageHooks& h = ZuiSys::messageHooks();
    // Empties every hook, so the first check does not depend on what was installed before.
    // HookScope has already saved the old ones.
    h = ZuiMessageHooks{};
    int node = 0, plug = 0, type = 0;
    // Without hooks the arguments are consumed and nothing is written.
    EXPECT_EQ(format("[%N|%P|%k|%t|%T|%S] %d\n", &node, &plug, 43, &type, &type, nullptr, 7),
              "[|||||] 7\n");
    h.nodeName = [](const void*) { return ZuiName::getString("root.Blur1"); };
    h.plugPath = [](const void*) { return ZuiName::getString("Blur1.xPixels"); };
    // The only hook here that uses its argument: 43 has to come back as the text "43", which shows
    // that %k passes the number on.
    h.tokenName = [](int id) { return ZuiName::getString(id); };
    h.typeName = [](const void*) { return ZuiName::getString("pointer to int"); };
    h.typeShortName = [](const void*) { return ZuiName::getString("int *"); };
    EXPECT_EQ(format("%N %P %k %t %T\n", &node, &plug, 43, &type, &type),
              "root.Blur1 Blur1.xPixels 43 pointer to int int *\n");
    // A null node, plug or type writes nothing.
    EXPECT_EQ(format("[%N][%P][%t] %d\n", nullptr, nullptr, nullptr, 1), "[][][] 1\n");
}

void installSourceHooks() {
    ZuiMessageHooks& h = ZuiSys::messageHooks();
    // Returns false before touching the outputs when there is no line, and %S then writes nothing.
    h.sourcePosition = [](const void* src, ZuiName* name, unsigned* line) {
        const Source* s = static_cast<const Source*>(src);
        if (!s->line) return false;
        *name = ZuiName::getString(s->name);
        *line = s->line;
        return true;
    };
    h.findLexer = [](const void* src) -> void* {
        const Source* s = static_cast<const Source*>(src);
        // The std::string on the left makes this compare the texts; two char pointers would
        // compare addresses.
        return std::string(s->name) == theLexer.source ? &theLexer : nullptr;
    };
    h.countInLexer = [](void* lexer, char kind) {
        Lexer* l = static_cast<Lexer*>(lexer);
        // Only E, X and W reach a counter; an info message such as %LI leaves both alone.
        if (kind == 'E' || kind == 'X') l->errors++;
        if (kind == 'W') l->warnings++;
    };
    h.errorLine = [](void*, const void*, FILE* f) { std::fputs("    x = = 2;\n        ^\n", f); };
}

TEST(Messages, SourcePositions) {
    HookScope scope;
    installSourceHooks();
    // The three paths cover slash, backslash and a mix of both. Only what follows the last
    // separator of either kind is shown, so "x\y/z.orv" gives "z.orv".
    Source unix{"/a/b/c.orv", 12}, dos{"C:\\scripts\\d.orv", 3}, mixed{"x\\y/z.orv", 1},
        none{"", 0};
    EXPECT_EQ(format("%S|%S|%S|%S.\n", &unix, &dos, &mixed, &none),
              "c.orv, line 12: |d.orv, line 3: |z.orv, line 1: |.\n");
}

TEST(Messages, LocatedMessages) {
    HookScope scope;
    installSourceHooks();
    theLexer.errors = theLexer.warnings = 0;
    Source src{"/a/b/c.orv", 12};
    int before = ZuiSys::errorCount();
    // %L takes the source pointer first and is followed by a kind letter. The output runs kind,
    // position, text, and then the lines of the errorLine hook, after the message's own newline.
    EXPECT_EQ(format("%LEexpected a statement\n", &src),
              "error: c.orv, line 12: expected a statement\n    x = = 2;\n        ^\n");
    EXPECT_EQ(ZuiSys::errorCount() - before, 1);
    EXPECT_EQ(theLexer.errors, 1);

    EXPECT_EQ(format("%LWunused %s\n", &src, "x"),
              "warning: c.orv, line 12: unused x\n    x = = 2;\n        ^\n");
    // Still 1: the warning went to the lexer's counter, not to the error count.
    EXPECT_EQ(ZuiSys::errorCount() - before, 1);
    EXPECT_EQ(theLexer.warnings, 1);

    // A source that no lexer reads gets the position but no source line.
    Source other{"/elsewhere/e.orv", 4};
    EXPECT_EQ(format("%LIdone\n", &other), "info: e.orv, line 4: done\n");
    // Without a kind letter %L is plain text and takes no argument, so none is passed.
    EXPECT_EQ(format("%L"), "%L");
}

TEST(Messages, NullFileCountsButWritesNothing) {
    int before = ZuiSys::errorCount();
    // Catches anything written to the current message file: a null file must not fall back to it.
    MessageCapture cap;
    auto quiet = [](const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        ZuiSys::vfprintf(nullptr, fmt, args);
        va_end(args);
    };
    quiet("%Eone %s %d\n", "two", 3);
    quiet("%Xfour\n");
    EXPECT_EQ(ZuiSys::errorCount() - before, 2);
    EXPECT_EQ(cap.text(), "");
}

TEST(Messages, ErrorFileStack) {
    MessageCapture outer;
    ZuiSys::error("%Iouter 1\n");
    {
        // The inner capture takes over only for this block; its text has to be read before the
        // block ends, and later messages go to the outer one again.
        MessageCapture inner;
        ZuiSys::error("%Iinner\n");
        EXPECT_EQ(inner.text(), "info: inner\n");
    }
    ZuiSys::error("%Iouter 2\n");
    EXPECT_EQ(outer.text(), "info: outer 1\ninfo: outer 2\n");
}

TEST(Messages, UnbalancedPopIsReported) {
    // The report has to reach stderr itself, so gtest's capture is used instead of a
    // MessageCapture.
    testing::internal::CaptureStderr();
    int before = ZuiSys::errorCount();
    ZuiSys::popErrorFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "internal error: too many calls to ZuiSys::popErrorFile()\n");
    EXPECT_EQ(ZuiSys::errorCount() - before, 1);
}

TEST(Messages, ErrorsFromManyThreadsAreAllCounted) {
    const int nThread = 8, perThread = 10000;
    MessageCapture cap;
    int before = ZuiSys::errorCount();
    std::vector<std::thread> threads;
    // Each thread copies t, because the loop variable changes while the threads run.
    for (int t = 0; t < nThread; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < perThread; i++) ZuiSys::error("%Ethread %d message %d\n", t, i);
        });
    // The count and the captured text are complete only once every thread has finished.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(ZuiSys::errorCount() - before, nThread * perThread);
    // Every message arrives whole.
    std::string t = cap.text();
    size_t lines = 0;
    // Stepping p past the start of a match keeps find() from returning it again. The total must be
    // 8 * 10000 = 80000.
    for (size_t p = 0; (p = t.find("error: thread ", p)) != std::string::npos; p++) lines++;
    EXPECT_EQ(lines, size_t(nThread * perThread));
}

class ExitTest : public testing::Test {
protected:
    // In this style the child starts the program anew and runs only the one test, so errors
    // counted earlier in the parent cannot change its exit status.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void sayA() {
    std::fputs("A ran\n", stderr);
}
void sayB() {
    std::fputs("B ran\n", stderr);
}
// Leaves from inside a callback; its status 4 replaces the 2 that the first exit asked for.
void exitAgain() {
    std::fputs("C ran\n", stderr);
    ZuiSys::exit(4);
}

TEST_F(ExitTest, CountedErrorsTurnExitZeroIntoOne) {
    EXPECT_EXIT(
        {
            ZuiSys::error("%Esomething failed\n");
            ZuiSys::exit(0);
        },
        testing::ExitedWithCode(1), "error: something failed");
    // A status that is not zero is passed on unchanged. The empty pattern accepts whatever the
    // child prints.
    EXPECT_EXIT(zuExit(3), testing::ExitedWithCode(3), "");
}

TEST_F(ExitTest, CleanExitKeepsZero) {
    // The threadsafe death-test child runs this test alone, from a fresh start.
    EXPECT_EXIT(ZuiSys::exit(0), testing::ExitedWithCode(0), "");
}

// In the second case the order is sayB, then exitAgain, whose own exit runs the remaining sayA and
// ends with 4. The anchors ^ and $ make sure that no callback prints twice.
TEST_F(ExitTest, CallbacksRunNewestFirst) {
    EXPECT_EXIT(
        {
            ZuiSys::atexit(sayA);
            ZuiSys::atexit(sayB);
            ZuiSys::exit(2);
        },
        testing::ExitedWithCode(2), "B ran\nA ran\n");
    // A callback that exits again runs only the callbacks left, once each.
    EXPECT_EXIT(
        {
            ZuiSys::atexit(sayA);
            ZuiSys::atexit(exitAgain);
            ZuiSys::atexit(sayB);
            ZuiSys::exit(2);
        },
        testing::ExitedWithCode(4), "^B ran\nC ran\nA ran\n$");
}

} // namespace
