// The curve translators and the track file.
#include "ZuxCurveTranslator.h"

#include "ZuiMemPool.h"
#include "ZuiCurveManager.h"
#include "ZuiCurveText.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiSys.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps one list of curve translators, defines the three built-in ones and moves curves between
// plugs and text files. Constructors append to the list and destructors remove, so lookups walk it
// in construction order and the first match wins. Writers pass the file name through fileToWrite
// and send text through Writer, which remembers a failure until close. Readers load the whole file
// with readFile; the Raw and track readers then build curve texts from its tokens. The list is
// made on first use and not deleted, so translators in other libraries can register or leave
// during static initialisation and destruction.
ZuiPArray<ZuxCurveTranslator>& translators() {
    static auto* list = new ZuiPArray<ZuxCurveTranslator>;
    return *list;
}

// The tokens of a text between delimiters.
std::vector<std::string> tokens(const char* text, const char* delimiters) {
    std::vector<std::string> out;
    const char* p = text;
    // Runs of delimiters yield no empty tokens: "a,,b" split at commas gives "a" and "b". Trailing
    // delimiters leave p on the terminator with n at 0, which ends the loop.
    while (*p) {
        p += strspn(p, delimiters);
        size_t n = strcspn(p, delimiters);
        if (n) out.emplace_back(p, n);
        p += n;
    }
    return out;
}

bool number(const std::string& token, double& v) {
    return ZuiCurveText::parseNumber(token.data(), token.data() + token.size(), v);
}

// A float as the shortest text that reads back as the same float.
std::string floatText(float v) {
    char buf[32];
    // Nine significant digits are enough for any finite float, so the last round needs no check.
    // 16777216 fails with six and seven digits, which read back as 16777200 and 16777220, and
    // passes with eight.
    for (int digits = 6; digits <= 9; digits++) {
        snprintf(buf, sizeof buf, "%.*g", digits, double(v));
        if (strtof(buf, nullptr) == v) break;
    }
    return buf;
}

// The current time of the current script.
float currentTime() {
    ZuiPlug* time = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 0);
    return time ? time->asFloat() : 1.0f;
}

// The call through the member pointer is still virtual, so it reaches the derived class's formats.
// Translators with a null format name, such as the track translator, are left out.
ZuiName joinFormats(ZuiName (ZuxCurveTranslator::*formats)() const) {
    ZuiName all;
    for (ZuxCurveTranslator* t : translators()) {
        ZuiName f = (t->*formats)();
        if (!f.isNull()) all = all.addSep(f, '|');
    }
    return all;
}

// Writes through a file and closes it: false when any write or the close failed.
struct Writer {
    ZuiFile file;
    bool ok = true;
    bool open(const ZuiName& name, const char* mode) { return file.open(name.text(), mode) == 0; }
    void put(const std::string& s) {
        // After one failed write the later ones are skipped, and ok stays false until close
        // reports it.
        if (ok && file.write(s.data(), s.size()) != s.size()) ok = false;
    }
    // The file is closed before ok is looked at; with the operands swapped, a failed write would
    // skip the close.
    bool close() { return file.close() == 0 && ok; }
};

// The attribute makes the compiler check arguments against the format string. It sits on a
// separate declaration because GCC does not accept it there on a definition.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Objects of one source file are constructed in the order of their definitions, so these three
// lines set the search order and the order of the joined format lists.
ZuxBuiltinCurveTranslator builtinTranslator;
ZuxTextCurveTranslator textTranslator;
ZuxTrackTranslator trackTranslator;

} // namespace

// ---------------------------------------------------------------------------------------
// The base and the registry

ZuxCurveTranslator::ZuxCurveTranslator() {
    translators().append(this);
}

ZuxCurveTranslator::~ZuxCurveTranslator() {
    translators().remove(this);
}

// The base versions of the read and write calls answer "nothing done", so a translator overrides
// only the forms it supports.
ZuiName ZuxCurveTranslator::readCurve(const ZuiName&, const ZuiName&) {
    return ZuiName();
}

int ZuxCurveTranslator::readCurve(const ZuiName&, const ZuiName&, ZuiArray<ZuiName>*) {
    return 0;
}

int ZuxCurveTranslator::writeCurve(const ZuiName&, const ZuiName&, ZuiPlug*) {
    return 0;
}

int ZuxCurveTranslator::writeCurve(const ZuiName&, const ZuiName&, const ZuiPArray<ZuiPlug>&) {
    return 0;
}

const ZuiPArray<ZuxCurveTranslator>& ZuxCurveTranslator::getTranslators() {
    return translators();
}

ZuxCurveTranslator* ZuxCurveTranslator::findTranslator(const ZuiName& format) {
    for (ZuxCurveTranslator* t : translators())
        for (const std::string& f : tokens(t->getReadableFormats().text(), "|"))
            if (ZuiSys::strcasecmp(f.c_str(), format.text()) == 0) return t;
    return nullptr;
}

// Of the built-in translators only the track one has a name and only the other two have formats,
// so it is found here and they through findTranslator.
ZuxCurveTranslator* ZuxCurveTranslator::getTranslator(const ZuiName& name) {
    for (ZuxCurveTranslator* t : translators())
        if (t->getName() == name) return t;
    return nullptr;
}

ZuiName ZuxCurveTranslator::fileToWrite(const ZuiName& file) {
    ZuiName name = ZuiFile::replaceEnvVars(file.text());
    if (name.isNull() || !*name.text()) return ZuiName();
    // The suffix is looked for after the last slash only, so "/tmp/v1.2/curve" becomes
    // "/tmp/v1.2/curve.txt" despite the dot in its folder.
    const char* base = strrchr(name.text(), '/');
    const char* dot = strrchr(base ? base : name.text(), '.');
    if (!dot || !dot[1]) name = name + ".txt";
    return name;
}

bool ZuxCurveTranslator::readFile(const ZuiName& file, std::string& text) {
    ZuiName name = ZuiFile::replaceEnvVars(file.text());
    size_t size = 0;
    char* data = ZuiSys::load(name.text(), &size);
    if (!data) return false;
    text.assign(data, size);
    ZuiMemPool::t_free(data);
    return true;
}

extern "C" const char* CRFormatList() {
    return joinFormats(&ZuxCurveTranslator::getReadableFormats).text();
}

extern "C" const char* CWFormatList() {
    return joinFormats(&ZuxCurveTranslator::getWritableFormats).text();
}

// ---------------------------------------------------------------------------------------
// "Auto": the plug's text as it is

ZuiName ZuxBuiltinCurveTranslator::readCurve(const ZuiName& file, const ZuiName&) {
    std::string text;
    if (!readFile(file, text)) return ZuiName();
    return ZuiName::getString(text.data(), unsigned(text.size()));
}

int ZuxBuiltinCurveTranslator::writeCurve(const ZuiName& file, const ZuiName&, ZuiPlug* plug) {
    ZuiName name = fileToWrite(file);
    Writer w;
    // The open comes last because "w+" empties an existing file; a null plug or an empty name must
    // leave it untouched.
    if (!plug || name.isNull() || !w.open(name, "w+")) return 0;
    ZuiName text = plug->asExpr();
    w.put(std::string(text.text(), text.length()));
    return w.close() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// "Raw": frame and value pairs

int ZuxTextCurveTranslator::writeCurve(const ZuiName& file, const ZuiName&, ZuiPlug* plug) {
    ZuiName name = fileToWrite(file);
    Writer w;
    if (!plug || name.isNull() || !w.open(name, "w")) return 0;
    ZuiIArray<float> frames;
    ZuiPlug* range = ZuiGlobals::ref(ZuiName("script.timeRange"), ZuiPlug::StringType, 0);
    ZuiFile::rangeToArray(frames, range ? range->asString().text() : "1");
    if (frames.getCount() == 0) frames.append(currentTime());
    for (float f : frames) w.put(floatText(f) + " " + floatText(plug->asFloat(f)) + " \n");
    w.put("\n");
    return w.close() ? 1 : 0;
}

ZuiName ZuxTextCurveTranslator::readCurve(const ZuiName& file, const ZuiName&) {
    std::string text;
    if (!readFile(file, text)) return ZuiName();
    std::vector<std::string> t = tokens(text.c_str(), " ,\t\r\n");
    std::string curve = "Linear(0";
    // Line ends count as plain delimiters, and the pair is turned round: "1 0.5" becomes "0.5@1".
    // An empty file gives "Linear(0)", not the null name.
    for (size_t i = 0; i + 1 < t.size(); i += 2) {
        double frame, value;
        if (!number(t[i], frame) || !number(t[i + 1], value)) return ZuiName();
        curve += "," + ZuiCurveText::number(value) + "@" + ZuiCurveText::number(frame);
    }
    // A trailing single token is ignored, but must be a number too.
    double last;
    if (t.size() % 2 && !number(t.back(), last)) return ZuiName();
    curve += ")";
    return ZuiName::getString(curve.data(), unsigned(curve.size()));
}

// ---------------------------------------------------------------------------------------
// The track file

int ZuxTrackTranslator::writeCurve(const ZuiName& file, const ZuiName&,
                                   const ZuiPArray<ZuiPlug>& plugs) {
    ZuiName name = fileToWrite(file);
    Writer w;
    // Append mode lets repeated calls add one block per track to the same file. The first plug
    // supplies the track name; the columns start at the second.
    if (name.isNull() || plugs.getCount() == 0 || !w.open(name, "a")) return 0;
    w.put(format("%s %s\n", "TrackName", plugs[0]->asString().text()));
    w.put(format("%8s %13s %13s %13s", "Frame", "X", "Y", "Correlation") + "\n");
    auto row = [&](float f) {
        w.put(format("%8.2f ", double(f)));
        for (unsigned i = 1; i < plugs.getCount(); i++)
            w.put(format("%#13.3f ", double(plugs[i]->asFloat(f))));
    };
    // The keys of the first column's curve choose the frames, and the other plugs are sampled at
    // those same frames.
    ZuiCurve* x = plugs.getCount() > 1 ? ZuiCurveManager::getCurve(plugs[1], 1) : nullptr;
    if (x && x->getNbCVs() > 0) {
        for (ZuiCV* cv : x->getCVs()) {
            row(float(cv->key));
            w.put("\n");
        }
    } else {
        // This row gets its line end from the write below, which after keyed rows makes a blank
        // line instead.
        row(currentTime());
    }
    w.put("\n");
    return w.close() ? 1 : 0;
}

int ZuxTrackTranslator::readCurve(const ZuiName& file, const ZuiName&, ZuiArray<ZuiName>* out) {
    if (!out) return 0;
    // Emptied before the file is read, so a refused file leaves no earlier curves behind.
    out->resize(0);
    std::string text;
    if (!readFile(file, text)) return 0;
    // strchr also finds the terminating zero, hence the separate test of c.
    auto isStart = [](char c) { return c && strchr("0123456789.", c); };
    // The name line and the header line, then the lines before the first row.
    if (text.empty() || isStart(text[0]) || text[0] == ' ' || text[0] == '\t') return 0;
    size_t pos = 0;
    for (int line = 0; line < numHeaderLines() && pos != std::string::npos; line++) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos) pos++;
    }
    while (pos != std::string::npos && pos < text.size()) {
        // The newline is not among the skipped characters, so a blank line is judged by itself and
        // passed over.
        size_t first = text.find_first_not_of(" ,\t\r", pos);
        if (first != std::string::npos && isStart(text[first])) break;
        pos = text.find('\n', pos);
        if (pos != std::string::npos) pos++;
    }
    std::string curves[3] = {"Linear(0", "Linear(0", "Linear(0"};
    int rows = 0;
    if (pos != std::string::npos && pos < text.size()) {
        std::vector<std::string> t = tokens(text.c_str() + pos, " ,\t\r\n");
        // A row "12 100.5 200.25 0.9" adds 100.5, 200.25 and 0.9 at frame 12 to the three curves.
        // An incomplete last row is dropped, and the "TrackName" of a further block ends the loop,
        // so only the first block is read.
        for (size_t i = 0; i + 3 < t.size() && isStart(t[i][0]); i += 4) {
            double frame, v[3];
            if (!number(t[i], frame)) return 0;
            for (int j = 0; j < 3; j++)
                if (!number(t[i + 1 + size_t(j)], v[j])) return 0;
            for (int j = 0; j < 3; j++)
                curves[j] += "," + ZuiCurveText::number(v[j]) + "@" + ZuiCurveText::number(frame);
            rows++;
        }
    }
    // Filled only after all rows have parsed. Without rows, out still receives three "Linear(0)"
    // texts, so callers must go by the result, not by the count.
    for (std::string& c : curves) {
        c += ")";
        out->append(ZuiName::getString(c.data(), unsigned(c.size())));
    }
    return rows > 0 ? 1 : 0;
}
