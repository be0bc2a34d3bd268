// Directory operations and wildcard matching.
//
// A pattern is first read into a list of elements (runs of '*', and single-character
// matchers: a literal, '?' or a class). Every element but a star run takes exactly one
// character, so a match needs only one backtrack point, the latest star run: when the
// elements after it fail, that run takes one more character and they are tried again. The
// time is at most the product of the text and pattern lengths, however many stars the
// pattern holds.
#include "ZuiDir.h"

#include "ZuiFile.h"
#include "ZuiSys.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

// -----------------------------------------------------------------------------------------
// File records

ZuiDir::FileInfo::FileInfo()
    : size(0), isDirectory(0), changeTime(0), modificationTime(0), accessTime(0), mode(0), uid(0),
      gid(0) {}

ZuiDir::FileInfo::~FileInfo() = default;

ZuiDir::FileInfo* ZuiDir::FileInfo::clone() const {
    return new FileInfo(*this);
}

// -----------------------------------------------------------------------------------------
// Directory operations

ZuiName ZuiDir::expand(const char* name) {
    return ZuiFile::replaceEnvVars(name).replace('\\', '/');
}

int ZuiDir::isPathAbsolute(const ZuiName& name) {
    return expand(name.text()).text()[0] == '/' ? 1 : 0;
}

ZuiName ZuiDir::getCurrentDirectory() {
    char buf[ZuiFile::maxPath];
    if (!ZuiSys::getCwd(buf)) return ZuiName::nullName;
    size_t n = strlen(buf);
    if (n == 0) return ZuiName::nullName;
    if (buf[n - 1] == '/') return ZuiName(buf);
    return ZuiName(buf) + '/';
}

int ZuiDir::setCurrentDirectory(const ZuiName& name) {
    return ZuiSys::setCwd(expand(name.text()).text());
}

ZuiName ZuiDir::getParentDirectory(const ZuiName& name) {
    const ZuiName expanded = expand(name.text());
    const char* t = expanded.text();
    size_t n = expanded.length();
    if (n > 0 && t[n - 1] == '/') n--;
    while (n > 0 && t[n - 1] != '/') n--;
    if (n == 0) return ZuiName::nullName;
    return ZuiName::getString(t, unsigned(n));
}

int ZuiDir::isDirectory(const ZuiName& name) {
    return ZuiFile::isDirectory(expand(name.text()).text());
}

ZuiName ZuiDir::getNormalizedRoot() {
    return ZuiName("/");
}

int ZuiDir::stat(const char* path, FileInfo& info, int expandPath) {
    const char* p = path ? path : "";
    ZuiName expanded;
    if (expandPath) {
        expanded = expand(p);
        p = expanded.text();
    }
    info.name = p;
    info.size = 0;
    info.isDirectory = 0;
    info.changeTime = info.modificationTime = info.accessTime = 0;
    info.mode = info.uid = info.gid = 0;
    struct stat st;
    if (::stat(p, &st) != 0) return -1;
    info.isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    info.size = info.isDirectory ? 0 : int64_t(st.st_size);
    info.changeTime = st.st_ctime;
    info.modificationTime = st.st_mtime;
    info.accessTime = st.st_atime;
    info.mode = uint32_t(st.st_mode);
    info.uid = uint32_t(st.st_uid);
    info.gid = uint32_t(st.st_gid);
    return 0;
}

int ZuiDir::list(const char* directory, ZuiPArray<FileInfo>& out, int dot) {
    ZuiName dir = expand(directory ? directory : "");
    if (!ZuiFile::isDirectory(dir.text())) return -1;
    DIR* d = opendir(dir.text());
    if (!d) return -1;
    std::string base = dir.text();
    if (base.empty() || base.back() != '/') base += '/';
    while (struct dirent* e = readdir(d)) {
        if (!dot && (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)) continue;
        FileInfo* info = new FileInfo;
        if (stat((base + e->d_name).c_str(), *info, 0) != 0) {
            delete info;
            continue;
        }
        info->name = e->d_name;
        out.append(info);
    }
    closedir(d);
    return int(out.getCount());
}

// -----------------------------------------------------------------------------------------
// Wildcard matching

namespace {

struct Element {
    enum Kind { Star, Literal, Any, Class } kind;
    unsigned char c;      // the literal
    unsigned stars;       // the length of a star run
    bool negate;          // of a class
    unsigned first, last; // of a class: its members in the class table
};

// A class member: one character (lo == hi) or a range, both ends included.
struct Member {
    unsigned char lo, hi;
};

struct Pattern {
    std::vector<Element> elements;
    std::vector<Member> members;
};

// Whether the backslash at p[i] makes the next character ordinary: only when at least one
// more pattern character follows that one.
bool escapes(size_t i, size_t n) {
    return i + 2 < n;
}

void compile(const char* p, size_t n, Pattern& pat) {
    size_t i = 0;
    while (i < n) {
        char c = p[i];
        Element e{Element::Literal, 0, 0, false, 0, 0};
        if (c == '*') {
            size_t j = i;
            while (j < n && p[j] == '*') j++;
            e.kind = Element::Star;
            e.stars = unsigned(j - i);
            i = j;
        } else if (c == '?') {
            e.kind = Element::Any;
            i++;
        } else if (c == '[') {
            e.kind = Element::Class;
            i++;
            if (i < n && p[i] == '^') {
                e.negate = true;
                i++;
            }
            e.first = unsigned(pat.members.size());
            // Reads one member character at p[i], escaped or not.
            auto member = [&](size_t& k) {
                if (p[k] == '\\' && escapes(k, n)) k++;
                return static_cast<unsigned char>(p[k++]);
            };
            while (i < n && p[i] != ']') {
                unsigned char lo = member(i);
                unsigned char hi = lo;
                if (i + 1 < n && p[i] == '-' && p[i + 1] != ']') {
                    i++;
                    hi = member(i);
                }
                pat.members.push_back(Member{lo, hi});
            }
            e.last = unsigned(pat.members.size());
            if (i < n) i++; // the closing ']'; an unclosed class ends the pattern
        } else if (c == '\\' && escapes(i, n)) {
            e.c = static_cast<unsigned char>(p[i + 1]);
            i += 2;
        } else {
            e.c = static_cast<unsigned char>(c);
            i++;
        }
        pat.elements.push_back(e);
    }
}

bool matchesOne(const Pattern& pat, const Element& e, unsigned char c) {
    switch (e.kind) {
    case Element::Literal:
        return c == e.c;
    case Element::Any:
        return true;
    case Element::Class: {
        bool in = false;
        for (unsigned k = e.first; k < e.last && !in; k++)
            in = c >= pat.members[k].lo && c <= pat.members[k].hi;
        return in != e.negate;
    }
    case Element::Star:
        break;
    }
    return false;
}

int match(const char* text, const Pattern& pat) {
    const std::vector<Element>& el = pat.elements;
    const size_t P = el.size(), T = strlen(text);
    size_t p = 0, t = 0;
    // The latest star run and where the text after its characters begins.
    bool haveStar = false;
    size_t starP = 0, starT = 0;
    for (;;) {
        bool ok;
        if (t == T) {
            // The text is used up: the pattern must be too, or hold only a single '*'.
            if (p == P) return 1;
            if (p + 1 == P && el[p].kind == Element::Star && el[p].stars == 1) return 1;
            ok = false;
        } else if (p == P) {
            ok = false;
        } else if (el[p].kind == Element::Star) {
            if (p + 1 == P) return 1; // a star run that ends the pattern takes the rest
            haveStar = true;
            starP = p;
            starT = t;
            p++;
            continue;
        } else {
            ok = matchesOne(pat, el[p], static_cast<unsigned char>(text[t]));
        }
        if (ok) {
            p++;
            t++;
            continue;
        }
        // The latest star run takes one more character; the elements after it need at least
        // one character of the text, so the run never takes all of it.
        if (!haveStar || starT + 1 >= T) return 0;
        starT++;
        t = starT;
        p = starP + 1;
    }
}

} // namespace

int ZuiGlobbing::matchOne(const char* text, const char* pattern) {
    Pattern pat;
    const char* p = pattern ? pattern : "";
    compile(p, strlen(p), pat);
    return match(text ? text : "", pat);
}

int ZuiGlobbing::matches(const char* text, const char* patterns) {
    if (!patterns) return 0;
    const char* t = text ? text : "";
    std::string current;
    bool quoted = false;
    auto tryCurrent = [&]() {
        bool hit = !current.empty() && matchOne(t, current.c_str());
        current.clear();
        return hit;
    };
    for (const char* p = patterns; *p; p++) {
        char c = *p;
        if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (tryCurrent()) return 1;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && p[1] == '"') {
            current += '"';
            p++;
        } else {
            current += c;
        }
    }
    return tryCurrent() ? 1 : 0;
}
