// The Primatte node's evaluation: replaying the operator list into the key record
// ("_keyParms"), the output's identity, size, domain, depth, channels and outside colour, the
// channels asked of each input, and the per-pixel key over 16-bit rows (pullmatte), which
// runs in the thread that fills the strip.
#include "ZuiPrimatte.h"

#include "ZuiMDA.h"
#include "ZuiMath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns the centre operator's first amount into a shell radius: an amount of 0.5 gives 1275. The
// middle and outer shells do not keep this size, as they are rebuilt at fixedShellRadius.
const float centreScale = 2550.0f;
const int fixedShellRadius = 130560;
// Radius added to the outer shell per unit of a DecolorAll amount, so 0.5 adds 1500.
const float decolorScale = 3000.0f;

// One 16-bit pixel of a buffer (alpha, blue, green, red in memory) as the algorithm's pixel.
inline pixel pixelAt(const uint16_t* c) { return pixel{c[3], c[2], c[1], c[0]}; }

// A 16-bit value of x / 65535 * v, rounded and clamped.
inline uint16_t scaled(float x, float v) { return ZuiF2S(x / 65535.0f * v); }

// The digest text of the bytes of two fields, one after the other.
std::string digestText(const void* a, size_t na, const void* b, size_t nb) {
    std::vector<unsigned char> bytes(na + nb);
    std::memcpy(bytes.data(), a, na);
    std::memcpy(bytes.data() + na, b, nb);
    unsigned long long d[3];
    ZuiMDA::tiger192(bytes.data(), unsigned(bytes.size()), d);
    char text[160];
    // Each 64-bit word is printed as two 32-bit halves because unsigned long may have only 32
    // bits. Six numbers of at most ten digits, with their spaces, fit easily into the 160
    // characters.
    std::snprintf(text, sizeof text, "%lu %lu %lu %lu %lu %lu", (unsigned long)(d[0] >> 32),
                  (unsigned long)(d[0] & 0xFFFFFFFFu), (unsigned long)(d[1] >> 32),
                  (unsigned long)(d[1] & 0xFFFFFFFFu), (unsigned long)(d[2] >> 32),
                  (unsigned long)(d[2] & 0xFFFFFFFFu));
    return text;
}

// The index inside a pixel in memory of the channel a mask names: blue 1, green 2, red 3,
// anything else alpha.
int channelIndex(int mask) { return mask == ZuiIBuf::Blue ? 1 : mask == ZuiIBuf::Green ? 2
                                  : mask == ZuiIBuf::Red ? 3 : 0; }

} // namespace

// Brings m_key up to date. Callers pull the KeyParms plug and then read m_key directly, so the
// plug serves as the trigger and carries only the record's address, not a copy.
void ZuiPrimatte::evalKeyParms() {
    const int toEnd = m_table[EvalToEnd]->asInt();
    if (m_table[ReplaceMode]->asInt() != 0)
        m_key.flags |= PM_REPLACE_MODE;
    else
        m_key.flags &= ~PM_REPLACE_MODE;
    for (int k = 0; k < getNbOps(); k++) {
        evalOp(opPlug(k, TypeP), opPlug(k, ScrubP), opPlug(k, AmountAP), opPlug(k, AmountBP),
               opPlug(k, AmountCP), opPlug(k, ActiveP));
        // Tested after evalOp, so the current operator is itself included: with four operators and
        // the current index 1, operators 0 and 1 are replayed and 2 and 3 are left out.
        if (toEnd == 0 && k == m_curr) break;
    }
    m_table[KeyParms]->set(static_cast<void*>(&m_key));
}

void ZuiPrimatte::evalOp(ZuiPlug* typeP, ZuiPlug* scrubP, ZuiPlug* aP, ZuiPlug* bP, ZuiPlug* cP,
                         ZuiPlug* activeP) {
    const int type = typeP->asInt();
    // A centre operator runs even when switched off, because it is the one that initializes the
    // record and builds the shells which later operators reshape.
    if (activeP->asInt() == 0 && type != Center) return;
    float a = aP->asFloat();
    const float b = bP->asFloat(), c = cP->asFloat();
    const Samples* buffer = static_cast<const Samples*>(scrubP->asPtr());
    std::vector<pixel> s;
    if (type == DecolorAll) {
        a *= decolorScale;
    } else if (type != Raw && type != Center && type >= 0 && type <= DecolorAll) {
        // Value 0 of the buffer is the count and the triples follow, so sample i starts at 1 + 3 *
        // i: sample 2 occupies values 7 to 9. Samples carry no alpha, hence the 0.
        const int n = buffer ? (*buffer)[0] : 0;
        for (int i = 0; i < n; i++) {
            const uint16_t* v = buffer->data() + 1 + 3 * i;
            s.push_back(pixel{v[0], v[1], v[2], 0});
        }
        // An operator that works on samples leaves the record alone when it has none. This also
        // keeps n above zero for the averages that FineTune divides by n. Raw, Center, DecolorAll
        // and unknown types never reach this test.
        if (s.empty()) return;
    }
    const int n = int(s.size());
    // Each case changes the shells first, then calls remove_inconsistence with the index of the
    // shell it touched (0 inner, 1 middle, 2 outer), and calls primcoef last. Keep that order when
    // adding a type, and pass the matching index.
    switch (type) {
    case Center: {
        const uint16_t colour[3] = {(*buffer)[1], (*buffer)[2], (*buffer)[3]};
        gen_axtable();
        initialize_data(&m_key);
        primcoef(&m_key);
        setcentercolor(colour, &m_key);
        const int size = int(centreScale * a);
        // All three shells are first made at the scaled size, then the middle and outer ones are
        // replaced at the fixed radius, so the amount finally decides only the inner shell.
        for (int shell = 0; shell < 3; shell++) makesphereshape(size, shell, &m_key);
        makesphereshape(fixedShellRadius, 1, &m_key);
        makesphereshape(fixedShellRadius, 2, &m_key);
        pixel* fake = nullptr;
        // generate_fakefg hands back an array through the pointer, which this code owns and must
        // release with free, not delete. It is used once, to shape the outer shell through
        // dnt_out.
        const int count = generate_fakefg(&fake, &m_key);
        dnt_out(fake, count, &m_key);
        if (fake) std::free(fake);
        remove_inconsistence(2, &m_key);
        primcoef(&m_key);
        break;
    }
    case BackgroundOp:
        jut_in(s.data(), n, &m_key);
        remove_inconsistence(0, &m_key);
        primcoef(&m_key);
        break;
    case ForegroundOp:
        dnt_out(s.data(), n, &m_key);
        remove_inconsistence(2, &m_key);
        primcoef(&m_key);
        break;
    case FineTune:
        // With all three amounts at zero the shells stay as they are and only primcoef runs.
        // Otherwise the samples are reduced to one average colour, and each non-zero amount moves
        // its own shell: a the outer, b the middle, c the inner.
        if (a != 0 || b != 0 || c != 0) {
            float sum[4] = {0, 0, 0, 0};
            for (const pixel& p : s) {
                sum[0] += p.red;
                sum[1] += p.green;
                sum[2] += p.blue;
                sum[3] += p.alpha;
            }
            pixel average = {ZuiF2S(sum[0] / n), ZuiF2S(sum[1] / n), ZuiF2S(sum[2] / n),
                             ZuiF2S(sum[3] / n)};
            // Must come before the modify calls, which use the axes, weights and radii it stores.
            registTuneaxis(average);
            if (a != 0) modify_out(a);
            if (b != 0) modify_mid(b);
            if (c != 0) modify_in(c);
        }
        primcoef(&m_key);
        break;
    case SuppressForeground: {
        std::vector<pixel> t(s.size());
        // The outer shell is shaped with the colours make_sup_color derives from the samples, not
        // with the samples themselves; t has the same length, so n serves both calls.
        make_sup_color(t.data(), s.data(), n, &m_key);
        jut_out(t.data(), n, &m_key);
        remove_inconsistence(2, &m_key);
        primcoef(&m_key);
        break;
    }
    case ForegroundRolloff:
        dnt_mid(s.data(), n, &m_key);
        remove_inconsistence(1, &m_key);
        primcoef(&m_key);
        break;
    case SoftForeground:
        jut_mid(s.data(), n, &m_key);
        remove_inconsistence(1, &m_key);
        primcoef(&m_key);
        break;
    case SoftBackground:
        dnt_in(s.data(), n, &m_key);
        remove_inconsistence(0, &m_key);
        primcoef(&m_key);
        break;
    case DecolorAll:
        // The amount was already multiplied by decolorScale above. Each outer radius moves by the
        // same distance but never falls below 1: an amount of -1 turns a radius of 5000 into 2000,
        // and one of 2000 into 1.
        for (float& r : m_key.shell_radius[2]) r = std::max(r + a, 1.0f);
        remove_inconsistence(2, &m_key);
        primcoef(&m_key);
        break;
    // Raw and any unknown type end here: they change no shell.
    default:
        primcoef(&m_key);
        break;
    }
}

// Finds the three axes and weights that getcontrib gives for the colour and keeps the radii of all
// three shells there, stored shell by shell: the outer shell's second axis is entry 2 * 3 + 1 = 7.
void ZuiPrimatte::registTuneaxis(pixel& colour) {
    getcontrib(&colour, m_tuneAxes, m_tuneWeights, &m_key);
    for (int shell = 0; shell < 3; shell++)
        for (int k = 0; k < 3; k++)
            m_tuneRadii[shell * 3 + k] = m_key.shell_radius[shell][m_tuneAxes[k]];
}

void ZuiPrimatte::modifyShell(int shell, float f) {
    // The new radius starts from the stored one, not from the present one, so repeated calls after
    // one registration do not accumulate. An axis moves in proportion to its weight, and the
    // radius is held at 1 or more.
    for (int k = 0; k < 3; k++)
        m_key.shell_radius[shell][m_tuneAxes[k]] =
            std::max(1.0f, f * float(fineTuneFactor) * m_tuneWeights[k] + m_tuneRadii[shell * 3 + k]);
    remove_inconsistence(shell, &m_key);
}

void ZuiPrimatte::refreshSettings() {
    for (int m = 0; m < 2; m++) {
        const ZuiName letters = (m == 0 ? m_table[GChannel] : m_table[HChannel])->asString();
        const char* text = letters.text() && *letters.text() ? letters.text() : "a";
        // A text naming several channels, or no colour channel, reads the matte's alpha,
        // which is then asked of the input with the channels the text names.
        const int mask = ZuiIBuf::strToMask(text) & 15;
        // For example "g" gives index 2 and a mask of green alone, while "rg" gives index 0 and a
        // mask of red, green and alpha.
        const int index = channelIndex(mask);
        (m == 0 ? m_gMask : m_hMask) = index == 0 ? mask | ZuiIBuf::Alpha : mask;
        (m == 0 ? m_gIndex : m_hIndex) = index;
    }
    // Relies on the rows rReplace, gReplace and bReplace being adjacent in the plug table. The
    // result is in red, green, blue order, unlike a pixel in a buffer, which starts with alpha.
    for (int c = 0; c < 3; c++) m_replace16[c] = ZuiF2Sn(m_table[RReplace + c]->asFloat());
    m_replace16[3] = 0;
    m_outputMode = m_table[KeyOutput]->asInt();
    m_arith = m_table[Arithmetic]->asInt();
    m_replaceOn = m_table[ReplaceMode]->asInt() != 0;
}

ZuiName ZuiPrimatte::identity() {
    ZuiName ids[NumInputs];
    for (int k = 0; k < NumInputs; k++) ids[k] = internalInput(k)->getCacheId();
    // Pulling this plug replays the operators if needed; the digests below must be taken from the
    // updated record. refreshSettings must likewise run before the settings are printed.
    m_table[KeyParms]->asVoid();
    const std::string shells = digestText(m_key.color16, sizeof m_key.color16,
                                          m_key.shell_radius, sizeof m_key.shell_radius);
    const std::string colours =
        digestText(m_key.fg_col, sizeof m_key.fg_col, m_key.bg_col, sizeof m_key.bg_col);
    refreshSettings();
    // In replace mode the key uses the fixed colour and ignores the replacement image, so the
    // image's identity is left out. Otherwise the colour is written as zeros, so that editing an
    // unused colour does not change the identity.
    const bool replace = m_replaceOn != 0;
    // Not the arguments: the key record the operators replayed into, as digests, and the
    // settings as the pass reads them.
    return makeIdentity(
        "%s(%s,%s,%s,%s,%s,%s,%d,%d,%d,%d,%d,%d,%.10g,%.10g,%.10g,%s,%s,%d,%d,%d,%d,%d,%d)",
        className().text(), ids[0].text(), ids[1].text(), ids[2].text(), ids[3].text(),
        ids[4].text(), replace ? "" : ids[5].text(), m_table[Version]->asInt(),
        m_table[ClipMode]->asInt(), m_table[EvalToEnd]->asInt(), m_outputMode, m_arith,
        m_table[ProcessBG]->asInt(), double(m_key.center[0]), double(m_key.center[1]),
        double(m_key.center[2]), shells.c_str(), colours.c_str(), m_gIndex, m_hIndex,
        replace ? 1 : 0, replace ? m_replace16[0] : 0, replace ? m_replace16[1] : 0,
        replace ? m_replace16[2] : 0);
}

// Each branch computes the value of one kind of plug and sets it; the base class's eval then runs
// for every plug, including those no branch recognizes.
int ZuiPrimatte::eval(ZuiPlug* p) {
    ZuiIPlug* out = pOut();
    ZuiIPlug* fg = visibleInput(Foreground);
    ZuiIPlug* bg = visibleInput(Background);
    if (p == out->cacheId()) {
        p->set(identity());
    } else if (p == m_table[KeyParms]) {
        evalKeyParms();
    } else if (p == out->width() || p == out->height()) {
        ZuiIPlug* from = m_table[ClipMode]->asInt() <= 0 ? fg : bg;
        p->set(p == out->width() ? from->width()->asInt() : from->height()->asInt());
    } else if (p == out->dod()) {
        out->cacheId()->asVoid();
        // The domain covers both images, since the composite output can show background where the
        // foreground has nothing. The plug points at m_dod, so the rectangle has to be a member
        // rather than a local.
        m_dod = ZuiIRect::nullIRect.unite(fg->getDod()).unite(bg->getDod());
        p->set(static_cast<void*>(&m_dod));
    } else if (p == getOBytes()) {
        p->set(std::max(fg->getBytes(), bg->getBytes()));
    } else if (p == out->active()) {
        // Alpha is added even if neither image has it, because the key writes its matte there.
        p->set(fg->getActive() | bg->getActive() | ZuiIBuf::Alpha);
    } else if (p == out->bPixel()) {
        if (m_table[ProcessBG]->asInt() == 0) {
            m_outBPixel = fg->getBPixel();
        } else {
            // The outside colour is keyed like an ordinary pixel, so the record and the settings
            // have to be current before pullmatte runs.
            m_table[KeyParms]->asVoid();
            refreshSettings();
            // The two mattes stay at zero here, meaning no garbage and no hold-out; only the four
            // colour images supply their outside colour. The result comes back in px[0], because
            // the foreground is overwritten.
            uint16_t px[NumInputs][4] = {};
            const int from[4] = {Foreground, Background, DefocusedForeground, ReplaceImage};
            for (int k : from) {
                const ZuiBPixel b = visibleInput(k)->getBPixel();
                const float v[4] = {b.a, b.b, b.g, b.r};
                for (int c = 0; c < 4; c++) px[k][c] = ZuiF2Sn(v[c]);
            }
            ZuiIBuf bufs[NumInputs];
            for (int k = 0; k < NumInputs; k++) {
                bufs[k].colorPtr = px[k];
                bufs[k].rowCount = 1;
            }
            pullmatte(&bufs[0], &bufs[1], &bufs[2], &bufs[3], &bufs[4], &bufs[5], 1, 1);
            m_outBPixel.a = px[0][0] / 65535.0f;
            m_outBPixel.b = px[0][1] / 65535.0f;
            m_outBPixel.g = px[0][2] / 65535.0f;
            m_outBPixel.r = px[0][3] / 65535.0f;
        }
        p->set(static_cast<void*>(&m_outBPixel));
    } else {
        for (int k = 0; k < NumInputs; k++) {
            ZuiIPlug* in = internalInput(k);
            if (p != in->mask()) continue;
            // The identity passes through refreshSettings, which sets the m_gMask and m_hMask used
            // below.
            out->cacheId()->asVoid();
            const int request = out->getMask() & 15;
            const int active = in->getActive();
            int m = 0;
            // With nothing requested, nothing is asked of the inputs. Otherwise any single output
            // channel needs all colours, since the matte depends on them. The foreground's alpha
            // is needed only when the arithmetic combines it with the new matte.
            if (request) {
                switch (k) {
                case Foreground:
                    m = active & 15 & (m_table[Arithmetic]->asInt() == 0 ? ~ZuiIBuf::Alpha : 15);
                    break;
                case Background: m = active & 15; break;
                case GarbageMatte: m = active & m_gMask; break;
                case HoldOutMatte: m = active & m_hMask; break;
                default: m = active & ZuiIBuf::RGB; break;
                }
            }
            p->set(m);
            break;
        }
    }
    return ZuiNadic::eval(p);
}

void ZuiPrimatte::fillOutputBuffer() {
    ZuiIPlug* out = pOut();
    ZuiIBuf* fgBuf = static_cast<ZuiIBuf*>(out->iBuf()->asPtr());
    if (!fgBuf || !fgBuf->colorPtr) return;
    const int width = out->getRoiWidth();
    const int bytes = getBytes();
    // The channels pullmatte reads from each buffer, in input order. The foreground entry follows
    // the same rule as its mask in eval: alpha only with an arithmetic mode.
    const int wanted[NumInputs] = {m_arith != 0 ? 15 : 14, 15, m_gMask, m_hMask, 15, 15};
    ZuiIBuf bufs[NumInputs];
    bufs[0] = *fgBuf;
    for (int k = 1; k < NumInputs; k++) bufs[k] = inputBuffer(k);
    for (int k = 0; k < NumInputs; k++) {
        ZuiIPlug* in = internalInput(k);
        bufs[k].expand(width, bytes, in->getBPixel(), in->getActive(), wanted[k]);
    }
    pullmatte(&bufs[0], &bufs[1], &bufs[2], &bufs[3], &bufs[4], &bufs[5], width, fgBuf->rowCount);
}

void ZuiPrimatte::pullmatte(ZuiIBuf* fgBuf, const ZuiIBuf* bgBuf, const ZuiIBuf* gBuf,
                            const ZuiIBuf* hBuf, const ZuiIBuf* dBuf, const ZuiIBuf* rBuf, int w,
                            int rows) {
    uint16_t* f = static_cast<uint16_t*>(fgBuf->colorPtr);
    const uint16_t* b = static_cast<const uint16_t*>(bgBuf->colorPtr);
    const uint16_t* g = static_cast<const uint16_t*>(gBuf->colorPtr);
    const uint16_t* h = static_cast<const uint16_t*>(hBuf->colorPtr);
    const uint16_t* d = static_cast<const uint16_t*>(dBuf->colorPtr);
    const uint16_t* r = static_cast<const uint16_t*>(rBuf->colorPtr);
    if (!f) return;
    const KEYp* rec = &m_key;
    const int mode = m_outputMode, arith = m_arith;
    const pixel fixedReplace = {m_replace16[0], m_replace16[1], m_replace16[2], m_replace16[3]};
    const pixel zero = {0, 0, 0, 0};
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < w; x++) {
            pixel F = pixelAt(f);
            pixel B = b ? pixelAt(b) : zero;
            pixel D = d ? pixelAt(d) : zero;
            // The replacement colour is the fixed one in replace mode, else the replacement image,
            // else the background.
            pixel R = m_replaceOn ? fixedReplace : r ? pixelAt(r) : B;
            const int gv = g ? g[m_gIndex] : 0;
            const int hv = h ? h[m_hIndex] : 0;
            pixel K = zero;
            // A pixel that is fully garbage and not held out skips primproc, leaving K at zero,
            // colour and alpha alike.
            if (!(hv == 0 && gv == 65535)) {
                primproc(&F, &B, d ? &D : &F, &R, nullptr, &K, 1, rec);
                // Hold-out takes precedence: where it is non-zero the garbage matte is ignored,
                // and its value is added to the matte up to 65535.
                if (hv != 0) {
                    K.alpha = uint16_t(std::min(K.alpha + hv, 65535));
                } else if (gv != 0) {
                    uint16_t* v[4] = {&K.red, &K.green, &K.blue, &K.alpha};
                    // A garbage value of 13107 is a fifth of the range, so an alpha of 50000
                    // becomes 40000. The product of two 16-bit values still fits in 32 unsigned
                    // bits.
                    for (uint16_t* c : v) *c = uint16_t(uint32_t(*c) * uint32_t(65535 - gv) / 65535u);
                }
            }
            if (mode != 3) {
                const int a0 = f[0];
                // With an incoming alpha of 40000 and a matte of 30000, adding gives 65535 after
                // the clamp, subtracting 10000, multiplying 18311, and any other setting just the
                // matte.
                int a = arith == 1 ? std::min(a0 + K.alpha, 65535)
                      : arith == 2 ? std::max(a0 - K.alpha, 0)
                      : arith == 3 ? ZuiF2S(a0 / 65535.0f * K.alpha)
                                   : K.alpha;
                f[0] = uint16_t(a);
                // Only modes 1 and 2 store the keyed colour, multiplied by alpha; a mode such as 0
                // changes alpha alone. The two end values are handled apart, so an opaque pixel is
                // copied without passing through floating point.
                if (mode == 1 || mode == 2) {
                    if (a == 65535) {
                        f[3] = K.red, f[2] = K.green, f[1] = K.blue;
                    } else if (a == 0) {
                        f[3] = f[2] = f[1] = 0;
                    } else {
                        f[3] = scaled(float(a), K.red);
                        f[2] = scaled(float(a), K.green);
                        f[1] = scaled(float(a), K.blue);
                    }
                }
                // Mode 2 lays the result over the background. The foreground is already multiplied
                // by alpha, so only the background is scaled: an alpha of 13107 keeps 0.8 of it,
                // and a value of 50000 contributes 40000. The alphas are added and clamped.
                if (mode == 2 && a < 65535) {
                    if (a == 0) {
                        for (int c = 0; c < 4; c++) f[c] = b ? b[c] : (c == 0 ? f[0] : 0);
                    } else if (b) {
                        const float keep = 1.0f - a / 65535.0f;
                        for (int c = 1; c < 4; c++) f[c] = ZuiF2S(keep * b[c] + f[c]);
                        f[0] = uint16_t(std::min(a + b[0], 65535));
                    }
                }
            } else {
                // Mode 3 shows how primstatproc classifies the pixel. Its status colour selects
                // red, green or blue, and the matte value goes into that channel and alpha; any
                // other status leaves the pixel black. F was copied beforehand, so clearing f
                // loses nothing.
                pixel P = {F.red, F.green, F.blue, K.alpha};
                pixel Z = zero, Z2 = zero, S = zero;
                primstatproc(&P, &P, &Z, &Z2, &S, 1, rec);
                f[0] = f[1] = f[2] = f[3] = 0;
                const uint16_t m = K.alpha;
                if (S.alpha == 65535 && S.red == 0) {
                    if (S.green == 0 && S.blue == 65535) f[3] = m, f[0] = m;
                    else if (S.green == 65535 && S.blue == 65535) f[2] = m, f[0] = m;
                    else if (S.green == 65535 && S.blue == 0) f[1] = m, f[0] = m;
                }
            }
            // All connected buffers advance together by four values per pixel; an unconnected one
            // stays null, which the tests above rely on.
            f += 4;
            if (b) b += 4;
            if (g) g += 4;
            if (h) h += 4;
            if (d) d += 4;
            if (r) r += 4;
        }
        // Here colorSkip counts 16-bit values, not bytes, because it is added to uint16_t
        // pointers. Each buffer has its own skip from the end of one row to the next.
        f += fgBuf->colorSkip;
        if (b) b += bgBuf->colorSkip;
        if (g) g += gBuf->colorSkip;
        if (h) h += hBuf->colorSkip;
        if (d) d += dBuf->colorSkip;
        if (r) r += rBuf->colorSkip;
    }
}
