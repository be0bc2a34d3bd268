// The Primatte node's evaluation: the operators replayed into the key record, the keyed
// pixels (mattes, output modes, arithmetic, status), the output's size, domain, depth,
// channels, identity and outside colour, depths of the plate, and the worker count.
#include "ZuiBytes.h"
#include "ZuiMDA.h"
#include "capture.h"
#include "primatte_node_kit.h"
#include "script_kit.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The record the algorithm gives for the centre sequence of a screen colour and inner size.
KEYp centreRecord(uint16_t r, uint16_t g, uint16_t b, int size) {
    KEYp rec;
    std::memset(&rec, 0, sizeof rec);
    const uint16_t c[3] = {r, g, b};
    gen_axtable();
    initialize_data(&rec);
    primcoef(&rec);
    setcentercolor(c, &rec);
    for (int s = 0; s < 3; s++) makesphereshape(size, s, &rec);
    makesphereshape(130560, 1, &rec);
    makesphereshape(130560, 2, &rec);
    pixel* fake = nullptr;
    const int n = generate_fakefg(&fake, &rec);
    dnt_out(fake, n, &rec);
    std::free(fake);
    remove_inconsistence(2, &rec);
    primcoef(&rec);
    return rec;
}

bool sameRecord(const KEYp& a, const KEYp& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PrimatteKeyTest : public ScriptFxTest {
protected:
    ZuiPrimatte* node() {
        ZuiPrimatte* n = new ZuiPrimatte;
        n->setParent(ZuiNode::getRoot());
        return n;
    }
    static const KEYp& record(ZuiPrimatte* n) {
        return *static_cast<const KEYp*>(n->plug("_keyParms")->asPtr());
    }
    // A row of pixels given as (alpha, blue, green, red) in 16-bit levels.
    TestGen* row(const std::vector<std::vector<double>>& px, int bytes = 2, int active = 15) {
        GenParams g;
        g.width = int(px.size());
        g.height = 1;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, g.width, 1);
        const double scale = bytes == 1 ? 255.0 / 65535 : bytes == 4 ? 1.0 / 65535 : 1.0;
        for (const auto& p : px) {
            for (double v : p) g.pixels.push_back(v * scale);
            g.pixels.push_back(0);
        }
        return makeGen(g);
    }
    // A pulled frame's channel as 16-bit levels.
    static int level(const PulledFrame& f, int x, int c) {
        return int(f.at(x, 0, c) * 65535 + 0.5);
    }
};

TEST_F(PrimatteKeyTest, ReplayOfTheOperators) {
    // A new node replays the centre sequence on blue although its operator is inactive.
    ZuiPrimatte* n = node();
    EXPECT_EQ(n->opPlug(0, ZuiPrimatte::ActiveP)->asInt(), 0);
    const KEYp blue = centreRecord(0, 0, 65535, 2550);
    EXPECT_TRUE(sameRecord(record(n), blue));
    n->getAmount1Plug()->set(0.99999f);
    EXPECT_TRUE(sameRecord(record(n), centreRecord(0, 0, 65535, 2549)));
    n->getAmount1Plug()->set(1.0f);

    // Inactive or sample-less later operators change nothing, not even the planes.
    n->insertOp(ZuiPrimatte::ForegroundOp, 1);
    n->setSamples(1, {1, 65535, 0, 0});
    EXPECT_TRUE(sameRecord(record(n), blue));
    n->opPlug(1, ZuiPrimatte::ActiveP)->set(1);
    n->setSamples(1, {0, 0, 0, 0});
    n->plug("_keyParms")->unset();
    EXPECT_TRUE(sameRecord(record(n), blue));

    // decolorAll at -1 lowers every outer radius by 3000, never below 1.
    ZuiPrimatte* d = node();
    d->insertOp(ZuiPrimatte::DecolorAll, 1);
    d->getAmount1Plug()->set(-1.0f);
    const KEYp& r = record(d);
    for (int i = 0; i < 66; i++)
        EXPECT_EQ(r.shell_radius[2][i], std::max(blue.shell_radius[2][i] - 3000.0f, 1.0f)) << i;
    d->getAmount1Plug()->set(-1000.0f);
    for (int i = 0; i < 66; i++) EXPECT_EQ(record(d).shell_radius[2][i], 1.0f) << i;

    // evalToEnd 0 with the second of three current: only the first two apply.
    auto three = [&](ZuiPrimatte* p) {
        p->insertOp(ZuiPrimatte::BackgroundOp, 1);
        p->setSamples(1, {2, 2000, 3000, 50000, 6000, 4000, 52000});
        p->opPlug(1, ZuiPrimatte::ActiveP)->set(1);
        p->insertOp(ZuiPrimatte::DecolorAll, 1);
        p->getAmount1Plug()->set(-0.5f);
    };
    ZuiPrimatte* all = node();
    three(all);
    ZuiPrimatte* two = node();
    three(two);
    two->plug("evalToEnd")->set(0);
    two->plug("_currOp")->set(1);
    ZuiPrimatte* ref = node();
    ref->insertOp(ZuiPrimatte::BackgroundOp, 1);
    ref->setSamples(1, {2, 2000, 3000, 50000, 6000, 4000, 52000});
    ref->opPlug(1, ZuiPrimatte::ActiveP)->set(1);
    EXPECT_TRUE(sameRecord(record(two), record(ref)));
    EXPECT_FALSE(sameRecord(record(all), record(ref)));
    EXPECT_FALSE(sameRecord(record(ref), blue));

    // A list whose first operator is not a centre keys from a record that was fully written:
    // two such nodes agree byte for byte.
    ZuiPrimatte* raw1 = node();
    ZuiPrimatte* raw2 = node();
    raw1->opPlug(0, ZuiPrimatte::TypeP)->set(0);
    raw2->opPlug(0, ZuiPrimatte::TypeP)->set(0);
    EXPECT_TRUE(sameRecord(record(raw1), record(raw2)));
}

TEST_F(PrimatteKeyTest, MattesArithmeticAndOutputModes) {
    // Screen, red at alpha 30000, red, a mid colour.
    TestGen* fg = row({{65535, 65535, 0, 0}, {30000, 0, 0, 65535}, {65535, 0, 0, 65535},
                       {65535, 40000, 20000, 30000}});
    TestGen* garbage = row({{0, 0, 0, 0}, {65535, 0, 0, 0}, {65535, 0, 0, 0}, {0, 0, 0, 0}});
    TestGen* hold = row({{0, 0, 0, 0}, {0, 0, 0, 0}, {65535, 0, 0, 0}, {0, 0, 0, 0}});
    ZuiPrimatte* n = node();
    n->visibleInput(0)->connect(fg->getOut());
    n->visibleInput(2)->connect(garbage->getOut());
    n->visibleInput(3)->connect(hold->getOut());
    PulledFrame f = pullFrame(n->getOut());
    ASSERT_EQ(f.width, 4);
    EXPECT_EQ(level(f, 0, 0), 0);        // the screen
    EXPECT_EQ(level(f, 1, 0), 0);        // all garbage, no hold-out: K = 0
    for (int c = 1; c < 4; c++) EXPECT_EQ(level(f, 1, c), 0);
    EXPECT_EQ(level(f, 2, 0), 65535);    // hold-out wins over garbage
    // Arithmetic 1 keeps the foreground's own alpha where K is 0.
    n->plug("arithmetic")->set(1);
    f = pullFrame(n->getOut());
    EXPECT_EQ(level(f, 1, 0), 30000);
    EXPECT_EQ(level(f, 0, 0), 65535);
    n->plug("arithmetic")->set(0);

    // Output 0 keeps the colour; 2 without a background is 1.
    n->plug("output")->set(1);
    const PulledFrame one = pullFrame(n->getOut());
    n->plug("output")->set(2);
    const PulledFrame composite = pullFrame(n->getOut());
    EXPECT_EQ(composite.v, one.v);
    n->plug("output")->set(0);
    const PulledFrame plain = pullFrame(n->getOut());
    for (int x = 0; x < 4; x++)
        for (int c = 1; c < 4; c++) EXPECT_EQ(plain.at(x, 0, c), pullFrame(fg->getOut()).at(x, 0, c));
    for (int x = 0; x < 4; x++) EXPECT_EQ(plain.at(x, 0, 0), one.at(x, 0, 0)) << x;

    // Output 2 over a background: transparent pixels take it, opaque ones keep their key.
    TestGen* bg = row({{65535, 1000, 2000, 3000}, {65535, 1000, 2000, 3000},
                       {65535, 1000, 2000, 3000}, {65535, 1000, 2000, 3000}});
    n->visibleInput(1)->connect(bg->getOut());
    n->plug("output")->set(2);
    f = pullFrame(n->getOut());
    EXPECT_EQ(level(f, 1, 3), 3000);
    EXPECT_EQ(level(f, 1, 0), 65535);
    EXPECT_EQ(level(f, 2, 3), level(one, 2, 3));

    // Output 3: the status view, by the table of status colours.
    n->visibleInput(1)->disconnect();
    n->plug("output")->set(3);
    f = pullFrame(n->getOut());
    const KEYp& rec = *static_cast<const KEYp*>(n->plug("_keyParms")->asPtr());
    const PulledFrame src = pullFrame(fg->getOut());
    for (int x = 0; x < 4; x++) {
        SCOPED_TRACE(x);
        pixel F = {uint16_t(level(src, x, 3)), uint16_t(level(src, x, 2)),
                   uint16_t(level(src, x, 1)), uint16_t(level(src, x, 0))};
        pixel zero = {0, 0, 0, 0}, K = zero, S = zero, Z = zero, Z2 = zero;
        pixel B = zero;
        if (x == 1) {
            K = zero;
        } else {
            primproc(&F, &B, &F, &B, nullptr, &K, 1, &rec);
            if (x == 2) K.alpha = 65535;
        }
        pixel P = {F.red, F.green, F.blue, K.alpha};
        primstatproc(&P, &P, &Z, &Z2, &S, 1, &rec);
        int expect[4] = {0, 0, 0, 0};
        if (S.alpha == 65535 && S.red == 0) {
            const int at = S.green == 0 && S.blue == 65535 ? 3
                         : S.green == 65535 && S.blue == 65535 ? 2
                         : S.green == 65535 && S.blue == 0 ? 1 : -1;
            if (at > 0) expect[0] = expect[at] = K.alpha;
        }
        for (int c = 0; c < 4; c++) EXPECT_EQ(level(f, x, c), expect[c]) << c;
    }
}

TEST_F(PrimatteKeyTest, SizeDomainDepthChannelsAndMatteRequests) {
    GenParams g;
    g.width = 10;
    g.height = 6;
    g.bytes = 1;
    g.active = 14;
    g.dod = ZuiIRect(1, 1, 5, 4);
    TestGen* fg = makeGen(g);
    g.width = 16;
    g.height = 4;
    g.bytes = 2;
    g.active = 15;
    g.dod = ZuiIRect(8, 0, 14, 3);
    TestGen* bg = makeGen(g);
    g.active = 15;
    TestGen* garbage = makeGen(g);
    ZuiPrimatte* n = node();
    n->visibleInput(0)->connect(fg->getOut());
    ZuiIPlug* out = n->getOut();
    EXPECT_EQ(out->getActive(), 15);
    EXPECT_EQ(out->getBytes(), 1);
    n->visibleInput(1)->connect(bg->getOut());
    n->visibleInput(2)->connect(garbage->getOut());
    n->plug("clipMode")->set(1);
    EXPECT_EQ(out->getWidth(), 16);
    EXPECT_EQ(out->getHeight(), 4);
    EXPECT_EQ(n->pOut()->getDod(), ZuiIRect(1, 0, 14, 4));
    EXPECT_EQ(out->getBytes(), 2);
    // The garbage matte's red alone is asked for; a text of several letters reads alpha.
    struct Case { const char* text; int asked; };
    for (const Case& c : {Case{"r", 8}, Case{"b", 2}, Case{"a", 1}, Case{"rg", 13}, Case{"", 1}}) {
        SCOPED_TRACE(c.text);
        n->plug("gMatteChannel")->set(c.text);
        // Read while the frame's puller is there: a producer let go of is asked for nothing.
        Puller p(out);
        p.begin(ZuiIRect(0, 0, out->getWidth(), out->getHeight()));
        ASSERT_TRUE(p.pullAll());
        EXPECT_EQ(n->internalInput(2)->getMask(), c.asked);
    }
}

TEST_F(PrimatteKeyTest, IdentityAndOutsideColour) {
    GenParams g;
    g.width = 6;
    g.height = 2;
    g.bytes = 2;
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.125f, 0.75f, 3.0f);
    TestGen* fg = makeGen(g);
    ZuiPrimatte* a = node();
    ZuiPrimatte* b = node();
    for (ZuiPrimatte* n : {a, b}) n->visibleInput(0)->connect(fg->getOut());
    const std::string id = a->pOut()->getCacheId().expand().text();
    EXPECT_EQ(id, std::string(b->pOut()->getCacheId().expand().text()));
    const KEYp& rec = *static_cast<const KEYp*>(a->plug("_keyParms")->asPtr());
    unsigned char bytes[sizeof rec.color16 + sizeof rec.shell_radius];
    std::memcpy(bytes, rec.color16, sizeof rec.color16);
    std::memcpy(bytes + sizeof rec.color16, rec.shell_radius, sizeof rec.shell_radius);
    unsigned long long d[3];
    ZuiMDA::tiger192(bytes, sizeof bytes, d);
    char digest[160];
    std::snprintf(digest, sizeof digest, ",%llu %llu %llu %llu %llu %llu,", d[0] >> 32,
                  d[0] & 0xFFFFFFFFu, d[1] >> 32, d[1] & 0xFFFFFFFFu, d[2] >> 32,
                  d[2] & 0xFFFFFFFFu);
    EXPECT_NE(id.find(digest), std::string::npos) << id;
    EXPECT_EQ(id.rfind("Primatte_v2(", 0), 0u) << id;
    EXPECT_NE(id.find(",2,0,1,1,0,0,0,0,65535,"), std::string::npos) << id;
    b->plug("replaceMode")->set(1);
    EXPECT_NE(std::string(b->pOut()->getCacheId().expand().text()), id);

    // Outside colour: the foreground's exactly, or keyed, following the settings.
    EXPECT_EQ(a->getOut()->getBPixel(), g.bg);
    a->plug("processBGColor")->set(1);
    const ZuiBPixel keyed = a->getOut()->getBPixel();
    EXPECT_FALSE(keyed == g.bg);
    std::vector<ZuiBPixel> seen = {keyed};
    auto changes = [&](const char* what) {
        const ZuiBPixel now = a->getOut()->getBPixel();
        for (const ZuiBPixel& s : seen) EXPECT_FALSE(now == s) << what;
        seen.push_back(now);
    };
    a->plug("output")->set(0);
    changes("output");
    a->plug("arithmetic")->set(1);
    changes("arithmetic");
    a->plug("output")->set(1);
    a->plug("arithmetic")->set(0);
    a->getAmount1Plug()->set(1.5f);
    changes("operators");
    a->plug("processBGColor")->set(0);
    EXPECT_EQ(a->getOut()->getBPixel(), g.bg);
}

TEST_F(PrimatteKeyTest, PlateDepthsAndWorkerCounts) {
    std::vector<std::vector<double>> px;
    for (int i = 0; i < 24; i++)
        px.push_back({65535, double(257 * ((i * 37) % 256)), double(257 * ((i * 91) % 256)),
                      double(257 * ((i * 53) % 256))});
    ZuiPrimatte* n8 = node();
    n8->visibleInput(0)->connect(row(px, 1)->getOut());
    ZuiPrimatte* n16 = node();
    n16->visibleInput(0)->connect(row(px, 2)->getOut());
    ZuiPrimatte* nf = node();
    nf->visibleInput(0)->connect(row(px, 4)->getOut());
    // The 8-bit plate's matte is the 16-bit plate's converted to 8 bits.
    ZuiBytes* to8 = new ZuiBytes;
    to8->setParent(ZuiNode::getRoot());
    to8->getIn()->connect(n16->getOut());
    to8->getOutBytes()->set(1);
    const PulledFrame a = pullFrame(n8->getOut()), b = pullFrame(n16->getOut()),
                      b8 = pullFrame(to8->getOut()), f = pullFrame(nf->getOut());
    EXPECT_EQ(a.bytes, 1);
    EXPECT_EQ(b.bytes, 2);
    EXPECT_EQ(f.bytes, 4);
    EXPECT_EQ(a.v, b8.v);
    for (int x = 0; x < 24; x++) EXPECT_NEAR(f.at(x, 0, 0), b.at(x, 0, 0), 1e-6) << x;
    GenParams g;
    g.width = 20;
    g.height = 12;
    g.bytes = 2;
    g.dod = ZuiIRect(0, 0, 20, 12);
    ZuiPrimatte* n = node();
    n->visibleInput(0)->connect(makeGen(g)->getOut());
    expectSameOnOneAndEightWorkers(n->getOut(), ZuiIRect(0, 0, 20, 12), {12, 1, 5}, false, 15);
}

} // namespace
