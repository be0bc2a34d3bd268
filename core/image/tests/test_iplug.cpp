// Image plugs: the sixteen sub-plugs with their directions and flags, the accessors and their
// defaults, the clipped domain, the strip height of requests, the alias plugs, the pairwise
// connection of request and description, the fan-out put in by a second consumer and taken
// away with the last but one, what readers keep of a producer they let go of, and the plug
// types of the script language.
#include "ZuiClassName.h"
#include "ZuiFanOut.h"
#include "ZuiGrpFx.h"
#include "ZuiIPlug.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "capture.h"
#include "fx_kit.h"
#include "rect_print.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using P = ZuiPlug;

// Adds nothing to the kit's FxTest fixture; it gives the image plug tests a suite name of their
// own.
class IPlugs : public FxTest {};

TEST_F(IPlugs, SixteenSubPlugsInOrderWithTheirDirectionsAndFlags) {
    // One row for each sub-plug, in index order, so that a row's position is the index given to
    // getNthChild and isRequest. The request field marks a value that travels from the consumer up
    // to the producer, against the image.
    struct Sub {
        const char* name;
        ZuiId type;
        bool request;
        bool hidden;
    } const subs[] = {
        // clang-format off
        {"time", P::FloatType, true, false},
        {"enable", P::IntType, true, true},
        {"rWidth", P::IntType, false, false},
        {"rHeight", P::IntType, false, false},
        {"bytes", P::IntType, false, false},
        {"active", P::IntType, false, false},
        {"mask", P::IntType, true, false},
        {"iBuf", P::PointerType, true, true},
        {"oBuf", P::PointerType, false, true},
        {"rDod", P::PointerType, false, true},
        {"rRoi", P::PointerType, true, true},
        {"bPixel", P::PointerType, false, true},
        {"cacheId", P::StringType, false, true},
        {"cacheLevel", P::IntType, true, true},
        {"bData", P::PointerType, false, true},
        {"timeRange", P::PointerType, false, true},
    }; // clang-format on
    // Both directions are built because the direction of a sub-plug is derived from that of its
    // image plug, not fixed.
    for (P::IO io : {P::Output, P::Input}) {
        ZuiIPlug plug(ZuiName("img"), io);
        EXPECT_EQ(plug.getType(), P::IntType);
        EXPECT_EQ(plug.className(), ZuiName("ZuiIPlug"));
        ASSERT_EQ(plug.getNbChildren(), 16);
        for (int i = 0; i < 16; i++) {
            const Sub& s = subs[i];
            ZuiPlug* c = plug.getNthChild(i);
            EXPECT_EQ(c->getName(), ZuiName(s.name)) << i;
            EXPECT_EQ(c->getType(), s.type) << s.name;
            // A request sub-plug points the other way from its image plug, a description the same
            // way. On an Input plug, "time" is therefore an Output and "rWidth" an Input; on an
            // Output plug the two are swapped.
            const P::IO want = s.request ? (io == P::Input ? P::Output : P::Input) : io;
            EXPECT_EQ(c->getIO(), want) << s.name;
            EXPECT_EQ(c->getFlag(P::Hidden) != 0, s.hidden) << s.name;
            // CacheId is the one sub-plug that carries the Interrupt flag; the comparison also
            // checks that the other fifteen lack it.
            EXPECT_EQ(c->getFlag(P::Interrupt) != 0, i == ZuiIPlug::CacheId) << s.name;
            EXPECT_EQ(ZuiIPlug::isRequest(i), s.request) << s.name;
        }
    }
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiIPlug")), ZuiName("ZuiPlug"));
}

TEST_F(IPlugs, ImagePlugsComeFromTheirOwnPool) {
    // The counter covers the image plugs alive in the whole process, so the test compares with a
    // starting value rather than with zero.
    const unsigned before = ZuiIPlug::nAlloc();
    ZuiIPlug* a = new ZuiIPlug(ZuiName("a"), P::Input);
    ZuiIPlug* b = new ZuiIPlug(ZuiName("b"), P::Output);
    EXPECT_EQ(ZuiIPlug::nAlloc(), before + 2);
    delete a;
    delete b;
    EXPECT_EQ(ZuiIPlug::nAlloc(), before);
    MessageCapture capture;
    // The report goes out as a message, so the capture has to exist before the call. The label
    // alone is checked, as the figures after it depend on what else has been allocated.
    ZuiIPlug::stat("image plugs");
    EXPECT_NE(capture.text().find("image plugs: "), std::string::npos);
}

TEST_F(IPlugs, MissingDescriptionsReadAsTheirDefaults) {
    TestNode* n = make<TestNode>();
    ZuiIPlug* p = new ZuiIPlug(ZuiName("Out"), P::Output);
    n->addPlug(p);
    // These five sub-plugs carry pointers. With a null in them the accessors have nothing to read
    // and must return an empty value instead of following the pointer.
    for (int s :
         {ZuiIPlug::Dod, ZuiIPlug::Roi, ZuiIPlug::BPixel, ZuiIPlug::IBuf, ZuiIPlug::TimeRange})
        p->sub(s)->set(static_cast<void*>(nullptr));
    EXPECT_EQ(p->getDod(), ZuiIRect());
    EXPECT_EQ(p->getRoi(), ZuiIRect());
    EXPECT_EQ(p->getBPixel(), ZuiBPixel(0, 0, 0, 0, 0));
    EXPECT_EQ(p->getTimeRange(), ZuiTimeRange::nullTimeRange);
    ZuiIBuf b;
    // A value other than the default goes in first: if getIBuf left its argument alone when the
    // plug holds null, the 9 would still be there below.
    b.rowCount = 9;
    p->getIBuf(b);
    EXPECT_EQ(b.colorPtr, nullptr);
    EXPECT_EQ(b.rowCount, 0);

    // The locals stand in for memory owned by a node: the sub-plugs are given their addresses, so
    // they must outlive the reads below. The edges are chosen to give distinct widths: 13 - 3 = 10
    // for the domain and 30 - (-2) = 32 for the region.
    ZuiIRect dod(3, 4, 13, 24), roi(-2, 0, 30, 10);
    ZuiBPixel bg(0.5f, 0.25f, 0.125f, 1, 7);
    ZuiTimeRange range(1, 51);
    ZuiIBuf req;
    req.firstRow = 5;
    req.rowCount = 3;
    p->dod()->set(&dod);
    p->roi()->set(&roi);
    p->bPixel()->set(&bg);
    p->timeRange()->set(&range);
    p->iBuf()->set(&req);
    EXPECT_EQ(p->getDod(), dod);
    EXPECT_EQ(p->getDodWidth(), 10);
    EXPECT_EQ(p->getRoiWidth(), 32);
    int x1, y1, x2, y2;
    // The form with four integers must give the same edges as the one returning a rectangle,
    // including the negative left edge.
    p->getRoi(x1, y1, x2, y2);
    EXPECT_EQ(ZuiIRect(x1, y1, x2, y2), roi);
    EXPECT_EQ(p->getBPixel(), bg);
    EXPECT_EQ(p->getTimeRange(), range);
    p->getIBuf(b);
    EXPECT_EQ(b.firstRow, 5);
    EXPECT_EQ(b.rowCount, 3);
}

TEST_F(IPlugs, ClippedDomainOfDefinition) {
    // Each edge is clamped by itself to 0..w or 0..h. A domain wholly outside therefore collapses
    // to an empty rectangle at the nearest corner: (3000, 2000, 4000, 3000) in 2048 x 1556 becomes
    // (2048, 1556, 2048, 1556), while one below zero ends at the origin.
    struct Case {
        ZuiIRect dod;
        int w, h;
        ZuiIRect clipped;
    } const cases[] = {
        {{-10, -10, 5000, 20}, 2048, 1556, {0, 0, 2048, 20}},
        {{10, 20, 30, 40}, 2048, 1556, {10, 20, 30, 40}},
        {{3000, 2000, 4000, 3000}, 2048, 1556, {2048, 1556, 2048, 1556}},
        {{-50, -50, -10, -10}, 100, 100, {0, 0, 0, 0}},
    };
    TestNode* n = make<TestNode>();
    ZuiIPlug* p = new ZuiIPlug(ZuiName("Out"), P::Output);
    n->addPlug(p);
    for (const Case& c : cases) {
        // The plug is given the address of this copy, which lives until the end of the pass and so
        // covers the getClippedDod call.
        ZuiIRect d = c.dod;
        p->dod()->set(&d);
        p->width()->set(c.w);
        p->height()->set(c.h);
        ZuiIRect r;
        p->getClippedDod(r);
        EXPECT_EQ(r, c.clipped) << c.dod;
    }
}

TEST_F(IPlugs, BestTileHeight) {
    // The height is 65536 bytes per worker divided by the bytes of one row, rounded to nearest, at
    // least 2, then raised to a multiple of 8. Any colour bit in the mask costs four channels of
    // the given byte size, and bit 16 adds 4 bytes of depth. Float alpha thus costs 16 bytes a
    // pixel: 65536 / 16000 = 4.1, rounded to 4, raised to 8. With no width or no channels the
    // answer is a fixed 64.
    struct Case {
        int width, mask, bytes, workers, rows;
    } const cases[] = {
        {0, 15, 1, 1, 64},     // nothing to carry
        {1000, 0, 1, 1, 64},   // no channels
        {1000, 15, 1, 1, 16},  // 65536 / 4000 = 16.38
        {100000, 16, 1, 1, 8}, // 0.16 rounds to 0, then 2, then up to 8
        {1000, 31, 1, 1, 8},   // 65536 / 8000 = 8.19
        {1000, 15, 2, 1, 8},   // 16-bit: 65536 / 8000
        {1000, 1, 4, 1, 8},    // float alpha alone still carries four channels
        {100, 15, 1, 1, 168},  // 163.84 rounds to 164, then up to a multiple of 8
        {1000, 15, 1, 2, 40},  // two workers: 131072 / 4000 = 32.77 rounds to 33, then 40
    };
    TestNode* n = make<TestNode>();
    ZuiIPlug* p = new ZuiIPlug(ZuiName("In"), P::Input);
    n->addPlug(p);
    for (const Case& c : cases) {
        // The worker count is set through a static call, not on the plug, and takes part in the
        // result, so each case sets it before asking.
        ZuiThread::setMaxThread(c.workers);
        ZuiIRect roi(0, 0, c.width, 10);
        p->roi()->set(&roi);
        p->mask()->set(c.mask);
        p->bytes()->set(c.bytes);
        EXPECT_EQ(p->getBestTileHeight(), c.rows)
            << c.width << " wide, mask " << c.mask << ", " << c.bytes << " bytes";
    }
}

// A costly producer's strip scale reaches the consumers that ask its strips: straight, past
// pass-through operators, through fan-outs and through the cache node of a cached operator.
TEST_F(IPlugs, StripScaleComesFromUpstream) {
    // The rows expected below count on one worker. With two, the unscaled case would give 40 rows
    // instead of 16.
    ZuiThread::setMaxThread(1);
    TestGen* scaled = make<TestGen>();
    scaled->getOut()->setStripScale(4);
    TestGen* plain = make<TestGen>();
    TestCInvert* cached = make<TestCInvert>();
    cached->getIn()->connect(plain->getOut());
    // This is the output inside the cached operator that feeds its cache node. A scale set here
    // lies upstream of the operator's public output, so consumers of that output should see it.
    ZuiIPlug* inner = ZuiIPlug::cast(cached->getCache()->getIn()->getInput());
    ASSERT_NE(inner, nullptr);
    inner->setStripScale(3);
    TestInvert* passing = make<TestInvert>();
    passing->getIn()->connect(scaled->getOut());
    TestCInvert* cachedOfScaled = make<TestCInvert>();
    cachedOfScaled->getIn()->connect(scaled->getOut()); // a fan-out now stands before it
    TestGen* clamped = make<TestGen>();
    // A scale of 0 taken literally would leave no bytes for a strip; the last case expects it to
    // count as 1.
    clamped->getOut()->setStripScale(0);

    // The scale multiplies the byte budget before rounding. Scale 4 gives 65.5 rows, rounded to 66
    // and raised to 72; scale 3 gives 49.2, rounded to 49 and raised to 56.
    struct Case {
        const char* what;
        ZuiIPlug* source;
        int scale, rows; // rows of 1000 8-bit RGBA pixels: 65536 x scale / 4000, raised to 8s
    } const cases[] = {
        {"no scale", plain->getOut(), 1, 16},
        {"the producer's", scaled->getOut(), 4, 72},
        {"past a pass-through operator", passing->getOut(), 4, 72},
        {"through a fan-out and a cache node", cachedOfScaled->getOut(), 4, 72},
        {"from inside a cached operator", cached->getOut(), 3, 56},
        {"below 1 counts as 1", clamped->getOut(), 1, 16},
    };
    for (const Case& c : cases) {
        // The pullers stay connected from one case to the next. As scaled already has two
        // consumers by now, its direct case is read through a fan-out branch as well.
        Puller* p = make<Puller>(c.source);
        ZuiIRect roi(0, 0, 1000, 10);
        p->in->roi()->set(&roi);
        p->in->mask()->set(15);
        EXPECT_EQ(p->in->getStripScale(), c.scale) << c.what;
        EXPECT_EQ(p->in->getBestTileHeight(), c.rows) << c.what;
    }
    // Asked on the producer's own output, the call gives the scale set there; the readers attached
    // to it do not alter it.
    EXPECT_EQ(scaled->getOut()->getStripScale(), 4);
    // The input of the cached operator looks towards plain, which has no scale. The 3 was set
    // further down, inside the operator, and must not leak back up.
    EXPECT_EQ(cached->getIn()->getStripScale(), 1) << "nothing downstream counts";
}

// -----------------------------------------------------------------------------------------
// Aliases

TEST_F(IPlugs, AliasesAreMadeOnFirstUseAndFollowTheImage) {
    // The domain is one pixel inside the image on each side, so that its edges do not divide
    // evenly by the pixel units and the direction of rounding shows.
    GenParams g;
    g.width = 100;
    g.height = 60;
    g.dod = ZuiIRect(1, 1, 99, 59);
    TestGen* gen = makeGen(g);
    TestInvert* inv = make<TestInvert>();
    inv->getIn()->connect(gen->getOut());
    // The two units differ so that a mix-up of the axes would show: 100 / 2 = 50 for the width, 60
    // / 4 = 15 for the height.
    inv->getSettings()->xPixelUnit()->set(2.0f);
    inv->getSettings()->yPixelUnit()->set(4.0f);

    EXPECT_EQ(inv->getIn()->getNbChildren(), 16) << "nothing until asked for";
    // With a null plug, the last argument picks the image plug that gets the alias. The alias is
    // added as a further child of that plug, which is why the count of 16 is taken before this
    // call.
    ZuiPlug* dod = inv->autoPlug(ZuiName("dod"), nullptr, 0);
    ZuiPlug* width = inv->autoPlug(ZuiName("width"), nullptr, 0);
    ZuiPlug* outWidth = inv->autoPlug(ZuiName("width"), nullptr, 1);
    ASSERT_TRUE(dod && width && outWidth);
    EXPECT_EQ(dod->getParent(), inv->getIn()) << "which 0: the first image input";
    EXPECT_EQ(outWidth->getParent(), inv->getOut()) << "any other: the output";
    EXPECT_EQ(dod->className(), ZuiName("ZuiIRectPlug"));
    EXPECT_EQ(dod->getIO(), P::Input);
    EXPECT_EQ(outWidth->getIO(), P::Output);
    EXPECT_EQ(inv->autoPlug(ZuiName("width"), nullptr, 0), width) << "made once";
    // A name outside the known aliases gives null and not an error, so callers have to test the
    // result.
    EXPECT_EQ(inv->autoPlug(ZuiName("depth"), nullptr, 0), nullptr);

    const ZuiIRect* r = static_cast<const ZuiIRect*>(dod->asPtr());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, ZuiIRect(0, 0, 50, 15)); // floor(1/2), floor(1/4), ceil(99/2), ceil(59/4)
    EXPECT_EQ(width->asFloat(), 50.0f);
    EXPECT_EQ(outWidth->asFloat(), 50.0f);
    EXPECT_EQ(inv->autoPlug(ZuiName("height"), nullptr, 0)->asFloat(), 15.0f);

    // They follow the image and the pixel units.
    gen->width->set(120);
    // Index 2 is the right edge: ceil(80 / 2) = 40. The other edges are untouched, so the bottom
    // stays at ceil(59 / 4) = 15. The alias plugs fetched earlier are read again, without another
    // autoPlug call.
    gen->dod[2]->set(80);
    EXPECT_EQ(width->asFloat(), 60.0f);
    EXPECT_EQ(*static_cast<const ZuiIRect*>(dod->asPtr()), ZuiIRect(0, 0, 40, 15));
    // With a unit of 1 the alias gives the width in pixels again, the 120 set above.
    inv->getSettings()->xPixelUnit()->set(1.0f);
    EXPECT_EQ(width->asFloat(), 120.0f);

    // The unit 2 case of the dod alias: (1, 1, 99, 99) is (0, 0, 50, 50).
    inv->getSettings()->xPixelUnit()->set(2.0f);
    inv->getSettings()->yPixelUnit()->set(2.0f);
    gen->dod[2]->set(99);
    gen->dod[3]->set(99);
    EXPECT_EQ(*static_cast<const ZuiIRect*>(dod->asPtr()), ZuiIRect(0, 0, 50, 50));
}

TEST_F(IPlugs, TimeAliasesAndPlugsOfOtherNodes) {
    TestNode* n = make<TestNode>();
    ZuiIPlug* img = new ZuiIPlug(ZuiName("Out"), P::Output);
    n->addPlug(img);
    // The time range is held by address in the plug, so this local has to stay alive while the
    // aliases are read.
    ZuiTimeRange range(10, 25);
    img->timeRange()->set(&range);
    // Naming the image plug makes the alias on that plug directly; the first and last frames of
    // its time range come back as floats.
    ZuiPlug* in = n->autoPlug(ZuiName("inPoint"), img, 0);
    ZuiPlug* out = n->autoPlug(ZuiName("outPoint"), img, 0);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->asFloat(), 10.0f);
    EXPECT_EQ(out->asFloat(), 25.0f);
    // Without pixel units (no settings plug) the size aliases are in pixels.
    img->width()->set(33);
    EXPECT_EQ(n->autoPlug(ZuiName("width"), img, 0)->asFloat(), 33.0f);
    // A node whose plugs are not image plugs has none.
    TestNode* plain = make<TestNode>();
    // An integer input is not an image plug, so there is nothing to attach the alias to, even
    // though the node does have an input.
    plain->add("In", P::IntType);
    EXPECT_EQ(plain->autoPlug(ZuiName("width"), nullptr, 0), nullptr);
}

// -----------------------------------------------------------------------------------------
// Connections

TEST_F(IPlugs, RequestGoesUpAndDescriptionComesDown) {
    TestNode* producer = make<TestNode>();
    ZuiIPlug* out = new ZuiIPlug(ZuiName("Out"), P::Output);
    producer->addPlug(out);
    Puller* consumer = make<Puller>();
    ASSERT_EQ(consumer->in->connect(out), 0);
    // With a single consumer nothing stands between the two plugs, so the direct input and the
    // logical one are the same output.
    EXPECT_EQ(consumer->in->getInput(), out);
    EXPECT_EQ(consumer->in->getLogicalInput(), out);

    // Values set on the producer after the connection are read at the consumer; the request set
    // below on the consumer is read at the producer. The one connect call links the sub-plugs in
    // both directions.
    out->width()->set(720);
    out->cacheId()->set(ZuiName("img"));
    EXPECT_EQ(consumer->in->getWidth(), 720);
    EXPECT_EQ(consumer->in->getCacheId(), ZuiName("img"));
    ZuiIRect roi(0, 0, 10, 10);
    consumer->in->roi()->set(&roi);
    consumer->in->mask()->set(9);
    consumer->in->time()->set(3.5f);
    EXPECT_EQ(out->getRoi(), roi);
    EXPECT_EQ(out->getMask(), 9);
    EXPECT_EQ(out->getTime(), 3.5f);
    // Computed sub-plugs are left to their node.
    ZuiIPlug* other = new ZuiIPlug(ZuiName("Other"), P::Output);
    producer->addPlug(other);
    other->width()->set(9);
    ZuiIPlug* locked = new ZuiIPlug(ZuiName("In"), P::Input);
    producer->addPlug(locked);
    // The flag has to be on the sub-plug before connect, which then skips that pair and still
    // returns 0. Had the widths been linked, the input would read 9 instead of its own 5.
    locked->width()->setFlag(P::NotConnectable, 1);
    locked->width()->set(5);
    ASSERT_EQ(locked->connect(other), 0);
    EXPECT_EQ(locked->getWidth(), 5);
    EXPECT_EQ(other->getWidth(), 9);
}

TEST_F(IPlugs, ASecondConsumerPutsAFanOutBetween) {
    ZuiNode* group = make<TestNode>("Group");
    // The group is the root only while the producer is made, so that the producer lands inside it.
    // The pullers come after popRoot and stay out of the group, which leaves its child count to
    // show the fan-out alone.
    ZuiNode::pushRoot(group);
    TestGen* gen = make<TestGen>();
    ZuiNode::popRoot();
    Puller* a = make<Puller>(gen->getOut());
    EXPECT_EQ(a->in->getInput(), gen->getOut());
    const int children = group->getNbChildren();

    Puller* b = make<Puller>(gen->getOut());
    // The first consumer was connected straight to the producer and has been moved to a branch by
    // the second one's connection. Code that keeps the result of getInput across another
    // connection can thus hold an outdated plug.
    ZuiFanOut* f = ZuiFanOut::of(a->in->getInput());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZuiFanOut::of(b->in->getInput()), f);
    EXPECT_EQ(f->getParent(), group) << "beside the producer";
    EXPECT_EQ(group->getNbChildren(), children + 1);
    EXPECT_EQ(f->className(), ZuiName("ZuiFanOut"));
    EXPECT_TRUE(f->getFlag(ZuiNode::NoPublicPlugs));
    ASSERT_EQ(f->getNbBranches(), 2);
    EXPECT_EQ(f->getBranch(0)->getName(), ZuiName("Out0"));
    EXPECT_EQ(f->getBranch(1)->getName(), ZuiName("Out1"));
    EXPECT_EQ(a->in->getInput(), f->getBranch(0));
    EXPECT_EQ(b->in->getInput(), f->getBranch(1));
    EXPECT_EQ(f->getIn()->getInput(), gen->getOut());
    // The logical input looks through the fan-out, so a consumer still finds the real producer
    // whatever the number of readers.
    EXPECT_EQ(a->in->getLogicalInput(), gen->getOut());
    EXPECT_EQ(b->in->getLogicalInput(), gen->getOut());
    EXPECT_EQ(gen->getOut()->getOutput(), f->getIn()) << "one consumer: the fan-out";
    EXPECT_EQ(f->getLinger()->asInt(), 0);

    // Both see the image; a third consumer is one more branch of the same fan-out.
    EXPECT_EQ(b->in->getWidth(), 64);
    EXPECT_EQ(b->in->getCacheId(), gen->getOut()->getCacheId());
    Puller* c = make<Puller>(gen->getOut());
    EXPECT_EQ(ZuiFanOut::of(c->in->getInput()), f);
    EXPECT_EQ(f->getNbBranches(), 3);
    EXPECT_EQ(c->in->getLogicalInput(), gen->getOut());
    // Connecting again to the same output changes nothing.
    EXPECT_EQ(c->in->connect(gen->getOut()), 0);
    EXPECT_EQ(f->getNbBranches(), 3);

    // Removing consumers: with one left, it reads the output straight again.
    c->in->disconnect();
    // Two branches remain after this cut, so the fan-out stays; it goes when the count falls to
    // one.
    EXPECT_EQ(f->getNbBranches(), 2);
    EXPECT_EQ(c->in->getInput(), nullptr);
    // This leaves a single reader, which dissolves the fan-out. The pointer f is dangling from
    // here on and must not be used again.
    delete a; // its input lets go as the node dies
    EXPECT_EQ(b->in->getInput(), gen->getOut());
    EXPECT_EQ(group->getNbChildren(), children) << "the fan-out is gone";
    EXPECT_EQ(b->in->getWidth(), 64);
    // A change made after the rewiring shows that the remaining consumer is really linked to the
    // producer, and does not merely keep the 64 it read before.
    gen->width->set(32);
    EXPECT_EQ(b->in->getWidth(), 32);
}

TEST_F(IPlugs, MovingAConsumerBetweenOutputs) {
    TestGen* g1 = make<TestGen>();
    TestGen* g2 = make<TestGen>();
    // A width of 10 against the generator's usual 64 tells which producer an input is reading.
    g2->width->set(10);
    Puller* a = make<Puller>(g1->getOut());
    Puller* b = make<Puller>(g1->getOut());
    ASSERT_NE(ZuiFanOut::of(a->in->getInput()), nullptr);
    // b leaves for g2: the fan-out on g1 dissolves, a reads g1 straight.
    ASSERT_EQ(b->in->connect(g2->getOut()), 0);
    EXPECT_EQ(a->in->getInput(), g1->getOut());
    EXPECT_EQ(b->in->getInput(), g2->getOut());
    EXPECT_EQ(b->in->getWidth(), 10);
    EXPECT_EQ(a->in->getWidth(), 64);
}

TEST_F(IPlugs, DeletingTheProducerTakesItsFanOut) {
    TestGen* gen = make<TestGen>();
    Puller* a = make<Puller>(gen->getOut());
    Puller* b = make<Puller>(gen->getOut());
    ZuiFanOut* f = ZuiFanOut::of(a->in->getInput());
    ASSERT_NE(f, nullptr);
    // Counted once the fan-out is in place, so deleting the producer must take away two children:
    // the producer and its fan-out. The pullers stay, with their inputs unconnected.
    const int children = top->getNbChildren();
    delete gen;
    EXPECT_EQ(top->getNbChildren(), children - 2);
    EXPECT_EQ(a->in->getInput(), nullptr);
    EXPECT_EQ(b->in->getInput(), nullptr);
}

// What a reader read of a producer it let go of (deleted, or cut) points into the producer's
// memory: it keeps none of it, and its identity is none, as for an input never connected.
TEST_F(IPlugs, ReadersOfAProducerLetGoOfKeepNothingOfIt) {
    // Gives the state of an input as a short text: a "p" or "-" for domain, background, data and
    // time range in that order, then whether it has a cache identity. "pp-- named" has the first
    // two pointers and an identity; "---- none" has nothing.
    auto pointers = [](ZuiIPlug* in) {
        std::string s;
        for (ZuiPlug* p : {in->dod(), in->bPixel(), in->bData(), in->timeRange()})
            s += p->asPtr() ? "p" : "-";
        return s + (in->getCacheId().isNull() ? " none" : " named");
    };
    // One reader is connected straight, two go through a fan-out. Together with deleting or
    // cutting, this covers four ways for an input to lose its producer.
    for (int readers : {1, 2})
        for (bool deleted : {true, false}) {
            SCOPED_TRACE(std::to_string(readers) + (deleted ? " deleted" : " cut"));
            TestGen* gen = make<TestGen>();
            std::vector<Puller*> pullers;
            for (int i = 0; i < readers; i++) {
                pullers.push_back(make<Puller>(gen->getOut()));
                // The kit's generator gives a domain and a background, no data or time range.
                EXPECT_EQ(pointers(pullers.back()->in), "pp-- named");
            }
            if (deleted)
                delete gen;
            else
                for (Puller* r : pullers) r->in->disconnect();
            // The plain numbers must go back to zero along with the pointers: a width left over
            // beside an empty domain would describe an image that no longer exists.
            for (Puller* r : pullers) {
                EXPECT_EQ(r->in->getInput(), nullptr);
                EXPECT_EQ(pointers(r->in), "---- none");
                EXPECT_EQ(r->in->getDod(), ZuiIRect());
                EXPECT_EQ(r->in->getWidth() + r->in->getHeight() + r->in->getBytes(), 0);
            }
        }
}

TEST_F(IPlugs, ConnectingToWhatIsNotAnImage) {
    MessageCapture capture;
    TestNode* n = make<TestNode>();
    ZuiPlug* lonely = n->add("lonely", P::FloatType, P::Output);
    ZuiPlug* busy = n->add("busy", P::FloatType, P::Output);
    ZuiPlug* reader = n->add("reader", P::FloatType);
    // This connection is what sets busy apart from lonely: an output that already has a reader
    // takes the path for a second consumer, and is refused there with a different effect on the
    // input.
    reader->connect(busy);
    TestGen* gen = make<TestGen>();
    Puller* a = make<Puller>(gen->getOut());
    // A float plug nobody reads: the base connection refuses, the input stays as it was.
    EXPECT_EQ(a->in->connect(lonely), -1);
    // Compare the two refusals: this one keeps the old producer, the one below loses it. A caller
    // that gets -1 has to look at the input before relying on it.
    EXPECT_EQ(a->in->getInput(), gen->getOut());
    EXPECT_NE(capture.text().find("different types"), std::string::npos);
    // A float plug that already feeds something: refused, the input is left unconnected.
    EXPECT_EQ(a->in->connect(busy), -1);
    EXPECT_EQ(a->in->getInput(), nullptr);
    // The refused connection must not disturb the reader that was there first.
    EXPECT_EQ(reader->getInput(), busy);
}

TEST_F(IPlugs, InnerStagesAreConnectedPast) {
    // A node spliced after the producer marks its plugs as an inner stage, as Mask and
    // Ignore do: a new consumer of the producer reads the end of the stage.
    TestGen* gen = make<TestGen>();
    TestInvert* stage = make<TestInvert>();
    stage->getIn()->connect(gen->getOut());
    // Without this flag the next consumer would be an ordinary second one and get a fan-out, as in
    // the tests above. With it, connect follows the producer's existing consumer to that node's
    // output.
    gen->getOut()->setFlag(P::ImageInput, 1);
    Puller* a = make<Puller>(gen->getOut());
    EXPECT_EQ(a->in->getInput(), stage->getOut());
    EXPECT_EQ(gen->getOut()->getOutput(), stage->getIn()) << "no fan-out on the producer";
}

// -----------------------------------------------------------------------------------------
// Plug types

TEST_F(IPlugs, PlugTypesOfTheScriptLanguage) {
    // Types are looked up by the name of the plug class; the name used in scripts, "image", is
    // checked separately through the short name and the global scope.
    ZuiType image = ZuiPlugType::findType(ZuiName("ZuiIPlug"));
    ASSERT_NE(image, ZuiType::null);
    EXPECT_EQ(image, ZuiImagePlugType::instance().getScriptType());
    EXPECT_STREQ(image.getShortName().text(), "image");
    EXPECT_EQ(image.isPlug(), 1);
    // It takes two steps to get from the plug type to the structure that holds the image's
    // members.
    ZuiType agg = image.deref().deref();
    EXPECT_EQ(agg.isStruct(), 1);
    EXPECT_EQ(agg.getName(), ZuiName("struct __image"));
    ASSERT_NE(ZuiScope::getGlobal()->findType(ZuiName("image")), nullptr);

    // A plug made by its type belongs to no node, so the test deletes it itself; the same goes for
    // the node made below.
    ZuiPlug* made = ZuiImagePlugType::instance().createPlug(ZuiName("src"));
    ASSERT_NE(ZuiIPlug::cast(made), nullptr);
    EXPECT_EQ(made->getIO(), P::Input);
    delete made;
    ZuiNode* node = ZuiImagePlugType::instance().createNode();
    EXPECT_NE(dynamic_cast<ZuiGrpFx*>(node), nullptr);
    delete node;

    ZuiType irect = ZuiPlugType::findType(ZuiName("ZuiIRectPlug"));
    ASSERT_NE(irect, ZuiType::null);
    // The rectangle plug has no structure of its own in the script language: its type is equal to
    // a plug of an array of four integers, one for each edge.
    EXPECT_EQ(irect, ZuiType::getType(ZuiToken::Int).arrayOf(4).plugOf());
    EXPECT_EQ(ZuiIRectPlugType::instance().createNode(), nullptr);
    ZuiPlug* rp = ZuiIRectPlugType::instance().createPlug(ZuiName("r"));
    EXPECT_EQ(rp->className(), ZuiName("ZuiIRectPlug"));
    EXPECT_EQ(rp->getType(), P::PointerType);
    static_cast<ZuiIRectPlug*>(rp)->setRect(ZuiIRect(1, 2, 3, 4));
    // The pointer given out is the address of the rectangle inside the plug, so it is valid only
    // as long as the plug lives.
    EXPECT_EQ(rp->asPtr(), &static_cast<ZuiIRectPlug*>(rp)->rect);
    EXPECT_EQ(static_cast<ZuiIRectPlug*>(rp)->getRect(), ZuiIRect(1, 2, 3, 4));
    delete rp;
}

} // namespace
