// RotoShape in saved scripts: the saved statement and its round trip.
#include "ZuiDigits.h"
#include "ZuitpRSList.h"
#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"
#include "capture.h"
#include "fx_kit.h"
#include "TestDir.h"
#include "script_kit.h"
#include "whole_file.h"

#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

// Saves documents holding a RotoShape node and checks that text and node survive the trip. One
// test edits shapes through the node, inspects the saved arguments, reloads the text into a second
// script and compares structure and pixels. The other writes the saved text to a scratch directory
// and runs the orvx program on it as a child process, which gets its environment from the list
// declared here.
extern char** environ;

namespace {

// Runs the built orvx with the words, in a scratch home; its exit status, or -1.
int runSavedOrvx(const std::vector<std::string>& words, const std::string& home) {
    // The first word is both the program to start and its argv[0]. posix_spawn does not search
    // PATH, so it has to be a usable path.
    std::vector<std::string> all = {ORVX_PROGRAM};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : all) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // The inherited HOME and TMPDIR entries are skipped in the loop below, so the child sees each
    // of these two once, with the scratch directory as value.
    std::vector<std::string> env = {"HOME=" + home, "TMPDIR=" + home, "ZUUI_BACKEND=headless"};
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "HOME=", 5) && std::strncmp(*e, "TMPDIR=", 7)) env.push_back(*e);
    // The pointers are taken only once env is complete: a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns an error number rather than setting errno, and pid has a value only
    // after success.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit status and gives -1, so a crash cannot pass for the
    // expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RotoSavedTest : public ScriptFxTest {
protected:
    static ZuitpVertex::VData data(float x, float y) {
        ZuitpVertex::VData d;
        std::memset(&d, 0, sizeof d);
        // Fills three groups of eight floats with the same point, the third shifted by 1.5 in x:
        // for x = 4 the groups start with 4, 4 and 5.5. Slots 3 and 5 of each group keep the zero
        // from the memset.
        for (int r = 0; r < 3; r++) {
            float* v = d.values() + 8 * r;
            v[0] = x + (r == 2 ? 1.5f : 0), v[1] = y, v[2] = 1, v[4] = 1, v[6] = 1, v[7] = 1;
        }
        d.values()[24] = 1;
        return d;
    }
    // The arguments of a saved statement, split at the commas outside quotes.
    static std::vector<std::string> arguments(const std::string& text, const char* name) {
        // Stays empty when the name is not found. The scan ends at the first closing parenthesis
        // outside quotes, so the arguments must not contain nested calls.
        std::vector<std::string> args;
        size_t at = text.find(std::string(name) + "(");
        if (at == std::string::npos) return args;
        at = text.find('(', at) + 1;
        std::string current;
        bool quoted = false;
        for (; at < text.size(); at++) {
            const char c = text[at];
            // The flag flips before the comma test and the quote itself is still appended, so a
            // text such as "a,b" stays one argument and keeps its quotes.
            if (c == '"') quoted = !quoted;
            if (!quoted && (c == ',' || c == ')')) {
                args.push_back(squeezed(current));
                current.clear();
                if (c == ')') break;
            } else {
                current += c;
            }
        }
        return args;
    }
};

TEST_F(RotoSavedTest, SavesAndReloadsTheSameShapes) {
    load(doc, "Roto1 = RotoShape(40, 30, 1, 0, 0, 0, 1, 1, 1, 20, 15, 0, 0.5, 0, 0, \"\");\n");
    ZuitpRotoShape* r = nodeOf<ZuitpRotoShape>(doc, "Roto1");
    ASSERT_NE(r, nullptr);
    r->getShapeMode()->set(0);
    r->setCurrentShape(0);
    const float points[3][2] = {{4, 3}, {30, 5}, {20, 25}};
    for (int i = 0; i < 3; i++) r->createVertex(unsigned(i))->setKey(0, data(points[i][0], points[i][1]), 0);
    // Vertex 1 of shape 0 gets two keys, at times 1 and 5. The reloaded vertex must report exactly
    // two, so the earlier setKey with 0 as last argument does not count as one.
    r->getVertex(1, 0)->setKey(1, data(31, 6), 1);
    r->getVertex(1, 0)->setKey(5, data(33, 8), 1);
    r->getVertex(1, 0)->keySet(0); // the keys in force, not the last values set by hand
    r->createShape();
    r->setCurrentShape(1);
    r->createVertex(0)->setKey(0, data(10, 10), 0);
    r->getShape(1)->colorValues[0] = 0.25f;
    r->getShape(0)->tpaddChild(r->getShape(1), 0);
    r->getShapeMode()->set(0);
    r->createShape(); // an empty shape: left out of the text, kept in the node

    const std::string text = save(doc);
    ASSERT_FALSE(text.empty());
    const std::vector<std::string> args = arguments(text, "RotoShape");
    // Sixteen settings, then seven texts: a name and three more for the first shape, a name and
    // one more for the second, and the shape data last. The empty third shape adds none.
    ASSERT_EQ(args.size(), 16u + 7u) << text;
    EXPECT_EQ(args[3], "\"v1.1\"");
    EXPECT_EQ(args[16], "\"_QSShape0\"");
    EXPECT_EQ(args[20], "\"_QSShape1\"");
    std::string digits = args[22].substr(1, args[22].size() - 2);
    ZuiDigits::Options o;
    o.lastWordLittle = true;
    std::vector<uint8_t> plain;
    ASSERT_EQ(ZuiDigits::inflateCounted(digits.c_str(), digits.size(), plain, o), ZuiDigits::Ok);
    // Built from a C string, so it stops at the NUL and back() below sees the last character of
    // the text.
    const std::string shapeData(reinterpret_cast<const char*>(plain.data()));
    EXPECT_EQ(shapeData.rfind("v4|l,0,1|b|b", 0), 0u) << shapeData;
    EXPECT_EQ(shapeData.back(), '|');
    // The live node is left alone.
    EXPECT_EQ(r->getNbShapes(), 3);
    EXPECT_EQ(r->getEditState()->asInt(), 0);
    EXPECT_EQ(r->getPlug("temp"), nullptr);

    ScriptFxTest::expectReloads(text, {}, {});
    // A separate script keeps the original node alive beside the reloaded one for the pixel
    // comparison.
    ZuiScript* again = new ZuiScript;
    {
        MessageCapture m;
        load(again, text);
        // Leaves out the first letter to match both "Error" and "error".
        EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
    }
    ZuitpRotoShape* back = nodeOf<ZuitpRotoShape>(again, "Roto1");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getNbShapes(), 2);
    EXPECT_EQ(back->getShape(1)->parent, back->getShape(0));
    EXPECT_EQ(back->getShape(1)->colorValues[0], 0.25f);
    EXPECT_EQ(back->getTangentShow()->asInt(), 1); // 2 saved as its one bit
    EXPECT_EQ(back->getXFormShow()->asInt(), 1);
    ZuiIArray<float> times;
    EXPECT_EQ(back->getVertex(1, 0)->getNBkeys(times), 2);
    // The same pixels at every depth (float up to the six decimals of the saved colours).
    for (int bytes : {1, 2, 4}) {
        // Both nodes need the same depth before either frame is pulled, or the values would not be
        // comparable.
        r->getBytes()->set(bytes);
        back->getBytes()->set(bytes);
        const PulledFrame a = pullFrame(r->getOut()), b = pullFrame(back->getOut());
        ASSERT_EQ(a.v.size(), b.v.size());
        for (size_t i = 0; i < a.v.size(); i++) {
            ASSERT_NEAR(a.v[i], b.v[i], bytes == 4 ? 1e-6 : 0.0) << bytes << " at " << i;
        }
    }
    delete again;
}

// End to end: orvx renders a saved script with a roto node to TIFF files, and writes the node
// back unchanged.
TEST_F(RotoSavedTest, OrvxRendersAndRewritesASavedScript) {
    load(doc, "Roto1 = RotoShape(40, 30, 1, 0, 0, 0, 1, 1, 1, 20, 15, 0, 0.5, 0, 0, \"\");\n");
    ZuitpRotoShape* r = nodeOf<ZuitpRotoShape>(doc, "Roto1");
    ASSERT_NE(r, nullptr);
    r->getShapeMode()->set(0);
    r->setCurrentShape(0);
    const float points[3][2] = {{4, 3}, {30, 5}, {20, 25}};
    for (int i = 0; i < 3; i++) r->createVertex(unsigned(i))->setKey(0, data(points[i][0], points[i][1]), 0);
    r->getShapeMode()->set(0);
    TestDir dir;
    const std::string shot = dir / "shot.orv", copy = dir / "copy.orv";
    // The # in the file name stands for the frame number padded to four digits: frame 2 is written
    // to shot.0002.tif.
    writeFile(shot, save(doc) + "Shot = FileOut(Roto1, \"" + dir / "shot.#.tif" + "\");\n");
    ASSERT_EQ(runSavedOrvx({"-exec", shot, "-t", "1-3"}, dir.path()), 0);
    for (const char* frame : {"shot.0001.tif", "shot.0002.tif", "shot.0003.tif"}) {
        const std::string bytes = readFile(dir / frame);
        // A TIFF file opens with II*\0 in little-endian or MM\0* in big-endian order. The explicit
        // length 4 keeps the NUL in the string; without it the second mark would shrink to "MM".
        EXPECT_TRUE(bytes.rfind(std::string("II*\0", 4), 0) == 0 ||
                    bytes.rfind(std::string("MM\0*", 4), 0) == 0)
            << frame;
    }
    ASSERT_EQ(runSavedOrvx({"-script", shot, "-savescript", copy}, dir.path()), 0);
    EXPECT_EQ(arguments(readFile(copy), "RotoShape"), arguments(readFile(shot), "RotoShape"));
}

} // namespace
