// The operators' plug tables against the script functions that make them, for the start-up
// test of each family of creators (the operators' library, the plug-ins). Every creator
// declared in an installed start-up header states its parameters once, in the table or list
// its macro is made from, and exports that statement as its form (ZuiCreatorForm,
// zuiForm<Name>). The declaration must name the same parameters in the same order, with the
// table's defaults, and end in "...." exactly when the form has a tail. A creator whose form
// says it makes its own node is then called from a script: each text reaches the plug of its
// name, the node's arguments are the declared parameters in order (less the hidden plugs its
// statement leaves out), and the arguments it was not given keep their defaults. A plug-in's
// own compiled declaration states its defaults as expressions: each, as a call without the
// argument evaluates it, must be its row's default, but for those listed as differing on
// purpose. A table row, a creator and a declaration that disagree fail here.
#pragma once

#include "ZuiExpr.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiType.h"
#include "plug_wiring.h"
#include "script_kit.h"

#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <regex>
#include <string>
#include <vector>

namespace creator_forms {

struct Param {
    std::string type, name, value;
    bool hasDefault = false;
    // Whether `value` is the default's text (a start-up header's) or the source of an
    // expression of the script (a compiled declaration's), which only a call evaluates.
    bool valueKnown = true;
    // Whether the parameter is declared a number (int or float, in a plug-in's own
    // declaration), which a script passes unquoted.
    bool number = false;
};

struct Declaration {
    std::string header, function;
    std::vector<Param> params;
    bool surplus = false; // ends in "...."
    // Whether each text parameter is named after its plug (a start-up header's), or by the
    // plug-in's own reference (a compiled declaration).
    bool namesPlugs = true;
    const ZuiCreatorForm* form = nullptr;
};

// The image creators of a start-up header: "image Name(image In, string a = "v", ...);".
inline std::vector<Declaration> creatorsOf(const char* family) {
    const std::string header = std::string(ZU_IMAGE_INCLUDE_DIR) + "/startup/" + family + ".h";
    const std::string text = readFile(header);
    std::vector<Declaration> found;
    static const std::regex decl(R"(\bimage\s+(\w+)\s*\(([^)]*)\)\s*;)");
    // A default is a quoted text, or 0 for an image left unconnected.
    static const std::regex param(
        R"(^\s*(image|string)\s+(\w+)\s*(=\s*(?:\"([^\"]*)\"|0))?\s*$)");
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
        d.form = static_cast<const ZuiCreatorForm*>(
            dlsym(RTLD_DEFAULT, ("zuiForm" + d.function).c_str()));
        found.push_back(d);
    }
    return found;
}

// A creator as the global scope holds its declaration: an image parameter, or a text of any
// type (number types included), each with or without a default, and "...." when the function
// takes the count of its arguments.
inline Declaration declaredInScope(const char* owner, const char* function) {
    Declaration d{owner, function, {}};
    d.namesPlugs = false;
    ZuiSymbol* f = ZuiScope::getGlobal()->find(ZuiName(function), ZuiScope::Functions, 0, nullptr);
    if (!f) {
        ADD_FAILURE() << owner << ": " << function << " is not declared";
        return d;
    }
    const ZuiType type = f->type;
    d.surplus = type.isCntArg();
    for (int i = 0; i < type.getNbArg(); i++) {
        const ZuiSymbol* a = type.getArg(i);
        const ZuiName typeName = a->type.getName();
        const bool image = !typeName.isNull() && std::string(typeName.text()) == "image";
        Param p{image ? "image" : "string", a->name.text(), "", a->defaultValue != nullptr};
        p.valueKnown = false;
        if (a->defaultValue) p.value = a->defaultValue->getSource(nullptr).text();
        // "int curve", "float curve": a number the script may animate.
        const std::string kind = typeName.isNull() ? "" : typeName.text();
        p.number = kind.rfind("int", 0) == 0 || kind.rfind("float", 0) == 0;
        d.params.push_back(p);
    }
    d.form = static_cast<const ZuiCreatorForm*>(
        dlsym(RTLD_DEFAULT, ("zuiForm" + d.function).c_str()));
    return d;
}

// The plug that parameter i's text reaches: the plug of its name, or for a plug-in's own
// declaration, which may name a parameter as its reference does (rSpillReplace for the row
// rReplace), the plug of the form's row in its place.
inline std::string plugNameOf(const Declaration& d, size_t i) {
    const ZuiPlugSpec* const row = d.form->rows ? &d.form->rows[i] : nullptr;
    return !d.namesPlugs && row ? row->name : d.params[i].name;
}

// The parameters of a plug-in's own declaration whose default differs on purpose from its
// row's, the default a node made without a call starts with: each function (a pattern of
// names), the parameters (a pattern), and why. Every other declared default, as a call
// without the argument evaluates it, is its row's. Each entry must still differ, so that the
// list holds no more than it must.
struct DefaultOnPurpose {
    const char *functions, *params, *why;
};
inline const std::vector<DefaultOnPurpose>& defaultsOnPurpose() {
    static const std::vector<DefaultOnPurpose> list = {
        {"Keylight_1v[34]", "(midtone|highlight)(Balance|Gain)|[gb](Exposure|Gamma)",
         "names an earlier parameter (shadowBalance, shadowGain, rExposure, rGamma), so that "
         "the plug follows what the call gives there"},
        {"ColorMatch", "[rgba](Low|Mid|High)D",
         "names its source level, so that the destination follows what the call gives there"},
        {"ColorMatch", "[rgba](Low|Mid)S",
         "a node made without a call starts with every level at 1 (ZuiColorMatch.h)"},
        {"CCorrect", "[rgba][lmh]?Add",
         "a node made without a call starts with its adds at 1 (ZuxColorCorrect.h)"},
        {"AddMix", "cm",
         "the clip mode's row is the two-input base's, 0 for every such operator; AddMix's "
         "script takes 1"},
    };
    return list;
}
inline int defaultOnPurpose(const std::string& function, const std::string& param) {
    const std::vector<DefaultOnPurpose>& list = defaultsOnPurpose();
    for (size_t k = 0; k < list.size(); k++)
        if (std::regex_match(function, std::regex(list[k].functions)) &&
            std::regex_match(param, std::regex(list[k].params)))
            return int(k);
    return -1;
}

// A form's parameters: "image In,string XSize," as (type, id) pairs.
inline std::vector<std::pair<std::string, std::string>> paramsOf(const ZuiCreatorForm& f) {
    std::vector<std::pair<std::string, std::string>> out;
    static const std::regex one(R"((image|string) (\w+),)");
    const std::string text = f.params;
    for (std::sregex_iterator i(text.begin(), text.end(), one), end; i != end; ++i)
        out.push_back({(*i)[1], (*i)[2]});
    return out;
}

// The name a declaration gives a text parameter of id Id: the id with a small first letter.
inline std::string nameOfId(std::string id) {
    if (!id.empty()) id[0] = char(std::tolower(static_cast<unsigned char>(id[0])));
    return id;
}

// The text a plug's value or expression stands as, as a declaration writes a default.
inline std::string textOf(ZuiPlug* p) {
    if (p->getType() == ZuiPlug::StringType) {
        const ZuiName s = p->asString();
        return s.isNull() ? "" : s.text();
    }
    return p->asExpr().text();
}

// The text creator k gives its argument i to follow where it goes: a number for a number
// plug, a name of its own for a text plug (two file outputs never write one file).
inline std::string markOf(ZuiPlug* p, size_t k, size_t i) {
    return p->getType() == ZuiPlug::StringType ? "s" + std::to_string(k) + "_" + std::to_string(i)
                                               : std::to_string(i + 2);
}

// Whether two plug texts state the same default: the same number ("0.0" and "0"), or else the
// same text.
inline bool sameDefault(const std::string& a, const std::string& b) {
    char *endA = nullptr, *endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    const bool numbers = !a.empty() && !b.empty() && *endA == 0 && *endB == 0;
    return numbers ? x == y : a == b;
}

inline int indexOf(const ZuiPArray<ZuiPlug>& args, const ZuiPlug* p) {
    for (unsigned i = 0; i < args.getCount(); i++)
        if (args[i] == p) return int(i);
    return -1;
}

// The texts a call adds after its parameters so that a counted list is long enough.
inline std::string tailOf(const ZuiCreatorForm& f) {
    std::string t;
    for (int i = 0; f.tail == ZuiCreatorForm::Texts && i < f.group * f.least; i++) t += ", \"0\"";
    return t;
}

} // namespace creator_forms

class CreatorFormsTest : public ScriptFxTest {
protected:
    size_t stowedAfterLoad = 0;

    // Checks every creator of the start-up headers named (the families), at least
    // `leastChecked` of them, of which at least `leastNodes` make a node of their own.
    void checkFamilies(std::initializer_list<const char*> families, size_t leastChecked,
                       size_t leastNodes) {
        std::vector<creator_forms::Declaration> all;
        for (const char* family : families)
            for (const creator_forms::Declaration& d : creator_forms::creatorsOf(family))
                all.push_back(d);
        checkDeclarations(all, leastChecked, leastNodes);
    }
    // The same for creators that a plug-in declares in a text of its own, as the global scope
    // holds them once the plug-in is loaded (`owner` names the plug-in in the messages).
    void checkDeclared(const char* owner, std::initializer_list<const char*> functions) {
        std::vector<creator_forms::Declaration> all;
        for (const char* f : functions) all.push_back(creator_forms::declaredInScope(owner, f));
        checkDeclarations(all, functions.size(), 0);
    }

    // A statement calling creator d with its defaults, on `image` for each image (followed by
    // the image's number when `numbered`: one image each).
    static std::string defaultsCall(const creator_forms::Declaration& d, const std::string& image,
                                    bool numbered = false) {
        // The images, and the empty text for each parameter without a default.
        std::string given;
        int images = 0;
        for (const creator_forms::Param& p : d.params)
            if (p.type == "image" || !p.hasDefault)
                given += std::string(given.empty() ? "" : ", ") +
                         (p.type != "image" ? std::string("\"\"")
                          : numbered        ? image + std::to_string(images++)
                                            : image);
        const std::string tail = creator_forms::tailOf(*d.form);
        return d.function + "(" + given + (given.empty() && !tail.empty() ? tail.substr(2) : tail) +
               ");\n";
    }

    // Each creator of `nodes` called with its defaults on an image of its own, in a document
    // whose operators stow their image sub-plugs (ZuiIPlug::stow) and in one whose operators
    // keep them from the start: once every node is made, each is wired as its twin. Counts
    // the nodes still stowed once loaded in `stowedAfterLoad`.
    void checkStowing(const std::vector<creator_forms::Declaration>& nodes) {
        std::string script;
        for (size_t k = 0; k < nodes.size(); k++) {
            const std::string plate = "P" + std::to_string(k) + "_";
            int images = 0;
            for (const creator_forms::Param& p : nodes[k].params)
                if (p.type == "image")
                    script += plate + std::to_string(images++) +
                              " = KitGen(\"8\", \"6\", \"1\", \"15\");\n";
            script += "D" + std::to_string(k) + " = " + defaultsCall(nodes[k], plate, true);
            // Read by another node, as most nodes of a script are (one that nothing reads is
            // made once the script is read).
            script += "R" + std::to_string(k) + " = Flop(D" + std::to_string(k) + ");\n";
        }
        struct Docs {
            ~Docs() {
                ZuiIPlug::setStowing(true);
                delete stowing;
                delete whole;
            }
            ZuiScript* stowing = new ZuiScript;
            ZuiScript* whole = new ZuiScript;
        } docs;
        load(docs.stowing, script);
        ZuiIPlug::setStowing(false);
        load(docs.whole, script);
        ZuiIPlug::setStowing(true);
        std::vector<ZuiNode*> stowed, made;
        stowedAfterLoad = 0;
        for (size_t k = 0; k < nodes.size(); k++) {
            const std::string name = "D" + std::to_string(k);
            stowed.push_back(nodeOf(docs.stowing, name.c_str()));
            made.push_back(nodeOf(docs.whole, name.c_str()));
            ASSERT_NE(stowed.back(), nullptr) << nodes[k].function;
            ASSERT_NE(made.back(), nullptr) << nodes[k].function;
            ZuiIPlug* out = ZuiIPlug::cast(stowed.back()->getOutput());
            stowedAfterLoad += out && out->isStowed();
        }
        plug_wiring::wiringOf(stowed);
        plug_wiring::wiringOf(made);
        for (size_t k = 0; k < nodes.size(); k++)
            EXPECT_EQ(plug_wiring::wiringOf({stowed[k]}), plug_wiring::wiringOf({made[k]}))
                << nodes[k].function;
    }

    void checkDeclarations(const std::vector<creator_forms::Declaration>& all,
                           size_t leastChecked, size_t leastNodes) {
        using namespace creator_forms;
        std::vector<Declaration> nodes;
        size_t checked = 0;
        {
            for (const Declaration& d : all) {
                SCOPED_TRACE(d.header + ".h: " + d.function);
                if (!d.form) {
                    ADD_FAILURE() << "a creator not made from its table";
                    continue;
                }
                checked++;
                const auto params = paramsOf(*d.form);
                ASSERT_EQ(params.size(), d.params.size()) << d.form->params;
                EXPECT_EQ(d.surplus, d.form->tail != ZuiCreatorForm::NoTail);
                for (size_t i = 0; i < params.size(); i++) {
                    const Param& p = d.params[i];
                    EXPECT_EQ(p.type, params[i].first) << p.name;
                    const ZuiPlugSpec* row = d.form->rows ? &d.form->rows[i] : nullptr;
                    if (row) {
                        ASSERT_NE(row->id, nullptr) << "rows end early";
                    }
                    if (p.type == "string" && d.form->made == ZuiCreatorForm::Own) {
                        // A text is named after its row, or its id with a small first letter.
                        // The texts of a creator of a node (which may rename a row) are found on
                        // the node by name below; images are named as the header likes.
                        EXPECT_EQ(p.name, row ? std::string(row->name) : nameOfId(params[i].second))
                            << "parameter " << i;
                    }
                }
                if (d.form->rows) {
                    EXPECT_EQ(d.form->rows[params.size()].id, nullptr) << "rows left";
                }
                if (d.form->made != ZuiCreatorForm::Own) nodes.push_back(d);
            }
        }
        ASSERT_GE(checked, leastChecked);
        ASSERT_GE(nodes.size(), leastNodes);

        // Each creator of a node called twice: with its defaults, and with a distinct text per
        // parameter (a number for number plugs, a name for text plugs) to follow where each goes.
        std::string script = "Plate = KitGen(\"8\", \"6\", \"1\", \"15\");\n";
        for (size_t k = 0; k < nodes.size(); k++)
            script += "D" + std::to_string(k) + " = " + defaultsCall(nodes[k], "Plate");
        MessageCapture m;
        load(doc, script);
        ASSERT_EQ(m.text().find("error"), std::string::npos) << m.text();
        checkStowing(nodes);

        std::string marked = "Plate = KitGen(\"8\", \"6\", \"1\", \"15\");\n";
        std::vector<bool> onPurposeSeen(defaultsOnPurpose().size(), false);
        std::vector<std::vector<std::string>> marks(nodes.size());
        for (size_t k = 0; k < nodes.size(); k++) {
            const Declaration& d = nodes[k];
            SCOPED_TRACE(d.header + ".h: " + d.function);
            ZuiFx* made = nodeOf<ZuiFx>(doc, ("D" + std::to_string(k)).c_str());
            ASSERT_NE(made, nullptr);
            // A node of the class as its constructor leaves it.
            ZuiFx* fresh = dynamic_cast<ZuiFx*>(made->instantiate());
            ASSERT_NE(fresh, nullptr);
            fresh->setParent(top);
            const ZuiPArray<ZuiPlug> args = fresh->getArguments();
            const ZuiPArray<ZuiPlug> madeArgs = made->getArguments();
            // A counted list may add arguments (the fractals' colours).
            if (d.form->tail == ZuiCreatorForm::NoTail) {
                ASSERT_EQ(madeArgs.getCount(), args.getCount());
            } else {
                ASSERT_GE(madeArgs.getCount(), args.getCount());
            }
            std::string call = "M" + std::to_string(k) + " = " + d.function + "(";
            int images = 0, last = -1;
            std::vector<bool> declared(madeArgs.getCount(), false);
            for (size_t i = 0; i < d.params.size(); i++) {
                const Param& p = d.params[i];
                call += i ? ", " : "";
                if (p.type == "image") {
                    images++;
                    call += "Plate";
                    continue;
                }
                // The creator's node (which may have renamed the plug its row made).
                const std::string plugName = plugNameOf(d, i);
                ZuiPlug* plug = made->getPlug(ZuiName(plugName.c_str()));
                ASSERT_NE(plug, nullptr) << plugName << ": no plug of that name";
                // In the statement in declared order, or a hidden plug it leaves out.
                const int at = indexOf(madeArgs, plug);
                if (at >= 0) {
                    EXPECT_GT(at, last) << p.name << ": out of order";
                    last = at;
                    declared[unsigned(at)] = true;
                } else {
                    EXPECT_TRUE(plug->getFlag(ZuiPlug::Hidden))
                        << p.name << ": neither an argument nor hidden";
                }
                // The constructor's default, where no table row states it.
                const ZuiPlugSpec* row = d.form->rows ? &d.form->rows[i] : nullptr;
                // The declared default is the constructor's, or the row's; a creator whose class
                // is also built empty inside other operators fills it. A parameter without one
                // (a file name, Select's branch) was given the empty text.
                ZuiPlug* const constructed =
                    at >= 0 ? args[unsigned(at)] : fresh->getPlug(plug->getName());
                ASSERT_NE(constructed, nullptr) << p.name;
                const bool rowDefault = row && row->value && p.value == row->value;
                if (p.hasDefault && p.valueKnown && !rowDefault &&
                    d.form->made != ZuiCreatorForm::Filled) {
                    EXPECT_EQ(textOf(constructed), p.value) << p.name << ": the default";
                }
                // What the creator made from the declared defaults.
                if (p.hasDefault && p.valueKnown) {
                    EXPECT_EQ(textOf(plug), p.value) << p.name;
                }
                // A plug-in's own default, as the call evaluated it, is its row's but where it
                // differs on purpose.
                if (p.hasDefault && !p.valueKnown && row && row->value) {
                    const int o = defaultOnPurpose(d.function, p.name);
                    if (o >= 0) {
                        onPurposeSeen[size_t(o)] = true;
                        EXPECT_FALSE(sameDefault(textOf(plug), textOf(constructed)))
                            << p.name << ": listed as differing, but it is the row's";
                    } else {
                        EXPECT_PRED2(sameDefault, textOf(plug), textOf(constructed))
                            << p.name << " = " << p.value << ": the declared default";
                    }
                }
                marks[k].push_back(markOf(plug, k, i));
                // A number parameter of a plug-in's own declaration takes the number itself.
                call += p.number ? marks[k].back() : "\"" + marks[k].back() + "\"";
            }
            if (images > 0) {
                EXPECT_NE(fresh->getInput(images - 1), nullptr) << "image inputs";
            }
            if (d.form->tail != ZuiCreatorForm::Images && d.form->made != ZuiCreatorForm::Older) {
                EXPECT_EQ(fresh->getInput(images), nullptr) << "image inputs";
            }
            // The arguments it takes no text for keep their defaults.
            for (unsigned i = 0; i < args.getCount(); i++) {
                if (!declared[i]) {
                    EXPECT_EQ(textOf(madeArgs[i]), textOf(args[i])) << args[i]->getName().text();
                }
            }
            marked += call + tailOf(*d.form) + ");\n";
        }

        // An entry of the list for a function checked here names a parameter that differs.
        for (size_t o = 0; o < onPurposeSeen.size(); o++) {
            const DefaultOnPurpose& e = defaultsOnPurpose()[o];
            bool here = false;
            for (const Declaration& d : nodes)
                here = here || std::regex_match(d.function, std::regex(e.functions));
            EXPECT_TRUE(!here || onPurposeSeen[o]) << e.functions << " " << e.params << ": unused";
        }

        ZuiScript* again = new ZuiScript;
        load(again, marked);
        EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
        for (size_t k = 0; k < nodes.size(); k++) {
            SCOPED_TRACE(nodes[k].function);
            ZuiFx* n = nodeOf<ZuiFx>(again, ("M" + std::to_string(k)).c_str());
            ASSERT_NE(n, nullptr);
            size_t t = 0;
            const Declaration& d = nodes[k];
            for (size_t i = 0; i < d.params.size(); i++) {
                const Param& p = d.params[i];
                if (p.type == "image") continue;
                EXPECT_EQ(textOf(n->getPlug(ZuiName(plugNameOf(d, i).c_str()))), marks[k][t])
                    << p.name;
                t++;
            }
        }
        delete again;
    }
};
