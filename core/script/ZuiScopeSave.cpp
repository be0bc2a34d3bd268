// The saved form of what a group's scopes declare, written ahead of its variables and nodes
// (ZuiNode::save): the files its text included, the external functions it declared, grouped
// by library, and the script functions it defined, with the source text of their bodies.
#include "ZuiCmplr.h"
#include "ZuiExpr.h"
#include "ZuiFile.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The scopes of the ring joined to `first` that hold the node's own text (not that of an
// included file), first included.
std::vector<ZuiScope*> ownScopes(ZuiScope* first) {
    std::vector<ZuiScope*> out;
    ZuiScope* s = first;
    do {
        if (!(s->getFlags() & ZuiScope::IncludeText)) out.push_back(s);
        s = s->getRing();
    } while (s && s != first);
    return out;
}

// How a parameter's type is written: the short name; for a plug, that of the type it
// carries, but a plug of pointer to an aggregate (an image) keeps its own.
std::string paramType(const ZuiType& t) {
    if (t.isPlug()) {
        ZuiType carried = t.getBase();
        if (!(carried.isPtr() && carried.getBase().isAggregate()))
            return carried.getShortName().text();
    }
    return t.getShortName().text();
}

// The parameter list of a function; with names for every parameter (script functions) or
// only for the implicit ones (external functions).
std::string paramList(const ZuiType& f, bool allNames) {
    std::string text;
    for (int i = 0; i < f.getNbArg(); i++) {
        const ZuiSymbol* a = f.getArg(i);
        if (i) text += ", ";
        text += paramType(a->type);
        if (allNames || a->type.getId() == ZuiToken::Implicit)
            text += std::string(" ") + a->name.text();
        if (a->defaultValue)
            text += std::string(" = ") + a->defaultValue->getSource(nullptr).text();
    }
    if (f.isCntArg())
        text += ", ....";
    else if (f.isVarArg())
        text += ", ...";
    return text;
}

} // namespace

int ZuiScope::save(ZuiFile& f) {
    const std::vector<ZuiScope*> scopes = ownScopes(this);

    bool included = false;
    for (ZuiScope* s : scopes) {
        ZuiSymbol* record = s->find(ZuiScope::includeName, ZuiScope::Variables, 1, nullptr);
        if (!record || !(record->flags & ZuiSymbol::HasStorage) || !record->value.ptr) continue;
        const char* list = *static_cast<const char**>(record->value.ptr);
        for (const char* p = list; p && *p;) {
            const char* end = strchr(p, ';');
            std::string file = end ? std::string(p, end) : std::string(p);
            if (!file.empty()) {
                if (f.printf("#include \"%s\"\n", file.c_str()) < 0) return -1;
                included = true;
            }
            p = end ? end + 1 : p + strlen(p);
        }
    }
    if (included && f.printf("\n") < 0) return -1;

    std::vector<const ZuiSymbol*> functions;
    for (ZuiScope* s : scopes)
        s->enumSymbols(
            ZuiScope::Functions, 0,
            [](void* out, const ZuiSymbol* sym) {
                if (sym->type.isFunc())
                    static_cast<std::vector<const ZuiSymbol*>*>(out)->push_back(sym);
            },
            &functions);
    auto isExtern = [](const ZuiSymbol* s) { return (s->flags & ZuiCmplr::SymExternFunc) != 0; };
    auto library = [](const ZuiSymbol* s) {
        return s->linkName.isNull() ? "C" : s->linkName.text();
    };
    std::sort(functions.begin(), functions.end(), [&](const ZuiSymbol* a, const ZuiSymbol* b) {
        if (isExtern(a) != isExtern(b)) return isExtern(a);
        if (isExtern(a)) {
            int c = strcmp(library(a), library(b));
            if (c) return c < 0;
        }
        return strcmp(a->name.text(), b->name.text()) < 0;
    });

    const char* group = nullptr;
    for (const ZuiSymbol* s : functions) {
        const ZuiType result = s->type.getBase();
        if (isExtern(s)) {
            if (!group || strcmp(group, library(s)) != 0) {
                if (group && f.printf("}\n\n") < 0) return -1;
                group = library(s);
                if (f.printf("extern \"%s\" {\n", group) < 0) return -1;
            }
            if (f.printf("%s %s(%s);\n", result.getShortName().text(), s->name.text(),
                         paramList(s->type, false).c_str()) < 0)
                return -1;
            continue;
        }
        if (group) {
            if (f.printf("}\n\n") < 0) return -1;
            group = nullptr;
        }
        // The body's statements, as the function keeps their text.
        const ZuiExpr* def = s->getExpr();
        std::string source;
        for (const ZuiExpr* e = def && def->right ? def->right->right : nullptr; e; e = e->next) {
            if (!source.empty()) source += " ";
            source += e->getSource(nullptr).text();
        }
        if (f.printf("%s %s(%s)\n{\n    %s\n}\n\n", result.getShortName().text(), s->name.text(),
                     paramList(s->type, true).c_str(), source.c_str()) < 0)
            return -1;
    }
    if (group && f.printf("}\n\n") < 0) return -1;
    return 0;
}

