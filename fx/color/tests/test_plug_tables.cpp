// The operators' plug tables against the script functions that make them: every creator
// declared in the installed start-up headers of the operator families, called from a script,
// makes a node whose arguments (its public inputs that are not images, in table order, less
// those its statement leaves out) are the declaration's parameters by name, whose fresh
// defaults are the declaration's default texts (the empty text for a parameter without one),
// and whose plugs receive the creator's texts in order. A declaration ending in "...." passes
// further texts to the format's controls (or leaves them unread): its parameters are then the
// first arguments. A table row, a creator and a declaration that disagree fail here.
#include "ZuiBytes.h"
#include "script_kit.h"

#include <regex>
#include <string>
#include <vector>

namespace {

struct Param {
    std::string type, name, value;
    bool hasDefault = false;
};

struct Declaration {
    std::string header, function;
    std::vector<Param> params;
    bool surplus = false; // ends in "...."
};

// Script functions declared beside the creators that make no node: IRetime sets the retiming
// of the image input it is given (ZuiIInput's table; test_iinput.cpp).
bool makesNoNode(const std::string& function) {
    return function == "IRetime";
}

// Creators checked by their own tests: Select takes its branch, then any number of images
// (test_select.cpp); Mask and Ignore change their target in place and answer it
// (test_mask.cpp, test_ignore.cpp); the expression lookups' constructor leaves their
// expressions empty for the operators that build them inside, and LookupHSV and LookupHLS
// rename their plugs (test_expr_lookup_script.cpp); ColorX's and LayerX's constructors leave
// their expressions empty too (test_colorx.cpp, test_layerx.cpp).
// RangeMatch sets hidden parameters that its statement leaves out (test_range_match.cpp);
// Bend sets its sampling count, which is hidden and left out of its statement (test_bend.cpp).
// Layer's settings are those of the operation it is given (test_layer.cpp). VTRIn's timecode
// texts follow from its in point and length, whatever texts it was given (test_vtrin.cpp), and
// so do VTROut's, whose statement leaves out lockDuration (test_vtrout.cpp). VTRFileOut makes a
// graph ending in a FileOut, whose arguments are not its own (test_vtrfileout.cpp).
// Append makes a Transition with the cut and no overlap, whose arguments it does not take
// (test_transition.cpp). Mandelbrot and Julia take counted lists whose colours follow the
// view (test_fractals.cpp).
bool checkedApart(const std::string& function) {
    return function == "Select" || function == "Mask" || function == "Ignore" ||
           function == "Lookup" || function == "LookupHSV" || function == "LookupHLS" ||
           function == "RangeMatch" || function == "ColorX" || function == "LayerX" ||
           function == "Layer" || function == "Bend" || function == "VTRIn" ||
           function == "VTROut" || function == "VTRFileOut" || function == "Append" ||
           function == "Mandelbrot" || function == "Julia";
}

// Creators that make another command's node with the table's defaults, taking fewer texts
// than it has arguments: Luminance makes a Monochrome node (test_monochrome.cpp), Black a
// Color node of the zero colour (test_color.cpp).
bool leavesDefaults(const std::string& function) {
    return function == "Luminance" || function == "Black";
}

// The image creators of a start-up header: "image Name(image In, string a = "v", ...);".
std::vector<Declaration> creatorsOf(const char* family) {
    const std::string header = std::string(ZU_IMAGE_INCLUDE_DIR) + "/startup/" + family + ".h";
    const std::string text = readFile(header);
    std::vector<Declaration> found;
    static const std::regex decl(R"(\bimage\s+(\w+)\s*\(([^)]*)\)\s*;)");
    static const std::regex param(R"(^\s*(image|string)\s+(\w+)\s*(=\s*\"([^\"]*)\")?\s*$)");
    static const std::regex surplusParam(R"(^\s*\.\.\.\.\s*$)");
    for (std::sregex_iterator i(text.begin(), text.end(), decl), end; i != end; ++i) {
        Declaration d{family, (*i)[1], {}};
        const std::string list = (*i)[2];
        size_t from = 0;
        while (from <= list.size()) {
            size_t comma = list.find(',', from);
            if (comma == std::string::npos) comma = list.size();
            const std::string one = list.substr(from, comma - from);
            std::smatch m;
            if (std::regex_match(one, m, surplusParam))
                d.surplus = true;
            else if (std::regex_match(one, m, param))
                d.params.push_back({m[1], m[2], m[4], m[3].matched});
            else
                ADD_FAILURE() << family << ".h: " << d.function << ": cannot read \"" << one
                              << "\"";
            from = comma + 1;
        }
        found.push_back(d);
    }
    return found;
}

// The text a plug's value or expression stands as, as a declaration writes a default.
std::string textOf(ZuiPlug* p) {
    if (p->getType() == ZuiPlug::StringType) {
        const ZuiName s = p->asString();
        return s.isNull() ? "" : s.text();
    }
    return p->asExpr().text();
}

// The text creator k gives its argument i to follow where it goes: a number for a number
// plug, a name of its own for a text plug (two file outputs never write one file).
std::string markOf(ZuiPlug* p, size_t k, size_t i) {
    return p->getType() == ZuiPlug::StringType ? "s" + std::to_string(k) + "_" + std::to_string(i)
                                               : std::to_string(i + 2);
}

class PlugTables : public ScriptFxTest {};

TEST_F(PlugTables, EveryCreatorMatchesItsDeclarationAndItsTable) {
    // The program uses the operators' library, so that scripts find its creators.
    ASSERT_EQ(ZuiBytes::thisClassName(), ZuiName("Bytes"));
    const char* const families[] = {"color",     "composite", "filter",
                                    "transform", "flipbook",  "fileio",   "generate"};
    std::vector<Declaration> all;
    for (const char* f : families)
        for (const Declaration& d : creatorsOf(f))
            if (!makesNoNode(d.function) && !checkedApart(d.function)) all.push_back(d);
    ASSERT_GE(all.size(), 16u);

    // Each creator called twice: with its defaults, and with a distinct text per argument
    // (a number for number plugs, a name for text plugs) to follow where each text goes.
    std::string script = "Plate = KitGen(\"8\", \"6\", \"1\", \"15\");\n";
    for (size_t k = 0; k < all.size(); k++) {
        // The images, and the empty text for each parameter without a default.
        std::string given;
        for (const Param& p : all[k].params)
            if (p.type == "image" || !p.hasDefault)
                given +=
                    std::string(given.empty() ? "" : ", ") + (p.type == "image" ? "Plate" : "\"\"");
        script += "D" + std::to_string(k) + " = " + all[k].function + "(" + given + ");\n";
    }
    MessageCapture m;
    load(doc, script);
    ASSERT_EQ(m.text().find("error"), std::string::npos) << m.text();

    std::string marked = "Plate = KitGen(\"8\", \"6\", \"1\", \"15\");\n";
    for (size_t k = 0; k < all.size(); k++) {
        const Declaration& d = all[k];
        SCOPED_TRACE(d.header + ".h: " + d.function);
        ZuiFx* made = nodeOf<ZuiFx>(doc, ("D" + std::to_string(k)).c_str());
        ASSERT_NE(made, nullptr);
        // A node of the class as its constructor leaves it: the table's defaults.
        ZuiFx* fresh = dynamic_cast<ZuiFx*>(made->instantiate());
        ASSERT_NE(fresh, nullptr);
        fresh->setParent(top);
        const ZuiPArray<ZuiPlug> args = fresh->getArguments();
        std::vector<const Param*> texts;
        int images = 0;
        for (const Param& p : d.params) {
            if (p.type == "image")
                images++;
            else
                texts.push_back(&p);
        }
        if (images > 0) {
            EXPECT_NE(fresh->getInput(images - 1), nullptr) << "image inputs";
        }
        EXPECT_EQ(fresh->getInput(images), nullptr) << "image inputs";
        if (d.surplus || leavesDefaults(d.function))
            ASSERT_GE(args.getCount(), texts.size());
        else
            ASSERT_EQ(args.getCount(), texts.size());
        std::string call = "M" + std::to_string(k) + " = " + d.function + "(";
        for (int i = 0; i < images; i++) call += i ? ", Plate" : "Plate";
        for (size_t i = 0; i < texts.size(); i++) {
            ZuiPlug* p = args[unsigned(i)];
            EXPECT_EQ(p->getName().text(), texts[i]->name) << "argument " << i;
            // Only an argument the table has no default for (a file name) goes without one.
            EXPECT_TRUE(texts[i]->hasDefault || textOf(p).empty()) << texts[i]->name;
            EXPECT_EQ(textOf(p), texts[i]->value) << texts[i]->name << ": the default";
            // What the creator made from the declared defaults is the table's node.
            EXPECT_EQ(textOf(made->getArguments()[unsigned(i)]), texts[i]->value) << texts[i]->name;
            const std::string mark = markOf(p, k, i);
            call += std::string(i || images ? ", " : "") + "\"" + mark + "\"";
        }
        marked += call + ");\n";
    }

    ZuiScript* again = new ZuiScript;
    load(again, marked);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    for (size_t k = 0; k < all.size(); k++) {
        SCOPED_TRACE(all[k].function);
        ZuiFx* n = nodeOf<ZuiFx>(again, ("M" + std::to_string(k)).c_str());
        ASSERT_NE(n, nullptr);
        const ZuiPArray<ZuiPlug> args = n->getArguments();
        unsigned given = 0;
        for (const Param& p : all[k].params) given += p.type == "image" ? 0 : 1;
        for (unsigned i = 0; i < args.getCount() && i < given; i++) {
            const std::string mark = markOf(args[i], k, i);
            EXPECT_EQ(textOf(args[i]), mark) << args[i]->getName().text();
        }
    }
    delete again;
}

} // namespace
