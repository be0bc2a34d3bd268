// Stowing of image sub-plugs (ZuiIPlug::stow): the record of a node's sub-plug wiring, the
// records shared by the nodes of a class, the unstowing that makes the sub-plugs again from
// it, and the connections to the neighbours that wait until both sides are made.
#include "ZuiIPlug.h"

#include "ZuiGlobals.h"
#include "ZuiNode.h"

#include <climits>
#include <malloc.h>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// The wiring of the sub-plugs of a node's image plugs. A plug is named by a number: a
// sub-plug by image * NbSub + sub (0 and up), another plug (a partner: a plug of the node or
// of a node it made that a sub-plug depends on, that depends on a sub-plug or that reads
// one, or a setting a sub-plug depends on) by -2 - its place among the partners. In the
// partners' own lists, -1 stands for a plug that is no sub-plug: those keep their places.
struct ZuiStowRecord {
    struct Sub {
        unsigned flags = 0;
        int input = -1;
        // The holder's state bits and, when it is valid, its value: a number, a text, or a
        // pointer, null or into the node (an offset from the node's address).
        uint8_t state = 0;
        uint64_t value = 0;
        ZuiName text;
        std::vector<int> outputs, dependencies, dependents;
        bool operator==(const Sub& o) const {
            return flags == o.flags && input == o.input && state == o.state && value == o.value &&
                   text == o.text && outputs == o.outputs && dependencies == o.dependencies &&
                   dependents == o.dependents;
        }
    };
    struct Partner {
        // The node's own plug, or one of the node's k-th child node (a cache it made), of
        // class `nodeClass`, when `node` is k.
        int node = -1;
        ZuiName nodeClass;
        ZuiName name; // of the partner, or of its parent when child is not -1
        int child = -1;
        // A setting (a plug of a settings node, which lasts as long as the program) is kept
        // as itself; the order of its lists, which hold plugs of every node, is not.
        ZuiPlug* setting = nullptr;
        std::vector<int> dependencies, dependents;
        bool operator==(const Partner& o) const {
            return node == o.node && nodeClass == o.nodeClass && name == o.name &&
                   child == o.child && setting == o.setting && dependencies == o.dependencies &&
                   dependents == o.dependents;
        }
    };
    // For each image plug, the image plug of the node it is connected to, or -1.
    std::vector<int> compoundInputs;
    std::vector<Sub> subs;
    std::vector<Partner> partners;

    int images() const { return int(compoundInputs.size()); }
    void clear() {
        compoundInputs.clear();
        subs.clear();
        partners.clear();
    }
    bool operator==(const ZuiStowRecord& o) const {
        return compoundInputs == o.compoundInputs && subs == o.subs && partners == o.partners;
    }
};

namespace {

bool stowing = true;

constexpr int NbSub = ZuiIPlug::NbSub;
// The flags a stowed sub-plug may carry beside its direction: those that the unstowing can
// set again without anything else to do (no inherited connection, no script variable, no
// reported connection).
constexpr unsigned stowableFlags =
    ZuiPlug::Hidden | ZuiPlug::Notify | ZuiPlug::NoFold | ZuiPlug::DependenciesFirst |
    ZuiPlug::NotConnectable | ZuiPlug::NoCheck | ZuiPlug::AnyResult | ZuiPlug::OwnerEval |
    ZuiPlug::Interrupt | ZuiPlug::ImageInput | ZuiPlug::NoCurve | ZuiPlug::Literal;
// The most image plugs and variants of one class's wiring that are stowed.
constexpr size_t maxImages = 64, maxVariants = 8;

// Whether the children of a compound's child `sub` take their value from the other side when
// `consumer` (an image plug) is connected to a producer: the request's sub-plugs do on the
// producer's side, the description's on the consumer's.
bool takesOnConsumerSide(int sub) {
    return !ZuiIPlug::isRequest(sub);
}

// The records in use, by class name; a record is never freed, as stowed plugs point at it.
std::mutex recordsLock;
std::unordered_map<std::string, std::vector<std::unique_ptr<ZuiStowRecord>>>* records;

const ZuiStowRecord* sharedRecord(const ZuiName& className, const ZuiStowRecord& r) {
    std::lock_guard<std::mutex> g(recordsLock);
    if (!records)
        records = new std::unordered_map<std::string, std::vector<std::unique_ptr<ZuiStowRecord>>>;
    std::vector<std::unique_ptr<ZuiStowRecord>>& kept = (*records)[className.text()];
    for (const std::unique_ptr<ZuiStowRecord>& k : kept)
        if (*k == r) return k.get();
    if (kept.size() >= maxVariants) return nullptr;
    kept.emplace_back(new ZuiStowRecord(r));
    return kept.back().get();
}

// The first of the node's plugs named `name`.
ZuiPlug* plugNamed(const ZuiNode* node, const ZuiName& name) {
    for (ZuiPlug* p : node->getPlugs())
        if (p->getName() == name) return p;
    return nullptr;
}

// Records a node's wiring, refusing what a record cannot hold.
class Recorder {
public:
    Recorder(ZuiNode* node, const std::vector<ZuiIPlug*>& images, ZuiStowRecord& r)
        : m_node(node), m_images(images), m_r(r) {}

    bool record();
    // Whether p is no image plug of the node.
    bool external(const ZuiPlug* p) const { return imageOf(p) < 0; }
    // The partners, in the record's order, and those among them that read a sub-plug.
    std::vector<ZuiPlug*> partners, readers;

private:
    int imageOf(const ZuiPlug* p) const {
        for (size_t i = 0; i < m_images.size(); i++)
            if (m_images[i] == p) return int(i);
        return -1;
    }
    // The number of sub-plug `p`, -1 when it is none of the node's.
    int subCode(const ZuiPlug* p) const {
        const int image = p->getParent() ? imageOf(p->getParent()) : -1;
        return image < 0 ? -1 : image * NbSub + p->getCIndex();
    }
    // Whether p is sub-plug k of an image plug of another node that `img` is connected to,
    // as the connection connects them: p feeds sub-plug k (`feeds`) or reads it.
    bool neighbourSub(const ZuiIPlug* img, int k, const ZuiPlug* p, bool feeds) const {
        const ZuiPlug* parent = p->getParent();
        if (!parent || !ZuiIPlug::cast(const_cast<ZuiPlug*>(parent)) || imageOf(parent) >= 0 ||
            p->getCIndex() != k)
            return false;
        // Fed from upstream: the description; from downstream: the request.
        if (parent == img->getInput()) return feeds != ZuiIPlug::isRequest(k);
        for (ZuiPlug* o = img->getOutput(); o; o = o->getNextOutput())
            if (o == parent) return feeds == ZuiIPlug::isRequest(k);
        return false;
    }
    int partnerCode(ZuiPlug* p);
    // Records the value of holder h in `sub`; false when it cannot be given back.
    bool value(const ZuiPlug::ZuiVPtr* h, ZuiStowRecord::Sub& sub) const {
        const bool valid = h->has(ZuiPlug::ZuiVPtr::Valid);
        switch (h->type()) {
        case ZuiPlug::StringType:
            if (!valid) return h->text.isNull() && h->value.s == ZuiName::null;
            // A text read as an expression when stored again is not recorded.
            if (h->text.text()[0] == ':') return false;
            sub.text = h->text;
            return true;
        case ZuiPlug::PointerType: {
            if (!h->text.isNull()) return false;
            if (!valid || !h->value.p) return h->value.bits == 0 || valid;
            // A pointer into the node (made by a script function: the whole object is one
            // block of the C allocator) is kept as its offset.
            const char* at = static_cast<const char*>(h->value.p);
            void* whole = dynamic_cast<void*>(m_node);
            const char* node = static_cast<const char*>(whole);
            if (at < node || at >= node + malloc_usable_size(whole)) return false;
            sub.value = uint64_t(at - node) + 1;
            return true;
        }
        default:
            if (!h->text.isNull()) return false;
            if (!valid) return h->value.bits == 0;
            sub.value = h->value.bits;
            return true;
        }
    }
    // The partner number of a plug that reads a sub-plug (and perhaps is read in turn: its
    // readers share its holder, whose root it becomes while the sub-plug is stowed).
    int readerCode(ZuiPlug* p) {
        const unsigned refused =
            ZuiPlug::Inherit | ZuiPlug::ReportConnect | ZuiPlug::Local | ZuiPlug::Global;
        if (p->getFlag(refused) || p->getNbChildren() || p->getRecordedDependencies().getCount())
            return INT_MIN;
        const int c = partnerCode(p);
        if (c != INT_MIN && m_r.partners[size_t(-2 - c)].setting) return INT_MIN;
        if (c != INT_MIN) readers.push_back(p);
        return c;
    }
    // The number of `p`, a sub-plug or a partner; INT_MIN when it can be neither.
    int code(ZuiPlug* p) {
        const int s = subCode(p);
        return s >= 0 ? s : partnerCode(p);
    }
    bool list(const ZuiPArray<ZuiPlug>& plugs, std::vector<int>& out) {
        for (ZuiPlug* p : plugs) {
            const int c = code(p);
            if (c == INT_MIN) return false;
            out.push_back(c);
        }
        return true;
    }
    static void pattern(const ZuiPArray<ZuiPlug>& plugs, const Recorder& rec,
                        std::vector<int>& out) {
        for (ZuiPlug* p : plugs) out.push_back(rec.subCode(p));
    }

    ZuiNode* m_node;
    const std::vector<ZuiIPlug*>& m_images;
    ZuiStowRecord& m_r;
};

int Recorder::partnerCode(ZuiPlug* p) {
    for (size_t i = 0; i < partners.size(); i++)
        if (partners[i] == p) return -2 - int(i);
    if (p->getCmplr()) return INT_MIN;
    ZuiStowRecord::Partner partner;
    if (p->getOwner() != m_node && p->getFlag(ZuiPlug::Global)) {
        if (p->getParent() || !dynamic_cast<ZuiGlobals*>(p->getOwner())) return INT_MIN;
        partner.setting = p;
        partners.push_back(p);
        m_r.partners.push_back(partner);
        return -1 - int(partners.size());
    }
    ZuiNode* owner = p->getOwner();
    if (owner != m_node) {
        partner.node = owner ? m_node->getChildren().index(owner) : -1;
        if (partner.node < 0) return INT_MIN;
        partner.nodeClass = owner->className();
    }
    ZuiPlug* top = p->getParent() ? p->getParent() : p;
    if (top->getParent() || imageOf(top) >= 0 || plugNamed(owner, top->getName()) != top)
        return INT_MIN;
    partner.name = top->getName();
    partner.child = p == top ? -1 : p->getCIndex();
    partners.push_back(p);
    m_r.partners.push_back(partner);
    return -1 - int(partners.size());
}

bool Recorder::record() {
    const int n = int(m_images.size());
    for (int i = 0; i < n; i++) {
        ZuiIPlug* img = m_images[size_t(i)];
        // The image plugs of other nodes it is connected to (those of nodes the node has
        // made, a cache) are its neighbours: connected again when both sides are made.
        ZuiPlug* in = img->getInput();
        if (in && !ZuiIPlug::cast(in)) return false;
        m_r.compoundInputs.push_back(in ? imageOf(in) : -1);
        for (ZuiPlug* o = img->getOutput(); o; o = o->getNextOutput())
            if (!ZuiIPlug::cast(o)) return false;
    }
    // Each sub-plug: its direction and flags, its holder, its connections, its dependencies.
    for (int i = 0; i < n; i++) {
        ZuiIPlug* img = m_images[size_t(i)];
        for (int k = 0; k < NbSub; k++) {
            ZuiPlug* s = img->getMadeChildren()[unsigned(k)];
            const ZuiPlug::ZuiVPtr* h = s->getVPtr();
            const unsigned flags = s->getFlags();
            const bool request = ZuiIPlug::isRequest(k);
            const unsigned io =
                request == (img->getIO() == ZuiPlug::Input) ? ZuiPlug::Output : ZuiPlug::Input;
            if ((flags & ZuiPlug::IOMask) != io || (flags & ~ZuiPlug::IOMask & ~stowableFlags))
                return false;
            if (s->getMadeChildren().getCount() || s->getOwner() != m_node || s->getTag())
                return false;
            // No expression, nothing compiled, no value the record cannot give back.
            using H = ZuiPlug::ZuiVPtr;
            if ((h->state & ~(H::Modified | H::Forced | H::Valid)) || !(h->state & H::Modified) ||
                h->typeWord != h->type() || h->cmplr)
                return false;
            // A value worked out from other plugs would be given back as it was, though what
            // it was worked out from may change while the node is stowed.
            if ((h->state & H::Valid) && s->getRecordedDependencies().getCount()) return false;
            ZuiStowRecord::Sub sub;
            sub.flags = flags;
            sub.state = h->state;
            if (!value(h, sub)) return false;
            if (ZuiPlug* from = s->getInput()) {
                sub.input = subCode(from);
                if (sub.input < 0 && !neighbourSub(img, k, from, true)) return false;
            }
            for (ZuiPlug* o = s->getOutput(); o; o = o->getNextOutput()) {
                // A neighbour's sub-plug is connected again with its image plug; one of a node
                // this node made is put back among the other readers in its place.
                if (neighbourSub(img, k, o, false) &&
                    m_node->getChildren().index(o->getOwner()) < 0)
                    continue;
                // A reader that is no sub-plug (a plug of the node or of its cache) is a
                // partner, connected again when the sub-plugs are made; it waits for them
                // meanwhile.
                const int c = subCode(o) >= 0 ? subCode(o) : readerCode(o);
                if (c == INT_MIN) return false;
                sub.outputs.push_back(c);
            }
            if (!list(s->getRecordedDependencies(), sub.dependencies) ||
                !list(s->getDependents(), sub.dependents))
                return false;
            m_r.subs.push_back(std::move(sub));
        }
    }
    // The partners' lists, sub-plugs in their places among the others.
    for (size_t i = 0; i < partners.size(); i++) {
        ZuiPlug* p = partners[i];
        // A partner computed from a sub-plug is invalid: making the dependency again unsets it.
        for (ZuiPlug* d : p->getRecordedDependencies())
            if (subCode(d) >= 0 && p->isValid()) return false;
        if (m_r.partners[i].setting) {
            // What a setting depends on is the settings' own.
            for (ZuiPlug* d : p->getRecordedDependencies())
                if (subCode(d) >= 0) return false;
            continue;
        }
        pattern(p->getRecordedDependencies(), *this, m_r.partners[i].dependencies);
        pattern(p->getDependents(), *this, m_r.partners[i].dependents);
    }
    return true;
}

// The plugs of `plugs` that are not sub-plugs of `images`, in their order.
ZuiPArray<ZuiPlug> others(const ZuiPArray<ZuiPlug>& plugs, const std::vector<ZuiIPlug*>& images) {
    ZuiPArray<ZuiPlug> out;
    for (ZuiPlug* p : plugs) {
        bool sub = false;
        for (ZuiIPlug* img : images) sub = sub || p->getParent() == img;
        if (!sub) out.append(p);
    }
    return out;
}

// The list a partner's pattern describes: sub-plugs from `subs` in their places, the others
// from `rest` in its order. False when the counts disagree (the partner has changed).
bool fromPattern(const std::vector<int>& pattern, const ZuiPArray<ZuiPlug>& rest,
                 const std::vector<ZuiPlug*>& subs, ZuiPArray<ZuiPlug>& out) {
    unsigned next = 0;
    for (int c : pattern) {
        if (c >= 0) {
            if (!subs[size_t(c)]) return false;
            out.append(subs[size_t(c)]);
        } else {
            if (next == rest.getCount()) return false;
            out.append(rest[next++]);
        }
    }
    return next == rest.getCount();
}

// Marks the sub-plugs of `made` that take their value from the stowed other side of the
// connection of `consumer` to `producer` (one of them is `made`). One that reads another plug
// leaves it first, as its connection to the other side would.
void awaitOtherSide(ZuiPlug* made, ZuiPlug* consumer) {
    const bool consumerSide = made == consumer;
    const ZuiPArray<ZuiPlug>& subs = made->getChildren();
    for (unsigned k = 0; k < subs.getCount() && k < unsigned(NbSub); k++) {
        if (takesOnConsumerSide(int(k)) != consumerSide) continue;
        ZuiPlug* s = subs[k];
        if (s->getFlag(ZuiPlug::NotConnectable)) continue;
        if (s->getInput()) s->disconnect(0);
        s->getVPtr()->mark(ZuiPlug::ZuiVPtr::Pending, true);
    }
}

// The node whose stowed image plugs are being made with the one asked for.
thread_local const ZuiNode* unstowing = nullptr;

} // namespace

void ZuiIPlug::setStowing(bool on) {
    stowing = on;
}

bool ZuiIPlug::stow(ZuiNode* node) {
    if (!stowing || !node) return false;
    std::vector<ZuiIPlug*> images;
    for (ZuiPlug* p : node->getPlugs()) {
        if (typeid(*p) != typeid(ZuiIPlug)) continue;
        ZuiIPlug* img = static_cast<ZuiIPlug*>(p);
        if (img->isStowed() || img->getFlag(Dying) ||
            img->getMadeChildren().getCount() != unsigned(NbSub))
            return false;
        images.push_back(img);
    }
    if (images.empty() || images.size() > maxImages) return false;
    static thread_local ZuiStowRecord scratch;
    scratch.clear();
    Recorder rec(node, images, scratch);
    if (!rec.record()) return false;
    const ZuiStowRecord* shared = sharedRecord(node->className(), scratch);
    if (!shared) return false;

    // The partners' other links keep their order, which deleting the sub-plugs may change.
    std::vector<ZuiPArray<ZuiPlug>> deps, dependents;
    for (size_t i = 0; i < rec.partners.size(); i++) {
        ZuiPlug* p = rec.partners[i];
        const bool setting = shared->partners[i].setting != nullptr;
        deps.push_back(setting ? ZuiPArray<ZuiPlug>()
                               : others(p->getRecordedDependencies(), images));
        dependents.push_back(setting ? ZuiPArray<ZuiPlug>() : others(p->getDependents(), images));
    }
    for (ZuiIPlug* img : images)
        while (unsigned n = img->getMadeChildren().getCount()) delete img->getMadeChildren()[n - 1];
    // The partners that read a sub-plug, and the neighbours' sub-plugs that these fed, wait
    // for them.
    for (ZuiPlug* p : rec.readers) p->getVPtr()->mark(ZuiVPtr::Pending, true);
    for (ZuiIPlug* img : images) {
        ZuiPlug* in = img->getInput();
        if (in && !in->isStowed() && rec.external(in)) awaitOtherSide(in, img);
        for (ZuiPlug* o = img->getOutput(); o; o = o->getNextOutput())
            if (!o->isStowed() && rec.external(o)) awaitOtherSide(o, o);
    }
    for (size_t i = 0; i < rec.partners.size(); i++)
        if (!shared->partners[i].setting) rec.partners[i]->orderLinks(deps[i], dependents[i]);
    for (size_t i = 0; i < images.size(); i++) {
        images[i]->m_stow = shared;
        images[i]->m_stowIndex = int16_t(i);
        images[i]->deferChildren();
    }
    return true;
}

void ZuiIPlug::makeChildren() {
    const ZuiStowRecord* r = m_stow;
    if (!r) return;
    // Often in the middle of a render that reads the sub-plugs as they are made: wiring
    // them as the record says changes no value a plug made whole would hold, so it raises
    // no interrupt (one raised here stops the read that asked for them).
    NoInterrupt quiet;
    m_stow = nullptr;
    makeSubs();
    if (unstowing && unstowing == getOwner()) return;
    unstow(r);
}

void ZuiIPlug::unstow(const ZuiStowRecord* r) {
    ZuiNode* node = getOwner();
    // The node's other stowed image plugs are made with this one: the record ties them.
    std::vector<ZuiIPlug*> images(size_t(r->images()), nullptr);
    if (m_stowIndex >= 0 && m_stowIndex < r->images()) images[size_t(m_stowIndex)] = this;
    if (node) {
        const ZuiNode* outer = unstowing;
        unstowing = node;
        for (ZuiPlug* p : ZuiPArray<ZuiPlug>(node->getPlugs())) {
            if (typeid(*p) != typeid(ZuiIPlug)) continue;
            ZuiIPlug* img = static_cast<ZuiIPlug*>(p);
            if (img->m_stow != r || img->m_stowIndex < 0 || img->m_stowIndex >= r->images())
                continue;
            images[size_t(img->m_stowIndex)] = img;
            img->getNbChildren();
        }
        unstowing = outer;
    }
    std::vector<ZuiPlug*> subs(r->subs.size(), nullptr);
    for (size_t i = 0; i < images.size(); i++)
        if (images[i])
            for (int k = 0; k < NbSub; k++) subs[i * NbSub + size_t(k)] = images[i]->sub(k);
    std::vector<ZuiPlug*> partners;
    for (const ZuiStowRecord::Partner& p : r->partners) {
        if (p.setting) {
            partners.push_back(p.setting);
            continue;
        }
        ZuiNode* owner = node;
        if (owner && p.node >= 0) {
            owner = p.node < owner->getNbChildren() ? owner->getNthChild(p.node) : nullptr;
            if (owner && owner->className() != p.nodeClass) owner = nullptr;
        }
        ZuiPlug* top = owner ? plugNamed(owner, p.name) : nullptr;
        if (top && p.child >= 0)
            top = p.child < top->getNbChildren() ? top->getNthChild(p.child) : nullptr;
        partners.push_back(top);
    }
    auto plug = [&](int c) -> ZuiPlug* {
        return c >= 0 ? subs[size_t(c)] : partners[size_t(-2 - c)];
    };

    // Connections first: a connection drops the dependencies of the plug it feeds. Each
    // plug's readers are connected last first, which leaves them in the order recorded.
    for (size_t i = 0; i < subs.size(); i++) {
        const std::vector<int>& outs = r->subs[i].outputs;
        for (size_t j = outs.size(); j-- > 0;) {
            ZuiPlug* o = plug(outs[j]);
            if (subs[i] && o) o->connect(subs[i]);
        }
    }
    // The values the holders held, stored through the plugs that have no input.
    for (size_t i = 0; i < subs.size(); i++) {
        ZuiPlug* s = subs[i];
        const ZuiStowRecord::Sub& sub = r->subs[i];
        if (!s || s->getInput() || !(sub.state & ZuiVPtr::Valid)) continue;
        ZuiVPtr::Value v;
        v.bits = sub.value;
        switch (s->getType()) {
        case IntType:
            s->set(v.i);
            break;
        case FloatType:
            s->set(v.f);
            break;
        case DoubleType:
            s->set(v.d);
            break;
        case StringType:
            s->set(sub.text);
            break;
        default:
            s->set(sub.value && node
                       ? static_cast<void*>(static_cast<char*>(dynamic_cast<void*>(node)) +
                                            (sub.value - 1))
                       : nullptr);
        }
    }
    for (size_t i = 0; i < subs.size(); i++)
        if (subs[i] && (r->subs[i].state & ZuiVPtr::Forced))
            subs[i]->getVPtr()->mark(ZuiVPtr::Forced, true);
    for (size_t i = 0; i < subs.size(); i++) {
        ZuiPlug* s = subs[i];
        if (!s) continue;
        const unsigned want = r->subs[i].flags, have = s->getFlags();
        for (unsigned rest = (want ^ have) & ~unsigned(IOMask); rest; rest &= rest - 1) {
            const unsigned bit = rest & (~rest + 1u);
            s->setFlag(bit, (want & bit) ? 1 : 0);
        }
    }
    for (size_t i = 0; i < subs.size(); i++) {
        if (!subs[i]) continue;
        for (int d : r->subs[i].dependencies)
            if (ZuiPlug* p = plug(d)) subs[i]->addDependency(p);
    }
    for (size_t i = 0; i < partners.size(); i++) {
        if (!partners[i]) continue;
        for (int d : r->partners[i].dependencies)
            if (d >= 0 && subs[size_t(d)]) partners[i]->addDependency(subs[size_t(d)]);
    }
    // The lists in the order recorded.
    for (size_t i = 0; i < subs.size(); i++) {
        if (!subs[i]) continue;
        ZuiPArray<ZuiPlug> deps, dependents;
        bool whole = true;
        for (int c : r->subs[i].dependencies)
            if (ZuiPlug* p = plug(c))
                deps.append(p);
            else
                whole = false;
        for (int c : r->subs[i].dependents)
            if (ZuiPlug* p = plug(c))
                dependents.append(p);
            else
                whole = false;
        if (whole) subs[i]->orderLinks(deps, dependents);
    }
    std::vector<ZuiIPlug*> made;
    for (ZuiIPlug* img : images)
        if (img) made.push_back(img);
    for (size_t i = 0; i < partners.size(); i++) {
        ZuiPlug* p = partners[i];
        if (!p || r->partners[i].setting) continue;
        ZuiPArray<ZuiPlug> deps, dependents;
        if (fromPattern(r->partners[i].dependencies, others(p->getRecordedDependencies(), made),
                        subs, deps) &&
            fromPattern(r->partners[i].dependents, others(p->getDependents(), made), subs,
                        dependents))
            p->orderLinks(deps, dependents);
    }

    // Then the neighbours: those made are connected, those stowed are waited for.
    for (size_t i = 0; i < images.size(); i++) {
        ZuiIPlug* img = images[i];
        if (!img) continue;
        const int internal = r->compoundInputs[i];
        ZuiPlug* in = img->getInput();
        if (in && !(internal >= 0 && images[size_t(internal)] == in)) {
            if (in->isStowed())
                awaitOtherSide(img, img);
            else
                img->linkChildren(in);
        }
        for (ZuiPlug* o = img->getOutput(); o; o = o->getNextOutput()) {
            bool recorded = false;
            for (size_t j = 0; j < images.size(); j++)
                recorded = recorded || (images[j] == o && r->compoundInputs[j] == int(i));
            if (recorded) continue;
            if (o->isStowed())
                awaitOtherSide(img, o);
            else
                o->linkChildren(img);
        }
    }
    if (ZuiNode* parent = node ? node->getParent() : nullptr) parent->childUnstowed(node);
}

void ZuiIPlug::linkStowed(ZuiPlug* consumer, ZuiPlug* producer) {
    ZuiPlug* other = consumer == this ? producer : consumer;
    if (!other->isStowed()) awaitOtherSide(other, consumer);
}

bool ZuiIPlug::unstowFor(ZuiPlug* child) {
    const int k = child->getCIndex();
    if (k < 0 || k >= NbSub || isStowed()) return false;
    bool any = false;
    if (takesOnConsumerSide(k)) {
        ZuiPlug* in = getInput();
        if (in && in->isStowed()) {
            in->getNbChildren();
            any = true;
        }
    } else {
        for (ZuiPlug* o = getOutput(); o; o = o->getNextOutput()) {
            if (!o->isStowed()) continue;
            o->getNbChildren();
            any = true;
            break;
        }
    }
    return any;
}
