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

// Keeps a node's keying operators as a list of plugs, and turns that list into a saved statement
// and back. m_ops holds six plugs for each operator in list order, and m_curr is the index of the
// current one; insertOp, deleteCurrOp and notify keep m_curr, the CurrentOp and OpCount plugs and
// the list in step. Insertions and deletions unset KeyParms so that it is worked out anew.
// serialize writes the operator groups and then their sample texts, and makePrimatte reads them in
// that order for both script forms. The sample vectors belong to the node; their plugs hold only
// pointers.
ZUI_DEFINE_NODE_CLASS(ZuiPrimatte, "Primatte_v2", ZuiNadic);

namespace {

// The setting that "decolorAll" takes its sample from follows the interface's background
// colour.
[[maybe_unused]] const ZuiPlug* const colorToggleBackground = ZuiGlobals::def(
    ZuiName("gui.colorToggle.background"), "gui.color.background", ZuiPlug::IntType);

#define ZUI_PRIMATTE_INPUT_NAME_(id, name, older) name,
const char* const inputNames[ZuiPrimatte::NumInputs] = {
    ZUI_PRIMATTE_INPUTS(ZUI_PRIMATTE_INPUT_NAME_)};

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
    std::memset(&m_key, 0, sizeof m_key);
    for (int k = 0; k < NumInputs; k++) addInput(ZuiName(inputNames[k]));
    addPlugs();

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
    internalInput(Foreground)->mask()->addDependency(m_table[Arithmetic]);
    internalInput(Background)->mask()->addDependency(m_table[KeyOutput]);
    // Operator edits have no entry of their own here: they reach the cache id through KeyParms,
    // which insertOp makes depend on the new operator's plugs.
    out->cacheId()->addDependencies({m_table[Version], m_table[ClipMode], m_table[KeyParms],
                                     m_table[KeyOutput], m_table[Arithmetic], m_table[ProcessBG],
                                     m_table[GChannel], m_table[HChannel], m_table[RReplace + 0],
                                     m_table[RReplace + 1], m_table[RReplace + 2]});
    m_table[KeyParms]->addDependencies({m_table[EvalToEnd], m_table[ReplaceMode]});

    clearHashTable();
    // An empty list takes only Raw or Center, so this makes operator 0, which deleteCurrOp does
    // not remove. Its samples are then a count of 1 followed by three 16-bit channels, the last at
    // full value.
    insertOp(Center, 1);
    setSamples(0, {1, 0, 0, 65535});
    updateAvgScrub();
    // Notifications start once operator 0 exists; on an empty list notify would find 0 out of
    // range and set m_curr to -1.
    m_table[CurrentOp]->setNotify(1);
    m_table[CurrentOp]->set(0);

    out->width()->disconnect();
    out->height()->disconnect();
    out->width()->addDependency(m_table[ClipMode]);
    out->height()->addDependency(m_table[ClipMode]);
    m_table[ClipMode]->setNotify(1);
    m_table[ClipMode]->set(0);
    setClipInput(0);

    out->bPixel()->disconnect();
    out->bPixel()->addDependencies({fg->bPixel(), bg->bPixel(),
                                    visibleInput(DefocusedForeground)->bPixel(),
                                    visibleInput(ReplaceImage)->bPixel()});
    // The keyed outside colour follows everything that keys it.
    out->bPixel()->addDependencies(
        {m_table[ProcessBG], m_table[KeyOutput], m_table[Arithmetic], m_table[ReplaceMode],
         m_table[RReplace + 0], m_table[RReplace + 1], m_table[RReplace + 2], m_table[KeyParms]});
}

ZuiPrimatte::~ZuiPrimatte() {
    // insertOp and setSamples allocate the vectors and the plugs hold bare pointers to them, so
    // they are freed here.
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
    // Raw and Center are accepted only as the first operator, and the first must be one of them:
    // FineTune on an empty list and Center on a list of two both return here without a message.
    if ((type == Raw || type == Center) != (count == 0)) return;
    const ZuiId types[PlugsPerOp] = {ZuiPlug::IntType,   ZuiPlug::PointerType, ZuiPlug::FloatType,
                                     ZuiPlug::FloatType, ZuiPlug::FloatType,   ZuiPlug::IntType};
    ZuiPlug* plugs[PlugsPerOp];
    // The node's plug order is the list order, so that the saved statement follows the list.
    const bool append = count == 0 || m_curr == count - 1;
    const ZuiPlug* after = count == 0 ? nullptr : opPlug(append ? count - 1 : m_curr, ActiveP);
    for (int i = 0; i < PlugsPerOp; i++) {
        ZuiPlug* p = new ZuiPlug(ZuiName::sprintf("%s%d", opPlugNames[i], m_serial), types[i],
                                 ZuiPlug::Input);
        plugs[i] = after ? addPlugAfter(p, after, 1) : addPlug(p, 1);
        after = plugs[i];
    }
    plugs[TypeP]->set(type);
    // The first value is the number of samples; 0 marks the operator as empty for cleanNullOp.
    plugs[ScrubP]->set(static_cast<void*>(new Samples(4, 0)));
    plugs[AmountAP]->set(type == Center ? 1.0f : 0.0f);
    plugs[AmountBP]->set(0.0f);
    plugs[AmountCP]->set(0.0f);
    plugs[ActiveP]->set(type == DecolorAll ? 1 : 0);
    m_serial++;
    // With three operators and m_curr at 0 this is 6: the new plugs take places 6 to 11 and the
    // operator becomes number 1.
    const size_t at = append ? m_ops.size() : size_t((m_curr + 1) * PlugsPerOp);
    m_ops.insert(m_ops.begin() + long(at), plugs, plugs + PlugsPerOp);
    // m_curr moves before the plug is written, so notify sees no change and does not average
    // again. An insertion in the middle leaves the old operator current, and it is for the caller
    // to move on.
    if (append && count > 0) {
        m_curr = count;
        m_table[CurrentOp]->set(m_curr);
    }
    // The plug holds the last index and not the number of operators: three of them give 2.
    m_table[OpCount]->set(getNbOps() - 1);
    m_table[KeyParms]->addDependencies(
        {plugs[ScrubP], plugs[AmountAP], plugs[AmountBP], plugs[AmountCP], plugs[ActiveP]});
    if (type == DecolorAll) {
        // Without the interface's background colour the sample is black, with no message.
        const bool defined = ZuiGlobals::ref(ZuiName("gui.color.background"), ZuiPlug::IntType, 0);
        const int v =
            defined ? ZuiGlobals::ref(ZuiName("gui.colorToggle.background"), ZuiPlug::IntType, 1)
                          ->asInt()
                    : 0;
        // Unsigned, so that the shifts bring in no sign bits from a negative setting. Multiplying
        // by 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896.
        const unsigned u = unsigned(v);
        setSamples(int(at) / PlugsPerOp, {1, uint16_t((u & 255) * 257),
                                          uint16_t(((u >> 8) & 255) * 257),
                                          uint16_t(((u >> 16) & 255) * 257)});
        updateAvgScrub();
    } else if (update == 1) {
        updateAvgScrub();
    }
    // The new plugs got their values before KeyParms depended on them, so it is marked stale by
    // hand.
    m_table[KeyParms]->unset();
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
    m_table[OpCount]->set(getNbOps() - 1);
    // Deleting the last operator steps back to the one before. Elsewhere m_curr keeps its value
    // and now means the operator that followed: after deleting 1 of 0 to 3, the former 2 is number
    // 1 and current.
    if (last) {
        m_curr--;
        m_table[CurrentOp]->set(m_curr);
    }
    updateAvgScrub();
    m_table[KeyParms]->unset();
}

void ZuiPrimatte::cleanNullOp() {
    // Only the sample count decides, whatever the amounts hold. DecolorAll survives through the
    // sample insertOp gives it, and types up to Center are not dropped here.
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
    if (p == m_table[ClipMode]) {
        setClipInput(m_table[ClipMode]->asInt());
    } else if (p == m_table[CurrentOp]) {
        const int v = m_table[CurrentOp]->asInt();
        const int before = m_curr;
        // An index below 0 selects the last operator just as one past the end does: with three
        // operators, -1 and 7 both give 2. m_curr is corrected before the plug, so a nested call
        // finds it in place.
        if (v < 0 || v >= getNbOps()) {
            m_curr = getNbOps() - 1;
            m_table[CurrentOp]->set(m_curr);
        } else {
            m_curr = v;
        }
        if (before != v) updateAvgScrub();
        // With EvalToEnd at 0 the choice of operator bears on the key, so KeyParms goes stale;
        // otherwise selecting an operator leaves it alone.
        if (m_table[EvalToEnd]->asInt() == 0) m_table[KeyParms]->unset();
    }
    return ZuiNadic::notify(p);
}

void ZuiPrimatte::getPublicPlugs(ZuiPArray<ZuiPlug>& out) {
    m_table[CurrentOp]->setFlag(ZuiPlug::Hidden, 0);
    for (ZuiPlug* p : m_ops) p->setFlag(ZuiPlug::Hidden, 0);
    ZuiNadic::getPublicPlugs(out);
    m_table[CurrentOp]->setFlag(ZuiPlug::Hidden, 1);
    for (ZuiPlug* p : m_ops) p->setFlag(ZuiPlug::Hidden, 1);
}

int ZuiPrimatte::serialize(ZuiFile& f, int mode) {
    // The scrub plug holds a pointer, which means nothing in a file, so it stays hidden and its
    // samples go out as text through temporary plugs. Those are added after the operators' own,
    // which puts the sample texts behind all the groups, where makePrimatte looks for them.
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
    const unsigned versionHidden = m_table[Version]->getFlag(ZuiPlug::Hidden);
    m_table[Version]->setFlag(ZuiPlug::Hidden, 0);
    const int r = ZuiNadic::serialize(f, mode);
    if (versionHidden) m_table[Version]->setFlag(ZuiPlug::Hidden, 1);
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

// The body of both script functions: the images to the node's inputs given, the texts to
// the settings given, then the operator groups and their sample texts, reading no argument
// beyond the count.
ZuiIPlug* makePrimatte(ZuiCreatorCall& args, ZuiPrimatte* n, std::initializer_list<int> inputs,
                       const ZuiPArray<ZuiPlug>& settings) {
    for (int k : inputs)
        if (ZuiPlug* image = args.nextImage()) n->visibleInput(k)->connect(image);
    // A statement that ends early leaves the remaining settings at the values the constructor gave
    // them.
    for (unsigned k = 0; k < settings.getCount() && args.left() > 0; k++)
        ZuiFx::setFromTexts({settings[k]}, {args.nextText()});
    const int rest = args.left();
    // An operator takes five group texts and one sample text. When the rest is no multiple of six
    // no operator is read, and the node keeps the one from its constructor.
    if (rest > 0 && rest % 6 != 0) {
        ZuiSys::error("%E: Primatte - corrupted input data (nb of args)\n");
    } else if (rest > 0) {
        const int m = rest / 6;
        // All texts are read first because an operator's samples lie behind all the groups. With m
        // at 3 there are 18: the groups start at 0, 5 and 10, and the sample texts are 15, 16 and
        // 17.
        std::vector<const char*> texts(static_cast<size_t>(rest), nullptr);
        for (const char*& t : texts) t = args.nextText();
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
                // insertOp returns nothing, so an unchanged count is the sign of a refusal.
                const int before = n->getNbOps();
                if (type >= INT_MIN && type <= INT_MAX) n->insertOp(int(type), 0);
                if (n->getNbOps() == before) {
                    ZuiSys::error("%E: Primatte - operator %d of type %s refused, skipped with "
                                  "its samples\n", g, typeText.c_str());
                    // The -1 left in index makes the later loop pass over this group's sample
                    // text, so the operators after it still get their own.
                    continue;
                }
                // An appended operator becomes the current one, which gives the right index even
                // when earlier groups were refused and g has run ahead of the list.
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

ZuiPArray<ZuiPlug> ZuiPrimatte::getArguments() const {
    ZuiPArray<ZuiPlug> args;
    // The ids from Version to BReplace must stay consecutive: this is the order in which the saved
    // form's settings are read, and makePrimatteV1 finds a setting by its distance from Version.
    for (int k = Version; k <= BReplace; k++) args.append(m_table[k]);
    return args;
}

namespace {

#define ZUI_PRIMATTE_INPUT_(id, name, older) ZuiPrimatte::id,
// The comma lies inside the second brackets, so that an input the older form lacks leaves neither
// a name nor an empty place in the list.
#define ZUI_PRIMATTE_OLDER_INPUT_(id, name, older) ZUI_PRIMATTE_IF_OLDER_(older)(ZuiPrimatte::id, )
#define ZUI_PRIMATTE_ROW_(id, name, type, value, flags) ZuiPrimatte::id,

// The saved form: every input, then every setting from the version on.
ZuiIPlug* makePrimatteV2(ZuiCreatorCall& args) {
    ZuiPrimatte* n = ZuiCreatorCall::made<ZuiPrimatte>();
    return makePrimatte(args, n, {ZUI_PRIMATTE_INPUTS(ZUI_PRIMATTE_INPUT_)}, n->getArguments());
}

// The older form: its inputs and its settings.
ZuiIPlug* makePrimatteV1(ZuiCreatorCall& args) {
    ZuiPrimatte* n = ZuiCreatorCall::made<ZuiPrimatte>();
    const ZuiPArray<ZuiPlug> all = n->getArguments();
    ZuiPArray<ZuiPlug> settings;
    for (int k : {ZUI_PRIMATTE_OLDER_PLUGS(ZUI_PRIMATTE_ROW_)})
        settings.append(all[unsigned(k - ZuiPrimatte::Version)]);
    return makePrimatte(args, n, {ZUI_PRIMATTE_INPUTS(ZUI_PRIMATTE_OLDER_INPUT_)}, settings);
}

} // namespace

// The declared parameters: the inputs and version..bReplace, or the older form's inputs and
// settings; each form's operator groups follow.
#define ZUI_PRIMATTE_FORM_IMAGE_(id, name, older) ZUI_FORM_IMAGE_(id)
#define ZUI_PRIMATTE_OLDER_FORM_IMAGE_(id, name, older)                                            \
    ZUI_PRIMATTE_IF_OLDER_(older)(ZUI_FORM_IMAGE_(id))
#define ZUI_PRIMATTE_V2_FORM                                                                       \
    ZUI_PRIMATTE_INPUTS(ZUI_PRIMATTE_FORM_IMAGE_)                                                  \
    ZUI_FORM_TEXT_(Version) ZUI_PLUG_LISTS_(ZUI_FORM_TEXT_ROW_, ZUI_PRIMATTE_PLUGS)
#define ZUI_PRIMATTE_V1_FORM                                                                       \
    ZUI_PRIMATTE_INPUTS(ZUI_PRIMATTE_OLDER_FORM_IMAGE_)                                            \
    ZUI_PLUG_LISTS_(ZUI_FORM_TEXT_ROW_, ZUI_PRIMATTE_OLDER_PLUGS)
// The 6 must agree with the group size in makePrimatte, and the order of the form with the order
// in which makePrimatteV2 takes the arguments.
ZUI_COUNTED_READER(Primatte_v2, Node, ZUI_GROUPS_TAIL(6, 0), ZUI_PRIMATTE_V2_FORM, nullptr) {
    return makePrimatteV2(call);
}
ZUI_COUNTED_READER(Primatte, Older, ZUI_GROUPS_TAIL(6, 0), ZUI_PRIMATTE_V1_FORM, nullptr) {
    return makePrimatteV1(call);
}
