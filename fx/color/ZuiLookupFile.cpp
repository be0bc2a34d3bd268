// LookupFile (ZuiLookupFile.h): the table file read once into growing tables, the file's
// identity, and the curves interpolated between rows.
#include "ZuiLookupFile.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiSys.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

ZUI_DEFINE_NODE_CLASS(ZuiLookupFile, "LookupFile", ZuiLookup);

namespace {

// The settings key that turns file names into their network form.
ZuiPlug* uncFileNamesKey() {
    static ZuiPlug* key = ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1);
    return key;
}

// The rows of an open file, read as a 64-byte line buffer does: up to 63 characters, ending
// after a line feed when one comes first. Blocks are read as the rows are asked for, so a
// table that ends early (or a name that is no table file at all) reads no further.
class RowReader {
public:
    explicit RowReader(ZuiFile& f) : m_file(f) {}
    // The next row into `row`; false at the end of the file.
    bool next(char (&row)[64]) {
        size_t n = 0;
        while (n < sizeof row - 1) {
            if (m_at == m_len) {
                if (m_end) break;
                m_len = m_file.read(m_block, sizeof m_block);
                m_at = 0;
                if (m_len < sizeof m_block) m_end = true;
                if (m_len == 0) break;
            }
            const char c = m_block[m_at++];
            row[n++] = c;
            if (c == '\n') break;
        }
        row[n] = 0;
        return n > 0;
    }

private:
    ZuiFile& m_file;
    char m_block[4096];
    size_t m_len = 0, m_at = 0;
    bool m_end = false;
};

// The modification time of a file named in network form: the file's own, through its local
// name (0 when there is none).
long long dateOf(const ZuiName& unc) {
    if (unc.isNull()) return 0;
    std::vector<char> local(ZuiFile::maxPath);
    if (!ZuiFile::localFileName(local.data(), unc.text())) return 0;
    return (long long)ZuiSys::fileDate(local.data());
}

} // namespace

ZuiLookupFile::ZuiLookupFile() {
    uncFileNamesKey();
    addPlugs();
    ZuiPlug *name = pFileName(), *channels = pChannels(), *read = pReadFile(),
            *unc = pUncFileName(), *fileId = getFileId();
    unc->addDependency(name);
    // A new identity of the file (a new modification time) reads it again.
    read->addDependencies({name, unc, fileId});
    fileId->addDependency(unc);
    for (int c = 0; c < 4; c++) defId(c)->addDependencies({channels, fileId});
}

ZuiLookupFile::~ZuiLookupFile() {}

void ZuiLookupFile::dropTables() {
    for (std::vector<float>& t : m_tables) t.clear();
    m_rows = 0;
}

int ZuiLookupFile::bgnExec() {
    // A file rewritten since its identity was made: the identity, and through it the ids,
    // the tables and the rows read, are made again.
    ZuiPlug* fileId = getFileId();
    if (fileId->isValid()) {
        const ZuiName unc = pUncFileName()->asString();
        if (!unc.isNull() && dateOf(unc) != m_fileDate) fileId->unset();
    }
    return ZuiLookup::bgnExec();
}

void ZuiLookupFile::readTable() {
    const ZuiName unc = pUncFileName()->asString();
    if (unc.isNull()) return;
    ZuiPlug* name = pFileName();
    ZuiFile f;
    int opened = f.open(unc.text(), "r");
    if (opened != 0) opened = f.open(name->asString().text(), "r");
    name->setError(0);
    std::vector<float> rows[4];
    int n = 0;
    if (opened == 0) {
        // Read once, into growing tables: a file that changes while it is read cannot make
        // rows disagree with their count.
        RowReader reader(f);
        char row[64];
        while (reader.next(row)) {
            if (row[0] == '#') continue;
            float v[4] = {0, 0, 0, 0};
            const int got = std::sscanf(row, "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
            if (got != 3 && got != 4) break;
            // Red, green, blue, alpha into the channels 3, 2, 1, 0.
            for (int k = 0; k < 4; k++) rows[3 - k].push_back(v[k]);
            n++;
        }
        f.close();
    }
    // One row cannot span the inputs (its numbers would be divided by 0): as no row.
    if (n < 2) {
        ZuiSys::error("Could not read lookup file %s.  Color expressions set to default.\n",
                      name->asString().text());
        dropTables();
        name->setError(1);
        return;
    }
    const float steps = float(n - 1);
    for (int c = 0; c < 4; c++) {
        for (float& v : rows[c]) v /= steps;
        m_tables[c].swap(rows[c]);
    }
    m_rows = n;
}

int ZuiLookupFile::eval(ZuiPlug* p) {
    const int channel = defIdChannel(p);
    if (channel >= 0) {
        m_mask = ZuiIBuf::strToMask(pChannels()->asString().text());
        const ZuiName fileId = getFileId()->asString();
        for (int c = 0; c < 4; c++)
            setDefId(c,
                     (m_mask & (1 << c)) ? fileId.addSep(ZuiName::getString(c), '#') : ZuiName());
        setDefId(4, ZuiName());
        // The table is loaded here, on the evaluating thread, before any curve runs.
        pReadFile()->asVoid();
    } else if (p == pUncFileName()) {
        ZuiName name = ZuiFile::replaceEnvVars(pFileName()->asString().text());
        if (uncFileNamesKey()->asInt() && !name.isNull()) {
            std::vector<char> buf(ZuiFile::maxPath);
            if (ZuiFile::uncFileName(buf.data(), name.text())) name = ZuiName(buf.data());
        }
        p->set(name);
    } else if (p == pReadFile()) {
        readTable();
        p->set(1);
    } else if (p == getFileId()) {
        const ZuiName unc = pUncFileName()->asString();
        m_fileDate = dateOf(unc);
        p->set(ZuiName::sprintf("%s(%s,%lld)", className().text(), unc.text(), m_fileDate));
    } else if (p == m_out->cacheId()) {
        m_mask = ZuiIBuf::strToMask(pChannels()->asString().text());
    } else if (p == m_out->oBuf() || p == m_out->bPixel()) {
        pReadFile()->asVoid();
    }
    return ZuiLookup::eval(p);
}

float ZuiLookupFile::fofx(float x, int c) const {
    if (c < 0 || c > 3 || !(m_mask & (1 << c))) return x;
    const std::vector<float>& t = m_tables[c];
    const int n = m_rows;
    // No table (the file could not be read) or no number: the value as it is.
    if (n < 2 || t.size() != size_t(n) || std::isnan(x)) return x;
    const float steps = float(n - 1);
    const double f = std::floor(double(x) * steps);
    const int i = f < 0 ? 0 : f > steps ? n - 1 : int(f);
    if (i == n - 1) return t[size_t(i)];
    return t[size_t(i)] +
           (x - float(i) / steps) / (1.0f / steps) * (t[size_t(i) + 1] - t[size_t(i)]);
}

ZUI_CREATOR(LookupFile, ZuiLookupFile, ZUI_MONADIC_PLUGS, ZUI_LOOKUP_FILE_PLUGS)
