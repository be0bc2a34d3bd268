// Settings keys: settings nodes and plugs made on demand by dotted key, the refusals, the keys
// defined at load and the product record, the listing of every plug with secret keys masked,
// and the settings that mirror the core's own state: the error count (sys.nError), the worker
// count (sys.maxThread), the current directory and the name-table report at exit.
#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "capture.h"
#include "graph_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const ZuiId I = ZuiPlug::IntType, F = ZuiPlug::FloatType, D = ZuiPlug::DoubleType,
            P = ZuiPlug::PointerType, S = ZuiPlug::StringType;

// Looks the plug up with create set to 0, so a missing key gives null instead of being made, which
// lets the tests prove a key was there already. A key of another type still gives its plug, but
// raises an internal error.
ZuiPlug* key(const char* k, ZuiId type = I) {
    return ZuiGlobals::ref(ZuiName(k), type, 0);
}

// The value a plug's holder has now, without reading (and so refreshing) the plug.
int storedInt(ZuiPlug* p) {
    // The cast and the int member fit a plug of int type; it is used on sys.nError. Calling
    // asInt() here instead would first bring in the current count and hide a stale value.
    return static_cast<const ZuiPlug::ZuiVPtr::Value*>(p->getStorage())->i;
}

// Walks the whole plug list, because a lookup by name gives a single plug and would hide a
// duplicate.
int plugsNamed(ZuiNode* n, const char* name) {
    int count = 0;
    for (ZuiPlug* p : n->getPlugs())
        if (p->getName() == ZuiName(name)) count++;
    return count;
}

// Raises `n` errors on another thread.
void errorsOnAnotherThread(int n) {
    std::thread t([n] {
        for (int i = 0; i < n; i++) ZuiSys::error("%Eon a worker %d\n", i);
    });
    // Joined before returning, so the caller finds all n errors in the count.
    t.join();
}

// ---------------------------------------------------------------------------------------
// Keys

TEST(Keys, RefMakesTheNodesOfTheKeyAndItsPlug) {
    // Set up before the first lookup, so the check for empty text at the end covers the failed
    // lookups too: not finding a plug is silent.
    MessageCapture capture;
    ZuiPlug* c = ZuiGlobals::ref(ZuiName("keyA.b.c"), I, 1);
    ASSERT_NE(c, nullptr);
    ZuiNode* a = ZuiNode::getGlobalRoot()->getChild(ZuiName("keyA"));
    ASSERT_NE(a, nullptr);
    ZuiNode* b = a->getChild(ZuiName("b"));
    ASSERT_NE(b, nullptr);
    // className() answers ZuiNode for a settings node, so the C++ type has to be checked with a
    // cast.
    EXPECT_NE(dynamic_cast<ZuiGlobals*>(a), nullptr);
    EXPECT_NE(dynamic_cast<ZuiGlobals*>(b), nullptr);
    EXPECT_EQ(a->className(), ZuiName("ZuiNode")); // settings nodes have no class of their own
    EXPECT_EQ(ZuiGlobals::globalNode(ZuiName("keyA.b")), b);
    EXPECT_EQ(ZuiNode::findNode(ZuiName("keyA.b")), b); // scripts reach it by the same name

    EXPECT_EQ(c->getOwner(), b);
    EXPECT_EQ(c->getName(), ZuiName("c"));
    EXPECT_EQ(c->getType(), I);
    EXPECT_EQ(c->getIO(), ZuiPlug::Input);
    EXPECT_TRUE(c->getFlag(ZuiPlug::Global));
    EXPECT_FALSE(c->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(c->getFullPathName(), ZuiName("keyA.b.c"));

    // A second plug of the node is appended last.
    ZuiPlug* e = ZuiGlobals::ref(ZuiName("keyA.b.e"), S, 1);
    EXPECT_EQ(b->getNbPlugs(), 2);
    // Plug indexes start at 0: c is plug 0 and e is plug 1.
    EXPECT_EQ(b->getNthPlug(1), e);

    // Without create nothing is made but the nodes.
    EXPECT_EQ(ZuiGlobals::ref(ZuiName("keyA.b.d"), I, 0), nullptr);
    EXPECT_EQ(b->getPlug(ZuiName("d")), nullptr);
    EXPECT_EQ(ZuiGlobals::ref(ZuiName("keyA.x.d"), I, 0), nullptr);
    EXPECT_NE(a->getChild(ZuiName("x")), nullptr);

    // The same key answers the same plug.
    EXPECT_EQ(ZuiGlobals::ref(ZuiName("keyA.b.c"), I, 1), c);
    EXPECT_EQ(capture.text(), "");
}

TEST(Keys, RefusalsAreInternalErrors) {
    // A node that is not a ZuiGlobals, placed where a settings key would need one. It stands at
    // root level; inner does the same one level down, under keyB.
    TestNode* plain = new TestNode;
    plain->setName("keyPlain");
    ZuiGlobals* owner = ZuiGlobals::globalNode(ZuiName("keyB"));
    TestNode* inner = new TestNode;
    inner->setParent(owner);
    inner->setName("plain");
    // Made as an int, so that the float and string requests for the same key below meet an
    // existing plug of another type.
    ZuiPlug* c = ZuiGlobals::ref(ZuiName("keyB.c"), I, 1);
    ASSERT_NE(c, nullptr);

    // One refused request, with what ref() answers and the exact message. A wrong type still
    // answers the existing plug, so a caller can't tell it from success by testing for null; the
    // other refusals give null. The key is split at its last dot: "keyB..x" asks for node "keyB."
    // whose last part is empty, while "keyB." has a good node and an empty plug name.
    struct Case {
        const char* key;
        ZuiId type;
        ZuiPlug* result;
        const char* message;
    } cases[] = {
        {"keyB.c", F, c, "internal error: reference to keyB.c with wrong type\n"},
        {"keyB.c", S, c, "internal error: reference to keyB.c with wrong type\n"},
        {"solo", I, nullptr, "internal error: can't create global plug solo at root level\n"},
        {"keyPlain.x", I, nullptr,
         "internal error: cant create global node keyPlain, node already exists\n"},
        {"keyB.plain.x", I, nullptr,
         "internal error: cant create global node keyB.plain, node already exists\n"},
        {"keyB.", I, nullptr, "internal error: can't create global plug keyB., empty name\n"},
        {"keyB..x", I, nullptr, "internal error: can't create global node keyB., empty name\n"},
        {".x", I, nullptr, "internal error: can't create global node , empty name\n"},
        {"keyB.bad", 7, nullptr,
         "internal error: can't create global plug keyB.bad as an invalid\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        // Count and capture are taken anew for each case, so a case must give its own message and
        // raise the count by exactly one.
        int errors = ZuiSys::errorCount();
        MessageCapture capture;
        EXPECT_EQ(ZuiGlobals::ref(ZuiName(k.key), k.type, 1), k.result);
        EXPECT_EQ(capture.text(), k.message);
        EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    }
    // The int plug kept its type; nothing was made under the plain nodes.
    EXPECT_EQ(c->getType(), I);
    EXPECT_EQ(plain->getNbPlugs(), 0);
    EXPECT_EQ(inner->getNbPlugs(), 0);
    EXPECT_EQ(owner->getPlug(ZuiName("bad")), nullptr);
    // Both nodes hang in the global tree, which outlives this test, so they are taken out again.
    delete plain;
    delete inner;
}

TEST(Keys, DefStoresAndASecondDefOverwrites) {
    MessageCapture capture;
    // Left without a value, since the test stores and compares just its address.
    int marker;
    ZuiPlug* i = ZuiGlobals::def(ZuiName("keyC.i"), 3);
    ZuiPlug* f = ZuiGlobals::def(ZuiName("keyC.f"), 2.5f);
    ZuiPlug* d = ZuiGlobals::def(ZuiName("keyC.d"), 0.125);
    ZuiPlug* p = ZuiGlobals::def(ZuiName("keyC.p"), static_cast<void*>(&marker));
    ZuiPlug* s = ZuiGlobals::def(ZuiName("keyC.s"), "some text", S);
    ZuiPlug* n = ZuiGlobals::def(ZuiName("keyC.n"), ZuiName("two words"), S);
    // Checked together before the first plug is used, as a null from any def() would crash the
    // lines below.
    ASSERT_TRUE(i && f && d && p && s && n);
    EXPECT_EQ(f->getType(), F);
    EXPECT_EQ(d->getType(), D);
    EXPECT_EQ(p->getType(), P);
    EXPECT_EQ(i->asInt(), 3);
    EXPECT_EQ(f->asFloat(), 2.5f);
    EXPECT_EQ(d->asDouble(), 0.125);
    EXPECT_EQ(p->asPtr(), &marker);
    EXPECT_EQ(s->asString(), ZuiName("some text"));
    EXPECT_EQ(n->asString(), ZuiName("two words"));

    // The same pointer must come back, since code may keep a plug it got from an earlier def().
    EXPECT_EQ(ZuiGlobals::def(ZuiName("keyC.i"), 7), i);
    EXPECT_EQ(i->asInt(), 7);
    EXPECT_EQ(ZuiGlobals::def(ZuiName("keyC.s"), "other", S), s);
    EXPECT_EQ(s->asString(), ZuiName("other"));
    ZuiNode* node = ZuiGlobals::globalNode(ZuiName("keyC"));
    EXPECT_EQ(plugsNamed(node, "i"), 1);
    EXPECT_EQ(plugsNamed(node, "s"), 1);

    // A text for a number plug is an expression, kept as such.
    ZuiPlug* e = ZuiGlobals::def(ZuiName("keyC.e"), "width/2", I);
    ASSERT_NE(e, nullptr);
    // isDefined() tells that the plug holds an expression instead of a plain value. The text is
    // not evaluated here.
    EXPECT_TRUE(e->isDefined());
    EXPECT_EQ(e->asSource(), ZuiName("width/2"));

    // The load-time key keeps one plug when defined again.
    ZuiPlug* maxThread = ZuiGlobals::def(ZuiName("sys.maxThread"), 4);
    EXPECT_EQ(maxThread, key("sys.maxThread"));
    EXPECT_EQ(plugsNamed(ZuiGlobals::globalNode(ZuiName("sys")), "maxThread"), 1);
    EXPECT_EQ(maxThread->asInt(), 4);
    // Settings live as long as the process, so the worker count of 4 is put back to 1 for the
    // tests that follow.
    ZuiThread::setMaxThread(1);
    EXPECT_EQ(capture.text(), "");
}

TEST(Keys, KeysDefinedAtLoad) {
    MessageCapture capture;
    struct Case {
        const char* key;
        ZuiId type;
        const char* value; // its source text; null for a key made without a value
    } cases[] = {
        {"gui.timeRangeMin", I, nullptr},
        {"gui.timeRangeMax", I, nullptr},
        {"gui.toggleDropMenus", I, nullptr},
        {"gui.timecodeDisplay", I, nullptr},
        {"sys.videoHardwareMode", S, nullptr},
        {"sys.videoHardwareSyncMode", S, nullptr},
        {"sys.VTRCapturePreroll", S, nullptr},
        {"sys.VTRRecordPreroll", S, nullptr},
        {"sys.VTRRecordEditLag", I, nullptr},
        {"sys.renderQFrameAlloc", F, nullptr},
        {"sys.renderParallelFrames", I, nullptr},
        {"gui.menu.fontSize", S, nullptr},
        {"gui.menu.popupPause", F, nullptr},
        {"gui.doBoxAltFxIcons", I, nullptr},
        {"gui.doBoxColumns", I, nullptr},
        {"sys._private", I, "0"},
        {"sys.hardwareType", I, "0"},
        {"sys.runLevel", I, "0"},
        {"sys.videoHardwareType", S, "\"none\""},
        {"sys.capturePath", S, "\".\""},
        {"sys.asyncIO", I, "1"},
        {"sys.maxThread", I, "1"},
        {"sys.nameStats", I, "0"},
        {"sys.productInfo", P, nullptr},
        {"sys.version", S, nullptr},
        {"sys.nError", I, nullptr},
        {"sys.currentDirectory", S, nullptr},
    };
    // Makes the "1" expected for sys.maxThread hold whatever an earlier test stored there.
    ZuiThread::setMaxThread(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The type is checked by the lookup itself: a mismatch would still return the plug, but
        // its message would fail the empty-text check at the end.
        ZuiPlug* p = key(c.key, c.type);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->getFlag(ZuiPlug::Global));
        if (c.value) {
            // asSource() gives a string value with its quotes, which is why the expected texts of
            // string keys carry them.
            EXPECT_EQ(p->asSource(), ZuiName(c.value));
        }
    }
    EXPECT_EQ(capture.text(), "");
}

// ---------------------------------------------------------------------------------------
// The product record

TEST(Product, VersionTextAndBuiltinsFollowTheRecord) {
    ZuiPlug* info = key("sys.productInfo", P);
    ASSERT_NE(info, nullptr);
    const ZuiProductInfo* product = static_cast<const ZuiProductInfo*>(info->asPtr());
    ASSERT_NE(product, nullptr);
    EXPECT_STREQ(product->name, "Orvik Engine");

    // The build date is yyyy.mmdd.
    double year = std::floor(product->buildDate);
    // The fraction has to be rounded, since a double may hold it slightly low. A fraction of .0704
    // times 10000 can come out as 703.99..., which truncates to 703; rounding gives 704, that is
    // month 7 and day 4.
    int mmdd = int(std::lround((product->buildDate - year) * 10000));
    EXPECT_GE(year, 2000.0);
    EXPECT_GE(mmdd / 100, 1);
    EXPECT_LE(mmdd / 100, 12);
    EXPECT_GE(mmdd % 100, 1);
    EXPECT_LE(mmdd % 100, 31);

    std::string version = key("sys.version", S)->asString().text();
    // The pattern checks the shape of the text by itself; the comparison further down then checks
    // the numbers against the record.
    EXPECT_TRUE(
        std::regex_match(version, std::regex(R"(Velar Works Orvik Engine v\d+\.\d\d\.\d{4})")))
        << version;
    char expected[128];
    // %04d restores the leading zero lost in the integer, so 704 prints as 0704. %4.2f gives two
    // decimals, as in 3.25.
    snprintf(expected, sizeof expected, "Velar Works %s v%4.2f.%04d", product->name,
             product->version, mmdd);
    EXPECT_EQ(version, expected);

    EXPECT_EQ(GetVersionNumber(), product->version);
    EXPECT_EQ(GetBuildDate(), product->buildDate);

    // The built-ins read whatever record the setting points at.
    ZuiProductInfo other = {"Other", 3.25, 1999.1231};
    // The setting holds the address of a local variable from here on, so it must point elsewhere
    // before the test returns.
    info->set(static_cast<void*>(&other));
    EXPECT_EQ(GetVersionNumber(), 3.25);
    EXPECT_EQ(GetBuildDate(), 1999.1231);
    info->set(static_cast<void*>(nullptr));
    // With no record the version reads as zero instead of following the null pointer.
    EXPECT_EQ(GetVersionNumber(), 0.0);
    // Puts the real record back for the rest of the process. The const_cast is needed because
    // set() takes a plain void pointer.
    info->set(const_cast<void*>(static_cast<const void*>(product)));
}

// ---------------------------------------------------------------------------------------
// Listing

TEST(Dump, ListsEveryPlugLastFirstWithSecretsMasked) {
    ZuiGlobals::def(ZuiName("dumpA.first"), 3);
    ZuiGlobals::def(ZuiName("dumpA.second"), "x y", S);
    ZuiGlobals::def(ZuiName("dumpA.inner.third"), 0.5);
    // No setSecret() call is made for this key here; it must be masked without one.
    ZuiPlug* password = ZuiGlobals::def(ZuiName("sys.cratePassword"), "hunter2", S);
    ASSERT_NE(password, nullptr);
    // A plug that shares the password's value is masked too.
    TestNode* reader = new TestNode;
    reader->setName("dumpReader");
    ZuiPlug* copy = reader->add("pw", S);
    ASSERT_EQ(copy->connect(password), 0);
    // Reading the connected plug makes sure it really has the password's text. Otherwise its
    // absence from the listing would prove nothing.
    ASSERT_EQ(copy->asString(), ZuiName("hunter2"));
    {
        // This capture ends with the block, before the listing's own begins. The error line would
        // otherwise join the listing and upset the line count below.
        MessageCapture quiet;
        ZuiSys::error("%Ean error to count\n");
    }

    MessageCapture capture;
    dumpGlobals();
    std::string out = capture.text();

    EXPECT_EQ(out.find("hunter2"), std::string::npos);
    EXPECT_NE(out.find("debug: sys.cratePassword = \"********\";\n"), std::string::npos);
    EXPECT_NE(out.find("debug: dumpReader.pw = \"********\";\n"), std::string::npos);
    // The error count as it is now, though nothing read the setting since the error.
    EXPECT_NE(out.find("debug: sys.nError = " + std::to_string(ZuiSys::errorCount()) + ";\n"),
              std::string::npos);

    // A node's plugs last first, then its children.
    size_t second = out.find("debug: dumpA.second = \"x y\";\n");
    size_t first = out.find("debug: dumpA.first = 3;\n");
    size_t third = out.find("debug: dumpA.inner.third = 0.5;\n");
    // Presence is checked before order, because npos is the largest size_t: a missing third line
    // would still pass as coming after first.
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(second, first);
    EXPECT_LT(first, third);

    // Every plug of every node, once, as a debug line.
    struct Walk {
        const std::string& out;
        int plugs = 0;
        void visit(ZuiNode* n) {
            for (ZuiPlug* p : n->getPlugs()) {
                plugs++;
                std::string line = std::string("debug: ") + p->getFullPathName().text() + " = ";
                EXPECT_NE(out.find(line), std::string::npos) << line;
            }
            for (ZuiNode* c : n->getChildren()) visit(c);
        }
    } walk{out};
    walk.visit(ZuiNode::getGlobalRoot());
    size_t lines = 0;
    // Moving on by one character is enough to leave the match just counted, as "debug: " cannot
    // overlap itself.
    for (size_t at = 0; (at = out.find("debug: ", at)) != std::string::npos; at++) lines++;
    // The search above would accept a plug listed twice. Equal totals rule that out, along with
    // lines for plugs that are not in the tree.
    EXPECT_EQ(lines, size_t(walk.plugs));
    // One newline for each line also means that no value was printed across several lines.
    EXPECT_EQ(size_t(std::count(out.begin(), out.end(), '\n')), lines);

    delete reader;
    // The settings plug outlives the test, so its text is cleared.
    password->set("");
}

TEST(Dump, SecretKeysAreMaskedWhoeverDefinesThem) {
    // Marked before the plug exists: secrecy goes with the key's name, so it applies to whatever
    // def() makes later.
    ZuiGlobals::setSecret(ZuiName("dumpS.token"));
    ZuiPlug* token = ZuiGlobals::def(ZuiName("dumpS.token"), "abc123", S);
    ZuiPlug* open = ZuiGlobals::def(ZuiName("dumpS.open"), "visible", S);
    EXPECT_TRUE(ZuiGlobals::isSecret(token));
    EXPECT_FALSE(ZuiGlobals::isSecret(open));
    EXPECT_FALSE(ZuiGlobals::isSecret(nullptr));
    MessageCapture capture;
    ZuiGlobals::dumpNode(ZuiGlobals::globalNode(ZuiName("dumpS")));
    // token was defined first and so is listed last.
    EXPECT_EQ(capture.text(), "debug: dumpS.open = \"visible\";\n"
                              "debug: dumpS.token = \"********\";\n");
}

// ---------------------------------------------------------------------------------------
// The error count and sys.nError

class ErrorCount : public ::testing::Test {
protected:
    void SetUp() override {
        plug = key("sys.nError");
        ASSERT_NE(plug, nullptr);
        // The count is not reset here, so a test must either compare with this starting value or
        // set the count itself.
        saved = ZuiSys::errorCount();
    }
    void TearDown() override { ZuiSys::setErrorCount(saved); }

    ZuiPlug* plug = nullptr;
    int saved = 0;
    MessageCapture capture; // the counted messages of the tests
};

TEST_F(ErrorCount, ReadingTheSettingShowsTheCount) {
    ZuiSys::error("%Eone\n");
    EXPECT_EQ(plug->asInt(), ZuiSys::errorCount());
    ZuiSys::error("%Xtwo\n");
    ZuiSys::error("%Wnot counted\n");
    // %E and %X each add one and %W adds none, which gives two over the starting count.
    EXPECT_EQ(plug->asInt(), saved + 2);
}

TEST_F(ErrorCount, OtherThreadsNeverWriteTheSetting) {
    // This read brings the stored value level with the count, giving both the same starting point.
    int shown = plug->asInt();
    errorsOnAnotherThread(3);
    EXPECT_EQ(ZuiSys::errorCount(), shown + 3);
    // Must come before the next asInt(), which would refresh the stored value and spoil the check.
    EXPECT_EQ(storedInt(plug), shown); // untouched until read here
    EXPECT_EQ(plug->asInt(), shown + 3);
    EXPECT_EQ(storedInt(plug), shown + 3);
}

TEST_F(ErrorCount, WritingTheSettingSetsTheCount) {
    plug->asInt();
    plug->set(0);
    EXPECT_EQ(ZuiSys::errorCount(), 0);
    ZuiSys::error("%Eafter the reset\n");
    EXPECT_EQ(ZuiSys::errorCount(), 1);
    EXPECT_EQ(plug->asInt(), 1);

    plug->set(5);
    EXPECT_EQ(ZuiSys::errorCount(), 5);
    plug->set(-2);
    // A negative value is taken as zero.
    EXPECT_EQ(ZuiSys::errorCount(), 0);
    EXPECT_EQ(plug->asInt(), 0);

    // Errors counted since the last read: writing the value the setting last showed still
    // sets the count.
    errorsOnAnotherThread(2);
    ZuiSys::error("%Eand one here\n");
    // The plug still stores 0 from the last read while the count is 3. A write skipped as
    // unchanged would leave the count at 3.
    plug->set(0);
    EXPECT_EQ(ZuiSys::errorCount(), 0);
    EXPECT_EQ(plug->asInt(), 0);
}

TEST_F(ErrorCount, AnExpressionIsNotACount) {
    int count = plug->asInt();
    errorsOnAnotherThread(1); // counted since the setting last showed the count
    // A name given to a number plug is kept as an expression, so the count must not become 7, even
    // though the text reads as a number.
    plug->set(ZuiName("7"));
    EXPECT_EQ(ZuiSys::errorCount(), count + 1);
    EXPECT_EQ(plug->asInt(), count + 1); // the count replaces the expression
    EXPECT_FALSE(plug->isDefined());
}

TEST_F(ErrorCount, DependentsSeeANewCount) {
    TestNode n;
    ZuiPlug* d = n.add("errorsSeen", I);
    d->addDependency(plug);
    // Evaluates errorsSeen by reading the setting, and returns 0 for success. addDependency()
    // above is what ties its validity to the setting.
    n.onEval = [&](ZuiPlug* p) {
        p->set(plug->asInt());
        return 0;
    };
    int now = d->asInt();
    EXPECT_EQ(now, ZuiSys::errorCount());
    EXPECT_TRUE(d->isValid());
    plug->asInt(); // no new error: nothing changes
    EXPECT_TRUE(d->isValid());
    ZuiSys::error("%Eone more\n");
    // Reading the setting makes it take up the new count, and that change is what invalidates the
    // dependent plug.
    plug->asInt();
    EXPECT_FALSE(d->isValid());
    EXPECT_EQ(d->asInt(), now + 1);
}

TEST(ErrorCountAtExit, ExitBringsTheSettingUpToDate) {
    // Static, so that the exit hook, a lambda that captures nothing, can still use it.
    static ZuiPlug* plug = key("sys.nError");
    ASSERT_NE(plug, nullptr);
    // The block runs in a child process, so its exit and its reset of the count don't touch this
    // one. The read stores 0, then the worker's error makes the count 1 without touching the plug.
    // The hook printing 1 shows that exit updates the setting before it runs the hook. The exit
    // code is 1 although 0 was asked for, because an error was counted.
    EXPECT_EXIT(
        {
            ZuiSys::setErrorCount(0);
            plug->asInt();
            errorsOnAnotherThread(1);
            ZuiSys::atexit([] { fprintf(stderr, "stored %d\n", storedInt(plug)); });
            ZuiSys::exit(0);
        },
        ::testing::ExitedWithCode(1), "stored 1\n");
}

// ---------------------------------------------------------------------------------------
// The worker count

class MaxThread : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed processor count keeps the expected worker counts independent of the machine.
        ZuiThread::setOnlineProcessors(8);
        plug = key("sys.maxThread");
        ASSERT_NE(plug, nullptr);
    }
    void TearDown() override {
        // Ends the workers a test started before the setting goes back to one.
        ZuiThread::m_kill();
        ZuiThread::setMaxThread(1);
    }
    ZuiPlug* plug = nullptr;
};

// Filled in by the workers at the same time, hence the atomics. The array gives a slot to each
// worker index and so bounds the index at 31. Its elements get no starting value here, so read
// just the slots of shares that ran.
struct Seen {
    std::atomic<unsigned> shares{0};
    std::atomic<int> maxThread[32];
    // Static to match the plain function that m_fork() takes; the Seen object arrives through arg.
    static void job(ZuiThread* self, void* arg) {
        Seen* s = static_cast<Seen*>(arg);
        s->maxThread[self->index].store(ZuiThread::getMaxThread());
        s->shares.fetch_add(1);
    }
};

TEST_F(MaxThread, TheSettingDrivesTheWorkerCount) {
    plug->set(4);
    EXPECT_EQ(ZuiThread::m_nproc(), 4u);
    ZuiGlobals::def(ZuiName("sys.maxThread"), 2);
    EXPECT_EQ(ZuiThread::m_nproc(), 2u);
    plug->set(0);
    // Zero still leaves one worker.
    EXPECT_EQ(ZuiThread::m_nproc(), 1u);

    // The other direction: setting the count through ZuiThread shows up in the plug.
    ZuiThread::setMaxThread(3);
    EXPECT_EQ(plug->asInt(), 3);
    Seen seen;
    ZuiThread::m_fork(&Seen::job, &seen);
    EXPECT_EQ(seen.shares.load(), 3u);
    EXPECT_EQ(ZuiThread::m_size(), 3u);
    // The loop stops at the three shares that ran, as the later slots were not written. Each
    // worker must see the same count as the thread that forked it.
    for (unsigned i = 0; i < 3; i++) EXPECT_EQ(seen.maxThread[i].load(), 3) << i;
}

TEST_F(MaxThread, OtherThreadsSeeTheValueLastRead) {
    plug->set(3);
    // This read on the test's own thread is what makes 3 visible to others. The write of 5 that
    // follows stays unseen elsewhere until it is read here as well, so the next thread still gets
    // 3.
    EXPECT_EQ(ZuiThread::getMaxThread(), 3);
    plug->set(5);
    int elsewhere = 0;
    std::thread([&] { elsewhere = ZuiThread::getMaxThread(); }).join();
    EXPECT_EQ(elsewhere, 3);
    EXPECT_EQ(ZuiThread::getMaxThread(), 5);
    std::thread([&] { elsewhere = ZuiThread::getMaxThread(); }).join();
    EXPECT_EQ(elsewhere, 5);
}

// ---------------------------------------------------------------------------------------
// The current directory

TEST(CurrentDirectory, SetCwdStoresTheDirectory) {
    // The working directory belongs to the whole process, so it is kept here and restored at the
    // end.
    char saved[16384];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ZuiPlug* p = key("sys.currentDirectory", S);
    ASSERT_NE(p, nullptr);

    EXPECT_EQ(ZuiSys::setCwd("/"), 0);
    EXPECT_EQ(p->asString(), ZuiName("/"));
    // Stored also when the change fails.
    EXPECT_EQ(ZuiSys::setCwd("/no/such/directory"), -1);
    // The setting can therefore name a directory the process is not in; the return value of
    // setCwd() tells whether the change worked.
    EXPECT_EQ(p->asString(), ZuiName("/no/such/directory"));
    // A directory beginning with ':' is a name, not an expression.
    EXPECT_EQ(ZuiSys::setCwd(":odd"), -1);
    EXPECT_FALSE(p->isDefined());
    EXPECT_EQ(p->asString(), ZuiName(":odd"));

    EXPECT_EQ(ZuiSys::setCwd(saved), 0);
    EXPECT_EQ(p->asString(), ZuiName(saved));
}

// ---------------------------------------------------------------------------------------
// The name-table report at exit

// What the exit path writes to the message file when sys.nameStats holds `value`.
std::string exitReport(int value) {
    // An array and not a pointer to a literal, because mkstemp() writes the final name over the
    // X's.
    char path[] = "/tmp/zu-namestats-XXXXXX";
    int fd = mkstemp(path);
    // An ASSERT macro can't be used here, since it returns without a value and this function
    // returns a string.
    EXPECT_GE(fd, 0);
    // Just the name is needed; the child process opens the file again for writing.
    close(fd);
    // Run in a child process, so neither the exit nor the changed setting reaches this one. The
    // error count is cleared first because a counted error would turn the exit code into 1. The
    // file must be pushed before exit(), so that the report goes there and can be read back
    // afterwards.
    EXPECT_EXIT(
        {
            ZuiGlobals::def(ZuiName("sys.nameStats"), value);
            ZuiSys::setErrorCount(0);
            ZuiSys::pushErrorFile(fopen(path, "w"));
            ZuiSys::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string text;
    // Read after the child has ended. The text stays empty if the file can't be opened.
    if (FILE* f = fopen(path, "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, f)) text.append(buf, n);
        fclose(f);
    }
    unlink(path);
    return text;
}

TEST(NameStats, ReportedAtExitOnlyWhenAskedFor) {
    EXPECT_EQ(exitReport(0), "");
    std::string report = exitReport(1);
    // The figures depend on the names in the table at the time, so just the layout is checked. The
    // whole text must match, so anything else written at exit fails the test. \S+ allows any form
    // of decimal, such as 1.5 or 2e-05.
    EXPECT_TRUE(std::regex_match(report, std::regex("\nzuiname entries per bucket stats\n"
                                                    "min        \\d+\n"
                                                    "max        \\d+\n"
                                                    "mean       \\S+\n"
                                                    "mean dev   \\S+\n"
                                                    "variance   \\S+\n"
                                                    "std dev    \\S+\n"
                                                    "max : mean \\S+\n\n")))
        << report;
}

} // namespace
