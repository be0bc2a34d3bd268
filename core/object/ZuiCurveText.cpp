// Curve texts: the call of a curve type, its keys, and exact numbers.
#include "ZuiCurveText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* skipBlanks(const char* p) {
    while (blank(*p)) p++;
    return p;
}

// The position of the parenthesis that closes the one at open, or null. Brackets nest and
// quoted texts are skipped.
const char* closing(const char* open) {
    int depth = 0;
    for (const char* p = open; *p; p++) {
        char c = *p;
        if (c == '"' || c == '\'') {
            for (p++; *p && *p != c; p++)
                if (*p == '\\' && p[1]) p++;
            if (!*p) return nullptr;
        } else if (c == '(' || c == '[') {
            depth++;
        } else if (c == ')' || c == ']') {
            if (--depth == 0) return c == ')' ? p : nullptr;
        }
    }
    return nullptr;
}

// The top-level parts of [begin, end) between commas.
std::vector<std::pair<const char*, const char*>> split(const char* begin, const char* end) {
    std::vector<std::pair<const char*, const char*>> parts;
    int depth = 0;
    const char* start = begin;
    for (const char* p = begin; p < end; p++) {
        char c = *p;
        if (c == '"' || c == '\'') {
            for (p++; p < end && *p != c; p++)
                if (*p == '\\') p++;
        } else if (c == '(' || c == '[') {
            depth++;
        } else if (c == ')' || c == ']') {
            depth--;
        } else if (c == ',' && depth == 0) {
            parts.emplace_back(start, p);
            start = p + 1;
        }
    }
    parts.emplace_back(start, end);
    return parts;
}

// The top-level "@" of a key (never a part of "@@"), or null.
const char* at(const char* begin, const char* end) {
    int depth = 0;
    for (const char* p = begin; p < end; p++) {
        char c = *p;
        if (c == '(' || c == '[') depth++;
        if (c == ')' || c == ']') depth--;
        if (c != '@' || depth != 0) continue;
        if (p + 1 < end && p[1] == '@') {
            p++;
            continue;
        }
        return p;
    }
    return nullptr;
}

bool startsCall(const char* text, const ZuiName& name, const char** open) {
    if (strncmp(text, name.text(), name.length()) != 0) return false;
    const char* p = skipBlanks(text + name.length());
    if (*p != '(') return false;
    *open = p;
    return true;
}

} // namespace

std::string ZuiCurveText::number(double v) {
    if (v == 0) return "0";
    // Six digits as "%g" writes them when they are enough, more when they are not.
    char buf[40];
    for (int digits = 6; digits <= 17; digits++) {
        snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (strtod(buf, nullptr) == v) break;
    }
    return buf;
}

bool ZuiCurveText::parseNumber(const char* begin, const char* end, double& out) {
    while (begin < end && blank(*begin)) begin++;
    while (end > begin && blank(end[-1])) end--;
    if (begin == end || end - begin > 60) return false;
    char buf[64];
    memcpy(buf, begin, size_t(end - begin));
    buf[end - begin] = 0;
    // Digits, signs, a point and an exponent only: no names such as inf or nan, no hex.
    for (const char* p = buf; *p; p++)
        if (!strchr("0123456789+-.eE", *p)) return false;
    char* stop = nullptr;
    out = strtod(buf, &stop);
    return stop && *stop == 0 && std::isfinite(out);
}

bool ZuiCurveText::match(const ZuiName& name) {
    const char* text = name.text();
    for (ZuiCurveType* t : ZuiCurveType::CurveList::curves()) {
        if (t == ZuiCurveType::cCurve) continue;
        const char* open = nullptr;
        bool v = startsCall(text, t->vName, &open);
        if (!v && !startsCall(text, t->name, &open)) continue;
        const char* close = closing(open);
        if (!close || *skipBlanks(close + 1)) return false;
        type = t;
        vForm = v;
        const char* rest = open + 1;
        if (v) {
            const char* comma = strchr(rest, ',');
            if (!comma || comma > close) comma = close;
            variable = ZuiName::getString(rest, unsigned(comma - rest));
            rest = comma < close ? comma + 1 : close;
        }
        data = ZuiName::getString(rest, unsigned(close + 1 - rest));
        return true;
    }
    return false;
}

ZuiCurveKeys::Shape ZuiCurveKeys::parse(const char* data, int kind) {
    keys.clear();
    const char* end = data + strlen(data);
    while (end > data && blank(end[-1])) end--;
    if (end == data || end[-1] != ')') return Malformed;
    end--;
    auto parts = split(data, end);
    Shape shape = Numbers;
    double c = 0;
    if (!ZuiCurveText::parseNumber(parts[0].first, parts[0].second, c) || c != std::floor(c))
        shape = Expressions;
    cycle = int(c < 0 ? 0 : c > 5 ? 5 : c);
    const int values = kind == 4 ? 3 : 1;
    for (size_t i = 1; i < parts.size(); i++) {
        const char* b = parts[i].first;
        const char* e = parts[i].second;
        const char* sep = at(b, e);
        if (!sep) return Malformed;
        Key k = {{0, 0, 0, 0}};
        if (!ZuiCurveText::parseNumber(sep + 1, e, k.numbers[0])) shape = Expressions;
        const char* vb = skipBlanks(b);
        const char* ve = sep;
        while (ve > vb && blank(ve[-1])) ve--;
        bool list = ve > vb && *vb == '[' && ve[-1] == ']';
        std::vector<std::pair<const char*, const char*>> items;
        if (list)
            items = split(vb + 1, ve - 1);
        else
            items.emplace_back(vb, ve);
        // Two-number keys take the first number of a list as the value, as the key built
        // by the interpreter holds it there.
        if (values == 1 ? items.empty() : (int(items.size()) != values || !list)) return Malformed;
        for (int j = 0; j < values; j++)
            if (!ZuiCurveText::parseNumber(items[size_t(j)].first, items[size_t(j)].second,
                                           k.numbers[j + 1]))
                shape = Expressions;
        keys.push_back(k);
    }
    return shape;
}
