// LookupFile: small table files and what they do to each channel, the rows that end a table,
// the failure message, a file rewritten on disk, and the saved statement loaded back.
#include "ZuiLookupFile.h"
#include "script_kit.h"

#include <cmath>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace {

class LookupFileScript : public ScriptFxTest {
protected:
    // A table file of the test's folder holding `text`; its path.
    std::string table(const std::string& name, const std::string& text) {
        const std::string path = tmp / name;
        writeFile(path, text);
        return path;
    }
    // Rows k from 0 to n - 1 holding f(k) three (or four) times.
    static std::string rows(int n, double (*f)(int, int), bool alpha = false) {
        std::string t;
        for (int k = 0; k < n; k++) {
            const std::string v = std::to_string(f(k, n));
            t += v + " " + v + " " + v + (alpha ? " " + v : "") + "\n";
        }
        return t;
    }
    ZuiLookupFile* made(ZuiIPlug* out) { return dynamic_cast<ZuiLookupFile*>(out->getOwner()); }
};

double ramp(int k, int) {
    return k;
}
double reversed(int k, int n) {
    return n - 1 - k;
}

TEST_F(LookupFileScript, TablesAndTheChannelsTheyChange) {
    const std::string comment63 = "#" + std::string(62, 'c');
    const struct {
        const char* name;
        std::string text;
        const char* channels;
        int rows;
        // Expected of an input value of a channel the list selects (the others unchanged).
        double (*curve)(double);
    } cases[] = {
        {"steps256", rows(256, ramp), "rgb", 256, [](double v) { return v; }},
        {"two", "0 0 0 0\n1 1 1 1\n", "rgba", 2, [](double v) { return v; }},
        {"twoReversed", "1 1 1 1\n0 0 0 0\n", "rgba", 2, [](double v) { return 1 - v; }},
        {"steps1024", rows(1024, ramp), "rgb", 1024, [](double v) { return v; }},
        {"reversed1024", rows(1024, reversed), "RGB", 1024, [](double v) { return 1 - v; }},
        {"commentSkipped", "# a comment\n1 1 1\n# another\n0 0 0\n", "rgb", 2,
         [](double v) { return 1 - v; }},
        {"emptyLineEnds", "1 1 1\n0 0 0\n\n0.5 0.5 0.5\n", "rgb", 2,
         [](double v) { return 1 - v; }},
        {"twoNumbersEnd", "1 1 1\n0 0 0\n5 5\n0 0 0\n", "rgb", 2, [](double v) { return 1 - v; }},
        // The rest of a comment longer than 63 characters is a row of its own.
        {"longComment", "1 1 1\n" + comment63 + "0 0 0\n", "rgb", 2,
         [](double v) { return 1 - v; }},
        {"longCommentEnds", "1 1 1\n0 0 0\n" + comment63 + "words\n0.5 0.5 0.5\n", "rgb", 2,
         [](double v) { return 1 - v; }},
        {"redOnly", "1 1 1\n0 0 0\n", "r", 2, [](double v) { return 1 - v; }},
        // Three rows: the middle sample bends the curve.
        {"bend", "0 0 0\n1.2 1.2 1.2\n2 2 2\n", "g", 3,
         [](double v) { return v < 0.5 ? 1.2 * v : 0.6 + (v - 0.5) * 0.8; }},
    };
    for (int bytes : {1, 2, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bytes) + " bytes");
            MessageCapture m;
            const std::string path = table(c.name, c.text);
            ZuiIPlug* plate = KitGen("6", "4", std::to_string(bytes).c_str(), "15", "", "", "", "",
                                     "", "", "", "", "", "");
            ZuiIPlug* out = LookupFile(plate, path.c_str(), c.channels);
            ZuiLookupFile* node = made(out);
            ASSERT_NE(node, nullptr);
            const int mask = ZuiIBuf::strToMask(c.channels);
            const PulledFrame in = pullFrame(plate), got = pullFrame(out);
            EXPECT_EQ(node->getRowCount(), c.rows);
            for (int ch = 0; ch < 4; ch++)
                EXPECT_EQ(node->defId(ch)->asString().isNull(), !(mask & (1 << ch))) << ch;
            ASSERT_EQ(got.v.size(), in.v.size());
            for (int y = 0; y < in.height; y++)
                for (int x = 0; x < in.width; x++)
                    for (int ch = 0; ch < 4; ch++) {
                        const double v = in.at(x, y, ch);
                        const double want = (mask & (1 << ch)) ? storedAt(bytes, c.curve(v)) : v;
                        EXPECT_NEAR(got.at(x, y, ch), want, 1e-6) << x << "," << y << " " << ch;
                    }
            EXPECT_EQ(m.text(), "");
        }
}

TEST_F(LookupFileScript, UnreadableTablesLeaveTheChannelsAlone) {
    const std::string oneRow = table("one.lut", "0.5 0.5 0.5\n");
    const std::string missing = tmp / "nowhere.lut";
    // A name that is no table file (an endless stream of zero bytes) ends at its first row.
    for (const std::string& path : {missing, oneRow, std::string("/dev/zero")}) {
        MessageCapture m;
        ZuiIPlug* plate = KitGen("6", "4", "4", "15", "", "", "", "", "", "", "", "", "", "");
        ZuiIPlug* out = LookupFile(plate, path.c_str(), "rgba");
        ZuiLookupFile* node = made(out);
        const PulledFrame in = pullFrame(plate), got = pullFrame(out);
        EXPECT_EQ(got.v, in.v) << path;
        EXPECT_EQ(m.text(),
                  "Could not read lookup file " + path + ".  Color expressions set to default.\n");
        EXPECT_TRUE(node->pFileName()->hasError());
        // A selected channel without a table, and a value that is no number, come back as
        // they went.
        EXPECT_FLOAT_EQ(node->fofx(0.3f, 3), 0.3f);
    }
    MessageCapture m;
    ZuiIPlug* out = LookupFile(KitGen("6", "4", "4", "15", "", "", "", "", "", "", "", "", "", ""),
                               table("nan.lut", "1 1 1\n0 0 0\n").c_str(), "rgb");
    made(out)->defId(3)->asString();
    EXPECT_FLOAT_EQ(made(out)->fofx(0.25f, 3), 0.75f);
    EXPECT_TRUE(std::isnan(made(out)->fofx(NAN, 3)));
    EXPECT_FALSE(made(out)->pFileName()->hasError());
}

TEST_F(LookupFileScript, ARewrittenFileGivesNewIdsAndPixels) {
    MessageCapture m;
    const std::string path = table("changing.lut", "0 0 0\n1 1 1\n");
    ZuiIPlug* plate = KitGen("6", "4", "1", "15", "", "", "", "", "", "", "", "", "", "");
    ZuiIPlug* out = LookupFile(plate, path.c_str(), "rgb");
    ZuiLookupFile* node = made(out);
    const ZuiName id = node->getPlug("_fileId")->asString(), image = out->getCacheId();
    EXPECT_NE(std::string(id.text()).find(path), std::string::npos) << id.text();
    const PulledFrame in = pullFrame(plate), before = pullFrame(out);
    EXPECT_EQ(before.v, in.v);

    writeFile(path, "1 1 1\n0 0 0\n");
    // A modification time of its own, whatever the clock's resolution.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    struct utimbuf times = {st.st_atime, st.st_mtime + 10};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    node->bgnExec();
    EXPECT_NE(node->getPlug("_fileId")->asString(), id);
    EXPECT_NE(out->getCacheId(), image);
    const PulledFrame after = pullFrame(out);
    EXPECT_DOUBLE_EQ(after.at(1, 1, 3), 1 - in.at(1, 1, 3));
    // Nothing changed on disk: the same identity.
    node->bgnExec();
    EXPECT_TRUE(node->getPlug("_fileId")->isValid());
    EXPECT_EQ(m.text(), "");
}

TEST_F(LookupFileScript, SavedStatementLoadsBackToTheSameImage) {
    MessageCapture m;
    const std::string path = table("saved.lut", "1 1 1 1\n0 0 0 0\n");
    load(doc, "Plate = KitGen(\"6\", \"4\", \"2\", \"15\");\n"
              "F = LookupFile(Plate, \"" +
                  path + "\", \"ra\");\n");
    ZuiIPlug* out = outOf(doc, "F");
    ASSERT_NE(out, nullptr) << m.text();
    const ZuiName id = out->getCacheId();
    EXPECT_NE(id, outOf(doc, "Plate")->getCacheId());
    const std::string text = save(doc);
    EXPECT_NE(text.find("F = LookupFile(Plate, \"" + path + "\", \"ra\");"), std::string::npos)
        << text;
    expectReloads(text, {"Plate", "F"}, {outOf(doc, "Plate")->getCacheId(), id});
}

} // namespace
