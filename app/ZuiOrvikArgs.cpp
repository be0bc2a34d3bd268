// Script-function options and bare arguments. Every global script function that returns
// an image is an option of its lower-case name: its words become a call of the function on
// the image node made last, evaluated at once in the main script. A bare word is a script
// file to load, an image file to read, or the name of an image node to view.
#include "ZuiOrvik.h"

#include "ZuiClassName.h"
#include "ZuiEval.h"
#include "ZuiFile.h"
#include "ZuiIPlug.h"
#include "ZuiLex.h"
#include "ZuiPlugType.h"
#include "ZuiScope.h"
#include "ZuiScript.h"
#include "ZuiSymbol.h"
#include "ZuiSys.h"

#include <cctype>
#include <cstring>

namespace {

// The script type of images, found on the first registration.
ZuiType imageType;

// Relies on imageType, which cmdRegisterFunctions sets before it enumerates any function. The null
// test comes first, so a symbol without a type is no image.
bool isImage(const ZuiType& t) {
    return t != ZuiType::null && t.unQual() == imageType;
}

// Called by enumSymbols for each global function. A function whose return type is not the image
// type is passed over; the others become an option that keeps the symbol, from which
// cmdScriptFunction later builds the call.
void registerFunction(void*, const ZuiSymbol* sym) {
    const ZuiType& t = sym->type;
    if (t.getId() != ZuiToken::Function || !isImage(t.getBase())) return;
    ZuiCmd* c = cmdMake(sym->name.text(), cmdScriptFunction, sym);
    const int n = t.getNbArg();
    for (int i = 0; i < n; i++) {
        ZuiSymbol* a = t.getArg(i);
        // A leading image argument is filled with the last image node, not with a word, so it
        // stays out of argNames and dispatch does not count a word for it.
        if (i == 0 && isImage(a->type)) {
            c->firstIsImage = 1;
            continue;
        }
        const int optional = a->defaultValue ? 1 : 0;
        c->argNames.push_back(a->name.text());
        c->argOptional.push_back(optional);
        c->nOptional += optional;
    }
    // For a function (image, string a, int b = 1) argNames holds a and b, nOptional is 1 and
    // nRequired is 1.
    c->nRequired = int(c->argNames.size()) - c->nOptional;
}

// Compares the two names in their UNC form, so different spellings of one path can match. A name
// that cannot be converted matches nothing. The buffers keep their full length, hence strcmp up to
// the terminator.
bool sameFile(const char* a, const char* b) {
    std::string ua(ZuiFile::maxPath, '\0'), ub(ZuiFile::maxPath, '\0');
    if (!ZuiFile::uncFileName(&ua[0], a) || !ZuiFile::uncFileName(&ub[0], b)) return false;
    return std::strcmp(ua.c_str(), ub.c_str()) == 0;
}

// A word that ends with a dot followed only by letters that read "orv" in any case.
bool isScriptFile(const char* word) {
    // The last dot decides: "shot.ORV" is a script, "shot.orv.bak" is not, and a name that ends
    // with the dot is refused.
    const char* dot = std::strrchr(word, '.');
    if (!dot || !dot[1]) return false;
    std::string ext;
    for (const char* c = dot + 1; *c; c++) {
        if (!std::isalpha(static_cast<unsigned char>(*c))) return false;
        ext += char(std::tolower(static_cast<unsigned char>(*c)));
    }
    return ext == "orv";
}

} // namespace

// Walks from the node's own class up through findParent until the name is null. A null node is of
// no kind.
bool cmdIsKindOf(ZuiNode* node, const char* cls) {
    if (!node) return false;
    const ZuiName target(cls);
    for (ZuiName n = node->className(); !n.isNull(); n = ZuiClassName::findParent(n))
        if (n == target) return true;
    return false;
}

std::string cmdQuoted(const char* word) {
    return std::string("\"") + ZuiLex::unprocessString(ZuiName(word)).text() + "\"";
}

void cmdRegisterFunctions() {
    // Must come before the enumeration, because registerFunction tests every return and argument
    // type against imageType.
    imageType = ZuiPlugType::findType(ZuiIPlug::thisClassName());
    ZuiScope::getGlobal()->enumSymbols(ZuiScope::Functions, 1, registerFunction, nullptr);
}

// Needs a sorted table, as cmdLookup bisects it, and appends records, so cmdBuildTable sorts again
// afterwards. The short names give an exact match where "fi" alone would be a prefix of both
// filein and fileout.
void cmdRegisterAliases() {
    static const char* const words[][2] = {
        {"-filein", "fi"}, {"-fileout", "fo"}, {"-vfilein", "vfi"}, {"-vfileout", "vfo"}};
    for (const auto& w : words) {
        int index = 0, count = 0;
        ZuiCmd* c = cmdLookup(w[0], &index, &count);
        // The lookup also accepts prefixes, so the record found may be a built-in option. Such a
        // match, or none, makes no alias.
        if (!c || c->handler != cmdScriptFunction) continue;
        ZuiCmd* alias = cmdMake(w[1], cmdScriptFunction, c->symbol);
        // cmdMake was given no argument list, so the counts and names are copied; otherwise the
        // alias would require no words and dispatch would hand it none.
        alias->argNames = c->argNames;
        alias->argOptional = c->argOptional;
        alias->nRequired = c->nRequired;
        alias->nOptional = c->nOptional;
        alias->firstIsImage = c->firstIsImage;
    }
}

// Scans the script's children from the newest back, skips nodes flagged NoPublicPlugs and returns
// the full name of the first whose output is an image. The name is null when there is none, which
// callers must test.
ZuiName cmdLastImageNode(ZuiScript* script) {
    const ZuiPArray<ZuiNode>& children = script->getChildren();
    for (unsigned i = children.getCount(); i-- > 0;) {
        ZuiNode* n = children[i];
        if (n->getFlag(ZuiNode::NoPublicPlugs)) continue;
        if (ZuiIPlug::cast(n->getOutput())) return n->getFullName();
    }
    return ZuiName();
}

// Returns script text for an image word. Children are tried in order, by name or as a FileIn that
// already reads the same file, so one file is not read by two nodes. Next comes an image variable,
// and last the text of a new FileIn call, which the caller has to evaluate.
ZuiName cmdImageArg(ZuiScript* script, const char* word) {
    const ZuiName w(word);
    for (ZuiNode* n : ZuiPArray<ZuiNode>(script->getChildren())) {
        if (n->getName() == w) {
            if (ZuiIPlug::cast(n->getOutput())) return w;
        } else if (cmdIsKindOf(n, "FileIn")) {
            ZuiPlug* name = n->getPlug("imageName");
            if (name && sameFile(name->asString().text(), word)) return n->getFullName();
        }
    }
    if (ZuiSymbol* s = script->getScope()->find(w, ZuiScope::Variables, 0, nullptr))
        if (isImage(s->type) || (s->type.isPlug() && isImage(s->type.getBase()))) return w;
    return ZuiName(("FileIn(" + cmdQuoted(word) + ")").c_str());
}

// The script is made the root node while the text is evaluated, and pushRoot and popRoot must stay
// paired. The result is 0 in every case, so a handler that returns it lets the next option run.
int cmdEvalText(ZuiScript* script, const std::string& text) {
    ZuiEval eval(script->getScope(), -1);
    ZuiNode::pushRoot(script);
    eval.setType(ZuiType::getType(ZuiToken::Void));
    eval.setSource(ZuiName(text.c_str()), ZuiName("command line"));
    ZuiValue value;
    eval.eval(value);
    ZuiNode::popRoot();
    return 0;
}

int cmdScriptFunction(ZuiCmd* cmd, int* count, char*** argv, ZuiScript* script) {
    cmdState.acted = 1;
    const ZuiSymbol* sym = cmd->symbol;
    const ZuiType& t = sym->type;
    const int nArgs = t.getNbArg();
    std::string text = std::string(sym->name.text()) + "(";
    // The words left for optional arguments once each required one has its word. For f(image, a, b
    // = 1, c = 2) and two words: 2 + 2 + 1 - 4 = 1, so a and b take the words and c keeps its
    // default.
    int fill = t.getNbDefaultArg() + *count + cmd->firstIsImage - nArgs;
    bool first = true;
    for (int i = 0; i < nArgs; i++) {
        ZuiSymbol* a = t.getArg(i);
        const bool hasDefault = a->defaultValue != nullptr;
        std::string value;
        bool have = false;
        if (i == 0 && cmd->firstIsImage) {
            ZuiName last = cmdLastImageNode(script);
            // An image argument with a default was counted among the defaults but uses no word, so
            // its share is taken off here.
            if (hasDefault) fill--;
            if (!last.isNull()) {
                value = last.text();
                have = true;
            }
        } else if (hasDefault && fill < 1) {
            // left out: its default applies
        } else {
            if (hasDefault) fill--;
            if (const char* w = cmdPopArg(count, argv)) {
                have = true;
                if (isImage(a->type))
                    value = cmdImageArg(script, w).text();
                else if (a->type.isString())
                    value = cmdQuoted(w); // escaped, so the function receives the word itself
                else
                    value = std::string("{{ ") + w + " }}";
            }
        }
        if (!have) continue;
        text += (first ? "" : ",\n") + value;
        first = false;
    }
    // Words past the declared arguments are texts, or images for a counted creator whose
    // last declared argument is an image (Select's further inputs).
    const bool moreImages = t.isCntArg() && nArgs > 0 && isImage(t.getArg(nArgs - 1)->type);
    while (const char* w = cmdPopArg(count, argv)) {
        text += (first ? "" : ",\n") + (moreImages ? std::string(cmdImageArg(script, w).text())
                                                    : cmdQuoted(w));
        first = false;
    }
    // One word on a blur function gives a text such as "Blur(FileIn1,\n{{ 20 }}\n);", while a call
    // without any argument becomes "Name();".
    text += first ? ");" : "\n);";
    return cmdEvalText(script, text);
}

void cmdBareArg(ZuiScript* script, const char* word) {
    if (isScriptFile(word)) {
        std::string unc(ZuiFile::maxPath, '\0'), local(ZuiFile::maxPath, '\0');
        // The word itself is loaded when either path conversion fails. The local buffer is
        // declared outside the test because name may point into it.
        const char* name = word;
        if (ZuiFile::uncFileName(&unc[0], word) && ZuiFile::localFileName(&local[0], unc.c_str()))
            name = local.c_str();
        script->loadScript(ZuiName(name), 0);
        script->initialize(script->getPlug("time")->asFloat());
        // Unlike the script option, a bare script file also asks for the interface, so it is
        // opened and not rendered in batch.
        cmdState.loaded = cmdState.gui = 1;
        return;
    }
    const ZuiName arg = cmdImageArg(script, word);
    // Text that begins with "FileIn(" means no existing node or variable matched, so evaluating it
    // makes the reader node. Any other answer names an existing image, which is shown in a
    // Viewport.
    if (std::strncmp(arg.text(), "FileIn(", 7) == 0)
        cmdEvalText(script, std::string(arg.text()) + ";");
    else
        cmdEvalText(script, std::string("Viewport(") + arg.text() + ",0,0,width,height);");
    // Keeps ZuiStartOrvikCmd from opening the interface merely because no script was loaded.
    cmdState.acted = 1;
}
