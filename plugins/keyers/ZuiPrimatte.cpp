// The Primatte node: its inputs and plugs, the operator list, notifications, the saved
// statement and the two script functions that read it back.
#include "ZuiPrimatte.h"

#include "ZuiClassName.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiSys.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiPrimatte, "Primatte_v2", ZuiNadic);

namespace {

// The setting that "decolorAll" takes its sample from follows the interface's background
// colour.
[[maybe_unused]] const ZuiPlug* const colorToggleBackground = ZuiGlobals::def(
    ZuiName("gui.colorToggle.background"), "gui.color.background", ZuiPlug::IntType);

const char* const inputNames[ZuiPrimatte::NumInputs] = {
    "foreground", "background", "garbageMatte", "holdOutMatte", "defocusedForeground",
    "replaceImage"};

const char* const opPlugNames[ZuiPrimatte::PlugsPerOp] = {"OpType",    "OpScrub",   "OpAmountA",
                                                          "OpAmountB", "OpAmountC", "OpActive"};

} // namespace

const char* const ZuiPrimatte::opNames[10] = {
    "raw",           "center",          "background",        "foreground",     "finetune",
    "suppressForeground", "foregroundRolloff", "softForeground", "softBackground", "decolorAll"};
const char ZuiPrimatte::codeTable[65] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#@";
const double ZuiPrimatte::fineTuneFactor = 13107.0;

ZuiPrimatte::ZuiPrimatte() {
    typedef ZuiPlug P;
    std::memset(&m_key, 0, sizeof m_key);
    for (int k = 0; k < NumInputs; k++) addInput(ZuiName(inputNames[k]));
    auto param = [this](const char* name, ZuiId type, int hidden) {
        return addPlug(ZuiName(name), type, P::Input, hidden);
    };
    m_version = param("version", P::IntType, 1);
    m_version->set(2);
    m_clipMode = param("clipMode", P::IntType, 0);
    m_output = param("output", P::IntType, 0);
    m_output->set(1);
    m_arithmetic = param("arithmetic", P::IntType, 0);
    m_arithmetic->set(0);
    m_processBG = param("processBGColor", P::IntType, 0);
    m_processBG->set(0);
    m_gChannel = param("gMatteChannel", P::StringType, 0);
    m_gChannel->set("a");
    m_hChannel = param("hMatteChannel", P::StringType, 0);
    m_hChannel->set("a");
    m_replaceMode = param("replaceMode", P::IntType, 0);
    m_replaceMode->set(0);
    const char* replaceNames[3] = {"rReplace", "gReplace", "bReplace"};
    for (int c = 0; c < 3; c++) {
        m_replace[c] = param(replaceNames[c], P::FloatType, 0);
        m_replace[c]->set(0.0f);
    }
    m_evalToEnd = param("evalToEnd", P::IntType, 1);
    m_evalToEnd->set(1);
    m_nbOps = param("_nbOps", P::IntType, 1);
    m_nbOps->set(0);
    m_currOp = param("_currOp", P::IntType, 1);
    m_currOp->set(-1);
    m_avgScrub = param("_avgScrub", P::PointerType, 1);
    m_keyParms = param("_keyParms", P::PointerType, 1);
    m_keyParms->set(static_cast<void*>(nullptr));

    // The node always works on 16-bit channels; the output depth follows the foreground and
    // background.
    ZuiIPlug* out = pOut();
    ZuiIPlug* fg = visibleInput(Foreground);
    ZuiIPlug* bg = visibleInput(Background);
    getIBytes()->removeAllDependencies(0);
    getIBytes()->set(2);
    getOBytes()->disconnect();
    getOBytes()->addDependencies({fg->bytes(), bg->bytes()});
    out->dod()->removeAllDependencies(0);
    out->dod()->addDependencies({fg->dod(), bg->dod()});
    out->active()->removeAllDependencies(0);
    out->active()->addDependencies({fg->active(), bg->active()});
    // The inputs' requests, which the node makes through its internal inputs.
    internalInput(Foreground)->mask()->addDependency(m_arithmetic);
    internalInput(Background)->mask()->addDependency(m_output);
    out->cacheId()->addDependencies({m_version, m_clipMode, m_keyParms, m_output, m_arithmetic,
                                     m_processBG, m_gChannel, m_hChannel, m_replace[0],
                                     m_replace[1], m_replace[2]});
    m_keyParms->addDependencies({m_evalToEnd, m_replaceMode});

    clearHashTable();
    insertOp(Center, 1);
    setSamples(0, {1, 0, 0, 65535});
    updateAvgScrub();
    m_currOp->setNotify(1);
    m_currOp->set(0);

    out->width()->disconnect();
    out->height()->disconnect();
    out->width()->addDependency(m_clipMode);
    out->height()->addDependency(m_clipMode);
    m_clipMode->setNotify(1);
    m_clipMode->set(0);
    setClipInput(0);

    out->bPixel()->disconnect();
    out->bPixel()->addDependencies({fg->bPixel(), bg->bPixel(),
                                    visibleInput(DefocusedForeground)->bPixel(),
                                    visibleInput(ReplaceImage)->bPixel()});
    // The keyed outside colour follows everything that keys it.
    out->bPixel()->addDependencies({m_processBG, m_output, m_arithmetic, m_replaceMode,
                                    m_replace[0], m_replace[1], m_replace[2], m_keyParms});
}

ZuiPrimatte::~ZuiPrimatte() {
    for (int k = 0; k < getNbOps(); k++) delete samplesOf(k);
    clearHashTable();
}

ZuiPrimatte::Samples* ZuiPrimatte::samplesOf(int k) const {
    return static_cast<Samples*>(opPlug(k, ScrubP)->asPtr());
}

const std::vector<uint16_t>& ZuiPrimatte::samples(int k) const { return *samplesOf(k); }

void ZuiPrimatte::setSamples(int k, const std::vector<uint16_t>& values) {
    Samples* s = new Samples(values);
    // Room for one sample at least.
    if (s->size() < 4) s->resize(4, 0);
    delete samplesOf(k);
    opPlug(k, ScrubP)->set(static_cast<void*>(s));
}

void ZuiPrimatte::insertOp(int type, int update) {
    const int count = getNbOps();
    if ((type == Raw || type == Center) != (count == 0)) return;
    typedef ZuiPlug P;
    const ZuiId types[PlugsPerOp] = {P::IntType,   P::PointerType, P::FloatType,
                                     P::FloatType, P::FloatType,   P::IntType};
    ZuiPlug* plugs[PlugsPerOp];
    // The node's plug order is the list order, so that the saved statement follows the list.
    const bool append = count == 0 || m_curr == count - 1;
    const ZuiPlug* after = count == 0 ? nullptr : opPlug(append ? count - 1 : m_curr, ActiveP);
    for (int i = 0; i < PlugsPerOp; i++) {
        ZuiPlug* p = new ZuiPlug(ZuiName::sprintf("%s%d", opPlugNames[i], m_serial), types[i],
                                 P::Input);
        plugs[i] = after ? addPlugAfter(p, after, 1) : addPlug(p, 1);
        after = plugs[i];
    }
    plugs[TypeP]->set(type);
    plugs[ScrubP]->set(static_cast<void*>(new Samples(4, 0)));
    plugs[AmountAP]->set(type == Center ? 1.0f : 0.0f);
    plugs[AmountBP]->set(0.0f);
    plugs[AmountCP]->set(0.0f);
    plugs[ActiveP]->set(type == DecolorAll ? 1 : 0);
    m_serial++;
    const size_t at = append ? m_ops.size() : size_t((m_curr + 1) * PlugsPerOp);
    m_ops.insert(m_ops.begin() + long(at), plugs, plugs + PlugsPerOp);
    if (append && count > 0) {
        m_curr = count;
        m_currOp->set(m_curr);
    }
    m_nbOps->set(getNbOps() - 1);
    m_keyParms->addDependencies({plugs[ScrubP], plugs[AmountAP], plugs[AmountBP],
                                 plugs[AmountCP], plugs[ActiveP]});
    if (type == DecolorAll) {
        // Without the interface's background colour the sample is black, with no message.
        const bool defined = ZuiGlobals::ref(ZuiName("gui.color.background"), P::IntType, 0);
        const int v = defined ? ZuiGlobals::ref(ZuiName("gui.colorToggle.background"),
                                                P::IntType, 1)->asInt()
                              : 0;
        const unsigned u = unsigned(v);
        setSamples(int(at) / PlugsPerOp, {1, uint16_t((u & 255) * 257),
                                          uint16_t(((u >> 8) & 255) * 257),
                                          uint16_t(((u >> 16) & 255) * 257)});
        updateAvgScrub();
    } else if (update == 1) {
        updateAvgScrub();
    }
    m_keyParms->unset();
}

void ZuiPrimatte::deleteCurrOp() {
    if (m_curr <= 0 || m_curr >= getNbOps()) return;
    const bool last = m_curr == getNbOps() - 1;
    delete samplesOf(m_curr);
    const auto first = m_ops.begin() + long(m_curr * PlugsPerOp);
    std::vector<ZuiPlug*> gone(first, first + PlugsPerOp);
    m_ops.erase(first, first + PlugsPerOp);
    // A plug leaves its node when deleted.
    for (ZuiPlug* p : gone) delete p;
    m_nbOps->set(getNbOps() - 1);
    if (last) {
        m_curr--;
        m_currOp->set(m_curr);
    }
    updateAvgScrub();
    m_keyParms->unset();
}

void ZuiPrimatte::cleanNullOp() {
    if (samples(m_curr)[0] == 0 && getTypePlug()->asInt() > Center) deleteCurrOp();
}

void ZuiPrimatte::setClipInput(int mode) {
    // Zero or below follows the foreground, anything else the background.
    const int source = mode <= 0 ? Foreground : Background;
    ZuiIPlug* out = pOut();
    ZuiIPlug* from = visibleInput(source);
    ZuiIPlug* other = visibleInput(source == Foreground ? Background : Foreground);
    for (int s = 0; s < 2; s++) {
        ZuiPlug* size = s == 0 ? out->width() : out->height();
        ZuiPlug* selected = s == 0 ? from->width() : from->height();
        ZuiPlug* dropped = s == 0 ? other->width() : other->height();
        if (size->hasDependency(dropped, 0)) size->removeDependency(dropped);
        if (!size->hasDependency(selected, 0)) size->addDependency(selected);
    }
    m_clipSource = source;
}

int ZuiPrimatte::notify(ZuiPlug* p) {
    if (p == m_clipMode) {
        setClipInput(m_clipMode->asInt());
    } else if (p == m_currOp) {
        const int v = m_currOp->asInt();
        const int before = m_curr;
        if (v < 0 || v >= getNbOps()) {
            m_curr = getNbOps() - 1;
            m_currOp->set(m_curr);
        } else {
            m_curr = v;
        }
        if (before != v) updateAvgScrub();
        if (m_evalToEnd->asInt() == 0) m_keyParms->unset();
    }
    return ZuiNadic::notify(p);
}

void ZuiPrimatte::getPublicPlugs(ZuiPArray<ZuiPlug>& out) {
    m_currOp->setFlag(ZuiPlug::Hidden, 0);
    for (ZuiPlug* p : m_ops) p->setFlag(ZuiPlug::Hidden, 0);
    ZuiNadic::getPublicPlugs(out);
    m_currOp->setFlag(ZuiPlug::Hidden, 1);
    for (ZuiPlug* p : m_ops) p->setFlag(ZuiPlug::Hidden, 1);
}

int ZuiPrimatte::serialize(ZuiFile& f, int mode) {
    for (int k = 0; k < getNbOps(); k++)
        for (int i = 0; i < PlugsPerOp; i++)
            if (i != ScrubP) opPlug(k, OpPlug(i))->setFlag(ZuiPlug::Hidden, 0);
    std::vector<ZuiPlug*> texts;
    for (int k = 0; k < getNbOps(); k++) {
        ZuiPlug* t = addPlug(ZuiName::sprintf("_ScrubWrite%d", k), ZuiPlug::StringType,
                             ZuiPlug::Input, 0);
        t->set(writeOpScrub(k).c_str());
        texts.push_back(t);
    }
    const unsigned versionHidden = m_version->getFlag(ZuiPlug::Hidden);
    m_version->setFlag(ZuiPlug::Hidden, 0);
    const int r = ZuiNadic::serialize(f, mode);
    if (versionHidden) m_version->setFlag(ZuiPlug::Hidden, 1);
    for (ZuiPlug* p : m_ops) p->setFlag(ZuiPlug::Hidden, 1);
    for (auto t = texts.rbegin(); t != texts.rend(); ++t) delete *t;
    return r;
}

namespace {

// A creator's text as plain characters: scripts may pass a reference to an interned text.
std::string plainText(const char* text) {
    if (!text) return "";
    ZuiName t(text);
    if (t.isAtom()) t = t.expand();
    return t.text() ? t.text() : "";
}

// The body of both script functions: the images, then the fixed texts, then the operator
// groups and their sample texts, reading no argument beyond the count.
ZuiPlug* createPrimatte(int count, va_list args, const int* inputs, int nInputs,
                        std::initializer_list<const char*> fixedNames) {
    ZuiPrimatte* n = new ZuiPrimatte;
    n->setParent(ZuiNode::getRoot());
    int read = 0;
    for (int i = 0; i < nInputs && read < count; i++, read++)
        if (ZuiPlug* image = va_arg(args, ZuiPlug*)) n->visibleInput(inputs[i])->connect(image);
    for (const char* name : fixedNames) {
        if (read >= count) break;
        const char* text = va_arg(args, const char*);
        read++;
        ZuiFx::setFromTexts({n->getPlug(name)}, {text});
    }
    const int fixed = nInputs + int(fixedNames.size());
    const int rest = count - fixed;
    if (rest > 0 && rest % 6 != 0) {
        ZuiSys::error("%E: Primatte - corrupted input data (nb of args)\n");
    } else if (rest > 0) {
        const int m = rest / 6;
        std::vector<const char*> texts(static_cast<size_t>(rest), nullptr);
        for (const char*& t : texts) t = va_arg(args, const char*);
        // The list index each group's operator took, or -1 for a refused group.
        std::vector<int> index(size_t(m), -1);
        for (int g = 0; g < m; g++) {
            const char* const* group = &texts[size_t(g) * 5];
            if (g == 0) {
                ZuiFx::setFromTexts({n->opPlug(0, ZuiPrimatte::TypeP)}, {group[0]});
                index[0] = 0;
            } else {
                const std::string typeText = plainText(group[0]);
                // A number written without quotes arrives as the text of an expression.
                const char* digits = typeText.c_str();
                if (digits[0] == ':' && digits[1] == ' ') digits += 2;
                const long type = std::strtol(digits, nullptr, 10);
                const int before = n->getNbOps();
                if (type >= INT_MIN && type <= INT_MAX) n->insertOp(int(type), 0);
                if (n->getNbOps() == before) {
                    ZuiSys::error("%E: Primatte - operator %d of type %s refused, skipped with "
                                  "its samples\n", g, typeText.c_str());
                    continue;
                }
                index[size_t(g)] = n->getCurrOpIndex();
            }
            const int k = index[size_t(g)];
            ZuiFx::setFromTexts({n->opPlug(k, ZuiPrimatte::AmountAP),
                                 n->opPlug(k, ZuiPrimatte::AmountBP),
                                 n->opPlug(k, ZuiPrimatte::AmountCP),
                                 n->opPlug(k, ZuiPrimatte::ActiveP)},
                                {group[1], group[2], group[3], group[4]});
        }
        for (int g = 0; g < m; g++)
            if (index[size_t(g)] >= 0) {
                const std::string text = plainText(texts[size_t(m) * 5 + size_t(g)]);
                n->readOpScrub(text.c_str(), index[size_t(g)]);
            }
        n->postRead();
    }
    return n->getOut();
}

} // namespace

extern "C" ZuiPlug* Primatte_v2(int count, ...) {
    static const int inputs[6] = {0, 1, 2, 3, 4, 5};
    va_list args;
    va_start(args, count);
    ZuiPlug* r = createPrimatte(count, args, inputs, 6,
                                {"version", "clipMode", "output", "arithmetic", "processBGColor",
                                 "gMatteChannel", "hMatteChannel", "replaceMode", "rReplace",
                                 "gReplace", "bReplace"});
    va_end(args);
    return r;
}

extern "C" ZuiPlug* Primatte(int count, ...) {
    static const int inputs[3] = {ZuiPrimatte::Foreground, ZuiPrimatte::Background,
                                  ZuiPrimatte::DefocusedForeground};
    va_list args;
    va_start(args, count);
    ZuiPlug* r = createPrimatte(count, args, inputs, 3,
                                {"clipMode", "output", "arithmetic", "processBGColor"});
    va_end(args);
    return r;
}
