// Runs of the built orvx: version and help, the messages and exit statuses of bad command
// lines, script-function options with their texts, scripts loaded, saved and rendered in
// batch over the test operators of this directory's start-up folder, the progress line, the
// environment the run gives its children, what -preview may delete, the file inputs and
// outputs, a TIFF sequence blurred from end to end, checked with independent tools, a copy
// of the image loading a plug-in by bare name, and the Cache node in memory and on disk.
#include "FLsystem.h"
#include "ILimage.h"
#include "orvx_run.h"
#include "ppm_image.h"
#include "tool_pixels.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const banner = "Velar Works Orvik v2.42.1002\n";

// The banner once, then the list of the plug-ins loaded. These runs stage no plug-in of their
// own (the test library of the start-up folder registers operators only): the list is the
// installation's.
void expectBannerOnce(const std::string& err) {
    EXPECT_EQ(err.rfind(banner, 0), 0u) << err;
    EXPECT_EQ(count(err, "Velar Works"), 1u) << err;
    const std::string rest = err.substr(std::min(err.size(), std::strlen(banner)));
    EXPECT_EQ(rest, stagedPlugins()) << err;
}

TEST_F(Orvx, VersionPrintsTheBannerOnce) {
    Result r = run({"-version"});
    EXPECT_EQ(r.status, 0) << r.err;
    expectBannerOnce(r.err);
    r = run({"-version", "-ver"}); // a unique prefix, no warning; still one banner
    EXPECT_EQ(r.status, 0);
    expectBannerOnce(r.err);
}

// A copy of the install image elsewhere runs: the program finds its libraries through its
// run path, and a plug-in named bare, without its suffix, is loaded from the copy's lib
// folder.
TEST_F(Orvx, StagedImageLoadsAPluginByBareName) {
    namespace fs = std::filesystem;
    const fs::path copy = dir / "image";
    program = copyImage(copy);
    fs::copy_file(ZU_TEST_PLUGIN, copy / "lib/libzutestplugin.so");
    writeFile(dir / "load.orv", "loadPlugin(\"libzutestplugin\");\n");

    Result r = run({"-exec", dir / "load.orv", "-version"},
                   {{"ZU_INCLUDE_PATH", (copy / "include").string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    // The staged plug-ins load with the start-up code, before the script loads its own.
    EXPECT_EQ(r.err, std::string(banner) + stagedPlugins() + "TestPlugin\n");
}

TEST_F(Orvx, ScriptsBindTheProgramsOwnFunctions) {
    const std::string script = dir / "own.orv";
    writeFile(script, "extern \"C\" void ZuiPrintOrvikVersion();\nZuiPrintOrvikVersion();\n");
    Result r = run({"-exec", script, "-version"});
    EXPECT_EQ(r.status, 0) << r.err;
    // printed by the script, and not again by the option
    EXPECT_EQ(r.err, std::string(banner) + stagedPlugins());
}

TEST_F(Orvx, HelpListsTheOptionsInColumns) {
    Result r = run({"-help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("    -exec             <script name>\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("    -t                <time range>\n"), std::string::npos);
    EXPECT_NE(r.err.find("    -node             <name> [...]\n"), std::string::npos);
    EXPECT_NE(r.err.find("    -crop             <left> <bottom> <right> <top>\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("    -orvxsource       <width> <height> [fail]\n"), std::string::npos);
    EXPECT_NE(r.err.find("    -view             [zoom]\n"),
              std::string::npos); // installed start-up
    for (const char* hook : {"-select", "-mask", "-ignore"})
        EXPECT_NE(r.err.find(std::string("    ") + hook + " "), std::string::npos) << hook;
    for (const char* hidden : {"-preview", "-sequential", "-depthfirst", "-setcwd"})
        EXPECT_EQ(r.err.find(std::string("    ") + hidden + " "), std::string::npos) << hidden;

    // It opens with how words become calls and how a second image is named.
    EXPECT_EQ(r.err.rfind("usage: orvx ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("    orvx -fi bg.tif -fi fg.tif -rotate 30 -over bg.tif -fo comp.tif\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("docs/reference/"), std::string::npos);

    // Several options hold the word: their usage lines alone.
    r = run({"-help", "fldr"});
    EXPECT_EQ(r.err, "    -fldr             <field rendering>\n");
    r = run({"-help", "zzzq"});
    EXPECT_EQ(r.err, "no option holds \"zzzq\"\n");
    EXPECT_EQ(r.status, 0);
}

// One option at length: its usage, its script form with the defaults, the comment of its
// start-up declaration, and an example line that runs.
TEST_F(Orvx, HelpOfOneOptionShowsDefaultsAndAnExample) {
    Result r = run({"-help", "over"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "    -over             <Background> [clipMode] [preMultiply] [addMattes]\n"
              "\n"
              "    Over(image Foreground, image Background, string clipMode = \"0\",\n"
              "         string preMultiply = \"0\", string addMattes = \"0\")\n"
              "\n"
              "    The Foreground laid over the Background through its alpha; preMultiply "
              "multiplies the\n"
              "    Foreground's colour by its alpha first, addMattes adds the two alphas.\n"
              "\n"
              "    Foreground is the image made last on the command line.\n"
              "\n"
              "example:\n"
              "    orvx fg.tif -over bg.tif -fo out.tif\n");
    // Upper case and a unique part of the name find the option too; an option without
    // a script function shows its usage line. Each -help word is one option's help.
    Result more = run({"-help", "OVER", "-help", "savescr", "-help", "rotate", "-help", "crop",
                       "-help", "color", "-help", "addtext", "-help", "fit"});
    EXPECT_EQ(more.err.rfind(r.err, 0), 0u) << more.err;
    EXPECT_NE(more.err.find("\n    -savescript       <script name>\n    -rotate "),
              std::string::npos)
        << more.err;

    // The examples, and that they run: the images they read are made by the first.
    const char* const examples[] = {
        "orvx -color 320 180 1 0.5 -fo out.tif",
        "orvx in.tif -rotate 30 -fo out.tif",
        "orvx in.tif -crop 10 10 200 150 -fo out.tif",
        "orvx fg.tif -over bg.tif -fo out.tif",
        // No font is named by default, and a box of no height holds nothing: the examples
        // name the font the system ships and give the height.
        "orvx in.tif -addtext Orvik DejaVuSans -fo out.tif",
        "orvx in.tif -fit 360 240 -fo out.tif",
    };
    for (const char* example : examples)
        EXPECT_NE(more.err.find(std::string("example:\n    ") + example + "\n"), std::string::npos)
            << example;
    for (const char* example : {examples[0], examples[2], examples[3], examples[4], examples[5]}) {
        std::vector<std::string> words;
        std::istringstream in(example);
        for (std::string w; in >> w;) words.push_back(w);
        words.erase(words.begin());
        for (std::string& w : words)
            if (w.size() > 4 && w.compare(w.size() - 4, 4, ".tif") == 0) w = dir / w;
        std::filesystem::remove(dir / "out.tif");
        words.insert(words.end(), {"-t", "1"});
        r = run(words);
        EXPECT_EQ(r.status, 0) << example << "\n" << r.err;
        ASSERT_TRUE(exists(dir / "out.tif")) << example;
        if (example == examples[0])
            for (const char* f : {"in.tif", "fg.tif", "bg.tif"})
                std::filesystem::copy_file(dir / "out.tif", dir / f);
    }
}

TEST_F(Orvx, BadCommandLinesFailWithTheirMessages) {
    struct Case {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"-nosuchopt"}, "error: unknown function -nosuchopt\n"},
        {{"-exec"},
         "error: missing argument for function exec\nusage:\n\n"
         "    -exec             <script name>\n"},
        {{"-orvxsource", "8", "8", "-label", "1abc"}, "error: invalid label name: 1abc\n"},
        {{"-label", "ok"}, "error: label: no node to label\n"},
        // A node already has the name: a file's node is named after its file.
        {{"bg.tif", "-label", "bg"}, "error: label: name already taken: bg\n"},
        {{"-orvxsource", "8", "8", "-label", "src", "-orvxsource", "8", "8", "-label", "src"},
         "error: label: name already taken: src\n"},
    };
    for (const Case& c : cases) {
        Result r = run(c.words);
        EXPECT_EQ(r.status, 1) << c.words[0];
        EXPECT_EQ(r.err, c.err) << c.words[0];
    }
}

TEST_F(Orvx, PrefixesExactNamesAndAmbiguity) {
    // -v is verbosity although -vv and -version begin with v; -f runs the first of its six.
    Result r = run({"-orvxsource", "8", "8", "-v", "-noexec"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = run({"-orvxsource", "8", "8", "-f", "-noexec"});
    EXPECT_EQ(r.err, "warning: -f ambiguous: could be fade, fast, fft1d, fht1d, fi, field, filein, "
                     "fileout, fit, fldr, flip, flop, fo, focusmap, fps or fullscreen\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Orvx, StringArgumentsReachTheFunctionUnchanged) {
    const std::string tricky = "say \"hi\" \\ there\\n";
    Result r = run({"-orvxsource", "8", "8", "-orvxecho", tricky, "-orvxe", "plain", "-noexec"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), tricky + "\nplain\n");
}

TEST_F(Orvx, ExecRendersTheFramesOfTheFileOutputs) {
    const std::string script = comp("comp.orv");
    Result r = run({"-exec", script, "-t", "1-10"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = frames();
    ASSERT_EQ(lines.size(), 10u) << r.err;
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(lines[size_t(i)].find("frame=" + std::to_string(i + 1) +
                                        " last=" + (i == 9 ? "1" : "0") + " w=64 "),
                  0u)
            << lines[size_t(i)];
    }
}

// The media database is read at start-up and written at exit only when it changed; under the
// default media root "T:/HesperMedia", a relative path here, nothing is made on disk.
TEST_F(Orvx, MediaDatabaseMakesNothingAndKeepsAnUnchangedFile) {
    Result r = run({"-exec", comp("comp.orv"), "-t", "1-2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(dir / "T:"));

    const std::string db = dir / "T:/HesperMedia/ZUDBCache/ZU_MediaDB.txt";
    const std::string text = "#\r\n# Velar Works Media Database\r\n#\r\nZUMD: v1.1\r\n"
                             "NUMPERSISTENTRIES: 1\r\nP 0 key\r\n\r\nNUMENTRIES: 1\r\n"
                             "E 0 \"T:/HesperMedia/ZUDBCache/000000/000000_x_1\" 5\r\n";
    ASSERT_TRUE(std::filesystem::create_directories(dir / "T:/HesperMedia/ZUDBCache"));
    writeFile(db, text);
    r = run({"-exec", comp("comp.orv"), "-t", "1-2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(db), text);
}

TEST_F(Orvx, FailuresWhileRenderingEndWithStatusOne) {
    // A source that cannot read.
    Result r = run({"-exec", comp("missing.orv", 1), "-t", "1-3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Src: cannot read frame 1\n"), std::string::npos) << r.err;
    // An output that cannot write.
    const std::string bad = dir / "bad.orv";
    writeFile(bad, "Src = OrvxSource(\"8\", \"8\", \"0\");\nWrite = OrvxWrite(Src, \"" +
                       dir / "no/such/dir/x" + "\");\n");
    r = run({"-exec", bad, "-t", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Write: cannot write "), std::string::npos) << r.err;
}

// A lookup that folds the one before it connects its input anew when it is first described,
// while the first frame renders; that change stops the frame, which is rendered again: every
// frame of the range is written, as without the nodes that fold, and the run succeeds.
TEST_F(Orvx, AFrameStoppedByAChangeOfTheScriptIsRenderedAgain) {
    const std::string body = "A = Color(64, 32, 2, 0.5, 0.25, 0.1, 1);\n"
                             "Out = FileOut(Flop(A), \"" +
                             dir / "out.#.tif" + "\");\n";
    const std::string folded =
        renderedFile("folding.orv",
                     "B = Color(64, 32, 1, 0.2, 0.4, 0.6, 1);\nC = ContrastRGB(B);\n"
                     "Sum = IAdd(B, C);\nBg = SetBGColor(C);\n" +
                         body,
                     {"-t", "1-2"});
    const std::string second = readFile(dir / "out.0002.tif");
    EXPECT_FALSE(folded.empty());
    EXPECT_EQ(folded, renderedFile("plain.orv", body, {"-t", "1-2"}));
    EXPECT_EQ(second, readFile(dir / "out.0002.tif"));
}

// Nodes that no output reads change nothing in the file written, though they share its images
// and wire themselves as they are first described, in the middle of the render.
TEST_F(Orvx, UnwrittenNodesChangeNothingInTheFileWritten) {
    const struct {
        const char* source;    // after Src
        const char* unwritten; // the nodes no output reads
        const char* written;   // the image written
        const char* frames;
    } cases[] = {
        // An image read twice by one node (a displacement's Foreground and Background) from a
        // node whose own input also feeds another node: the other comes first in the render,
        // before the displacement has said what it asks.
        {"Deep = Bytes(Src);", "Other = Flop(Src);", "DisplaceX(Deep, Deep)", "1"},
        // A depth conversion folding another branch's conversion puts a fan-out in front of
        // that conversion's input while the requests are worked out: the blur feeding it was
        // asked for nothing, kept that answer, and the blurred part came out as background.
        {"Soft = Bytes(Blur(Src, 3), 2);", "Unwritten = DisplaceX(Src, Soft);", "Over(Soft, Src)",
         "1"},
        // A node reading its reference as it describes itself (RangeMatch), behind a resize,
        // reads the written image through the fan-out that is working out what its readers ask
        // ("too many recursive evaluations").
        {"", "Small = Resize(RangeMatch(Src, Src), 32, 24);", "Flop(Src)", "1"},
        // A rotation pulls its rows as a node beside it folds the lookup they share: its
        // identity changes in the middle of the pull, which dropped the cells being written
        // into (a crash). The frame is stopped and rendered again.
        {"Half = Mult(Src, 0.5);", "Unwritten = ISub(Src, Half);", "Rotate(Half, 15)", "1-2"},
    };
    for (const auto& c : cases) {
        const std::string source =
            std::string("Src = Color(64, 48, 1, 0.5, 0.25, 0.1, 0.5);\n") + c.source + "\n";
        const std::string out =
            std::string("Write = FileOut(") + c.written + ", \"" + dir / "out.#.tif" + "\");\n";
        const std::string with =
            renderedFile("both.orv", source + c.unwritten + "\n" + out, {"-t", c.frames});
        const std::string last = readFile(dir / "out.0002.tif");
        EXPECT_FALSE(with.empty()) << c.unwritten;
        EXPECT_TRUE(with == renderedFile("alone.orv", source + out, {"-t", c.frames}))
            << c.unwritten;
        EXPECT_TRUE(last == readFile(dir / "out.0002.tif")) << c.unwritten;
    }
}

// Rendering the outputs one at a time sets every output's request back once the frame is
// written; a file input that nothing reads hears of it and raises the interrupt. That comes
// after the frame: it is not rendered again, and the run ends well.
TEST_F(Orvx, AChangeRaisedOnceTheFrameIsWrittenDoesNotStopIt) {
    const std::string make = dir / "make.orv", script = dir / "read.orv";
    writeFile(make,
              "Out = FileOut(Color(64, 48, 1, 0.5, 0.25, 0.1, 1), \"" + dir / "in.tif" + "\");\n");
    Result r = run({"-exec", make, "-t", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    writeFile(script, "A = FileIn(\"" + dir / "in.tif" + "\");\nUnread = FileIn(\"" +
                          dir / "in.tif" + "\");\nOut = FileOut(A, \"" + dir / "out.#.tif" +
                          "\");\n");
    for (const char* mode : {"-sequential", "-v"}) {
        r = run({mode, "-exec", script, "-t", "1-2"});
        EXPECT_EQ(r.status, 0) << mode << "\n" << r.err;
        EXPECT_EQ(r.err.find("stopped"), std::string::npos) << mode << "\n" << r.err;
        EXPECT_TRUE(exists(dir / "out.0002.tif")) << mode;
    }
}

// The image's size named in a per-pixel expression: reading it analyses the node's expressions
// anew while its workers are being set up, which dropped the workers under the set-up (a
// crash). Each renders as with the size written out.
TEST_F(Orvx, APerPixelExpressionMayNameTheImageSize) {
    const std::string source = "Src = Color(64, 48, 1, 0.5, 0.25, 0.1, 0.5);\n";
    const std::pair<const char*, const char*> cases[] = {
        {"ColorX(Src, \"x/width\")", "ColorX(Src, \"x/64\")"},
        {"ColorX(Src, \"r\", \"g\", \"b\", \"a\", \"z+width\")",
         "ColorX(Src, \"r\", \"g\", \"b\", \"a\", \"z+64\")"},
        {"WarpX(Src, \"1\", \"x\", \"y+height/48\")", "WarpX(Src, \"1\", \"x\", \"y+1\")"},
        {"LayerX(Src, Src, \"r*width/128\")", "LayerX(Src, Src, \"r*0.5\")"},
    };
    for (const auto& c : cases) {
        std::string files[2];
        for (int k = 0; k < 2; k++) {
            const std::string script = dir / "size.orv";
            writeFile(script, source + "Write = FileOut(" + (k ? c.second : c.first) + ", \"" +
                                  dir / "out.#.tif" + "\");\n");
            Result r = run({"-exec", script, "-t", "1"});
            EXPECT_EQ(r.status, 0) << c.first << "\n" << r.err;
            EXPECT_EQ(r.err, "") << c.first;
            files[k] = readFile(dir / "out.0001.tif");
        }
        EXPECT_FALSE(files[0].empty()) << c.first;
        EXPECT_TRUE(files[0] == files[1]) << c.first;
    }
}

// An image in common with itself is that image, whatever channels are asked of it: whether a
// colour is common takes red, green and blue together, so both inputs are read in full even
// for red alone (they were read for red only, and the rest compared was whatever memory held).
TEST_F(Orvx, CommonReadsEveryChannelItCompares) {
    renderedFile("make.orv", "Write = FileOut(Color(64, 48, 1, 0.5, 0.25, 0.75, 1), \"" +
                                 dir / "in.tif" + "\");\n");
    const std::string in = "A = FileIn(\"" + dir / "in.tif" + "\");\n";
    const std::string out = ", \"r\"), \"" + dir / "out.#.tif" + "\");\n";
    const std::string common =
        renderedFile("both.orv", in + "Write = FileOut(Set(Common(A, A)" + out);
    EXPECT_FALSE(common.empty());
    EXPECT_TRUE(common == renderedFile("alone.orv", in + "Write = FileOut(Set(A" + out));
}

// A blur of a RangeMatch of two files: the blur's image cache decides as the first strip is
// pulled through it, and had the caches nearer the output decide first, which asked again what
// that very pull was working out ("too many recursive evaluations"). Rendered together and one
// output at a time, the same file.
TEST_F(Orvx, ACacheDecidingAsAStripIsPulledLeavesTheOthersToDecideOnTheirOwn) {
    const std::string make = dir / "make.orv", script = dir / "match.orv";
    writeFile(make, "A = FileOut(Color(64, 48, 4, 0.5, 0.25, 0.75, 1), \"" + dir / "a.tif" +
                        "\");\nB = FileOut(Color(64, 48, 4, 0.2, 0.4, 0.6, 0.8), \"" +
                        dir / "b.tif" + "\");\n");
    ASSERT_EQ(run({"-exec", make, "-t", "1"}).status, 0);
    writeFile(script, "A = FileIn(\"" + dir / "a.tif" + "\");\nB = FileIn(\"" + dir / "b.tif" +
                          "\");\nWrite = FileOut(Blur(RangeMatch(A, B), 2), \"" +
                          dir / "out.#.tif" + "\");\n");
    std::string files[2];
    for (int k = 0; k < 2; k++) {
        Result r = run({k ? "-sequential" : "-v", "-exec", script, "-t", "1"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
        files[k] = readFile(dir / "out.0001.tif");
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(Orvx, SaveScriptSavesAndRendersNothing) {
    const std::string saved = dir / "saved.orv";
    Result r =
        run({"-orvxsource", "16", "8", "-orvxwrite", dir / "frames.txt", "-savescript", saved});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("OrvxSource1 = OrvxSource(16, 8, 0);"), std::string::npos) << text;
    EXPECT_NE(text.find("OrvxWrite(OrvxSource1, \"" + dir / "frames.txt"), std::string::npos)
        << text;
    EXPECT_FALSE(exists(dir / "frames.txt"));

    // The saved statements load back into the same script.
    const std::string again = dir / "again.orv";
    r = run({"-script", saved, "-savescript", again});
    EXPECT_EQ(r.status, 0) << r.err;
    auto body = [](const std::string& t) { return t.substr(t.find("OrvxSource1 =")); };
    EXPECT_EQ(body(readFile(again)), body(text));
}

TEST_F(Orvx, CropsAreOptions) {
    const std::string saved = dir / "crops.orv";
    Result r =
        run({"-orvxsource", "64", "32", "-crop",     "1", "2", "30", "20", "-window",     "0",
             "0",           "8",  "8",  "-viewport", "0", "0", "4",  "4",  "-savescript", saved});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(saved);
    for (const char* cls : {"= Crop(", "= Window(", "= Viewport("})
        EXPECT_NE(text.find(cls), std::string::npos) << cls << "\n" << text;
}

// The operators built so far are options of their lower-case names, and their saved
// statements load back into the same script.
TEST_F(Orvx, OperatorsAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-bytes", "5", "-conform", "32", "16", "1", "rgba", "-flop", "-flip", "-setdod", "100",
         "20", "10", "50", "-setdod", "4", "-orient", "1", "0", "1", "-fit", "32", "20"},
        {"= Bytes(", "= Conform(", "= Flop(", "= Flip(", "= SetDOD(Flip1, 100, 20, 10, 50);",
         "= SetDOD(SetDOD1, 4, dod[2], dod[1], dod[3]);",
         "= Orient(SetDOD2, 1, 0, 1);", "= Fit(Orient1, 32, 20, \"default\", \"default\", 1);"});
    // The corner pin: the corners given, the rest at their defaults.
    expectOptionsSaveAndReload({"-cornerpin", "2", "3", "60", "1", "62", "30", "1", "28"},
                               {"= CornerPin(OrvxSource1, 2, 3, 60, 1, 62, 30, 1, 28,",
                                "\"default\", \"default\", 0, 1, 0, 1, 0, 0, time);"});
}

// Every option that makes a node and needs no argument, chained after one another with their
// defaults: the saved script loads back and saves the same statements, the node of -cache
// (saved under its class name) among them. The options come from the help's list, so an
// operator added later is held to it too.
TEST_F(Orvx, EveryOperatorOptionWithItsDefaultsSavesAndReloads) {
    Result r = run({"-help"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Words of the program itself, and outputs to devices and windows: they make no node of
    // the script, or need what a test run lacks.
    const std::set<std::string> skipped = {"-defaultsettings",
                                           "-doc",
                                           "-doclite",
                                           "-fast",
                                           "-fullscreen",
                                           "-gui",
                                           "-h",
                                           "-help",
                                           "-nocache",
                                           "-noexec",
                                           "-nomarketinghypegui",
                                           "-v",
                                           "-version",
                                           "-vv",
                                           "-view",
                                           "-monitor",
                                           "-vtrout",
                                           "-vtrfileout",
                                           "-vtrin"};
    std::vector<std::string> options;
    std::istringstream lines(r.err.substr(r.err.find("\noptions:\n") + 1));
    std::string line, entry;
    auto take = [&] {
        if (entry.empty() || entry.find('<') != std::string::npos) return;
        const std::string name = entry.substr(0, entry.find(' '));
        if (!skipped.count(name)) options.push_back(name);
    };
    while (std::getline(lines, line)) {
        if (line.rfind("    -", 0) == 0) {
            take();
            entry = line.substr(4);
        } else if (!entry.empty()) {
            entry += line;
        }
    }
    take();
    ASSERT_GT(options.size(), 100u) << r.err;
    expectOptionsSaveAndReload(options, {"= ZuiICache("});
}

// The generators are options too: Black saves as Color with the zero colour, and XGLRender
// keeps its drawing code.
TEST_F(Orvx, GeneratorsAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-black", "64", "32", "1", "-color", "64", "32", "2", "1", "0.5", "0", "1", "0",
         "-xglrender", "64", "32", "1",
         "xglColor3f(1,0,0); xglBegin(10); xglVertex2f(1,1); xglVertex2f(9,1); "
         "xglVertex2f(9,9); xglEnd()"},
        {"= Color(64, 32, 1, 0, 0, 0, 0, 0);", "= Color(64, 32, 2, 1, 0.5, 0, 1, 0);",
         "= XGLRender(64, 32, 1, {{ xglColor3f(1,0,0); xglBegin(10); xglVertex2f(1,1); "
         "xglVertex2f(9,1); xglVertex2f(9,9); xglEnd() }});"});
}

// The tracker of the tracking plug-in, loaded from the start-up folder, is an option too.
TEST_F(Orvx, TrackerIsAnOption) {
    expectOptionsSaveAndReload({"-tracker", "1-50", "1/16", "luminance", "0.75",
                                "use start frame", "0.5", "stop", "0", "1"},
                               {"= Tracker(OrvxSource1, \"1-50\", \"1/16\", \"luminance\","});
}

// The keyer of the keyer plug-ins, in both its forms, is an option too; the older form saves
// as the current one.
TEST_F(Orvx, PrimatteIsAnOption) {
    expectOptionsSaveAndReload(
        {"-flop", "-primatte_v2", "OrvxSource1", "Flop1", "OrvxSource1", "Flop1", "OrvxSource1",
         "2", "1", "0", "0", "0", "r", "a", "0", "0", "0.5", "0", "-primatte", "Flop1",
         "OrvxSource1", "0", "1", "2", "1"},
        {"= Primatte_v2(Flop1, OrvxSource1, Flop1, OrvxSource1,",
         "Flop1, OrvxSource1, 2, 1, 0, 0, 0, \"r\", \"a\", 0, 0, 0.5, 0,",
         "= Primatte_v2(Primatte_v21, Flop1, 0, 0, OrvxSource1,",
         "0, 2, 0, 1, 2, 1, \"a\", \"a\", 0, 0, 0, 0, 1, 1, 0, 0, 0, "
         "\"80000WDcsu@B80aKCCG0@000020000036\");"});
}

// The Keylight keyer, declared by its plug-in when the start-up code loads it, is an option
// in both its forms; the older one saves as the current one.
TEST_F(Orvx, KeylightIsAnOption) {
    expectOptionsSaveAndReload(
        {"-flop", "-keylight_1v4", "OrvxSource1", "Flop1", "OrvxSource1", "status", "0.1", "0.2",
         "0.8", "-keylight_1v3", "Flop1", "OrvxSource1"},
        {"= Keylight_1v4(Flop1, OrvxSource1, Flop1, OrvxSource1,",
         "\"status\", 0.1, 0.2, 0.8, 0.0, 0.5,",
         "= Keylight_1v4(Flop1, Keylight_1v41, OrvxSource1,", "0, \"composite\", 0.0, 0.0, 0.9,"});
}

// The roto shape of the roto plug-in, declared when the start-up code loads it, is an option
// that takes every word up to the next option: its settings, then the texts of its saved
// shapes (here the old form's shape keys and an empty shape-data text). It saves in the
// versioned form, its one empty shape in build mode (editState 4 + 32 + 128).
TEST_F(Orvx, RotoShapeIsAnOption) {
    expectOptionsSaveAndReload({"-rotoshape", "64", "32", "1", "0", "0", "0", "1", "2", "2", "30",
                                "16", "0", "0.5", "0", "0", "9", ""},
                               {"= RotoShape(64, 32, 1, \"v1.1\", 0, 0, 0, 1, 2, 2, 30,",
                                "16, 0, 0.5, 0, 164, \"_QSShape0\","});
}

// The curve mix of the roto plug-in is an option too; its curves keep their declared
// defaults.
TEST_F(Orvx, AddMixIsAnOption) {
    expectOptionsSaveAndReload(
        {"-flop", "-addmix", "OrvxSource1", "0", "1"},
        {"= AddMix(Flop1, OrvxSource1, 0, 1, HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1),",
         "HermiteV(x,1,[0,50,50]@0,[1,50,50]@1));"});
}

// The hue nodes of the roto plug-in are options; missing curves take the flat default, and
// CHue saves as HueCurves.
TEST_F(Orvx, HueNodesAreOptions) {
    expectOptionsSaveAndReload(
        {"-huecurves", "0.5", "1", "1", "1", "1", "1", "0", "-chue", "-huekey", "1", "0", "0",
         "1", "0"},
        {"= HueCurves(OrvxSource1, 0.5, 1, 1, 1, 1, 1, 0, HermiteV(xhue,0,[1,0,0]@0,",
         "= HueCurves(HueCurves1, HermiteV(xhue,0,[1,0,0]@0,",
         "= HueKey(HueCurves2, 1, 0, 0, 1, 0, 0.1, 0.1, 0.1, 0.1,", "1, 1, 0);"});
}

// The colour lookups of the roto plug-in are options too, their settings in plug order.
TEST_F(Orvx, ColorMatchAndCCorrectAreOptions) {
    expectOptionsSaveAndReload({"-colormatch", "0", "0", "0", "0", "0.1", "-ccorrect", "2"},
                               {"= ColorMatch(OrvxSource1, 0, 0, 0, 0, 0.1, gLowS,",
                                "= CCorrect(ColorMatch1, 2, 1, 1, 1, 1,"});
}

// The stabiliser is an option, its 22 settings as the short form of its script function.
TEST_F(Orvx, StabilizeIsAnOption) {
    expectOptionsSaveAndReload({"-stabilize", "1", "0", "1 point", "11", "12", "1", "0", "21",
                                "22", "0", "1", "31", "32", "41", "42", "box", "box", "srt", "0",
                                "1", "0", "5"},
                               {"= Stabilize(OrvxSource1, 1, 0, \"1 point\", 11, 12,"});
}

// The match mover is an option: the image made last is its foreground, the next word names
// its background, then its 30 settings as the short form of its script function; it saves in
// the full form with its version.
TEST_F(Orvx, MatchMoveIsAnOption) {
    expectOptionsSaveAndReload({"-flop", "-matchmove", "OrvxSource1", "1", "1 point", "11", "12",
                                "1", "0", "21", "22", "0", "1", "31", "32", "41", "42", "0", "0",
                                "64", "0", "64", "32", "0", "32", "box", "box", "0", "1", "0",
                                "1", "Over", "0"},
                               {"= MatchMove(Flop1, OrvxSource1, 1, \"1 point\", 11,",
                                "\"Over\", 0, \"v1.1\","});
}

// The video-tape input is an option too: it reads no image.
TEST_F(Orvx, VtrInIsAnOption) {
    expectOptionsSaveAndReload({"-vtrin", "0", "0", "25 FPS", "00:00:04:00", "00:00:06:00",
                                "00:00:02:00", "R1", "C1", "VtrInMagicV001", "P"},
                               {"= VTRIn(0, 0, \"25 FPS\", \"00:00:04:00\","});
}

// The video-tape output is an option too, reading the image made last.
TEST_F(Orvx, VtrOutIsAnOption) {
    expectOptionsSaveAndReload({"-vtrout", "25 FPS", "00:00:04:00", "00:00:06:00", "00:00:02:00",
                                "0", "crop", "gaussian"},
                               {"= VTROut(OrvxSource1, \"25 FPS\", \"00:00:04:00\",",
                                "\"2:00\", 0, \"crop\", \"gaussian\");"});
    // Its file form builds a graph of other nodes, which the script saves.
    expectOptionsSaveAndReload({"-vtrfileout", "25 FPS", "00:00:00:00", "00:00:00:00",
                                "00:00:00:00", "1", "crop", "default", "list.txt", "720", "576"},
                               {"= Window(OrvxSource1,", "zufxGetDBFileName(\"list.txt\",time)",
                                "\"PAL 720x576\", 1"});
}

// The field swap and the zone plate are options too: SwapFields reads the image made last,
// ZonePlate reads none.
TEST_F(Orvx, FieldSwapAndZonePlateAreOptions) {
    expectOptionsSaveAndReload({"-swapfields", "-zoneplate", "64", "48", "2", "32", "24", "2",
                                "10", "0", "0", "0", "1", "1", "1", "1", "1", "-swapfields"},
                               {"= SwapFields(OrvxSource1);",
                                "ZonePlate1 = ZonePlate(64, 48, 2, 32, 24, 2, 10, 0,",
                                "= SwapFields(ZonePlate1);"});
}

// QuickShape is an option too: its settings, flags and vertices save as one statement.
TEST_F(Orvx, QuickShapeIsAnOptionAndReloads) {
    expectOptionsSaveAndReload({"-quickshape", "64", "32", "1", "0", "0", "0", "1", "1", "1",
                                "32", "16", "0", "0.5", "0", "128", "4", "4", "1", "0", "1", "0",
                                "1", "1", "40", "4", "1", "0", "1", "0", "1", "1", "20", "28",
                                "1", "0", "1", "0", "1", "1"},
                               {"= QuickShape(64, 32, 1, 0, 0, 0, 1, 1, 1, 32, 16,",
                                "0, 0.5, 0, 128, 4, 4, 1, 0, 1, 0, 1, 1, 40, 4,"});
}

// Text is an option too; its text is saved as a string.
TEST_F(Orvx, TextIsAnOptionAndReloads) {
    expectOptionsSaveAndReload({"-text", "64", "32", "1", "frame %f", "Nope"},
                               {"= Text(64, 32, 1, \"frame %f\", \"Nope\","});
    expectOptionsSaveAndReload({"-addtext", "over", "Nope", "30"},
                               {"= AddText(OrvxSource1, \"over\", \"Nope\", 30,"});
}

// The warps are options too: Bend reads the image made last, IDisplace and DisplaceX
// displace it by a node named on the command line; Bend's sampling count is not saved.
TEST_F(Orvx, WarpsAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-bend", "10", "5", "0", "90", "2", "-idisplace", "OrvxSource1", "10", "0", "0.5", "0",
         "r", "-displacex", "OrvxSource1", "1", "x+2*r", "y", "2"},
        {"= Bend(OrvxSource1, 10, 5, 0, 90);",
         "= IDisplace(Bend1, OrvxSource1, 10, 0, 0.5, 0, \"r\",",
         "= DisplaceX(IDisplace1, OrvxSource1, 1, x+2*r, y,"});
}

// The transform operators are options too; arguments not given keep the start-up defaults.
TEST_F(Orvx, TransformOptionsReload) {
    expectOptionsSaveAndReload(
        {"-pan", "10", "3", "-rotate", "30", "-scale", "0.5", "0.5", "-shear", "0.1", "-move2d",
         "1", "2", "5", "-move3d", "0", "0", "0", "10", "-move4x4", "1", "0", "0", "2", "0",
         "1", "0", "3", "0", "0", "1", "0", "0", "0", "0", "1"},
        {"= Pan(OrvxSource1, 10, 3, 0, 1, 0);", "= Rotate(Pan1, 30, 1,", "= Scale(Rotate1, 0.5, 0.5,",
         "= Shear(Scale1, 0.1, 0,", "= Move2D(Shear1, 1, 2, 5, 1, 1, 1,", "= Move3D(Move2D1, 0, 0, 0, 10,",
         "= Move4x4(Move3D1, 1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1,"});
}

// The analysis nodes are options too, each reading the image made last.
TEST_F(Orvx, AnalysisOptionsReload) {
    expectOptionsSaveAndReload({"-stat", "100", "50", "0", "-stat", "8", "8", "3", "rSum = rSum + r;",
                                "-histogram", "64", "32", "1", "-histogram", "16", "8", "0", "1",
                                "-plotscanline", "32", "16", "3", "-info"},
                               {"= Stat(OrvxSource1, 100, 50, 0, \"\");",
                                "= Stat(Stat1, 8, 8, 3, \"rSum = rSum + r;\");",
                                "= Histogram(Stat2, 64, 32, 1, 0);",
                                "= Histogram(Histogram1, 16, 8, 0, 1);",
                                "= PlotScanline(Histogram2, 32, 16, 3);", "= Info(PlotScanline1);"});
    // The field operators: Interlace reads a node named on the command line too.
    expectOptionsSaveAndReload({"-interlace", "OrvxSource1", "0", "1", "1", "-field", "1"},
                               {"= Interlace(OrvxSource1, OrvxSource1, 0, 1, 1);",
                                "= Field(Interlace1, 1);"});
}

// The gradients are options too, making images of their own.
TEST_F(Orvx, GradientOptionsReload) {
    expectOptionsSaveAndReload(
        {"-grad", "8", "6", "1", "0.5", "0.5", "1", "-ramp", "8", "6", "1", "1", "0.25", "1",
         "-rgrad", "8", "6", "1", "4", "3", "1", "2", "2", "0.5", "1", "-colorwheel", "8", "6",
         "1", "1", "0.5", "1", "0", "-checker", "8", "6", "1", "2", "3", "-rand", "8", "6", "1", "0.25", "7"},
        {"Grad1 = Grad(8, 6, 1, 0.5, 0.5, 1, 0,", "Ramp1 = Ramp(8, 6, 1, 1, 0.25, 1, 0, 0,",
         "RGrad1 = RGrad(8, 6, 1, 4, 3, 1, 2, 2, 0.5, 1, 0,",
         "ColorWheel1 = ColorWheel(8, 6, 1, 1, 0.5, 1, 0);", "Checker1 = Checker(8, 6, 1, 2, 3);",
         "Rand1 = Rand(8, 6, 1, 0.25, 7);"});
    // The fractals' counted lists reach their creators whole.
    expectOptionsSaveAndReload(
        {"-mandelbrot", "8", "6", "1", "20", "0", "0", "1", "0", "0", "0", "1", "1", "1",
         "-julia", "8", "6", "1", "20", "0", "0", "1", "-0.8", "0.156", "0", "0", "0", "1", "0",
         "0"},
        {"Mandelbrot1 = Mandelbrot(8, 6, 1, 20, 0, 0, 1, 0, 0, 0, 1, 1,",
         "Julia1 = Julia(8, 6, 1, 20, 0, 0, 1, -0.8, 0.156, 0, 0, 0, 1,"});
}

// The time operators are options too; Append saves as the transition it makes.
TEST_F(Orvx, TimeOptionsReload) {
    expectOptionsSaveAndReload(
        {"-timex", "10", "inPoint", "outPoint", "-timescale", "2", "-append", "OrvxSource1",
         "-transition", "OrvxSource1", "0", "dissolve"},
        {"TimeX1 = TimeX(OrvxSource1, 10, inPoint, outPoint);", "TimeScale1 = TimeScale(TimeX1, 2);",
         "Transition1 = Transition(TimeScale1, OrvxSource1, 0, \"cut\");",
         "Transition2 = Transition(Transition1, OrvxSource1, 0, \"dissolve\",",
         "0, HermiteV(x,1,[0,50,50]@0,[100,50,50]@100), \"rgba\");"});
}

// The warps are options too; arguments not given keep the start-up defaults.
TEST_F(Orvx, WarpOptionsReload) {
    expectOptionsSaveAndReload(
        {"-pincushion", "1", "0.5", "-rblur", "32", "16", "0", "20", "1", "1", "0.5",
         "-randomize", "1", "3", "2", "-turbulate", "2", "2", "8", "8", "2", "2", "-twirl", "0",
         "90", "1", "32", "16", "10", "-warpx", "1", "x+2", "y", "2"},
        {"= PinCushion(OrvxSource1, 1, 0.5, 0);",
         "= RBlur(PinCushion1, 32, 16, 0, 20, 1, 1, 0.5, 1, 0, 0);",
         "= Randomize(RBlur1, 1, 3, 2, 0, 0, 0);",
         "= Turbulate(Randomize1, 2, 2, 8, 8, 2, 2, 0, 0, 0);",
         "= Twirl(Turbulate1, 0, 90, 1, 32, 16, 10, 1, 1, 0);",
         "= WarpX(Twirl1, 1, x+2, y, 2, 0);"});
}

// The keyers are options too: given arguments are taken in order, the rest keep the
// start-up defaults, and the saved statements load back into the same script.
TEST_F(Orvx, KeyerOptionsReload) {
    expectOptionsSaveAndReload(
        {"-chromakey", "0.6", "0.1", "-spillsuppress", "0.9", "1.1", "1", "1", "-bsremove", "0.5"},
        {"= ChromaKey(OrvxSource1, 0.6, 0.1, 0.08, 0.5,",
         "= SpillSuppress(ChromaKey1, 0.9, 1.1, 1, 1);", "= BSRemove(SpillSuppress1, 0.5, 1);"});
}

// The composites are options too: the image made last is the Foreground, the Background (and
// KeyMix's key) a node named on the command line; the saved script loads back to the same
// statements.
TEST_F(Orvx, CompositesAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-flop",       "-over",
         "OrvxSource1", "0",
         "1",           "1",
         "-atop",       "OrvxSource1",
         "-inside",     "OrvxSource1",
         "1",           "-outside",
         "OrvxSource1", "-xor",
         "OrvxSource1", "0",
         "1",           "-screen",
         "OrvxSource1", "-keymix",
         "OrvxSource1", "Flop1",
         "0",           "r",
         "50",          "1"},
        {"= Over(Flop1, OrvxSource1, 0, 1, 1);", "= Atop(Over1, OrvxSource1, 0);",
         "= Inside(Atop1, OrvxSource1, 1);", "= Outside(Inside1, OrvxSource1, 0);",
         "= Xor(Outside1, OrvxSource1, 0, 1);", "= Screen(Xor1, OrvxSource1, 0);",
         "= KeyMix(Screen1, OrvxSource1, Flop1, 0, \"r\", 50, 1);"});
}

// The depth, matte-switch, constraint and layer composites are options too; -layer takes the
// operation's name and then its settings' values.
TEST_F(Orvx, DepthConstraintAndLayerAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-flop", "-zcompose", "OrvxSource1", "0", "1", "0.5", "-switchmatte", "OrvxSource1",
         "0", "g", "0", "1", "-constraint", "OrvxSource1", "0", "5", "10", "20", "3", "30", "0",
         "0", "0", "0", "0", "0", "rgb", "0", "0", "-layer", "OrvxSource1", "Mix", "1", "30",
         "rb", "-layer", "Flop1", "Under"},
        {"= ZCompose(Flop1, OrvxSource1, 0, 1, 0.5);",
         "= SwitchMatte(ZCompose1, OrvxSource1, 0, \"g\", 0,",
         "= Constraint(SwitchMatte1, OrvxSource1, 0, 5, 10,", "0, 0, \"rgb\", 0, 0);",
         "= Layer(Constraint1, OrvxSource1, \"Mix\", 1, 30, \"rb\");",
         "= Layer(Layer1, Flop1, \"Under\", 0, 0, 0);"});
}

// The arithmetic layer operators are options too, saved and loaded back.
TEST_F(Orvx, ArithmeticAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-flop",       "-iadd",  "OrvxSource1", "0",     "50",          "-isub",
         "OrvxSource1", "-isuba", "OrvxSource1", "1",     "25.5",        "-max",
         "OrvxSource1", "0",      "50",          "-min",  "OrvxSource1", "-mix",
         "OrvxSource1", "0",      "75",          "rgb",   "-imult",      "OrvxSource1",
         "0",           "50",     "1",           "-idiv", "OrvxSource1", "-common",
         "OrvxSource1", "0",      "2",           "0.1",   "0.1",         "0.1",
         "0.1"},
        {"= IAdd(Flop1, OrvxSource1, 0, 50);", "= ISub(IAdd1, OrvxSource1, 0, 100);",
         "= ISubA(ISub1, OrvxSource1, 1, 25.5);", "= Max(ISubA1, OrvxSource1, 0, 50);",
         "= Min(Max1, OrvxSource1, 0, 100);", "= Mix(Min1, OrvxSource1, 0, 75, \"rgb\");",
         "= IMult(Mix1, OrvxSource1, 0, 50, 1);", "= IDiv(IMult1, OrvxSource1, 0, 100, 1);",
         "= Common(IDiv1, OrvxSource1, 0, 2, 0.1, 0.1, 0.1, 0.1);"});
}

// The line filters are options too, saved and loaded back.
TEST_F(Orvx, LineFiltersAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-convolve", "rgb", "", "50", "-median", "rgb", "0.1", "1", "-emboss", "2", "30",
         "-dilateerode", "a", "3", "-3", "-defocus", "5", "5", "rgb", "80", "octagon"},
        {"= Convolve(OrvxSource1, \"rgb\", \"\", 50, 0);", "= Median(Convolve1, \"rgb\", 0.1, 1);",
         "= Emboss(Median1, 2, 30, 45);", "= DilateErode(Emboss1, \"a\", 3, -3, 0, 0, 0);",
         "= Defocus(DilateErode1, 5, 5, \"rgb\", 80, \"octagon\","});
}

// The lookups are options too: a chain of them, saved and loaded back.
TEST_F(Orvx, LookupsAreOptionsAndReload) {
    expectOptionsSaveAndReload({"-add", "0.25", "-mult", "2", "1", "0.5", "-brightness", "1.5",
                                "-fade", "0.75", "-gamma", "2", "-invert", "rgb"},
                               {"= Add(OrvxSource1, 0.25, 0, 0, 0, 0);",
                                "= Mult(Add1, 2, 1, 0.5, 1, 1);", "= Brightness(Mult1, 1.5);",
                                "= Fade(Brightness1, 0.75);", "= Gamma(Fade1, 2, 1, 1, 1);",
                                "= Invert(Gamma1, \"rgb\");"});
}

// The focus map and the row transforms are options too; arguments left out keep the
// start-up defaults.
TEST_F(Orvx, FocusMapAndRowTransformsAreOptionsAndReload) {
    expectOptionsSaveAndReload({"-focusmap", "10", "2", "6", "-fft1d", "-fht1d", "1"},
                               {"= FocusMap(OrvxSource1, 10, 2, 6, 0);", "= FFT1D(FocusMap1, 0);",
                                "= FHT1D(FFT1D1, 1);"});
}

// Film grain is an option too; arguments left out keep the start-up defaults.
TEST_F(Orvx, GrainIsAnOptionAndReloads) {
    expectOptionsSaveAndReload({"-grain", "2", "0.3", "7", "0.5", "0.1", "0.2", "0.25", "0.3",
                                "1", "1.5"},
                               {"= Grain(OrvxSource1, 2, 0.3, 7, 0.5, 0.1, 0.2, 0.25, 0.3,",
                                "1, 1.5, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,"});
}

// The expression lookups and the lookup file are options too; the saved expressions load
// back as the same texts.
TEST_F(Orvx, ExpressionLookupsAreOptionsAndReload) {
    const std::string table = dir / "invert.lut";
    writeFile(table, "1 1 1\n0 0 0\n");
    expectOptionsSaveAndReload({"-lookup", "1-x", "x", "x", "x*0.5", "-lookuphsv", "x+0.5",
                                "-lookuphls", "x", "x*0.5", "-lookupfile", table, "r"},
                               {"= Lookup(OrvxSource1, 1-x, x, x, x*0.5);",
                                "= LookupHSV(Lookup1, x+0.5, x, x, x);",
                                "= LookupHLS(LookupHSV1, x, x*0.5, x, x);",
                                "= LookupFile(LookupHLS1, \""});
}

// ColorX is an option too; its expressions are saved as texts and load back.
TEST_F(Orvx, ColorXIsAnOptionAndReloads) {
    expectOptionsSaveAndReload({"-colorx", "(r+g+b)/3", "g*0.5", "b", "1"},
                               {"= ColorX(OrvxSource1, (r+g+b)/3, g*0.5, b, 1, z);"});
}

// LayerX is an option too: the image made last is the Foreground, the Background a node
// named on the command line.
TEST_F(Orvx, LayerXIsAnOptionAndReloads) {
    expectOptionsSaveAndReload({"-flop", "-layerx", "OrvxSource1", "(r+r2)/2", "g*g2"},
                               {"= LayerX(Flop1, OrvxSource1, (r+r2)/2, g*g2, b, a, z);"});
}

TEST_F(Orvx, SelectTakesItsFurtherWordsAsImages) {
    const std::string saved = dir / "select.orv";
    Result r = run({"-orvxsource", "64", "32", "-flop", "-select", "2", "OrvxSource1", "Flop1",
                    "-savescript", saved});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("= Select(2, OrvxSource1, Flop1);"), std::string::npos) << text;
}

// The range, threshold and contrast lookups are options too.
TEST_F(Orvx, RangeLookupsAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-clamp",
         "0.1",
         "0",
         "0",
         "0",
         "0.9",
         "-compress",
         "0.25",
         "0",
         "0",
         "0",
         "0.5",
         "-expand",
         "0.5",
         "0",
         "0",
         "0",
         "0.5",
         "-solarize",
         "0.5",
         "1",
         "-threshold",
         "0.5",
         "0",
         "0",
         "0",
         "1",
         "0.2",
         "-contrastrgb",
         "2",
         "-1",
         "1",
         "1",
         "0.4"},
        {"= Clamp(OrvxSource1, 0.1, 0, 0, 0, 0.9, 1, 1, 1);",
         "= Compress(Clamp1, 0.25, 0, 0, 0, 0.5, 1, 1, 1);",
         "= Expand(Compress1, 0.5, 0, 0, 0, 0.5, 1, 1, 1);", "= Solarize(Expand1, 0.5, 1);",
         "= Threshold(Solarize1, 0.5, 0, 0, 0, 1, 0.2);",
         "= ContrastRGB(Threshold1, 2, -1, 1, 1, 0.4, 0.5, \n    0.5, 0.5, 0, 0, 0, 0);"});
}

// The film log lookups are options too.
TEST_F(Orvx, FilmLogLookupsAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-logc", "0", "0",  "0",   "95",  "680", "0.5", "1",       "20", "-delogc",   "0",
         "0",     "0", "95", "680", "0.5", "1",   "20",  "-logrgb", "1",  "-delogrgb", "1"},
        {"= LogC(OrvxSource1, 0, 0, 0, 95, 680, 0.5, 1, 20);",
         "= DelogC(LogC1, 0, 0, 0, 95, 680, 0.5, 1, 20);", "= LogRGB(DelogC1, 1, 0, 0, 90,",
         "= DelogRGB(LogRGB1, 1, 0, 0, 90,"});
}

// Range matching (the image made last matched to a node named on the command line), HSV
// adjustment and video-legal limiting are options too.
TEST_F(Orvx, MatchAdjustAndVideoSafeAreOptionsAndReload) {
    expectOptionsSaveAndReload({"-flop", "-rangematch", "OrvxSource1", "-adjusthsv", "0.1",
                                "0.25", "0.05", "0.1", "1", "-videosafe", "1", "1", "90", "95",
                                "2.2"},
                               {"= RangeMatch(Flop1, OrvxSource1);",
                                "= AdjustHSV(RangeMatch1, 0.1, 0.25, 0.05, 0.1, 1, \n    0, 0, 0,",
                                "= VideoSafe(AdjustHSV1, 1, 1, 90, 95, 2.2);"});
}

// The range colour corrector is an option too: its curves are expressions of x, saved bare.
TEST_F(Orvx, RangeColorCorrectIsAnOptionAndReloads) {
    expectOptionsSaveAndReload({"-rangecolorcorrect", "x*x", "x", "x", "x", "2"},
                               {"= RangeColorCorrect(OrvxSource1, x*x, x, x, \n    x, 2, 1, 1, 1, 0.5,"});
}

// Colour replacement and the compound colour corrector are options too.
TEST_F(Orvx, ColorReplaceAndColorCorrectAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-colorreplace", "1", "0.5", "0.25", "0", "0.75", "-colorcorrect", "v1.01", "x*x"},
        {"= ColorReplace(OrvxSource1, 1, 0.5, 0.25, 0, 0.75, \n    gSource, bSource, 0,",
         "= ColorCorrect(ColorReplace1, \"v1.01\", x*x, x, \n    x, x, 1,"});
}

TEST_F(Orvx, BareNodeNameGetsAViewport) {
    const std::string script = comp("comp.orv");
    const std::string saved = dir / "view.orv";
    Result r = run({"-script", script, "Src", "-savescript", saved});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(saved).find("= Viewport(Src, 0, 0, width, height);"), std::string::npos)
        << readFile(saved);
}

TEST_F(Orvx, BareScriptFileLoadsAndStartsTheInterface) {
    const std::string script = comp("bare.ORV");
    const std::string copy = dir / "copy.orv";
    Result r = run({script, "-savescript", copy});
    EXPECT_EQ(r.status, 0) << r.err;
    expectBannerOnce(r.err);
    EXPECT_NE(readFile(copy).find("OrvxSource(64, 32, 0)"), std::string::npos);
    // With no words at all the interface starts too; headless, its loop returns at once.
    r = run({});
    EXPECT_EQ(r.status, 0) << r.err;
    expectBannerOnce(r.err);
    EXPECT_FALSE(exists(dir / "frames.txt"));
}

TEST_F(Orvx, ProgressLineAtVerbosityTwo) {
    Result r = run({"-vv", "-exec", comp("comp.orv"), "-t", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "info: processing: 100%\n"), 1u) << r.err;
    EXPECT_NE(r.err.find("\rinfo: processing: 100%\n"), std::string::npos);
    r = run({"-v", "-exec", comp("comp.orv"), "-t", "1"});
    EXPECT_EQ(count(r.err, "processing"), 0u) << r.err;
}

TEST_F(Orvx, SettingsAndEnvironmentOfTheRun) {
    const std::string script = comp("comp.orv");
    Result r = run({"-exec", script, "-t", "1", "-mem", "100", "-cpus", "1"},
                   {{"ZU_TIFF_TOPDOWN", "yes"}}, {"DISPLAY"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = frames();
    ASSERT_EQ(lines.size(), 1u);
    // The variable that was set is replaced by the setting's 0 or 1.
    EXPECT_NE(lines[0].find("mem=100 nproc=1 display=:0 tiff="), std::string::npos) << lines[0];
    const std::string tiff = lines[0].substr(lines[0].find("tiff=") + 5);
    EXPECT_TRUE(tiff == "0" || tiff == "1") << tiff;

    unlink((dir / "frames.txt").c_str());
    r = run({"-exec", script, "-t", "1"}, {{"DISPLAY", ""}}, {"ZU_TIFF_TOPDOWN"});
    lines = frames();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("display= tiff=(unset)"), std::string::npos) << lines[0];
}

// -mem is per worker: times the worker count in 64 bits, capped at what the setting holds,
// never wrapped into a negative or small size.
TEST_F(Orvx, MemoryPerWorkerIsCappedNotWrapped) {
    const std::string script = comp("comp.orv");
    struct Case {
        const char* mem;
        const char* cpus;
        std::string expect;
    } cases[] = {{"100", "3", "mem=300 "}, {"1500000000", "2", "mem=2147483647 "}};
    for (const Case& c : cases) {
        unlink((dir / "frames.txt").c_str());
        Result r = run({"-exec", script, "-t", "1", "-mem", c.mem, "-cpus", c.cpus});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = frames();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.expect), std::string::npos) << lines[0];
    }
}

TEST_F(Orvx, PreviewDeletesOnlyItsOwnTemporaryScript) {
    const std::string user = comp("shot.orv");
    run({"-preview", "1", "-exec", user, "-t", "1", "-noexec"});
    EXPECT_TRUE(exists(user));
    const std::string temp = comp("zus12345.orv");
    run({"-preview", "1", "-exec", temp, "-t", "1", "-noexec"});
    EXPECT_FALSE(exists(temp));
}

TEST_F(Orvx, NodeOptionStopsAtTheNextOption) {
    // Only the listed output renders.
    const std::string script = dir / "two.orv";
    writeFile(script, "Src = OrvxSource(\"8\", \"8\", \"0\");\nA = OrvxWrite(Src, \"" +
                          dir / "a.txt" + "\");\nB = OrvxWrite(Src, \"" + dir / "b.txt" + "\");\n");
    Result r = run({"-exec", script, "-node", "B", "Nope", "-t", "1-2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(dir / "a.txt"));
    EXPECT_EQ(count(readFile(dir / "b.txt"), "frame="), 2u);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Image files written by FileOut, read back with the native stream's own reader.

namespace {

// Every pixel of every image in a native stream file: the images' sizes and the colour
// bytes (8-bit), in order.
struct Images {
    int count = 0;
    std::vector<std::pair<int, int>> sizes;
    std::string pixels;
    std::string error;
};

Images readImages(const std::string& path) {
    Images out;
    ILimage r(path.c_str(), "r");
    if (!r.isopen()) {
        out.error = path + ": " + r.strerror();
        return out;
    }
    do {
        int w = 0, h = 0;
        if (r.get(ILimage::K_SIZE, &w, &h) != 0) break;
        r.set(ILimage::K_BYTES, 1);
        std::string row(size_t(w) * 4, '\0');
        for (int y = 0; y < h; y++) {
            if (r.getline(&row[0], nullptr, nullptr) != 0) {
                out.error = path + ": " + r.strerror();
                return out;
            }
            out.pixels += row;
        }
        out.sizes.emplace_back(w, h);
        out.count++;
    } while (r.next() == 0);
    return out;
}

} // namespace

TEST_F(Orvx, FileOutWritesAFilePerFrame) {
    const std::string script = dir / "write.orv";
    writeFile(script, "Src = OrvxSource(\"16\", \"8\", \"0\");\nFrames = FileOut(Src, \"" +
                          dir / "out.#.iff" + "\", \"Auto\");\nGz = FileOut(Src, \"" +
                          dir / "z.#.iff.gz" + "\");\n");
    Result r = run({"-exec", script, "-t", "1-10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int frame = 1; frame <= 10; frame++) {
        char name[32];
        std::snprintf(name, sizeof name, "out.%04d.iff", frame);
        Images images = readImages(dir / name);
        ASSERT_EQ(images.error, "");
        ASSERT_EQ(images.count, 1) << name;
        EXPECT_EQ(images.sizes[0], std::make_pair(16, 8));
        EXPECT_EQ(images.pixels, std::string(16 * 8 * 4, '\x80')) << name;
        // The compressed sequence: gzip files holding the same images.
        std::snprintf(name, sizeof name, "z.%04d.iff.gz", frame);
        const std::string bytes = readFile(dir / name);
        ASSERT_GE(bytes.size(), 2u) << name;
        EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << name;
        EXPECT_EQ(readImages(dir / name).pixels, images.pixels) << name;
    }
    // No temporary is left beside the frames.
    for (const char* hidden : {".zu"})
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string().find(hidden), 0u) << e.path();
}

TEST_F(Orvx, FileOutFeedsACommandOneStream) {
    const std::string script = dir / "pipe.orv";
    writeFile(script, "Src = OrvxSource(\"8\", \"4\", \"0\");\nPiped = FileOut(Src, \"|cat > " +
                          dir / "s.iff" + "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1-3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = readFile(dir / "s.iff");
    EXPECT_EQ(count(bytes, "CIMG"), 3u);
    Images images = readImages(dir / "s.iff");
    EXPECT_EQ(images.error, "");
    EXPECT_EQ(images.count, 3);
    EXPECT_EQ(images.pixels, std::string(3 * 8 * 4 * 4, '\x80'));
}

TEST_F(Orvx, FailedWritesEndWithStatusOne) {
    // A directory that does not exist, a command that reads nothing, a full device.
    struct Case {
        std::string name, message;
    } cases[] = {
        {dir / "no/such/dir/out.#.iff", "error: " + dir / "no/such/dir/out.0001.iff: "},
        {"|exit 0", "error: |exit 0: "},
        {"/dev/full", "error: /dev/full: "},
    };
    for (const Case& c : cases) {
        const std::string script = dir / "fail.orv";
        writeFile(script,
                  "Src = OrvxSource(\"256\", \"256\", \"0\");\nFailing = FileOut(Src, \"" + c.name +
                      "\", \"Auto\");\n");
        Result r = run({"-exec", script, "-t", "1-3"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.name[0] == '|') {
            EXPECT_EQ(count(r.err, c.message), 1u) << r.err;
        }
    }
    EXPECT_FALSE(exists(dir / "no"));
}

// A frame's files are finished (last writes, close, rename) while the next frame renders:
// the bytes are those of one worker, and a frame whose writes fail (frame 3 of 5, too large
// for the file-size limit) is reported in its place among the messages, with status 1,
// leaving no file of its own, partial or temporary, while the frames around it are written.
TEST_F(Orvx, FramesFinishedWhileTheNextRendersKeepBytesMessagesAndFailures) {
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    writeFile(dir / "frames.orv",
              "Src = Rand(\"time == 3 ? 1024 : 200\", \"time == 3 ? 512 : 150\", \"2\", \"1\", \"time\");\n"
              "Turned = Rotate(Src, 30);\n"
              "Raw = FileOut(Turned, \"" + out + "/raw.#.tif\", \"tif\", \"as-is\", \"None\");\n"
              "Lzw = FileOut(Turned, \"" + out + "/lzw.#.tif\", \"tif\");\n");
    struct Case {
        const char* cpus;
        bool verbose;
    } const cases[] = {{"1", true}, {"3", true}, {"3", false}, {"1", false}};
    std::map<std::string, std::string> firstBytes;
    std::vector<std::string> firstErrors;
    for (const Case& c : cases) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        std::vector<std::string> words = {"-exec", dir / "frames.orv", "-t", "1-5", "-cpus", c.cpus};
        if (c.verbose) words.insert(words.begin(), "-v");
        const Result r = run(words, {}, {}, nullptr, 0, 1024);
        const std::string label = std::string("-cpus ") + c.cpus + (c.verbose ? " -v" : "");
        EXPECT_EQ(r.status, 1) << label << "\n" << r.err;

        // Each failure of frame 3 comes after its frame starts and before the next one.
        std::vector<std::string> errors;
        int frame = 0;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("info: rendering frame ", 0) == 0) {
                frame = std::atoi(line.c_str() + 22);
            } else if (line.rfind("error: ", 0) == 0) {
                errors.push_back(line);
                if (c.verbose) {
                    EXPECT_EQ(frame, 3) << label << "\n" << r.err;
                }
            } else if (line.rfind("info: frame ", 0) != 0) {
                ADD_FAILURE() << label << ": " << line;
            }
        }
        ASSERT_EQ(errors.size(), 2u) << label << "\n" << r.err;
        for (const std::string& e : errors) {
            EXPECT_TRUE(e.rfind("error: " + out + "/raw.0003.tif: error writing line ", 0) == 0 ||
                        e.rfind("error: " + out + "/lzw.0003.tif: ", 0) == 0)
                << e;
            EXPECT_NE(e.find("File too large"), std::string::npos) << e;
        }
        // Which of the two writers finds its failure first follows the deliveries' sizes,
        // which follow the worker count; what each reports does not.
        std::sort(errors.begin(), errors.end());
        if (firstErrors.empty()) firstErrors = errors;
        EXPECT_EQ(errors, firstErrors) << label;

        std::map<std::string, std::string> bytes;
        for (const auto& e : std::filesystem::directory_iterator(out))
            bytes[e.path().filename().string()] = readFile(e.path().string());
        const std::set<std::string> names = [&] {
            std::set<std::string> n;
            for (const auto& b : bytes) n.insert(b.first);
            return n;
        }();
        EXPECT_EQ(names, (std::set<std::string>{"lzw.0001.tif", "lzw.0002.tif", "lzw.0004.tif",
                                                "lzw.0005.tif", "raw.0001.tif", "raw.0002.tif",
                                                "raw.0004.tif", "raw.0005.tif"}))
            << label;
        if (firstBytes.empty()) firstBytes = bytes;
        EXPECT_TRUE(bytes == firstBytes) << label << ": the files differ from -cpus 1";
        // Frames differ (the noise follows the time), so no frame stands in for another.
        EXPECT_NE(bytes["raw.0001.tif"], bytes["raw.0002.tif"]) << label;
    }
}

// Files of a type that a converter writes go through the converter library, loaded from the
// installation; a converter that fails (the full device, written as ZUIC) fails the render.
TEST_F(Orvx, ConverterWritesAndItsFailureEndsWithStatusOne) {
    const std::string script = dir / "zui.orv";
    writeFile(script, "Src = OrvxSource(\"16\", \"8\", \"0\");\nOut = FileOut(Src, \"" + dir / "out.#.zui" +
                          "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1-2"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"out.0001.zui", "out.0002.zui"}) {
        const std::string bytes = readFile(dir / name);
        EXPECT_EQ(bytes.size(), 12u + 16 * 8 * 4) << name;
        EXPECT_EQ(bytes.substr(0, 12), std::string("ZUIC\0\x10\0\x08\x02\x01\0\0", 12)) << name;
    }

    writeFile(script, "Src = OrvxSource(\"256\", \"256\", \"0\");\nFull = FileOut(Src, \"/dev/full\", \"zui\");\n");
    r = run({"-exec", script, "-t", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: /dev/full: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no error"), std::string::npos) << r.err;
}

// Every format written where files can grow no larger (a full small file system, as far
// as the writers can tell), by a translator of FileOut's own or by a converter behind the
// file layer, and a full device written in place: each frame of each writer fails once,
// naming the system's error of the write that failed.
TEST_F(Orvx, EveryFormatOnAFullDiskNamesTheFailedWritesCause) {
    const char* formats[] = {"als", "bmp", "cin", "ct",  "jpg", "pic", "png", "ppm", "qnt",
                             "rla", "rpf", "sgi", "tdx", "tga", "tif", "xpm", "yuv"};
    // Noise: no file of it compresses to within the limit.
    std::string script = "Src = Rand(\"720\", \"486\", \"1\", \"1\");\n";
    for (const char* f : formats)
        script += std::string("W_") + f + " = FileOut(Src, \"" + dir / "o_" + f + ".#." + f +
                  "\", \"" + f + "\");\n";
    // A full device, written in place (no temporary beside it) by JPEG's own writer.
    script += "W_dev = FileOut(Src, \"/dev/full\", \"jpg\");\n";
    writeFile(dir / "full.orv", script);
    Result r = run({"-exec", dir / "full.orv", "-t", "1-2"}, {}, {}, nullptr, 0, 64);
    EXPECT_EQ(r.status, 1);
    std::istringstream lines(r.err);
    std::map<std::string, int> failed; // messages by format
    int device = 0;
    for (std::string line; std::getline(lines, line);) {
        // The device is full; past the file size it may also say that the file is too large.
        if (line == "error: /dev/full: No space left on device" ||
            line == "error: /dev/full: File too large") {
            device++;
            continue;
        }
        const std::string why = "File too large";
        EXPECT_EQ(line.rfind("error: " + dir / "o_", 0), 0u) << line;
        EXPECT_TRUE(line.size() > why.size() &&
                    line.compare(line.size() - why.size(), why.size(), why) == 0)
            << line;
        const size_t at = line.find("/o_");
        if (at != std::string::npos) failed[line.substr(at + 3, line.find('.', at) - at - 3)]++;
    }
    for (const char* f : formats) EXPECT_EQ(failed[f], 2) << f << "\n" << r.err;
    EXPECT_EQ(device, 2) << r.err;
}

// A chain far deeper than the main thread's stack (each operator adds a level to the pull and
// to the invalidation): 50,000 Flop nodes render, and an even count of them gives the
// generator's own image, written beside it in the same run; nothing is left beside the files.
TEST_F(Orvx, AChainOfFiftyThousandNodesRenders) {
    std::string script = "C0 = Checker(64, 48, 1, 8, 8);\n";
    const int count = 50000;
    for (int i = 1; i <= count; i++)
        script += "F" + std::to_string(i) + " = Flop(" + (i == 1 ? "C0" : "F" + std::to_string(i - 1)) + ");\n";
    script += "Deep = FileOut(F" + std::to_string(count) + ", \"" + dir / "deep.#.tif" + "\", \"tif\");\n";
    script += "Plain = FileOut(C0, \"" + dir / "plain.#.tif" + "\", \"tif\");\n";
    writeFile(dir / "chain.orv", script);
    Result r = run({"-exec", dir / "chain.orv", "-t", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string deep = readFile(dir / "deep.0001.tif");
    EXPECT_FALSE(deep.empty());
    EXPECT_EQ(deep, readFile(dir / "plain.0001.tif"));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().find(".zu"), 0u) << e.path();
}

// A gzipped TIFF is no file FileIn's own TIFF reader takes: it reads through the file layer,
// which takes the gzip layer off and hands the rest to the TIFF converter; the frame is the
// plain file's.
TEST_F(Orvx, FileInReadsAGzippedTiffThroughTheConverter) {
    const std::string fixture = std::string(zuTestSourcePath("fx/formats/tiff/tests/images")) + "/tiff-8-rgba.tif";
    writeFile(dir / "x.tif", readFile(fixture));
    ASSERT_EQ(std::system(("gzip -k '" + dir / "x.tif" + "'").c_str()), 0);
    const std::string script = dir / "gz.orv";
    writeFile(script, "Plain = FileIn(\"" + dir / "x.tif" + "\");\nZipped = FileIn(\"" + dir / "x.tif.gz" +
                          "\");\nA = FileOut(Plain, \"" + dir / "plain.iff" + "\", \"Auto\");\nB = FileOut(Zipped, \"" +
                          dir / "zipped.iff" + "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    Images plain = readImages(dir / "plain.iff"), zipped = readImages(dir / "zipped.iff");
    EXPECT_EQ(zipped.error, "");
    ASSERT_EQ(zipped.count, 1);
    EXPECT_EQ(zipped.sizes[0], std::make_pair(64, 48));
    EXPECT_EQ(zipped.pixels, plain.pixels);
}

// A GIF, which FileIn takes through the file layer and the GIF converter, written by FileOut
// as XPM through the XPM converter: the XPM file read back holds the frame FileIn gave.
TEST_F(Orvx, FileInReadsAGifAndFileOutWritesXpm) {
    writeFile(dir / "in.gif", readFile(std::string(zuTestSourcePath("converters/tests/images")) + "/gif-palette.gif"));
    const std::string script = dir / "gifxpm.orv";
    writeFile(script, "Gif = FileIn(\"" + dir / "in.gif" + "\");\nA = FileOut(Gif, \"" + dir / "plain.iff" +
                          "\", \"Auto\");\nB = FileOut(Gif, \"" + dir / "out.xpm" + "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "out.xpm").substr(0, 10), "/* XPM */\n");
    // This process reads the XPM file through the staged installation's converter library.
    FLsystem::set_install_location(zuTestBuildPath("image"));
    Images plain = readImages(dir / "plain.iff"), xpm = readImages(dir / "out.xpm");
    ASSERT_EQ(xpm.error, "");
    ASSERT_EQ(xpm.count, 1);
    EXPECT_EQ(xpm.sizes[0], std::make_pair(64, 48));
    EXPECT_EQ(xpm.pixels, plain.pixels);
}

// One output that cannot create its file fails alone: the other outputs of the same frames
// are written (in the render of all outputs together and one by one), and the status is 1.
TEST_F(Orvx, FailingOutputDoesNotSilenceTheOthers) {
    for (const std::string mode : {"", "-sequential"}) {
        SCOPED_TRACE(mode);
        const std::string out = dir / ("out" + mode);
        std::filesystem::create_directory(out);
        const std::string script = dir / "outputs.orv";
        writeFile(script, "Src = OrvxSource(\"16\", \"8\", \"0\");\n"
                              "Failing = FileOut(Src, \"" + dir / "no/such/dir/bad.#.iff" +
                              "\", \"Auto\");\nFrames = FileOut(Src, \"" + out + "/good.#.iff" +
                              "\", \"Auto\");\nTiff = FileOut(Src, \"" + out + "/good.#.tif" +
                              "\", \"Auto\");\n");
        Result r = mode.empty() ? run({"-exec", script, "-t", "1-2"})
                                : run({mode, "-exec", script, "-t", "1-2"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(count(r.err, "no/such/dir/bad.000"), 2u) << r.err;
        for (const char* name : {"good.0001.iff", "good.0002.iff"}) {
            Images images = readImages(out + "/" + name);
            EXPECT_EQ(images.count, 1) << name << images.error;
            EXPECT_EQ(images.pixels, std::string(16 * 8 * 4, '\x80')) << name;
        }
        for (const char* name : {"good.0001.tif", "good.0002.tif"})
            EXPECT_TRUE(exists(out + "/" + name)) << name;
    }
}

// -t takes a range: a text that is not one is an error with the usage, before any frame; a
// range longer than the million frames an item holds says it was cut.
TEST_F(Orvx, TimeRangeThatIsNotARangeIsAnError) {
    const std::string script = dir / "range.orv";
    writeFile(script, "Src = OrvxSource(\"8\", \"4\", \"0\");\nOut = FileOut(Src, \"" +
                          dir / "out.#.iff" + "\", \"Auto\");\n");
    for (const char* range : {"abc", "nan", "inf", "", "1-", "1-3,x", "99999999"}) {
        Result r = run({"-exec", script, "-t", range});
        EXPECT_EQ(r.status, 1) << range;
        EXPECT_NE(r.err.find("error: invalid time range: \"" + std::string(range) + "\"\nusage:"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("-t "), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(dir / "out.0000.iff"));
    Result cut = run({"-noexec", "-script", script, "-t", "1-2000000"});
    EXPECT_NE(cut.err.find("warning: time range 1-2000000 cut at 1000000 frames"),
              std::string::npos)
        << cut.err;
}

// Frames at and past 10,000,000 read the input frame of their own number.
TEST_F(Orvx, FramesPastTenMillionReadTheirOwnNumber) {
    const int w = 4, h = 2;
    for (int frame : {9999999, 10000000, 10000001}) {
        const std::string name = dir / ("in." + std::to_string(frame) + ".iff");
        ILimage img(name.c_str(), "w");
        ASSERT_TRUE(img.isopen());
        ASSERT_EQ(img.set(ILimage::K_SIZE, w, h), 0);
        ASSERT_EQ(img.set(ILimage::K_BYTES, 1), 0);
        const std::string row(size_t(w) * 4, char(frame % 200));
        for (int y = 0; y < h; y++) ASSERT_EQ(img.putline(row.data(), nullptr, nullptr), 0);
        ASSERT_EQ(img.close(), 0);
    }
    const std::string script = dir / "big.orv";
    writeFile(script, "Src = FileIn(\"" + dir / "in.#.iff" +
                          "\", \"Auto\", \"0\", \"0\");\nCopy = FileOut(Src, \"" +
                          dir / "out.#.iff" + "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "10000000-10000001"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int frame : {10000000, 10000001}) {
        Images images = readImages(dir / ("out." + std::to_string(frame) + ".iff"));
        ASSERT_EQ(images.count, 1) << frame << images.error;
        EXPECT_EQ(images.pixels, std::string(size_t(w) * h * 4, char(frame % 200))) << frame;
    }
}

// SIGINT and SIGTERM in the middle of a frame: the frame's temporary goes, the frames
// already written stay, and the status is the signal's.
TEST_F(Orvx, SignalsRemoveTheTemporariesOfTheFramesBeingWritten) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string out = dir / ("out" + std::to_string(sig));
        std::filesystem::create_directory(out);
        const std::string script = dir / "slow.orv";
        writeFile(script, "Src = OrvxSource(\"3000\", \"3000\", \"0\");\nOut = FileOut(Src, \"" +
                              out + "/f.#.tif\", \"Auto\");\n");
        auto temporaries = [&out] {
            int n = 0;
            for (const auto& e : std::filesystem::directory_iterator(out))
                n += e.path().filename().string().rfind(".zu", 0) == 0;
            return n;
        };
        bool seen = false;
        Result r = run({"-exec", script, "-t", "1-500"}, {}, {}, [&](pid_t pid) {
            for (int i = 0; i < 4000 && !seen; i++) {
                if (exists(out + "/f.0002.tif")) seen = temporaries() > 0;
                if (!seen) usleep(5000);
            }
            kill(pid, sig);
        });
        ASSERT_TRUE(seen) << "no frame was being written";
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_EQ(temporaries(), 0);
        EXPECT_GT(std::filesystem::file_size(out + "/f.0001.tif"), 0u);
    }
}

// An allocation that fails is said and ends the render with status 1, not an abort: a frame
// whose header is within the reader's bound but more than the process may allocate.
TEST_F(Orvx, FailedAllocationEndsWithStatusOne) {
#if defined(ZU_ASAN) || defined(ZU_TSAN)
    GTEST_SKIP() << "a sanitizer's own reservations do not fit under an address-space limit";
#else
    writeFile(dir / "small.pgm", "P5 16 16 255\n" + std::string(256, '\x40'));
    ASSERT_EQ(std::system(("cjpeg -outfile " + dir / "small.jpg" + " " + dir / "small.pgm").c_str()),
              0);
    std::string bytes = readFile(dir / "small.jpg");
    const size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (size_t at : {sof + 5, sof + 7}) bytes[at] = char(0x7D), bytes[at + 1] = char(0x00);
    writeFile(dir / "big.jpg", bytes); // 32000 x 32000 grey: 1 GB decoded, within the bound
    const std::string script = dir / "big.orv";
    writeFile(script, "Src = FileIn(\"" + dir / "big.jpg" + "\");\nOut = FileOut(Src, \"" +
                          dir / "out.#.iff\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1"}, {}, {}, nullptr, 800);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("error: memory allocation failed\n"), std::string::npos) << r.err;
#endif
}

// A script file that is empty or holds a NUL byte is an error naming the file, never a
// silent success; an empty included file is only empty.
TEST_F(Orvx, EmptyScriptOrNulByteIsAnError) {
    struct Case {
        const char* name;
        std::string text, message;
    } cases[] = {
        {"empty.orv", "", "empty.orv: empty script\n"},
        {"nul.orv", std::string("a = 1;\n\0b = 2;\n", 15),
         "nul.orv: script contains a NUL byte at line 2\n"},
    };
    for (const Case& c : cases) {
        writeFile(dir / c.name, c.text);
        Result r = run({"-exec", dir / c.name, "-t", "1"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    writeFile(dir / "nothing.h", "");
    writeFile(dir / "includes.orv", "#include \"" + dir / "nothing.h" + "\"\nint a = 1;\n");
    Result r = run({"-exec", dir / "includes.orv", "-t", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// An include in quotes is looked for beside the including script first, then along the
// include path; one in angle brackets along the include path only.
TEST_F(Orvx, RelativeIncludeBesideTheScriptFirst) {
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_directories(dir / "path");
    writeFile(dir / "sub/both.h", "int which = 1;\n");
    writeFile(dir / "path/both.h", "this is not script text\n");
    writeFile(dir / "path/onpath.h", "int fromPath = 2;\n");
    struct Case {
        const char* text;
        int status;
    } cases[] = {
        {"#include \"both.h\"\nint copy = which;\n", 0},
        {"#include \"onpath.h\"\nint copy = fromPath;\n", 0},
        {"#include <both.h>\n", 1},
    };
    for (const Case& c : cases) {
        writeFile(dir / "sub/main.orv", c.text);
        Result r = run({"-exec", dir / "sub/main.orv", "-t", "1"},
                       {{"ZU_INCLUDE_PATH", dir / "path"}});
        EXPECT_EQ(r.status, c.status) << c.text << r.err;
        if (c.status) {
            EXPECT_NE(r.err.find("both.h, line 1"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Orvx, FileInToFileOutCopiesASequence) {
    // Ten frames of distinct pixels, 8-bit colour and alpha, written by the stream's writer.
    const int w = 24, h = 10;
    std::vector<std::string> frames;
    for (int frame = 1; frame <= 10; frame++) {
        char name[32];
        std::snprintf(name, sizeof name, "in.%04d.iff", frame);
        std::string pixels(size_t(w) * h * 4, '\0');
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = char((i * 7 + size_t(frame) * 31) & 0xff);
        ILimage img((dir / name).c_str(), "w");
        ASSERT_TRUE(img.isopen());
        ASSERT_EQ(img.set(ILimage::K_SIZE, w, h), 0);
        ASSERT_EQ(img.set(ILimage::K_BYTES, 1), 0);
        for (int y = 0; y < h; y++)
            ASSERT_EQ(img.putline(&pixels[size_t(y) * w * 4], nullptr, nullptr), 0) << img.strerror();
        ASSERT_EQ(img.close(), 0);
        frames.push_back(pixels);
    }
    const std::string script = dir / "copy.orv";
    writeFile(script, "Src = FileIn(\"" + dir / "in.#.iff" +
                          "\", \"Auto\", \"0\", \"0\");\nCopy = FileOut(Src, \"" +
                          dir / "out.#.iff" + "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1-10"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int frame = 1; frame <= 10; frame++) {
        char name[32];
        std::snprintf(name, sizeof name, "out.%04d.iff", frame);
        Images images = readImages(dir / name);
        ASSERT_EQ(images.error, "");
        ASSERT_EQ(images.count, 1);
        EXPECT_EQ(images.sizes[0], std::make_pair(w, h));
        EXPECT_TRUE(images.pixels == frames[size_t(frame - 1)]) << name;
    }
}

TEST_F(Orvx, VFileOutRetainsTheSizeUpToTheVideoFrame) {
    const std::string script = dir / "video.orv";
    writeFile(script, "SetFormat(\"NTSC\");\nBig = OrvxSource(\"2048\", \"1556\", \"0\");\n"
                      "Small = OrvxSource(\"640\", \"480\", \"0\");\nV1 = VFileOut(Big, \"" +
                          dir / "big.#.iff" + "\");\nV2 = VFileOut(Small, \"" + dir / "small.#.iff" +
                          "\", \"Auto\", \"Retain Size\");\n");
    Result r = run({"-exec", script, "-t", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    Images big = readImages(dir / "big.0001.iff"), small = readImages(dir / "small.0001.iff");
    ASSERT_EQ(big.count, 1) << big.error;
    ASSERT_EQ(small.count, 1) << small.error;
    EXPECT_EQ(big.sizes[0], std::make_pair(720, 486));
    EXPECT_EQ(small.sizes[0], std::make_pair(640, 480));
}

// Runs a command through the shell in the scratch directory (the independent image tools of
// the end-to-end tests); its exit status.
static int shell(const TestDir& dir, const std::string& command) {
    const int st =
        std::system(("cd '" + dir.path() + "' && " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

// A table of comparisons made by one start of oiiotool in the scratch directory, each case
// the words that read two images and set the threshold ("a.tif b.tif --fail 0"), followed by
// --diff; the tool goes on past a failed comparison and prints each one's verdict. Expects
// every case to pass as a run of it alone would (with status 0: "PASS" or "WARNING", not
// "FAILURE"), naming each case that does not by names[i].
static void expectSameInOiiotool(const TestDir& dir, const std::vector<std::string>& cases,
                                 const std::vector<std::string>& names) {
    std::string command = "cd '" + dir.path() + "' && oiiotool";
    for (const std::string& c : cases) command += " " + c + " --diff";
    const std::string output = commandOutput(command + " 2>&1");
    std::vector<std::string> verdicts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line == "PASS" || line == "WARNING" || line == "FAILURE") verdicts.push_back(line);
    ASSERT_EQ(verdicts.size(), cases.size()) << output;
    for (size_t i = 0; i < cases.size(); i++)
        EXPECT_NE(verdicts[i], "FAILURE") << names[i] << "\n" << output;
}

// A PNG whose only fault is a bad checksum in an ancillary chunk (sBIT) reads as oiiotool reads
// it, libpng's warning reported once as a warning of the frame; a bad checksum in IDAT fails.
TEST_F(Orvx, PngWithABadAncillaryChecksumReadsWithAWarning) {
    const std::string images = std::string(zuTestSourcePath("converters/tests/images")) + "/";
    writeFile(dir / "sbit.png", readFile(images + "png-8-rgb-sbit-crc.png"));
    writeFile(dir / "idat.png", readFile(images + "bad-idat-crc.png"));
    Result r = run({"-fi", dir / "sbit.png", "-fo", dir / "sbit.tif"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "warning: " + dir / "sbit.png" + ": sBIT: CRC error\n"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "libpng"), 0u) << r.err;
    EXPECT_EQ(shell(dir, "oiiotool sbit.tif sbit.png --fail 0 --diff"), 0);
    r = run({"-fi", dir / "idat.png", "-fo", dir / "idat.tif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("IDAT: CRC error"), std::string::npos) << r.err;
}

// A render over frames 1-5 through VTRFileOut writes exactly the three YUV files that the
// frame list names and that are missing, leaves a listed file already on disk as it was, and
// writes and reports nothing for the other frames. The saved script holds the whole graph and,
// loaded again, writes the same files.
TEST_F(Orvx, VtrFileOutWritesTheListedFrames) {
    const std::string list = dir / "frames.txt";
    writeFile(list, "1," + dir / "one.yuv" + "\n3," + dir / "three.yuv" + "\n5," +
                        dir / "five.yuv" + "\n3," + dir / "other.yuv" + "\n2," + dir / "kept.yuv" +
                        "\n");
    writeFile(dir / "kept.yuv", "kept");
    const std::string script = dir / "tape.orv", saved = dir / "tape-saved.orv";
    writeFile(script, "S = OrvxSource(\"64\", \"32\", \"0\");\n"
                      "V = VTRFileOut(S, \"25 FPS\", \"00:00:00:00\", \"00:00:00:00\", "
                      "\"00:00:00:00\", \"1\", \"fit\", \"default\", \"" +
                          list + "\", \"720\", \"2*243\");\n");
    Result r = run({"-exec", script, "-t", "1-5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("rror"), std::string::npos) << r.err;
    const std::string one = readFile(dir / "one.yuv"), three = readFile(dir / "three.yuv"),
                      five = readFile(dir / "five.yuv");
    for (const std::string* frame : {&one, &three, &five})
        EXPECT_EQ(frame->size(), size_t(720 * 486 * 2));
    EXPECT_EQ(readFile(dir / "kept.yuv"), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir / "other.yuv"));
    size_t yuvFiles = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        yuvFiles += e.path().extension() == ".yuv";
    EXPECT_EQ(yuvFiles, 4u);
    // ImageMagick reads the frame as 4:2:2 video: the source's picture fitted into 720x486.
    EXPECT_EQ(shell(dir, "convert -size 720x486 -depth 8 uyvy:one.yuv one.png"), 0);

    r = run({"-script", script, "-savescript", saved});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("zufxGetDBFileName"), std::string::npos) << text;
    EXPECT_NE(text.find("Resampler("), std::string::npos) << text;
    std::filesystem::remove(dir / "one.yuv");
    std::filesystem::remove(dir / "three.yuv");
    writeFile(dir / "five.yuv", "written before");
    r = run({"-exec", saved, "-t", "1-5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("rror"), std::string::npos) << r.err;
    EXPECT_TRUE(readFile(dir / "one.yuv") == one);
    EXPECT_TRUE(readFile(dir / "three.yuv") == three);
    EXPECT_EQ(readFile(dir / "five.yuv"), "written before");
    EXPECT_EQ(readFile(dir / "kept.yuv"), "kept");
}

// The first end-to-end render: a TIFF sequence read, blurred by 10 and written as a TIFF
// sequence, frames 1 to 10, the files made and checked by an independent tool (oiiotool and
// idiff): size, channels and depth kept, the checker blurred, and a flat image keeping its
// colour away from the frame's edges. The same request on the command line makes the same
// files (the file outputs of a command line are rendered with the script's own render flag);
// saved with -savescript it renders nothing and holds the Blur and the FileOut.
TEST_F(Orvx, BlurredTiffSequenceRendersInBatch) {
    ASSERT_EQ(shell(dir, "oiiotool --pattern checker:width=8:height=8:color1=0.1,0.2,0.3,1:"
                         "color2=0.9,0.8,0.7,0.5 64x48 4 -d uint16 -o in.0001.tif "
                         "--pattern constant:color=0.25,0.5,0.75,1 64x48 4 -d uint16 "
                         "-o flat.0001.tif"),
              0);
    // The ten frames are copies of the first.
    for (int frame = 2; frame <= 10; frame++)
        for (const char* stem : {"in", "flat"}) {
            char name[64];
            std::snprintf(name, sizeof name, "%s.%04d.tif", stem, frame);
            std::filesystem::copy_file(dir / (std::string(stem) + ".0001.tif"), dir / name);
        }
    const std::string script = dir / "blur.orv";
    writeFile(script, "In = FileIn(\"" + dir / "in.#.tif" + "\");\nSoft = Blur(In, \"10\");\n" +
                          "Written = FileOut(Soft, \"" + dir / "out.#.tif" + "\", \"Auto\");\n" +
                          "Flat = FileIn(\"" + dir / "flat.#.tif" + "\");\n" +
                          "FlatSoft = Blur(Flat, \"10\");\nFlatOut = FileOut(FlatSoft, \"" +
                          dir / "flatout.#.tif" + "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1-10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int frame = 1; frame <= 10; frame++) {
        char out[64];
        std::snprintf(out, sizeof out, "out.%04d.tif", frame);
        ASSERT_TRUE(exists(dir / out)) << out;
        std::snprintf(out, sizeof out, "flatout.%04d.tif", frame);
        ASSERT_TRUE(exists(dir / out)) << out;
    }
    EXPECT_EQ(
        shell(dir, "oiiotool --info out.0010.tif | grep -q '64 x   48, 4 channel, uint16 tiff'"),
        0);
    EXPECT_EQ(shell(dir, "idiff out.0001.tif out.0010.tif"), 0) << "the same frames";
    EXPECT_NE(shell(dir, "idiff in.0001.tif out.0001.tif"), 0) << "the checker is blurred";
    EXPECT_EQ(shell(dir, "oiiotool flatout.0005.tif --cut 8x8+28+20 --origin +0+0 --fullpixels "
                         "-o c.tif --pattern constant:color=0.25,0.5,0.75,1 8x8 4 "
                         "-d uint16 -o centre.tif && idiff -fail 0.0001 c.tif centre.tif"),
              0)
        << "a flat image keeps its colour inside";

    // The command line of the same request.
    r = run({dir / "in.#.tif", "-blur", "10", "-fo", dir / "line.#.tif", "-t", "1-10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists(dir / "line.0010.tif"));
    EXPECT_EQ(shell(dir, "idiff out.0001.tif line.0001.tif && idiff out.0010.tif line.0010.tif"),
              0);
    const std::string saved = dir / "line.orv";
    r = run({dir / "in.#.tif", "-blur", "10", "-fo", dir / "saved.#.tif", "-t", "1-10",
             "-savescript", saved});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("= Blur("), std::string::npos) << text;
    EXPECT_NE(text.find("= FileOut("), std::string::npos) << text;
    EXPECT_FALSE(exists(dir / "saved.0001.tif")) << "saving renders nothing";
}

// The channel operators are options of their lower-case names; their saved statements load
// back into the same script.
TEST_F(Orvx, ChannelOperatorsAreOptionsAndReload) {
    expectOptionsSaveAndReload({"-reorder", "bgraz", "-set", "r", "0.5", "-setbgcolor", "a", "0",
                                "0", "0", "1", "0", "-mdiv", "1", "-mmult", "0"},
                               {"= Reorder(OrvxSource1, \"bgraz\");",
                                "= Set(Reorder1, \"r\", 0.5);",
                                "= SetBGColor(Set1, \"a\", 0, 0, 0, 1, 0);",
                                "= MDiv(SetBGColor1, 1);", "= MMult(MDiv1, 0);"});
}

// The colour spaces and the luminance operators are options of their lower-case names; their
// saved statements load back into the same script.
TEST_F(Orvx, ColourSpaceAndLuminanceOperatorsAreOptionsAndReload) {
    expectOptionsSaveAndReload(
        {"-rgbtohsv",   "-hsvtorgb", "-rgbtohls",    "0.2",
         "0.7",         "0.1",       "-hlstorgb",    "0.2",
         "0.7",         "0.1",       "-rgbtocmy",    "-cmytorgb",
         "-rgbtoyuv",   "-yuvtorgb", "-rgbtoyiq",    "-yiqtorgb",
         "-saturation", "0.5",       "-contrastlum", "2",
         "0.4",         "0.5",       "-monochrome",  "1",
         "1",           "1",         "-luminance"},
        {"= RGBToHSV(OrvxSource1);", "= HSVToRGB(RGBToHSV1);",
         "= RGBToHLS(HSVToRGB1, 0.2, 0.7, 0.1);", "= HLSToRGB(RGBToHLS1, 0.2, 0.7, 0.1);",
         "= RGBToCMY(HLSToRGB1);", "= CMYToRGB(RGBToCMY1);", "= RGBToYUV(CMYToRGB1);",
         "= YUVToRGB(RGBToYUV1);", "= RGBToYIQ(YUVToRGB1);", "= YIQToRGB(RGBToYIQ1);",
         "= Saturation(YIQToRGB1, 0.5);", "= ContrastLum(Saturation1, 2, 0.4, 0.5);",
         "= Monochrome(ContrastLum1, 1, 1, 1);", "= Monochrome(Monochrome1, 0.3, 0.59, 0.11);"});
}

// The float luminance of a float RGBA TIFF through the TIFF translator agrees with an
// independent tool's weighted channel sum within float rounding.
TEST_F(Orvx, FloatLuminanceAgreesWithAnIndependentChannelSum) {
    std::filesystem::copy_file(zuTestSourcePath("fx/formats/tiff/tests/images/source-float-rgba.tif"),
                               dir / "in.0001.tif");
    const std::string script = dir / "lum.orv";
    writeFile(script, "In = FileIn(\"" + dir / "in.#.tif" + "\");\n" +
                          "Lum = FileOut(Luminance(In), \"" + dir / "lum.#.tif" + "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1-1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shell(dir, "oiiotool --info lum.0001.tif | grep -q 'float'"), 0);
    // Our file's colour is read as it stands (not premultiplied again), as the fixture's.
    EXPECT_EQ(shell(dir, "oiiotool --iconfig oiio:UnassociatedAlpha 1 lum.0001.tif --ch 0 "
                         "in.0001.tif --chsum:weight=0.3,0.59,0.11,0 --warn 1e-6 --fail 1e-6 "
                         "--diff"),
              0);
}

// Premultiplying and unpremultiplying an 8-bit RGBA TIFF of associated alpha through the
// TIFF translator agree within one level with an independent tool's.
TEST_F(Orvx, MatteOperatorsAgreeWithAnIndependentPremultiply) {
    std::filesystem::copy_file(zuTestSourcePath("fx/formats/tiff/tests/images/tiff-8-rgba.tif"),
                               dir / "in.0001.tif");
    const std::string script = dir / "matte.orv";
    writeFile(script, "In = FileIn(\"" + dir / "in.#.tif" + "\");\n" +
                          "Mult = FileOut(MMult(In, \"0\"), \"" + dir / "mult.#.tif" +
                          "\", \"Auto\");\n" + "Div = FileOut(MDiv(In, \"1\"), \"" +
                          dir / "div.#.tif" + "\", \"Auto\");\n");
    Result r = run({"-exec", script, "-t", "1-1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shell(dir, "oiiotool --info mult.0001.tif | grep -q '64 x   48, 4 channel, uint8'"),
              0);
    // The files are compared as stored (the fixture's colour is premultiplied, ours is
    // written as it stands), against the tool's premultiply and unpremultiply of the
    // fixture; one level of 8 bits is 1/255. One run of the tool makes the three comparisons
    // and prints each one's verdict; the last, of the fixture with its own division, fails.
    const std::string compare = " --iconfig oiio:UnassociatedAlpha 1 ";
    const std::string output = commandOutput(
        "cd '" + dir.path() + "' && oiiotool" + compare +
        "mult.0001.tif in.0001.tif --premult --warn 0.004 --fail 0.004 --diff" + compare +
        "div.0001.tif in.0001.tif --unpremult --warn 0.004 --fail 0.004 --diff" + compare +
        "in.0001.tif in.0001.tif --unpremult --warn 0.004 --fail 0.004 --diff 2>&1");
    std::vector<std::string> verdicts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line == "PASS" || line == "WARNING" || line == "FAILURE") verdicts.push_back(line);
    ASSERT_EQ(verdicts.size(), 3u) << output;
    EXPECT_NE(verdicts[0], "FAILURE") << "premultiplied\n" << output;
    EXPECT_NE(verdicts[1], "FAILURE") << "unpremultiplied\n" << output;
    EXPECT_EQ(verdicts[2], "FAILURE") << "the comparison sees the division\n" << output;
}

// ---------------------------------------------------------------------------------------
// Commit: a run with storing on keeps the frames on disk; a second run of the same script
// serves every frame from there without pulling anything above the node, at every depth and
// worker count, and writes the same output files.

// The six composites and the arithmetic operators at full strength on two premultiplied RGBA
// TIFFs with many alpha levels (an 8-bit Foreground, a 16-bit Background, both read as float),
// written at 8 bits, 16 bits and in float, against an independent tool's operations on the same files: identical at 8 bits,
// within one level at 16 bits, within 1e-6 in float. The files are read back as stored (the
// writer marks their alpha unassociated).
TEST_F(Orvx, CompositesEqualAnIndependentTool) {
    std::filesystem::copy_file(zuTestSourcePath("fx/formats/tiff/tests/images/tiff-8-rgba.tif"),
                               dir / "F.tif");
    std::filesystem::copy_file(zuTestSourcePath("fx/formats/tiff/tests/images/tiff-16-rgba.tif"),
                               dir / "B.tif");
    const std::string f = "-i:type=float F.tif", b = "-i:type=float B.tif";
    const std::string inside = f + " " + b + " --ch A,A,A,A --mul";
    const std::string outsideOf = " --ch A,A,A,A --mulc -1 --addc 1 --mul";
    const struct {
        const char* name;
        const char* call;
        std::string tool;
    } ops[] = {
        {"Ov", "Over(F, B)", f + " " + b + " --over"},
        {"In", "Inside(F, B)", inside},
        {"Ou", "Outside(F, B)", f + " " + b + outsideOf},
        {"Xo", "Xor(F, B, 0, 1)", f + " " + b + outsideOf + " " + b + " " + f + outsideOf + " --add"},
        {"At", "Atop(F, B)", inside + " " + b + " --over"},
        {"Sc", "Screen(F, B)", f + " " + b + " --add " + f + " " + b + " --mul --sub"},
        {"Ad", "IAdd(F, B)", f + " " + b + " --add"},
        {"Su", "ISub(F, B)", f + " " + b + " --sub"},
        {"Sa", "ISubA(F, B)", f + " " + b + " --absdiff"},
        {"Mx", "Max(F, B)", f + " " + b + " --max"},
        {"Mn", "Min(F, B)", f + " " + b + " --min"},
        {"Mu", "IMult(F, B)", f + " " + b + " --mul"},
    };
    const struct {
        int bytes;
        const char* type;
        const char* fail;
    } depths[] = {{1, "uint8", "0"}, {2, "uint16", "0.0000153"}, {4, "float", "0.000001"}};
    std::string script = "F = Bytes(FileIn(\"F.tif\"), 4);\nB = Bytes(FileIn(\"B.tif\"), 4);\n";
    for (const auto& op : ops) {
        script += std::string(op.name) + " = " + op.call + ";\n";
        for (const auto& d : depths)
            script += "W" + std::string(op.name) + std::to_string(d.bytes) + " = FileOut(Bytes(" +
                      op.name + ", " + std::to_string(d.bytes) + "), \"" + op.name +
                      std::to_string(d.bytes) + ".tif\", \"Auto\");\n";
    }
    writeFile(dir / "comps.orv", script);
    Result r = run({"-exec", dir / "comps.orv", "-t", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tool's results, all in one run of it, then the comparisons in another.
    std::string references;
    std::vector<std::string> cases, names;
    for (const auto& op : ops)
        for (const auto& d : depths) {
            const std::string mine = op.name + std::to_string(d.bytes) + ".tif";
            const std::string theirs = "ref-" + mine;
            references += " " + op.tool + " -d " + d.type + " -o " + theirs;
            cases.push_back("--iconfig oiio:UnassociatedAlpha 1 " + mine + " " + theirs +
                            " --fail " + d.fail);
            names.push_back(std::string(op.call) + " at " + d.type);
        }
    ASSERT_EQ(shell(dir, "oiiotool" + references), 0) << references;
    expectSameInOiiotool(dir, cases, names);
}

// The 8-bit median and the hard dilation and erosion against independent tools on the same
// machine, on the interior pixels (each tool treats the image's border its own way): a 3 x 3
// median equals `vips rank` 3 x 3 at index 4 and `oiiotool --median 3x3`; a dilation and an
// erosion of radius 3 equal `oiiotool --dilate` and `--erode` over 7 x 7 and `vips rank`
// 7 x 7 at the largest and smallest of the 49, and on a binary image `vips morph` with a
// 7 x 7 mask.
TEST_F(Orvx, LineFiltersEqualIndependentTools) {
    std::filesystem::copy_file(zuTestSourcePath("fx/formats/tiff/tests/images/tiff-8-rgb.tif"),
                               dir / "in.tif");
    ASSERT_EQ(shell(dir, "vips relational_const in.tif bin3.tif more 128 && "
                         "vips extract_band bin3.tif bin.tif 0"),
              0);
    std::string mask = "7 7\n";
    for (int i = 0; i < 7; i++) mask += "255 255 255 255 255 255 255\n";
    writeFile(dir / "box7.mat", mask);
    writeFile(dir / "filters.orv",
              "I = FileIn(\"in.tif\");\nB = FileIn(\"bin.tif\");\n"
              "M = FileOut(Median(I, \"rgba\", 0, 1), \"median.tif\", \"Auto\");\n"
              "D = FileOut(DilateErode(I, \"rgba\", 3, 3, 0, 0, 0), \"dilate.tif\", \"Auto\");\n"
              "E = FileOut(DilateErode(I, \"rgba\", -3, -3, 0, 0, 0), \"erode.tif\", \"Auto\");\n"
              "BD = FileOut(DilateErode(B, \"rgba\", 3, 3, 0, 0, 0), \"bdilate.tif\", \"Auto\");\n"
              "BE = FileOut(DilateErode(B, \"rgba\", -3, -3, 0, 0, 0), \"berode.tif\", \"Auto\");\n");
    Result r = run({"-exec", dir / "filters.orv", "-t", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const struct {
        const char* mine;
        const char* tool; // writes t.tif
        int margin;
    } checks[] = {
        {"median.tif", "vips rank in.tif t.tif 3 3 4", 1},
        {"median.tif", "oiiotool in.tif --median 3x3 -o t.tif", 1},
        {"dilate.tif", "vips rank in.tif t.tif 7 7 48", 3},
        {"dilate.tif", "oiiotool in.tif --dilate 7x7 -o t.tif", 3},
        {"erode.tif", "vips rank in.tif t.tif 7 7 0", 3},
        {"erode.tif", "oiiotool in.tif --erode 7x7 -o t.tif", 3},
        {"bdilate.tif", "vips morph bin.tif t.tif box7.mat dilate", 3},
        {"berode.tif", "vips morph bin.tif t.tif box7.mat erode", 3},
    };
    // Each tool's result under a name of its own (oiiotool's three in one run of it), then the
    // comparisons in one run of oiiotool.
    std::vector<std::string> cases, names;
    std::string oiiotool = "oiiotool";
    for (size_t i = 0; i < std::size(checks); i++) {
        const auto& c = checks[i];
        const std::string theirs = "t" + std::to_string(i) + ".tif";
        std::string tool = c.tool;
        tool.replace(tool.find("t.tif"), 5, theirs);
        if (tool.rfind("oiiotool ", 0) == 0)
            oiiotool += tool.substr(8);
        else
            ASSERT_EQ(shell(dir, tool), 0) << tool;
        const std::string cut = " --cut " + std::to_string(64 - 2 * c.margin) + "x" +
                                std::to_string(48 - 2 * c.margin) + "+" +
                                std::to_string(c.margin) + "+" + std::to_string(c.margin);
        cases.push_back(c.mine + cut + " " + theirs + cut + " --fail 0");
        names.push_back(std::string(c.mine) + " against " + c.tool);
    }
    ASSERT_EQ(shell(dir, oiiotool), 0) << oiiotool;
    expectSameInOiiotool(dir, cases, names);
}

// The arithmetic operators computed at each depth on inputs stored at that depth, against the
// tool's operations on the same stored inputs: add, sub, absdiff, max and min identical at
// every depth; mul identical at 8 bits, within one level at 16 bits and 1e-6 in float; div,
// where no divisor is 0, within one level at 8 and 16 bits (this system floors the quotient,
// the tool rounds it), within 1e-6 in float.
TEST_F(Orvx, ArithmeticAtEachDepthEqualsAnIndependentTool) {
    std::filesystem::copy_file(zuTestSourcePath("fx/formats/tiff/tests/images/tiff-8-rgba.tif"),
                               dir / "F.tif");
    std::filesystem::copy_file(zuTestSourcePath("fx/formats/tiff/tests/images/tiff-16-rgba.tif"),
                               dir / "B.tif");
    const struct {
        const char* name;
        const char* call;
        const char* tool;
        const char* fail[3]; // at 8 bits, 16 bits, float
    } ops[] = {
        {"Ad", "IAdd(F, B)", "--add", {"0", "0", "0"}},
        {"Su", "ISub(F, B)", "--sub", {"0", "0", "0"}},
        {"Sa", "ISubA(F, B)", "--absdiff", {"0", "0", "0"}},
        {"Mx", "Max(F, B)", "--max", {"0", "0", "0"}},
        {"Mn", "Min(F, B)", "--min", {"0", "0", "0"}},
        {"Mu", "IMult(F, B)", "--mul", {"0", "0.0000153", "0.000001"}},
        {"Dv", "IDiv(F, D)", "--div", {"0.00393", "0.000016", "0.000001"}},
    };
    const char* types[] = {"uint8", "uint16", "float"};
    std::string script;
    for (int d : {1, 2, 4}) {
        const std::string n = std::to_string(d);
        script += "F" + n + " = FileOut(Bytes(FileIn(\"F.tif\"), " + n + "), \"F" + n +
                  ".tif\", \"Auto\");\n";
        script += "B" + n + " = FileOut(Bytes(FileIn(\"B.tif\"), " + n + "), \"B" + n +
                  ".tif\", \"Auto\");\n";
        // A divisor without zeros: the Background with 1/8 of full added.
        script += "D" + n + " = FileOut(IAdd(Bytes(FileIn(\"B.tif\"), " + n +
                  "), Bytes(Add(FileIn(\"B.tif\"), 0.125, 0.125, 0.125, 0.125), " + n +
                  "), 0, 0), \"D" + n + ".tif\", \"Auto\");\n";
    }
    writeFile(dir / "inputs.orv", script);
    Result r = run({"-exec", dir / "inputs.orv", "-t", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    script.clear();
    for (int d : {1, 2, 4}) {
        const std::string n = std::to_string(d);
        script += "F = FileIn(\"F" + n + ".tif\");\nB = FileIn(\"B" + n +
                  ".tif\");\nD = FileIn(\"D" + n + ".tif\");\n";
        for (const auto& op : ops)
            script += std::string("W") + op.name + n + " = FileOut(" + op.call + ", \"" + op.name +
                      n + ".tif\", \"Auto\");\n";
    }
    writeFile(dir / "ops.orv", script);
    r = run({"-exec", dir / "ops.orv", "-t", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tool's results, all in one run of it, then the comparisons in another.
    const std::string in = "--iconfig oiio:UnassociatedAlpha 1 -i:type=float ";
    std::string references;
    std::vector<std::string> cases, names;
    for (const auto& op : ops)
        for (int i = 0; i < 3; i++) {
            const std::string n = std::to_string(i == 2 ? 4 : i + 1);
            const std::string second = std::string(op.name) == "Dv" ? "D" : "B";
            const std::string mine = op.name + n + ".tif", theirs = "ref-" + mine;
            references += " " + in + "F" + n + ".tif " + in + second + n + ".tif " + op.tool +
                          " -d " + types[i] + " -o " + theirs;
            cases.push_back("--iconfig oiio:UnassociatedAlpha 1 " + mine +
                            " --iconfig oiio:UnassociatedAlpha 1 " + theirs + " --fail " +
                            op.fail[i]);
            names.push_back(std::string(op.call) + " at " + types[i]);
        }
    ASSERT_EQ(shell(dir, "oiiotool" + references), 0) << references;
    expectSameInOiiotool(dir, cases, names);
}

TEST_F(Orvx, CommitServesTheSecondRunFromDisk) {
    for (int bytes : {1, 2, 4}) {
        for (const char* cpus : {"1", "8"}) {
            SCOPED_TRACE("bytes " + std::to_string(bytes) + ", " + cpus + " workers");
            std::filesystem::remove_all(dir / "cache");
            const std::string pulls = dir / "pulls.txt";
            const std::string script = "Src = OrvxCount(\"48\", \"24\", \"" +
                                       std::to_string(bytes) + "\", \"" + pulls +
                                       "\");\nC = Commit(Src, \"" + dir / "cache" +
                                       "\", \"1-10\", 0);\nWrite = FileOut(C, \"" +
                                       dir / "out.#.tif" + "\");\n";
            writeFile(dir / "store.orv", script + "OrvxSet(C, \"_control\", \"1\");\n");
            writeFile(dir / "serve.orv", script);

            unlink(pulls.c_str());
            Result r = run({"-exec", dir / "store.orv", "-t", "1-10", "-cpus", cpus});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_GT(count(readFile(pulls), "pull frame=10 "), 0u);
            std::vector<std::string> first;
            for (int i = 0; i < 10; i++) {
                char name[32];
                std::snprintf(name, sizeof name, "cache/100x100/%06d", i);
                EXPECT_EQ(readFile(dir / name).size(), size_t(48 * 24 * 4 * bytes)) << name;
                std::snprintf(name, sizeof name, "out.%04d.tif", i + 1);
                first.push_back(readFile(dir / name));
                ASSERT_FALSE(first.back().empty()) << name;
                unlink((dir / name).c_str());
            }
            EXPECT_TRUE(exists(dir / "cache/100x100/index.pcdb"));

            unlink(pulls.c_str());
            r = run({"-exec", dir / "serve.orv", "-t", "1-10", "-cpus", cpus});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_FALSE(exists(pulls)) << "pulled: " << readFile(pulls);
            for (int i = 0; i < 10; i++) {
                char name[32];
                std::snprintf(name, sizeof name, "out.%04d.tif", i + 1);
                EXPECT_TRUE(readFile(dir / name) == first[size_t(i)]) << name;
            }
            if (bytes != 2 || std::string(cpus) != "1") continue;
            // The frames come from the files: one removed by hand is reported and pulled
            // from the input again, the others are still served.
            unlink((dir / "cache/100x100/000004").c_str());
            r = run({"-exec", dir / "serve.orv", "-t", "1-10", "-cpus", cpus});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "error: ZuiScript1.CNo such file or directory\n");
            const std::string log = readFile(pulls);
            EXPECT_GT(count(log, "pull frame=5 "), 0u);
            EXPECT_EQ(count(log, "pull frame="), count(log, "pull frame=5 ")) << log;
            EXPECT_TRUE(readFile(dir / "out.0005.tif") == first[4]);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Cache: a script's Cache node between a file input and two consumers that ask for its rows
// in different orders keeps each frame, so the file is read once per frame; with
// script.cacheMode 2 the frames outlive the run in the disk cache, and a second run reads no
// file at all.

TEST_F(Orvx, CacheNodeReadsEachFrameOnceAndKeepsItOnDisk) {
    // Frames of several strips each.
    for (int f = 1; f <= 3; f++)
        writeFile(dir / ("plate.000" + std::to_string(f) + ".oplt"), "1000 200\n");
    const std::string body = "P = FileIn(\"" + dir / "plate.#.oplt" + "\");\nC = Cache(P);\n"
                             "A = FileOut(C, \"" + dir / "a.#.tif" + "\");\n"
                             "B = FileOut(Flip(C), \"" + dir / "b.#.tif" + "\");\n";
    writeFile(dir / "memory.orv", body);
    writeFile(dir / "disk.orv", "cacheMode = 2;\n" + body);
    // Rows read of each frame's file, in all.
    auto rowsRead = [&] {
        std::map<std::string, int> rows;
        std::istringstream in(readFile(log()));
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(" rows=");
            if (line.rfind("read ", 0) != 0 || at == std::string::npos) continue;
            const size_t plus = line.find('+', at);
            rows[line.substr(5, at - 5)] += std::stoi(line.substr(plus + 1));
        }
        return rows;
    };
    const std::map<std::string, int> once = {{dir / "plate.0001.oplt", 200},
                                             {dir / "plate.0002.oplt", 200},
                                             {dir / "plate.0003.oplt", 200}};

    Result r = run({"-exec", dir / "memory.orv", "-t", "1-3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rowsRead(), once) << readFile(log());
    EXPECT_TRUE(exists(dir / "b.0003.tif"));
    unlink(log().c_str());
    r = run({"-exec", dir / "memory.orv", "-t", "1-3"});
    EXPECT_EQ(rowsRead(), once) << "kept in memory only: " << readFile(log());

    unlink(log().c_str());
    r = run({"-exec", dir / "disk.orv", "-t", "1-3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rowsRead(), once) << readFile(log());
    const std::string first = readFile(dir / "b.0002.tif");
    unlink((dir / "b.0002.tif").c_str());
    unlink(log().c_str());
    r = run({"-exec", dir / "disk.orv", "-t", "1-3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log()), "") << "served from the disk cache";
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(readFile(dir / "b.0002.tif") == first);
}

TEST_F(Orvx, CommitIsAnOption) {
    const std::string saved = dir / "commit.orv";
    Result r = run({"-orvxcount", "8", "8", "1", dir / "pulls.txt", "-commit", "renders/c",
                    "1-10", "-savescript", saved});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("= Commit(OrvxCount1, \"renders/c\", \"1-10\", 0);"), std::string::npos)
        << text;
    // The saved statement loads back with storing off.
    const std::string again = dir / "again.orv";
    r = run({"-script", saved, "-savescript", again});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(again).find("= Commit(OrvxCount1, \"renders/c\", \"1-10\", 0);"),
              std::string::npos);
    EXPECT_FALSE(exists(dir / "renders")) << "nothing rendered, nothing stored";
}

// The luminance and depth keys are options: given arguments are taken in order, the rest keep
// the start-up defaults, and the saved statements load back into the same script.
TEST_F(Orvx, LumaAndDepthKeyOptionsReload) {
    expectOptionsSaveAndReload({"-lumakey", "0.2", "0.8", "-depthkey", "10", "20", "0", "0.5", "1",
                                "-depthslice", "10", "-1", "1"},
                               {"= LumaKey(OrvxSource1, 0.2, 0.8, 0, 1, 0);",
                                "= DepthKey(LumaKey1, 10, 20, 0, 0.5, 1);",
                                "= DepthSlice(DepthKey1, 10, -1, 1, 0, 0, 0);"});
}

// The paint node is an option too: its second image named on the command line, the version
// of its stroke data, no stroke; it saves its whole statement and loads back.
TEST_F(Orvx, QuickPaintIsAnOptionAndReloads) {
    expectOptionsSaveAndReload(
        {"-flop", "-quickpaint", "OrvxSource1", "v1.10"},
        {"= QuickPaint(Flop1, OrvxSource1, \"v1.10\", 1, 1, 1, ",
         "1, 1, 20, 30, 1, 1, 100, 0, x, 0.2, 1);"});
}

// A script rendered in fields, by the option and by the script's own setting: the FileOut's
// re-interlacer fetches the rows of field 1 (rows 0, 2, 4 from the bottom of a 6-row frame,
// lines 6, 4, 2 from the top) one at a time at the frame's time plus a half, and those of
// field 0 at the frame's time, and the frame is written whole.
TEST_F(Orvx, FieldRenderingFetchesEachFieldAtItsTime) {
    struct Case {
        const char* name;
        const char* setting;
        std::vector<std::string> options;
    } cases[] = {
        {"option", "", {"-fldr", "1"}},
        {"setting", "SetFieldRendering(1);\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name, script = dir / (name + ".orv"), log = dir / (name + ".log");
        writeFile(script, std::string(c.setting) + "C = OrvxCount(\"3\", \"6\", \"1\", \"" + log +
                              "\");\nW = FileOut(C, \"" + dir / (name + ".#.tif") + "\");\n");
        std::vector<std::string> words = {"-exec", script, "-t", "2-2"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const Result r = run(words);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(log), "pull frame=2.5 rows=0+1\npull frame=2.5 rows=2+1\n"
                                 "pull frame=2.5 rows=4+1\npull frame=2 rows=1+1\n"
                                 "pull frame=2 rows=3+1\npull frame=2 rows=5+1\n");
        EXPECT_EQ(shell(dir, "oiiotool --info " + name + ".0002.tif | grep -q '3 x    6'"), 0);
    }
}

// The red of each line (from the top) of an 8-bit file, as an independent tool lists it; -1
// for a line whose pixels differ; empty when the tool could not list it.
static std::vector<int> redOfEachLine(const ToolPixels& listed) {
    std::vector<int> reds;
    if (!listed.ok) return reds;
    for (int y = 0; y < listed.height; y++) {
        int r = int(listed.at(0, y, 0));
        for (int x = 1; x < listed.width; x++)
            if (int(listed.at(x, y, 0)) != r) r = -1;
        reds.push_back(r);
    }
    return reds;
}

// A field-rendered script whose Color's red follows the time: by the option and by the
// script's own setting, a red read from the document's time (an expression or a curve of the
// time) is evaluated at t + 0.5 in the first pass, so the written frame's lines alternate
// between the values at t + 0.5 and at t, the top line from t. The global script.time stays
// at t in both passes, so a red read from it is the same on every line.
TEST_F(Orvx, FieldRenderedLinesAlternateBetweenTheTwoTimes) {
    struct Road {
        const char* name;
        const char* setting;
        std::vector<std::string> options;
    } roads[] = {
        {"option", "", {"-fldr", "1"}},
        {"setting", "SetFieldRendering(1);\n", {}},
    };
    struct Red {
        const char* name;
        const char* text;
        bool followsTheFields;
    } reds[] = {
        {"expression", "time/40", true},
        {"curve", "Linear(0,[0]@0,[1]@40)", true},
        {"global", "script.time/40", false},
    };
    // Every case's frame is rendered, then oiiotool lists them all in one run.
    std::vector<std::string> names, files;
    std::vector<bool> follows;
    for (const Road& road : roads)
        for (const Red& red : reds) {
            const std::string name = std::string(road.name) + "-" + red.name;
            SCOPED_TRACE(name);
            const std::string script = dir / (name + ".orv");
            writeFile(script, std::string(road.setting) + "C = Color(\"4\", \"6\", \"1\", \"" +
                                  red.text + "\", \"0\", \"0\", \"1\", \"0\");\n" +
                                  "W = FileOut(C, \"" + dir / (name + ".#.tif") + "\");\n");
            std::vector<std::string> words = {"-exec", script, "-t", "10-10"};
            words.insert(words.end(), road.options.begin(), road.options.end());
            const Result r = run(words);
            ASSERT_EQ(r.status, 0) << r.err;
            names.push_back(name);
            files.push_back(dir / (name + ".0010.tif"));
            follows.push_back(red.followsTheFields);
        }
    const std::vector<ToolPixels> listed = oiioPixelsOf(files, dir / "dump.txt");
    for (size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(names[i]);
        const std::vector<int> lines = redOfEachLine(listed[i]);
        ASSERT_EQ(lines.size(), 6u);
        for (int y = 0; y < 6; y++) {
            const double t = follows[i] && y % 2 == 1 ? 10.5 : 10;
            EXPECT_NEAR(lines[size_t(y)], t / 40 * 255, 1) << "line " << y;
        }
    }
}

namespace {

// The orvv processes running with this home directory (zombies not counted).
int flipbooksOf(const std::string& home) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmd = readFile("/proc/" + pid + "/cmdline");
        if (cmd.find("orvv.exe") == std::string::npos) continue;
        const std::string stat = readFile("/proc/" + pid + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
        const std::string env = readFile("/proc/" + pid + "/environ");
        if (env.find("HOME=" + home + '\0') != std::string::npos) n++;
    }
    return n;
}

// A batch run's flipbook view pipes its frames to orvv, which plays them headless and ends
// by itself once its window has been idle: no orvv is left behind.
TEST_F(Orvx, BatchFlipbookViewsLeaveNoViewerBehind) {
    const std::string script = dir / "view.orv";
    writeFile(script, "R = Ramp(\"32\", \"16\");\nV = View(R);\n");
    // The viewer's window writes its widget tree: the proof that it opened.
    const std::string shown = dir / "flipbook.tree";
    writeFile(dir / "flipbook.txt", "waitwin\ndump tree " + shown + "\n");
    Result r = run({"-exec", script, "-t", "1-3"},
                   {{"ZUUI_LINGER", "200"}, {"ZUUI_DRIVER", dir / "flipbook.txt"}});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((flipbooksOf(dir.path()) > 0 || !exists(shown)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(readFile(shown).find("ZuiWin \"\" x=944 y=532 width=32 height=16 title=\"Velar Works Orvik\""),
              std::string::npos)
        << readFile(shown);
    EXPECT_EQ(flipbooksOf(dir.path()), 0);
}

// Flipbook views made after the file output, of readers of a RangeMatch of two files (the
// views ask for their whole images while the file output asks for its own); the file written
// is the one written without the views, and the run ends well.
TEST_F(Orvx, ViewsBesideAnOutputOfASharedRangeMatchEndWell) {
    ASSERT_FALSE(renderedFile("make.orv",
                              "A = FileOut(Color(64, 48, 1, 0.5, 0.25, 0.1, 1), \"" +
                                  dir / "a.tif" +
                                  "\");\nB = FileOut(Color(64, 48, 1, 0.2, 0.7, 0.4, 1), \"" +
                                  dir / "b.tif" + "\");\n",
                              {"-t", "1"}, "b.tif")
                     .empty());
    const struct {
        const char* nodes;   // after A, B and R = RangeMatch(A, B)
        const char* written; // the image written
        const char* views;
    } cases[] = {
        // A blur of the RangeMatch, which the output reads twice: the blur's cache, described
        // as the RangeMatch's fan-out asked its branches what they need, made a cache of the
        // files before that fan-out decide first, which asked for the region being worked
        // out ("too many recursive evaluations").
        {"K = Blur(R, 1);", "Over(R, R)", "V = View(K);"},
        // A shear and a difference of the RangeMatch, the file written apart: the shear's
        // pre-filter cache, deciding as its strip is made, made a view's cache decide first,
        // whose description asked the shear's cache what it reads while it decided.
        {"S = SwitchMatte(B, B, 0, \"G\");\nK = Shear(R, -0.46);\nD = ISubA(R, S);", "B",
         "V = View(K);\nW = View(D);"},
    };
    for (const auto& c : cases) {
        const std::string source = "A = FileIn(\"" + dir / "a.tif" + "\");\nB = FileIn(\"" +
                                   dir / "b.tif" + "\");\nR = RangeMatch(A, B);\n" + c.nodes +
                                   "\nWrite = FileOut(" + c.written + ", \"" + dir / "out.#.tif" +
                                   "\");\n";
        const std::string alone = renderedFile("alone.orv", source);
        const std::string script = dir / "view.orv";
        writeFile(script, source + c.views + "\n");
        Result r = run({"-exec", script, "-t", "1"}, {{"ZUUI_LINGER", "200"}});
        EXPECT_EQ(r.status, 0) << c.nodes << "\n" << r.err;
        EXPECT_EQ(r.err.find("recursive"), std::string::npos) << c.nodes << "\n" << r.err;
        EXPECT_TRUE(readFile(dir / "out.0001.tif") == alone) << c.nodes;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (flipbooksOf(dir.path()) > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A RangeMatch whose reference is the node another output pulls (N, read twice by IAdd and
// once as the reference): its ranges are worked out once, before the frame's strips, and stand
// while N is pulled, so the frame renders both outputs, the match as it renders alone. Working
// them out again in the middle of N's pull read N from inside its own read: it was reported
// ("too many recursive evaluations") and failed the frame, and before that crashed.
TEST_F(Orvx, ARangeMatchWhoseReferenceAnotherOutputPullsRenders) {
    ASSERT_FALSE(renderedFile("make.orv",
                              "A = FileOut(Color(64, 48, 1, 0.5, 0.25, 0.1, 1), \"" +
                                  dir / "a.tif" + "\");\n",
                              {"-t", "1"}, "a.tif")
                     .empty());
    const std::string head = "A = FileIn(\"" + dir / "a.tif" + "\");\nN = Brightness(A, 0.5);\n" +
                             "R = RangeMatch(A, N);\n";
    const std::string match = "W2 = FileOut(R, \"" + dir / "match.#.tif" + "\");\n";
    const std::string alone =
        renderedFile("alone.orv", head + match, {"-t", "1"}, "match.0001.tif");
    ASSERT_FALSE(alone.empty());
    std::filesystem::remove(dir / "match.0001.tif");
    const std::string script = dir / "pull.orv";
    writeFile(script, head + "W1 = FileOut(IAdd(N, N), \"" + dir / "sum.#.tif" + "\");\n" + match);
    const Result r = run({"-exec", script, "-t", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("error:"), std::string::npos) << r.err;
    EXPECT_TRUE(readFile(dir / "match.0001.tif") == alone);
    EXPECT_FALSE(readFile(dir / "sum.0001.tif").empty());
}

// The flipbook views of a batch run start orvv with their options and pipe the frames in
// the native stream; each orvv, headless with a driver file, shows them. View: every frame
// in turn, stepping with the arrow keys (round from the last to the first), then the close.
// Compare: the compare image (a TIFF) over the whole window once the split is at the foot.
// Monitor: the frames fitted into the monitor's size, black at the sides. No orvv is left
// behind.
TEST_F(Orvx, FlipbookViewsPlayTheirFrames) {
    const std::string blue = dir / "blue.tif";
    ASSERT_EQ(std::system(("convert -size 40x36 xc:'#0000ff' '" + blue + "'").c_str()), 0);
    // Frame t is red t x 51, green 153, blue 102: each frame its own red.
    const std::string source = "C = Color(\"40\", \"36\", \"1\", \"time*0.2\", \"0.6\", \"0.4\", \"1\", \"0\");\n";
    auto colour = [](int t) {
        char b[8];
        std::snprintf(b, sizeof b, "%02x9966", t * 51);
        return std::string(b);
    };
    struct Case {
        const char* name;
        std::string node;
        std::string driver; // after the wait for the last frame
        std::vector<std::pair<std::string, std::string>> shots; // file, colour of its corners
        int w, h;
    } cases[] = {
        {"view", "V = View(C, \"1\");\n",
         "dump frame @/3.ppm\nkey Right\ndump frame @/1.ppm\nkey Right\ndump frame @/2.ppm\n"
         "key Left\ndump frame @/back.ppm\n",
         {{"3.ppm", colour(3)}, {"1.ppm", colour(1)}, {"2.ppm", colour(2)}, {"back.ppm", colour(1)}},
         40, 36},
        {"compare", "V = Compare(C, \"1\", \"" + blue + "\");\n",
         "dump frame @/3.ppm\nkey h\ndump frame @/blue.ppm\nkey s\ndump frame @/swapped.ppm\n",
         {{"3.ppm", colour(3)}, {"blue.ppm", "0000ff"}, {"swapped.ppm", colour(3)}},
         40, 36},
        {"monitor", "V = Monitor(C, \"1\", \"48\", \"30\");\n", "dump frame @/3.ppm\n",
         {{"3.ppm", colour(3)}}, 48, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / c.name;
        std::filesystem::create_directories(out);
        std::string driver = c.driver;
        for (size_t at; (at = driver.find('@')) != std::string::npos;) driver.replace(at, 1, out);
        // The last frame is drawn whole once its top row (above the title box) shows it.
        writeFile(out + "/driver.txt", "waitwin\nwaitfor pixel " + std::to_string(c.w / 2) + " " +
                                           std::to_string(c.h - 1) + " " +
                                           colour(3) + "\n" + driver + "dump tree " + out +
                                           "/tree.txt\nclose\n");
        const std::string script = out + "/views.orv";
        writeFile(script, source + c.node);
        const Result r = run({"-exec", script, "-t", "1-3"}, {{"ZUUI_DRIVER", out + "/driver.txt"}});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (flipbooksOf(dir.path()) > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(flipbooksOf(dir.path()), 0);
        const std::string tree = readFile(out + "/tree.txt");
        EXPECT_NE(tree.find(" width=" + std::to_string(c.w) + " height=" + std::to_string(c.h) +
                            " title=\"Velar Works Orvik\""),
                  std::string::npos)
            << tree;
        for (const auto& shot : c.shots) {
            SCOPED_TRACE(shot.first);
            PpmImage p;
            ASSERT_TRUE(p.load(readFile(out + "/" + shot.first)));
            ASSERT_EQ(p.w, c.w);
            ASSERT_EQ(p.h, c.h);
            // The image's middle column from foot to top; its corners, or the black sides of
            // the monitor (the 40x36 frames fitted to its height).
            EXPECT_EQ(p.hex(p.w / 2, 0), shot.second);
            EXPECT_EQ(p.hex(p.w / 2, p.h - 1), shot.second);
            const std::string corner = c.w == 40 ? shot.second : "000000";
            EXPECT_EQ(p.hex(0, 0), corner);
            EXPECT_EQ(p.hex(p.w - 1, p.h - 1), corner);
        }
    }
}

} // namespace
