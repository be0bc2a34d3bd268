// Graphs of the library's operators, stowed and made whole: random graphs of creators called
// with their defaults, read, cut, joined again and pruned in random orders, give the same
// frames, domains and depths in a document whose operators stow their image sub-plugs as in
// one whose operators keep them from the start, and a reader of a deleted node reads
// nothing of it.
#include "creator_forms.h"
#include "rect_print.h"

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

class StowedGraphs : public CreatorFormsTest {
protected:
    // What a read found: the frame's size, depth, domain and colour.
    static std::string look(ZuiIPlug* out) {
        if (!out) return "none";
        std::ostringstream o;
        o << out->getWidth() << "x" << out->getHeight() << "/" << out->getBytes() << " "
          << out->getDod() << ":";
        const PulledFrame f = pullFrame(out);
        uint64_t h = 1469598103934665603ull;
        for (double v : f.v) {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        o << f.v.size() << "#" << h;
        return o.str();
    }
    // Loads `script` into a document whose operators stow their sub-plugs and into one whose
    // operators are made whole, runs `check` on each, then reads node `name` first: both
    // reads are whole (the 252 values of a plate of 63 pixels), alike, and, unless `quiet` is
    // false, raise no interrupt (the read's puller going away may, where it takes a fan-out
    // away with it).
    void readFirstAlike(const std::string& script, const char* name,
                        const std::function<void(ZuiScript*)>& check = nullptr, bool quiet = true) {
        std::string seen[2];
        for (bool stow : {true, false}) {
            ZuiIPlug::setStowing(stow);
            ZuiScript* d = new ZuiScript;
            load(d, script);
            ZuiIPlug::setStowing(true);
            if (check) check(d);
            ZuiNode::clearInterrupt();
            seen[stow] = look(outOf(d, name));
            if (quiet) EXPECT_EQ(ZuiNode::getInterruptState(), 0) << stow;
            delete d;
        }
        EXPECT_EQ(seen[1], seen[0]);
        EXPECT_NE(seen[1].find(":252#"), std::string::npos) << seen[1];
    }
};

// The seeds in shards, which run side by side: the first forty, and later ones that each
// found a fault of their own.
class RandomStowedGraphs : public StowedGraphs,
                           public ::testing::WithParamInterface<std::vector<unsigned>> {};

TEST_P(RandomStowedGraphs, ReadAlikeThroughRandomEdits) {
    std::vector<creator_forms::Declaration> creators;
    for (const char* family : {"color", "composite", "filter", "transform", "generate"})
        for (const creator_forms::Declaration& d : creator_forms::creatorsOf(family))
            if (d.form &&
                std::any_of(d.params.begin(), d.params.end(),
                            [](const creator_forms::Param& p) { return p.type == "image"; }))
                creators.push_back(d);
    ASSERT_GT(creators.size(), 70u);

    // Seed 1 deletes nodes whose readers then read (they read freed memory when an input
    // kept the pointers of the node it let go of); seed 6 reads through a fan-out after a
    // RangeMatch on one of its branches read its reference (into a strip freed since, under
    // the address sanitizer); seed 21 cuts the input of a stowed node and then reads it
    // (which read what the node was made with rather than what an input made whole holds);
    // seed 30 deletes a node whose domain a transform downstream passed on as it was, its
    // input's identity none before and after (it kept that domain, freed since). Seed 51
    // names a node made before after its own variable while later statements read the old
    // variable (freed at the rename, under the address sanitizer); seed 54 deletes a lookup
    // that the lookup below it had folded into itself (which then read the deleted one);
    // seed 131 deletes the producer of a stowed node (which then read the sizes it was made
    // with, where one made whole kept the deleted producer's); seed 189 reads through a node
    // whose other reader, stowed and read by nothing, was made and asked for its region in
    // the middle of that read (which stopped it); seed 226 masks a node with its own result
    // (its variable named the fan-out that reads the result twice, not the mask node) and
    // reads through a stowed branch made in the middle of the read (which stopped it); seed
    // 271 reads a reference that comes back up through a fan-out whose producer is computing
    // a strip (the producer's request pointed, after, at the reference's freed strip); seeds
    // 291, 405 and 643 delete an operator folded by one whose input has been joined elsewhere
    // since (which kept it among its folds) and change the route of a corner pin while its
    // inner node's region is read (the node was deleted in the middle of that read).
    for (unsigned seed : GetParam()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&rng](size_t n) { return size_t(rng() % n); };
        // Three plates of different sizes and depths, then nodes reading earlier ones.
        std::vector<std::string> names = {"G0", "G1", "G2"};
        std::string script = std::string(
            "G0 = KitGen(\"9\", \"7\", \"1\", \"15\");\n"
            "G1 = KitGen(\"8\", \"6\", \"2\", \"15\", \"3\");\n"
            "G2 = KitGen(\"7\", \"9\", \"4\", \"15\", \"5\", \"1\", \"1\", \"6\", \"8\");\n");
        const int count = 14;
        for (int k = 0; k < count; k++) {
            const creator_forms::Declaration& d = creators[pick(creators.size())];
            std::string given;
            for (const creator_forms::Param& p : d.params)
                if (p.type == "image" || !p.hasDefault)
                    given += std::string(given.empty() ? "" : ", ") +
                             (p.type == "image" ? names[pick(names.size())] : "\"\"");
            const std::string tail = creator_forms::tailOf(*d.form);
            const std::string name = "N" + std::to_string(k);
            script += name + " = " + d.function + "(" + given +
                      (given.empty() && !tail.empty() ? tail.substr(2) : tail) + ");\n";
            names.push_back(name);
        }
        SCOPED_TRACE(script);

        // The same steps on both documents; what each step found, in order.
        auto steps = [&](bool stow) {
            ZuiIPlug::setStowing(stow);
            ZuiScript* d = new ZuiScript;
            load(d, script);
            ZuiIPlug::setStowing(true);
            std::mt19937 r(seed * 7919u);
            std::vector<std::string> seen;
            std::set<std::string> gone;
            auto node = [&](size_t i) -> ZuiNode* {
                return gone.count(names[i]) ? nullptr : d->getChild(ZuiName(names[i].c_str()));
            };
            for (int s = 0; s < 30; s++) {
                const size_t i = 3 + r() % count;
                ZuiNode* n = node(i);
                const unsigned what = r() % 10;
                if (!n) continue;
                if (what < 5) {
                    seen.push_back(names[i] + " " + look(ZuiIPlug::cast(n->getOutput())));
                } else if (what < 7) {
                    // An input cut, or joined to an earlier node (no cycle).
                    std::vector<ZuiIPlug*> ins;
                    for (ZuiPlug* p : n->getPlugs())
                        if (ZuiIPlug* ip = ZuiIPlug::cast(p))
                            if (ip->getIO() == ZuiPlug::Input && !ip->getFlag(ZuiPlug::Hidden))
                                ins.push_back(ip);
                    if (ins.empty()) continue;
                    ZuiIPlug* in = ins[r() % ins.size()];
                    const size_t from = r() % i;
                    ZuiNode* src = node(from);
                    if (what == 5 || !src) {
                        in->disconnect();
                        seen.push_back(names[i] + " cut");
                    } else if (ZuiIPlug* o = ZuiIPlug::cast(src->getOutput())) {
                        seen.push_back(names[i] + " from " + names[from] + " " +
                                       std::to_string(in->connect(o)));
                    }
                } else if (what == 7) {
                    delete n;
                    gone.insert(names[i]);
                    seen.push_back(names[i] + " deleted");
                } else {
                    // Every node left, read from the last.
                    for (size_t j = names.size(); j-- > 3;)
                        if (ZuiNode* m = node(j))
                            seen.push_back(names[j] + " " + look(ZuiIPlug::cast(m->getOutput())));
                }
            }
            delete d;
            return seen;
        };
        const std::vector<std::string> stowed = steps(true), whole = steps(false);
        ASSERT_EQ(stowed.size(), whole.size());
        for (size_t k = 0; k < stowed.size(); k++) ASSERT_EQ(stowed[k], whole[k]) << "step " << k;
    }
}

std::vector<unsigned> seeds(unsigned from, unsigned to) {
    std::vector<unsigned> v;
    for (unsigned s = from; s <= to; s++) v.push_back(s);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomStowedGraphs,
    ::testing::Values(seeds(1, 10), seeds(11, 20), seeds(21, 30), seeds(31, 40),
                      std::vector<unsigned>{51, 54, 131, 189, 226, 271, 291, 405, 643}));

// An output that nothing reads is made and asked for the document's time once the script is
// read, as an output made whole is when it is added: asked later, in the middle of a read
// through a fan-out it shares with the node read, it changed what that read was working out
// and stopped it.
TEST_F(StowedGraphs, OutputsNothingReadsAreAskedOnceTheScriptIsRead) {
    const std::string script =
        "G = KitGen(\"7\", \"9\", \"4\", \"15\", \"5\", \"1\", \"1\", \"6\", \"8\");\n"
        "A = HSVToRGB(G);\n"
        "B = YIQToRGB(G);\n"
        "I = Ignore(G);\n"
        "C = Flop(I);\n"
        "D = Flop(A);\n";
    readFirstAlike(script, "B", [this](ZuiScript* d) {
        // The outputs nothing reads are made once the script is read.
        EXPECT_EQ(ZuiIPlug::cast(nodeOf(d, "B")->getOutput())->isStowed(), false);
        EXPECT_EQ(ZuiIPlug::cast(nodeOf(d, "D")->getOutput())->isStowed(), false);
    });
}

// A stowed branch of a fan-out made in the middle of a read (the fan-out asks whether each
// branch is enabled) is wired as its record says: that changes nothing a branch made whole
// would hold, and raises no interrupt, which stopped the read.
TEST_F(StowedGraphs, BranchesMadeInTheMiddleOfAReadStopNothing) {
    const std::string script = "G0 = KitGen(\"9\", \"7\", \"1\", \"15\");\n"
                               "G1 = KitGen(\"8\", \"6\", \"2\", \"15\", \"3\");\n"
                               "G2 = KitGen(\"7\", \"9\", \"4\", \"15\", \"5\");\n"
                               "M = Mask(G0, G0);\n"
                               "R = Rotate(G0);\n"
                               "X = ColorX(M);\n"
                               "L = Interlace(G1, R);\n"
                               "C = Copy(L, M);\n"
                               "I = Inside(X, G2);\n";
    readFirstAlike(script, "G0");
}

// A transform's inner node set up again in the middle of a read: after a first read, reading
// another branch of the plate makes the fan-out ask the transform's branch for its region, and
// the transform works out its matrix again and sets up its inner node. That stops nothing: the
// read is whole (it came back empty, the grain's inner chain stopped).
TEST_F(StowedGraphs, ATransformSetUpInTheMiddleOfAReadStopsNothing) {
    const std::string script = "G0 = KitGen(\"9\", \"7\", \"1\", \"15\");\n"
                               "N0 = Move4x4(G0);\n"
                               "N1 = RGBToYIQ(N0);\n"
                               "N2 = IMult(N0, N0);\n"
                               "N5 = RGBToHLS(N0);\n"
                               "N6 = Shear(G0);\n"
                               "N7 = Mask(N5, N5);\n"
                               "N9 = ISub(N7, N1);\n"
                               "N12 = TimeX(N6);\n"
                               "N14 = Max(N2, N0);\n"
                               "N15 = Grain(N12);\n"
                               "N17 = Over(N14, N9);\n"
                               "N20 = DepthKey(N2);\n"
                               "N32 = LogRGB(N15);\n";
    readFirstAlike(script, "N32", [this](ZuiScript* d) { look(outOf(d, "N20")); });
}

// A RangeMatch read, then its reference read alone (a puller joined to it through a new
// fan-out, as a viewer joins): the RangeMatch keeps the ranges it worked out from that same
// reference. Reading it again, in the middle of the reference's own read, was refused as
// recursive and left that read empty; later reads went on from the values the refusal left,
// into a strip too small for what the reference's producer wrote.
TEST_F(StowedGraphs, ARangeMatchsReferenceReadAloneAfterItIsWhole) {
    const std::string script =
        "G2 = KitGen(\"7\", \"9\", \"4\", \"15\", \"5\", \"1\", \"1\", \"6\", \"8\");\n"
        "N0 = ZuiBlur(G2);\n"
        "N1 = Screen(G2, G2);\n"
        "N3 = ISubA(N0, N0);\n"
        "N9 = Screen(G2, N0);\n"
        "N13 = Convolve(N1);\n"
        "N16 = RangeMatch(N3, N9);\n"
        "N20 = Fit(N3);\n";
    // The reference's puller takes away the fan-out it joined through, which raises the
    // interrupt once the read is over: that is not checked.
    readFirstAlike(
        script, "N9",
        [this](ZuiScript* d) { EXPECT_NE(look(outOf(d, "N16")).find(":252#"), std::string::npos); },
        false);
}

} // namespace
