// Stowed image plugs: operators made by their script functions keep no sub-plugs until
// something uses them; what a stowed chain renders and how its plugs end up wired is what
// the same chain made with its sub-plugs gives; connections made and undone while one side
// is stowed; nodes whose sub-plugs cannot be remade stay as they are.
#include "ZuiCrop.h"
#include "fx_kit.h"
#include "plug_wiring.h"
#include "rect_print.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using P = ZuiPlug;

class Stowing : public FxTest {
protected:
    void TearDown() override {
        ZuiIPlug::setStowing(true);
        FxTest::TearDown();
    }
    // A 40 x 30 input of 16 bits defined on (5, 4)-(35, 26).
    TestGen* source() {
        GenParams g;
        g.width = 40;
        g.height = 30;
        g.bytes = 2;
        g.dod = ZuiIRect(5, 4, 35, 26);
        return makeGen(g);
    }
    // A chain of crops, windows and viewports of `length` nodes on `in`; the nodes in order.
    std::vector<ZuiNode*> chain(ZuiIPlug* in, int length) {
        std::vector<ZuiNode*> nodes;
        for (int i = 0; i < length; i++) {
            const std::string a = std::to_string(i % 3), b = std::to_string(38 - i % 5);
            ZuiIPlug* out = i % 3 == 0   ? Crop(in, a.c_str(), "1", b.c_str(), "29")
                            : i % 3 == 1 ? Window(in, "0", a.c_str(), b.c_str(), "30")
                                         : Viewport(in, a.c_str(), "0", "40", b.c_str());
            nodes.push_back(out->getOwner());
            in = out;
        }
        return nodes;
    }
    static int madeSubPlugs(const std::vector<ZuiNode*>& nodes) {
        int n = 0;
        for (ZuiNode* node : nodes)
            for (ZuiPlug* p : node->getPlugs())
                if (ZuiIPlug::cast(p)) n += int(p->getMadeChildren().getCount());
        return n;
    }
    static ZuiIPlug* outOf(ZuiNode* n) { return ZuiIPlug::cast(n->getOutput()); }
};

TEST_F(Stowing, AStowedChainRendersAndIsWiredAsAChainMadeWhole) {
    struct Seen {
        ZuiIRect dod;
        PulledFrame end, middle;
        std::string wiring;
    };
    auto build = [this](bool stow) {
        ZuiIPlug::setStowing(stow);
        const std::vector<ZuiNode*> nodes = chain(source()->getOut(), 24);
        EXPECT_EQ(madeSubPlugs(nodes), stow ? 0 : 24 * 2 * ZuiIPlug::NbSub);
        Seen s;
        // Read from its end, the stowed chain makes itself as the reads go up.
        s.dod = outOf(nodes.back())->getDod();
        EXPECT_EQ(madeSubPlugs(nodes), 24 * 2 * ZuiIPlug::NbSub);
        s.end = pullFrame(outOf(nodes.back()));
        // Pulled once more from a middle node (a second reader of its output).
        s.middle = pullFrame(outOf(nodes[9]));
        s.wiring = plug_wiring::wiringOf(nodes);
        return s;
    };
    const Seen stowed = build(true), whole = build(false);
    EXPECT_EQ(stowed.dod, whole.dod);
    EXPECT_EQ(stowed.end.width, whole.end.width);
    EXPECT_EQ(stowed.end.height, whole.end.height);
    EXPECT_EQ(stowed.end.v, whole.end.v);
    EXPECT_EQ(stowed.middle.v, whole.middle.v);
    EXPECT_EQ(stowed.wiring, whole.wiring);
}

TEST_F(Stowing, ConnectionsMadeAndUndoneWhileOneSideIsStowed) {
    // The same steps on stowed nodes and on nodes made whole read the same images.
    auto steps = [this](bool stow) {
        ZuiIPlug::setStowing(stow);
        TestGen* gen = source();
        const std::vector<ZuiNode*> first = chain(gen->getOut(), 6);
        std::vector<ZuiNode*> second = chain(gen->getOut(), 5);
        std::vector<std::string> seen;
        auto look = [&seen](ZuiIPlug* in) {
            std::string s;
            Puller* p = new Puller(in);
            const ZuiIRect r(0, 0, p->in->getWidth(), p->in->getHeight());
            std::ostringstream o;
            o << r << " " << p->in->getDod() << ":";
            s = o.str();
            p->begin(r);
            if (p->pullAll())
                for (unsigned char c : p->color) s += std::to_string(c) + ",";
            delete p;
            seen.push_back(s);
        };
        // A reader made whole takes a stowed node, then another one.
        Puller* reader = new Puller(outOf(first[5]));
        reader->in->connect(outOf(second[2]));
        look(static_cast<ZuiIPlug*>(reader->in->getInput()));
        reader->in->connect(outOf(second[4]));
        look(outOf(second[4]));
        // The input of a stowed node taken away and given back.
        static_cast<ZuiIPlug*>(first[3]->getInput(0))->disconnect();
        look(outOf(first[5]));
        static_cast<ZuiIPlug*>(first[3]->getInput(0))->connect(outOf(first[1]));
        look(outOf(first[5]));
        // A stowed node deleted under a reader made whole (a reader of its own image plugs
        // only), which is then connected to a node made whole.
        const std::vector<ZuiNode*> third = chain(gen->getOut(), 3);
        ZuiIPlug* outer = static_cast<ZuiIPlug*>(third[2]->getInput(0));
        EXPECT_EQ(outer->getNbChildren(), ZuiIPlug::NbSub);
        EXPECT_EQ(ZuiIPlug::cast(third[1]->getOutput())->isStowed(), stow);
        delete third[1];
        EXPECT_EQ(outer->getInput(), nullptr);
        outer->connect(outOf(first[0]));
        look(outOf(third[2]));
        delete reader;
        return seen;
    };
    const std::vector<std::string> stowed = steps(true), whole = steps(false);
    ASSERT_EQ(stowed.size(), whole.size());
    for (size_t i = 0; i < stowed.size(); i++) EXPECT_EQ(stowed[i], whole[i]) << "step " << i;
}

TEST_F(Stowing, PlugsOfTheNodesCacheWaitForTheNodesSubPlugs) {
    // An operator with a cache node of its own, whose identity plug reads the operator's
    // input identity: read before anything else, it is the identity of the image upstream.
    auto identity = [this](bool stow) {
        ZuiIPlug::setStowing(stow);
        TestGen* gen = source();
        TestCInvert* op = make<TestCInvert>();
        EXPECT_EQ(ZuiIPlug::stow(op), stow);
        op->getIn()->connect(gen->getOut());
        const std::string id = op->getCache()->getRefCacheId()->asString().text();
        EXPECT_EQ(id, gen->getOut()->getCacheId().text());
        return id + " " + plug_wiring::wiringOf({op, op->getCache()});
    };
    EXPECT_EQ(identity(true), identity(false));
}

TEST_F(Stowing, WhatTheRecordCannotHoldStaysMade) {
    TestGen* gen = source();
    ZuiNode* proto = Crop(gen->getOut(), "1", "1", "9", "9")->getOwner();
    // A node as its constructor leaves it, then changed by `change`.
    auto fresh = [&](const std::function<void(ZuiIPlug*)>& change) {
        ZuiNode* n = proto->instantiate();
        n->setParent(top);
        change(outOf(n));
        return n;
    };
    static ZuiIRect rect(1, 2, 3, 4);
    const struct {
        const char* what;
        std::function<void(ZuiIPlug*)> change;
    } kept[] = {
        {"an expression", [](ZuiIPlug* out) { out->bytes()->set("1 + 1"); }},
        {"a pointer", [](ZuiIPlug* out) { out->dod()->set(static_cast<void*>(&rect)); }},
        {"a dependency on another node",
         [&](ZuiIPlug* out) { out->dod()->addDependency(gen->getOut()->width()); }},
        {"a reader on another node",
         [&](ZuiIPlug* out) { gen->getOut()->bytes()->connect(out->bytes()); }},
        // Given back as it was, it would outlive a change of what it was worked out from.
        {"a value worked out from another plug",
         [](ZuiIPlug* out) {
             for (ZuiPlug* p : out->getOwner()->getPlugs())
                 if (!ZuiIPlug::cast(p)) {
                     out->width()->addDependency(p);
                     break;
                 }
             out->width()->set(5);
         }},
    };
    for (const auto& k : kept) {
        ZuiNode* n = fresh(k.change);
        EXPECT_FALSE(ZuiIPlug::stow(n)) << k.what;
        EXPECT_EQ(madeSubPlugs({n}), 2 * ZuiIPlug::NbSub) << k.what;
    }
    // A number is kept in the record; a node stows once.
    auto numbered = [](ZuiIPlug* out) {
        out->enable()->set(1);
        out->mask()->set(7);
    };
    ZuiNode* stowed = fresh(numbered);
    ASSERT_TRUE(ZuiIPlug::stow(stowed));
    EXPECT_FALSE(ZuiIPlug::stow(stowed));
    ZuiIPlug::setStowing(false);
    ZuiNode* made = fresh(numbered);
    EXPECT_EQ(outOf(stowed)->getMask(), 7);
    EXPECT_EQ(plug_wiring::wiringOf({stowed}), plug_wiring::wiringOf({made}));
}

} // namespace
