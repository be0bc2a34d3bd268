// The per-channel lookup base: the table cache, the lookup ids of folded chains, the
// description of the output (identity, channels, background, domain), the strip changed in
// place, and the handles of expression texts.
#include "ZuiLookup.h"

#include "ZuiFanOut.h"
#include "ZuiMemPool.h"
#include "ZuiPixels.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// The table cache: buckets of entries keyed by (interned id, depth).
const int lookupBuckets = 31;
// The chains do not own their entries. An entry links itself in when constructed, unlinks itself
// when destroyed, and lives as long as its reference count, so nodes with the same id and depth
// share one table.
ZuiLookupEntry* lookupCache[lookupBuckets];

int bucketOf(const ZuiName& id) {
    // Hashes the address of the text, which works because equal interned names share one text. The
    // division drops low address bits that vary little.
    return int((reinterpret_cast<uintptr_t>(id.text()) / 8) % lookupBuckets);
}

// The live lookup nodes by handle, for expression texts. Never destroyed, so that nodes
// deleted while the program exits still find it.
std::unordered_map<int, ZuiLookup*>& lookupHandles() {
    static auto* handles = new std::unordered_map<int, ZuiLookup*>;
    return *handles;
}
// Counts up before use, so the first handle is 1. The number of a deleted node is not given to the
// next one, and an old expression text finds no node instead of a wrong one.
int lastHandle = 0;

// The weights of the lightness of HLS.
const float hlsRed = 0.3f, hlsGreen = 0.59f, hlsBlue = 0.11f;

const char* spaceName(int space) {
    return space == ZuiLookup::HLS ? "HLS" : space == ZuiLookup::HSV ? "HSV" : "RGB";
}

// What the workers of a pixel pass share, read only.
struct LookupJob {
    const ZuiLookup* node;
    ZuiBPixel inBPixel;
    // have holds the channels the input really carries, mask those to work on, and complete those
    // that expand must fill in first.
    int have, mask, complete, space, bytes;
    ZuiLookupEntry::State state[4];
    const void* table[4];
    uint16_t constValue[4];
};

template <class T> void convertSpace(ZuiIBuf& b, int w, int space, bool to) {
    const int bytes = int(sizeof(T));
    // Converts in place, with `to` choosing the direction. In RGB no branch applies and the strip
    // is left as it is.
    if (space == ZuiLookup::HLS && to)
        ZuiIBuf::rgbToHls(b, b, w, bytes, hlsRed, hlsGreen, hlsBlue);
    else if (space == ZuiLookup::HLS)
        ZuiIBuf::hlsToRgb(b, b, w, bytes, hlsRed, hlsGreen, hlsBlue);
    else if (space == ZuiLookup::HSV && to)
        ZuiIBuf::rgbToHsv(b, b, w, bytes);
    else if (space == ZuiLookup::HSV)
        ZuiIBuf::hsvToRgb(b, b, w, bytes);
}

// The tables of N channels on a row of n pixels.
template <class T, int N>
void applyTables(T* px, ptrdiff_t n, const int* ch, const T* const* tables) {
    // The sample itself is the index, so a table must have an entry for every value of T: 256 at
    // one byte, 65536 at two. ch gives the channel's offset within the four-channel pixel.
    for (ptrdiff_t x = 0; x < n; x++, px += 4)
        for (int k = 0; k < N; k++) px[ch[k]] = tables[k][px[ch[k]]];
}

// The colour channels of one share, at depth T.
template <class T> void applyLookup(const LookupJob& j, const ZuiStripView<T>& v) {
    // Sorts the masked channels by state once, before the rows. With blue and green tabulated and
    // red constant, nt is 2 and nc is 1; an unchanged channel enters no list and is not touched.
    int tch[4], nt = 0, cch[4], nc = 0, dch[4], nd = 0;
    const T* tables[4];
    T consts[4];
    for (int c = 0; c < 4; c++) {
        if (!(j.mask & (1 << c))) continue;
        switch (j.state[c]) {
        case ZuiLookupEntry::Table:
            tch[nt] = c;
            tables[nt++] = static_cast<const T*>(j.table[c]);
            break;
        case ZuiLookupEntry::Constant:
            cch[nc] = c;
            consts[nc++] = T(j.constValue[c]);
            break;
        case ZuiLookupEntry::Direct:
            dch[nd++] = c;
            break;
        default:
            break;
        }
    }
    for (int y = v.y1(); y < v.y2(); y++) {
        T* row = v.row(y);
        const ptrdiff_t w = v.width();
        if constexpr (std::is_same_v<T, float>) {
            // Floats run through this node's own curve, not those of m_folded: validateShortcut
            // answers 1 for a lookup whose output has 4 bytes.
            for (int k = 0; k < nd; k++) j.node->fofxRun(row + dch[k], w, 4, dch[k]);
            continue;
        } else {
            switch (nt) {
            case 1:
                applyTables<T, 1>(row, w, tch, tables);
                break;
            case 2:
                applyTables<T, 2>(row, w, tch, tables);
                break;
            case 3:
                applyTables<T, 3>(row, w, tch, tables);
                break;
            case 4:
                applyTables<T, 4>(row, w, tch, tables);
                break;
            default:
                break;
            }
            for (int k = 0; k < nc; k++)
                for (ptrdiff_t x = 0; x < w; x++) row[4 * x + cch[k]] = consts[k];
        }
    }
}

// The worker of a pixel pass on its share.
template <class T> void lookupShare(const LookupJob& j, const ZuiStripView<T>& v) {
    ZuiIBuf b = v.buf();
    const int w = v.width();
    // Missing channels are filled from the input's background, not the output's, because the
    // tables below still have to change them. Filling must therefore come before the conversion
    // and the lookup.
    if (b.colorPtr) b.expand(w, j.bytes, j.inBPixel, j.have, j.complete);
    if (b.colorPtr && (j.mask & ZuiIBuf::RGBA)) {
        convertSpace<T>(b, w, j.space, true);
        applyLookup(j, v);
        convertSpace<T>(b, w, j.space, false);
    }
    if ((j.mask & ZuiIBuf::Depth) && b.depthPtr)
        for (int y = v.y1(); y < v.y2(); y++) {
            float* z = v.depthRow(y);
            // m_folded is walked from its back, the same order as in computeZFx, and this node's
            // own depth curve comes last.
            for (auto it = j.node->getFolded().rbegin(); it != j.node->getFolded().rend(); ++it)
                static_cast<const ZuiLookup*>(*it)->zFofxRun(z, w);
            j.node->zFofxRun(z, w);
        }
}

} // namespace

// ---------------------------------------------------------------------------------------
// The table cache

ZuiLookupEntry::ZuiLookupEntry(const ZuiName& id, int bytes) : m_id(id), m_bytes(bytes) {
    // m_prevLink holds the address of whichever pointer leads to this entry, the bucket head or
    // the previous entry's m_next. Removal then needs neither a walk along the chain nor a special
    // case for the first entry.
    ZuiLookupEntry** head = &lookupCache[bucketOf(id)];
    m_next = *head;
    if (m_next) m_next->m_prevLink = &m_next;
    m_prevLink = head;
    *head = this;
}

ZuiLookupEntry::~ZuiLookupEntry() {
    *m_prevLink = m_next;
    if (m_next) m_next->m_prevLink = m_prevLink;
    if (m_table) ZuiMemPool::c_free(m_table);
}

// Takes no reference. A caller that keeps the entry must raise m_refCount itself, as lockTable and
// getLookupTable do.
ZuiLookupEntry* ZuiLookupEntry::find(const ZuiName& id, int bytes) {
    for (ZuiLookupEntry* e = lookupCache[bucketOf(id)]; e; e = e->m_next)
        if (e->m_id == id && e->m_bytes == bytes) return e;
    return nullptr;
}

void ZuiLookupEntry::deref(ZuiLookupEntry* e) {
    // Accepts null, so callers can pass an empty slot or a failed find.
    if (e && --e->m_refCount < 1) delete e;
}

// Keeps an existing table alive and answers 1. It never builds one: 0 means that there was none
// and that no reference was taken.
int ZuiLookup::lockTable(const ZuiName& id, int bytes) {
    ZuiLookupEntry* e = ZuiLookupEntry::find(id, bytes);
    if (e) e->m_refCount++;
    return e ? 1 : 0;
}

// Pair this with a lockTable that answered 1. It drops a reference whoever holds it, so an extra
// call would take away one that a node still relies on.
int ZuiLookup::unlockTable(const ZuiName& id, int bytes) {
    ZuiLookupEntry* e = ZuiLookupEntry::find(id, bytes);
    ZuiLookupEntry::deref(e);
    return e ? 1 : 0;
}

// The caller receives a reference and must give it back with deref. When the id is already cached
// no curve is evaluated, so the id has to capture everything that shapes the chain for this
// channel.
ZuiLookupEntry* ZuiLookup::getLookupTable(const ZuiName& id, int bytes, int c) {
    if (ZuiLookupEntry* e = ZuiLookupEntry::find(id, bytes)) {
        e->m_refCount++;
        return e;
    }
    ZuiLookupEntry* e = new ZuiLookupEntry(id, bytes);
    // Channels without a lookup share the entry of the null id at their depth, which carries no
    // table.
    if (id.isNull()) return e;
    if (bytes == 4) {
        e->m_state = ZuiLookupEntry::Direct;
        return e;
    }
    if (bytes != 1 && bytes != 2) return e; // an unknown depth: nothing is tabulated
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        const size_t n = sizeof(T) == 1 ? 256 : 65536;
        const float full = ZuiChannel<T>::full;
        // The whole chain on the samples, unclamped and unquantised between its curves.
        std::vector<float> v(n);
        for (size_t i = 0; i < n; i++) v[i] = float(i) / full;
        // The folded lookups run from the back of m_folded, then this node's curve. computeFx must
        // keep the same order, or the background would no longer match the pixels.
        for (auto it = m_folded.rbegin(); it != m_folded.rend(); ++it)
            static_cast<ZuiLookup*>(*it)->fofxRun(v.data(), ptrdiff_t(n), 1, c);
        fofxRun(v.data(), ptrdiff_t(n), 1, c);
        T* table = static_cast<T*>(ZuiMemPool::c_malloc(n * sizeof(T)));
        bool constant = true, identity = true;
        for (size_t i = 0; i < n; i++) {
            table[i] = ZuiChannel<T>::fromUnit(v[i]);
            // Both tests look at quantised entries, so a curve whose effect disappears in the
            // rounding counts as unchanged. A curve that gives 0 everywhere is constant with value
            // 0.
            constant = constant && table[i] == table[0];
            identity = identity && table[i] == T(i);
        }
        e->m_constValue = table[0];
        if (identity || constant) {
            e->m_state = identity ? ZuiLookupEntry::Unchanged : ZuiLookupEntry::Constant;
            // Neither state needs a table: an unchanged channel is skipped and a constant one is
            // written from m_constValue.
            ZuiMemPool::c_free(table);
        } else {
            e->m_state = ZuiLookupEntry::Table;
            e->m_table = table;
        }
    });
    return e;
}

// ---------------------------------------------------------------------------------------
// The node

ZUI_DEFINE_CLASS_NAME(ZuiLookup, "ZuiLookup", ZuiShortcut);

ZuiLookup::ZuiLookup() {
    ZuiIPlug* out = m_out;
    // Fixes the channel index used throughout: 0 alpha, 1 blue, 2 green, 3 red, 4 depth. For c = 1
    // the plugs are _initBLookup, _iBLookupId and _dBLookupId. Bit 1 << c of a mask stands for the
    // same channel.
    static const char letters[] = "ABGRZ";
    for (int c = 0; c < 5; c++) {
        char name[32];
        std::snprintf(name, sizeof name, "_init%cLookup", letters[c]);
        m_init[c] = addPlug(ZuiName(name), ZuiPlug::IntType, ZuiPlug::Output, 1);
        std::snprintf(name, sizeof name, "_i%cLookupId", letters[c]);
        m_lookupId[c] = addPlug(ZuiName(name), ZuiPlug::StringType, ZuiPlug::Output, 1);
        std::snprintf(name, sizeof name, "_d%cLookupId", letters[c]);
        m_defId[c] = addPlug(ZuiName(name), ZuiPlug::StringType, ZuiPlug::Output, 1);
        // A lookup id follows the node's own definition and, through the input's identity,
        // those of the lookups it folds.
        m_lookupId[c]->addDependencies({m_defId[c], m_in->cacheId(), m_scIn->cacheId()});
        m_init[c]->addDependencies({m_lookupId[c], m_scIn->bytes(), out->cacheId()});
    }
    // The input is wanted when the output is, unless it is held back (inputHeld).
    lockPlugs({out->cacheId(), out->oBuf(), out->active(), out->bPixel(), out->dod(),
               m_scIn->mask(), m_scIn->enable()});
    out->connect(m_scIn);
    m_scIn->enable()->addDependency(out->enable());
    m_scIn->enable()->unset();
    // The active channels and the input mask depend on the tables as well as the ids, because a
    // table that turns out constant changes what is carried and what must be read.
    for (int c = 0; c < 5; c++) {
        out->cacheId()->addDependency(m_lookupId[c]);
        out->active()->addDependency(m_init[c]);
        m_scIn->mask()->addDependency(m_init[c]);
    }
    out->active()->addDependencies({m_scIn->active(), out->cacheId()});
    m_scIn->mask()->addDependencies({m_scIn->active(), out->mask(), out->cacheId()});
    out->bPixel()->addDependencies({out->cacheId(), m_scIn->bPixel(), out->bytes()});
    out->dod()->addDependencies({m_scIn->dod(), out->active()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
    m_handle = ++lastHandle;
    lookupHandles()[m_handle] = this;
}

ZuiLookup::~ZuiLookup() {
    // Removes the handle before anything is released, so that evalFofx can no longer reach this
    // node.
    lookupHandles().erase(m_handle);
    resetLookups();
}

void ZuiLookup::resetLookups() {
    for (ZuiLookupEntry*& e : m_lookups) {
        ZuiLookupEntry::deref(e);
        e = nullptr;
    }
}

int ZuiLookup::validateShortcut(ZuiShortcut* f) {
    // The answer is 0 when f can be folded and 1 when it cannot. The base's refusal stands, and
    // the two lookups must also work in one colour space, since the chain is converted only once
    // before and after its curves.
    if (ZuiShortcut::validateShortcut(f)) return 1;
    ZuiLookup* l = dynamic_cast<ZuiLookup*>(f);
    if (!l || l->getOut()->getBytes() == 4) return 1;
    return l->m_colorSpace == m_colorSpace ? 0 : 1;
}

void ZuiLookup::fofxRun(float* v, ptrdiff_t n, int step, int c) const {
    // step is the distance between two samples of the channel: 1 when a table is being built, 4 on
    // the interleaved pixels of a float row.
    for (ptrdiff_t i = 0; i < n; i++, v += step) *v = fofx(*v, c);
}

void ZuiLookup::zFofxRun(float* v, ptrdiff_t n) const {
    for (ptrdiff_t i = 0; i < n; i++) v[i] = zFofx(v[i]);
}

float ZuiLookup::computeFx(float x, int c) const {
    // Single-value form of the chain that getLookupTable tabulates, without quantising between the
    // curves.
    for (auto it = m_folded.rbegin(); it != m_folded.rend(); ++it)
        x = static_cast<const ZuiLookup*>(*it)->fofx(x, c);
    return fofx(x, c);
}

float ZuiLookup::computeZFx(float z) const {
    for (auto it = m_folded.rbegin(); it != m_folded.rend(); ++it)
        z = static_cast<const ZuiLookup*>(*it)->zFofx(z);
    return zFofx(z);
}

ZuiName ZuiLookup::valueId(const char* prefix, float v) const {
    char b[64];
    // Keeps seven significant digits: the float nearest to one third gives the prefix followed by
    // 0.3333333.
    std::snprintf(b, sizeof b, "%s%.7g", prefix, double(v));
    return ZuiName(b);
}

bool ZuiLookup::inputHeld() const {
    if (holdsInput()) return true;
    // One folded lookup that holds its input is enough, because this node reads the input for the
    // whole chain.
    for (const ZuiShortcut* f : m_folded)
        if (static_cast<const ZuiLookup*>(f)->holdsInput()) return true;
    return false;
}

void ZuiLookup::inputHoldChanged() {
    auto askAgain = [](ZuiLookup* l) {
        // Drops both answers, since eval derives both from inputHeld and they have to change
        // together.
        l->m_scIn->enable()->unset();
        l->m_scIn->mask()->unset();
    };
    askAgain(this);
    // The lookups folding this one read the same input, through the fan-out that folding put
    // in front of it.
    ZuiFanOut* f = ZuiFanOut::of(m_scIn->getInput());
    for (int i = 0; f && i < f->getNbBranches(); i++) {
        ZuiPlug* consumer = f->getBranch(i)->getOutput();
        ZuiLookup* l = consumer ? dynamic_cast<ZuiLookup*>(consumer->getOwner()) : nullptr;
        // Skips consumers that are not lookups and branches that feed some other plug of a lookup
        // than its input.
        if (!l || l == this || l->getScIn() != consumer) continue;
        const std::vector<ZuiShortcut*>& folded = l->getFolded();
        if (std::find(folded.begin(), folded.end(), this) != folded.end()) askAgain(l);
    }
}

ZuiLookupEntry* ZuiLookup::getEntry(int c) {
    // Evaluating the init plug runs computeTable when needed. The pointer is borrowed: a later
    // evaluation may replace the entry and release it.
    m_init[c]->asVoid();
    return m_lookups[c];
}

ZuiLookupEntry::State ZuiLookup::stateOf(int c) const {
    // Evaluates nothing, so getEntry has to come first, as in computeActive. Depth and an empty
    // slot count as unchanged.
    return c < 4 && m_lookups[c] ? m_lookups[c]->getState() : ZuiLookupEntry::Unchanged;
}

int ZuiLookup::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == out->cacheId()) {
        // Worked out even when a subclass has already answered the plug, because this asks for the
        // effective input and the lookup ids. The subclass's answer is then kept.
        const ZuiName id = identity();
        if (!p->isValid()) p->set(id);
    } else if (p == out->bPixel()) {
        computeBPixel();
        p->set(static_cast<void*>(&m_outBPixel));
    } else if (p == out->active()) {
        p->set(computeActive());
    } else if (p == m_scIn->enable()) {
        p->set(inputHeld() ? 0 : out->getEnable());
    } else if (p == m_scIn->mask()) {
        p->set(inputHeld() ? 0 : computeInMask());
    } else if (p == out->dod()) {
        m_dodRect = out->getActive() ? m_scIn->getDod() : ZuiIRect(0, 0, 0, 0);
        p->set(static_cast<void*>(&m_dodRect));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else {
        for (int c = 0; c < 5; c++) {
            if (p == m_lookupId[c]) {
                p->set(computeLookupId(c));
                break;
            }
            if (p == m_init[c]) {
                computeTable(c);
                // The value is a mere marker; the result of the evaluation is the entry left in
                // m_lookups.
                p->set(1);
                break;
            }
        }
    }
    return ZuiShortcut::eval(p);
}

ZuiName ZuiLookup::computeLookupId(int c) {
    // Called for its effect alone, before m_folded is read below.
    getEffectiveInput();
    ZuiName id;
    for (auto it = m_folded.rbegin(); it != m_folded.rend(); ++it)
        id = id.addSep(static_cast<ZuiLookup*>(*it)->m_defId[c]->asString(), ':');
    id = id.addSep(m_defId[c]->asString(), ':');
    // A folded definition "a" and an own definition "b" give "a:bRGB". A null id stays null, since
    // identity and computeBPixel take it to mean that the channel has no lookup. Depth gets no
    // suffix because it is not converted.
    if (!id.isNull() && c < 4) id = id + spaceName(m_colorSpace);
    return id;
}

void ZuiLookup::computeTable(int c) {
    m_out->cacheId()->asVoid();
    const ZuiName id = m_lookupId[c]->asString();
    if (c == 4) return; // depth is never tabulated
    // The new reference first: an unchanged id keeps its entry.
    ZuiLookupEntry* e = getLookupTable(id, m_scIn->getBytes(), c);
    ZuiLookupEntry::deref(m_lookups[c]);
    m_lookups[c] = e;
}

ZuiName ZuiLookup::identity() {
    ZuiIPlug* e = getEffectiveInput();
    const ZuiName in = e->getCacheId();
    ZuiName ids[5];
    bool any = false;
    for (int c = 0; c < 5; c++) {
        ids[c] = m_lookupId[c]->asString();
        any = any || !ids[c].isNull();
    }
    // Without any lookup the node takes over its input's identity.
    if (!any) return in;
    // Named by the input in effect and each channel's lookup as identified, not the arguments
    // as given.
    return makeIdentity("%s(%s/*%s;%s;%s;%s;%s*/)", className().text(), in.text(), ids[0].text(),
                        ids[1].text(), ids[2].text(), ids[3].text(), ids[4].text());
}

void ZuiLookup::computeBPixel() {
    m_out->cacheId()->asVoid();
    m_outBPixel = m_scIn->getBPixel();
    // Two versions are kept: serve fills missing input channels from this one, while m_outBPixel
    // goes through the curves.
    m_inBPixel = m_outBPixel;
    // A lookup that changes nothing keeps its input's identity, and so its background.
    bool any = false;
    for (int c = 0; c < 5; c++) any = any || !m_lookupId[c]->asString().isNull();
    if (!any) return;
    float px[4] = {m_outBPixel.a, m_outBPixel.b, m_outBPixel.g, m_outBPixel.r};
    if (m_colorSpace == HLS)
        ZuiIBuf::rgbToHls(px, px, 1, hlsRed, hlsGreen, hlsBlue);
    else if (m_colorSpace == HSV)
        ZuiIBuf::rgbToHsv(px, px, 1);
    // Goes through the curves themselves, not the tables, and is quantised to the output's depth
    // at the end.
    for (int c = 0; c < 4; c++) px[c] = computeFx(px[c], c);
    if (m_colorSpace == HLS)
        ZuiIBuf::hlsToRgb(px, px, 1, hlsRed, hlsGreen, hlsBlue);
    else if (m_colorSpace == HSV)
        ZuiIBuf::hsvToRgb(px, px, 1);
    m_outBPixel.a = px[0];
    m_outBPixel.b = px[1];
    m_outBPixel.g = px[2];
    m_outBPixel.r = px[3];
    m_outBPixel.z = computeZFx(m_outBPixel.z);
    m_outBPixel.quantize(m_out->getBytes());
}

int ZuiLookup::computeInMask() {
    const int have = m_scIn->getActive(), asked = m_out->getMask();
    // Set here as a side effect and read by serve, which therefore asks for this mask first.
    m_constChannels = 0;
    // Nothing asked (a lookup folded into the one below it, whose input it shares): no
    // table is needed.
    if (!asked) return 0;
    for (int c = 0; c < 4; c++)
        if (getEntry(c) && m_lookups[c]->getState() == ZuiLookupEntry::Constant)
            m_constChannels |= 1 << c;
    m_init[4]->asVoid();
    int constant = m_constChannels;
    int want = asked;
    if (m_colorSpace != RGB) {
        // In HLS and HSV every output colour mixes three components, so one constant component
        // saves no reading. If red alone is asked and one component is constant, constant loses
        // its RGB bits, want grows to RGB, and three channels are needed.
        if ((constant & ZuiIBuf::RGB) != ZuiIBuf::RGB) constant &= ~ZuiIBuf::RGB;
        if (want & ZuiIBuf::RGB) want |= ZuiIBuf::RGB;
    }
    int need = want & ~constant;
    // An input whose only colour channel is Green is a grey image. A need for blue alone becomes a
    // need for Green; without this step the final `need & have` would give 0 and the image would
    // not be read.
    if ((need & ZuiIBuf::RGB) && (have & ZuiIBuf::RGB) == ZuiIBuf::Green)
        need = (need & ~ZuiIBuf::RGB) | ZuiIBuf::Green;
    return need & have;
}

int ZuiLookup::computeActive() {
    const int in = m_scIn->getActive();
    ZuiLookupEntry::State s[4];
    bool zero[4];
    for (int c = 0; c < 4; c++) {
        getEntry(c);
        s[c] = stateOf(c);
        // A constant zero matters below because some components at zero turn the image black or
        // grey.
        zero[c] = s[c] == ZuiLookupEntry::Constant && m_lookups[c]->getConstValue() == 0;
    }
    m_init[4]->asVoid();
    const int colour = in & ZuiIBuf::RGB;
    int active = in & ~ZuiIBuf::RGBA;
    auto isConst = [&](int c) { return s[c] == ZuiLookupEntry::Constant; };
    const bool allUnchanged = s[1] == ZuiLookupEntry::Unchanged &&
                              s[2] == ZuiLookupEntry::Unchanged &&
                              s[3] == ZuiLookupEntry::Unchanged;
    const int nConst = isConst(1) + isConst(2) + isConst(3);
    // The RGB rule with some channel changing: a grey image stays grey under one curve.
    auto rgbRule = [&]() {
        if (!colour) return 0;
        // Comparing pointers is enough, because the cache gives channels with equal ids at one
        // depth the same entry.
        if (nConst == 0 && m_colorSpace == RGB && m_lookups[1] == m_lookups[2] &&
            m_lookups[2] == m_lookups[3])
            return colour;
        return int(ZuiIBuf::RGB);
    };
    if (allUnchanged) {
        active |= colour;
    } else if (nConst == 0) {
        active |= m_colorSpace != RGB ? (colour ? int(ZuiIBuf::RGB) : 0) : rgbRule();
    } else if (nConst == 3) {
        // A constant colour: the background pixel carries it.
    } else if (m_colorSpace == HLS && zero[2]) {
    } else if (m_colorSpace == HLS && zero[1]) {
        // This component at zero is the saturation of HLS, which leaves a grey image carried by
        // Green. The empty branch before it is zero lightness: black, which the background pixel
        // carries. The HSV branches do the same with indices 1 and 2 swapped.
        active |= in & ZuiIBuf::Green;
    } else if (m_colorSpace == HSV && zero[1]) {
    } else if (m_colorSpace == HSV && zero[2]) {
        active |= in & ZuiIBuf::Green;
    } else {
        // One or two constants beside other channels make the three differ, so a grey input also
        // becomes full RGB.
        active |= colour ? int(ZuiIBuf::RGB) : 0;
    }
    if (!isConst(0)) active |= in & ZuiIBuf::Alpha;
    // Colour is dropped only when all three of its bits are set, whereas alpha and depth go one by
    // one.
    if ((m_zeroChannels & ZuiIBuf::RGB) == ZuiIBuf::RGB) active &= ~ZuiIBuf::RGB;
    if (m_zeroChannels & ZuiIBuf::Alpha) active &= ~ZuiIBuf::Alpha;
    if (m_zeroChannels & ZuiIBuf::Depth) active &= ~ZuiIBuf::Depth;
    // Must follow the clearing above: a depth lookup keeps the input's depth active even when
    // m_zeroChannels names it.
    if (!m_lookupId[4]->asString().isNull()) active |= in & ZuiIBuf::Depth;
    return active;
}

ZuiIBuf* ZuiLookup::serve() {
    m_out->cacheId()->asVoid();
    // The input's answer is also this node's: the strip is changed in place and the same
    // descriptor returned.
    ZuiIBuf* answer = m_scIn->getOBuf();
    int mask = m_out->getMask();
    if (!answer || !mask) return answer;
    // Settles m_inBPixel, which the workers use to fill missing channels.
    m_out->bPixel()->asVoid();
    if (!m_out->getIBuf()) return answer;
    Strip s;
    const int r = getStrip(m_result, 0, s);
    if (r == -2) return nullptr;
    if (r < 0) return answer;
    m_scIn->mask()->asVoid(); // brings m_constChannels up to date

    LookupJob job;
    job.node = this;
    job.inBPixel = m_inBPixel;
    job.have = m_scIn->getActive();
    job.bytes = s.bytes;
    if (m_colorSpace != RGB && (mask & ZuiIBuf::RGB)) {
        // A conversion needs all three colours, so asking for one widens the mask to RGB, and all
        // of them are completed, constants included.
        mask |= ZuiIBuf::RGB;
        job.complete = mask;
    } else {
        // Constant channels need no completion, since applyLookup overwrites them.
        job.complete = mask & ~m_constChannels;
    }
    bool changed = false;
    for (int c = 0; c < 4; c++) {
        job.state[c] = ZuiLookupEntry::Unchanged;
        job.table[c] = nullptr;
        job.constValue[c] = 0;
        if (!(mask & (1 << c)) || !getEntry(c)) continue;
        job.state[c] = m_lookups[c]->getState();
        // A plain pointer into the entry; the reference held in m_lookups keeps the table alive
        // during the pass.
        job.table[c] = m_lookups[c]->getTable();
        job.constValue[c] = m_lookups[c]->getConstValue();
        changed = changed || job.state[c] != ZuiLookupEntry::Unchanged;
    }
    if (m_lookupId[4]->asString().isNull()) mask &= ~ZuiIBuf::Depth;
    job.mask = mask;
    // When no table changes anything the conversion is skipped as well, so the colours do not go
    // there and back through rounding.
    job.space = changed && (mask & ZuiIBuf::RGB) ? m_colorSpace : RGB;
    if (!changed) job.mask &= ~ZuiIBuf::RGBA; // only completion and depth are left
    // job is captured by reference and lives on this stack frame, so the work has to be finished
    // before serve returns.
    auto work = [&job](auto v) { lookupShare(job, v); };
    if (m_threaded) {
        forkPixels(s, work);
    } else {
        if (!s.withView(work)) return nullptr;
    }
    return answer;
}

// ---------------------------------------------------------------------------------------
// Handles of expression texts

float ZuiLookup::evalFofx(int handle, float x, int c) {
    auto it = lookupHandles().find(handle);
    if (it == lookupHandles().end()) {
        // An unknown handle or a bad channel is reported and x comes back unchanged, so the
        // expression still has a value.
        ZuiSys::error("%ElookupFofx: %d is not the handle of a lookup\n", handle);
        return x;
    }
    if (c < 0 || c > 3) {
        ZuiSys::error("%ElookupFofx: %d is not a channel (0 alpha to 3 red)\n", c);
        return x;
    }
    ZuiLookup* l = it->second;
    // Asks for the definition first and drops the result, so that it is evaluated before the curve
    // is read. Unlike computeFx, this applies the node's own curve without the folded ones.
    l->m_defId[c]->asString();
    return l->fofx(x, c);
}

// C linkage keeps the plain name lookupFofx, without C++ name mangling.
extern "C" float lookupFofx(int handle, float x, int channel) {
    return ZuiLookup::evalFofx(handle, x, channel);
}
