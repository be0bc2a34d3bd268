// The translator registry: the process-wide list of translators, the look-ups by format
// name, by extension and by file header, and the texts of all formats for the menus.
#include "ZuxImageTranslator.h"

#include "ZuiFile.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The list, made on first use and never freed, so that translators destroyed at exit can
// still take themselves out of it.
std::vector<ZuxImageTranslator*>& translatorList() {
    static std::vector<ZuxImageTranslator*>* list = new std::vector<ZuxImageTranslator*>;
    return *list;
}

// The texts of all readable and all writable formats; null until asked for.
ZuiName allReadable, allWritable;

void clearCaches() {
    allReadable = ZuiName::nullName;
    allWritable = ZuiName::nullName;
}

// Whether `name` is a format name or an extension of the format list.
bool listHasNameOrExtension(const ZuiName& list, const ZuiName& name) {
    return ZuxImageTranslator::listHasName(list.text(), name.text()) ||
           ZuxImageTranslator::listHasName(ZuxImageTranslator::extensionText(list).text(),
                                           name.text());
}

// Whether the extension of a file name is one of the extensions of the format list.
int claimsFile(const ZuiName& list, const ZuiName& file) {
    const ZuiName ext = file.suffix(1, '.');
    if (ext.isNull()) return 0;
    return ZuxImageTranslator::listHasName(ZuxImageTranslator::extensionText(list).text(),
                                           ext.text());
}

// Steps shared by findReader and findWriter before any file is opened.
template <class Claims, class Formats>
ZuxImageTranslator* findByName(const ZuiName& name, int byFile, Claims claims, Formats formats) {
    const std::vector<ZuxImageTranslator*>& list = translatorList();
    if (list.empty() || name.text()[0] == '|') return nullptr;
    for (size_t i = list.size(); i-- > 0;) {
        const ZuxImageTranslator* t = list[i];
        if (byFile ? claims(t) != 0 : listHasNameOrExtension(formats(t), name)) return list[i];
    }
    return nullptr;
}

// "Auto", then the entries of every translator's list sorted by byte order, without empty
// entries or repeats, joined with '|'.
ZuiName allFormats(ZuiName (ZuxImageTranslator::*formats)() const) {
    std::vector<std::string> entries;
    for (const ZuxImageTranslator* t : translatorList()) {
        const ZuiName list = (t->*formats)();
        const char* s = list.text();
        while (*s) {
            const char* end = std::strchr(s, '|');
            if (!end) end = s + std::strlen(s);
            if (end > s) entries.emplace_back(s, size_t(end - s));
            s = *end ? end + 1 : end;
        }
    }
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::string text = "Auto";
    for (const std::string& e : entries) text += "|" + e;
    return ZuiName::getString(text.c_str());
}

} // namespace

ZuxImageTranslator::ZuxImageTranslator() {
    translatorList().push_back(this);
    clearCaches();
}

namespace {

ZuiName textOrNull(const char* text) {
    return text ? ZuiName(text) : ZuiName::nullName;
}

} // namespace

ZuxImageTranslator::ZuxImageTranslator(const ZuxTranslatorRow& row, ZuxTranslatorNodes nodes)
    : m_name(textOrNull(row.name)), m_readable(textOrNull(row.readable)),
      m_writable(textOrNull(row.writable)), m_nodes(nodes) {
    translatorList().push_back(this);
    clearCaches();
}

ZuxImageTranslator::~ZuxImageTranslator() {
    std::vector<ZuxImageTranslator*>& list = translatorList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    clearCaches();
}

ZuiName ZuxImageTranslator::getName() const {
    return m_name;
}

ZuiName ZuxImageTranslator::getReadableFormats() const {
    return m_readable;
}

ZuiName ZuxImageTranslator::getWritableFormats() const {
    return m_writable;
}

int ZuxImageTranslator::isReadable(const ZuiName& file) const {
    return claimsFile(getReadableFormats(), file);
}

int ZuxImageTranslator::isWritable(const ZuiName& file) const {
    return claimsFile(getWritableFormats(), file);
}

int ZuxImageTranslator::checkHeader(ZuiFile&) const {
    return 0;
}

ZuxImageReader* ZuxImageTranslator::createReader() const {
    return m_nodes.reader ? m_nodes.reader() : nullptr;
}

ZuxImageWriter* ZuxImageTranslator::createWriter() const {
    return m_nodes.writer ? m_nodes.writer() : nullptr;
}

const std::vector<ZuxImageTranslator*>& ZuxImageTranslator::getTranslators() {
    return translatorList();
}

bool ZuxImageTranslator::listHasName(const char* list, const char* name) {
    const char* s = list;
    while (*s) {
        const size_t n = std::strcspn(s, "|{");
        if (n > 0) {
            const std::string entry(s, n);
            if (ZuiSys::strcasecmp(entry.c_str(), name) == 0) return true;
        }
        s += n;
        if (*s == '{') {
            const char* close = std::strchr(s, '}');
            if (!close) return false;
            s = close + 1;
        } else if (*s == '|') {
            s++;
        }
    }
    return false;
}

ZuiName ZuxImageTranslator::extensionText(const ZuiName& list) {
    ZuiName text;
    for (const char* s = std::strchr(list.text(), '{'); s; s = std::strchr(s, '{')) {
        s++;
        while (*s && *s != '|' && *s != '}') {
            const size_t n = std::strcspn(s, ";|}");
            if (n > 0) text = text.addSep(ZuiName::getString(s, unsigned(n)), '|');
            s += n;
            if (*s == ';') s++;
        }
    }
    return text;
}

ZuxImageTranslator* ZuxImageTranslator::findReader(const ZuiName& name, int byFile) {
    ZuxImageTranslator* found = findByName(
        name, byFile, [&](const ZuxImageTranslator* t) { return t->isReadable(name); },
        [](const ZuxImageTranslator* t) { return t->getReadableFormats(); });
    const std::vector<ZuxImageTranslator*>& list = translatorList();
    if (found || !byFile || list.empty() || name.text()[0] == '|') return found;
    // Nothing claims the name: ask each translator whether the file's first bytes are its own.
    ZuiFile file;
    if (file.open(name.text(), "r") != 0) return nullptr;
    for (size_t i = list.size(); i-- > 0;) {
        if (i + 1 < list.size()) file.seek(0, SEEK_SET);
        if (list[i]->checkHeader(file)) {
            found = list[i];
            break;
        }
    }
    file.close();
    return found;
}

ZuxImageTranslator* ZuxImageTranslator::findWriter(const ZuiName& name, int byFile) {
    return findByName(
        name, byFile, [&](const ZuxImageTranslator* t) { return t->isWritable(name); },
        [](const ZuxImageTranslator* t) { return t->getWritableFormats(); });
}

ZuiName ZuxImageTranslator::getAllReadableFormats() {
    if (allReadable.isNull()) allReadable = allFormats(&ZuxImageTranslator::getReadableFormats);
    return allReadable;
}

ZuiName ZuxImageTranslator::getAllWritableFormats() {
    if (allWritable.isNull()) allWritable = allFormats(&ZuxImageTranslator::getWritableFormats);
    return allWritable;
}

extern "C" const char* xfxRFormatList() {
    return ZuxImageTranslator::getAllReadableFormats().text();
}

extern "C" const char* xfxWFormatList() {
    return ZuxImageTranslator::getAllWritableFormats().text();
}
