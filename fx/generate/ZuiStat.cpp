// Stat: the node, its statistics identity, the passes over its input and the script
// function (ZuiStat.h). The store is in ZuiStatStore.cpp.
#include "ZuiStat.h"

#include "ZuiEval.h"
#include "ZuiExprId.h"
#include "ZuiMath.h"
#include "ZuiNode.h"
#include "ZuiPixels.h"
#include "ZuiScope.h"
#include "ZuiToken.h"
#include "ZuiType.h"

#include <algorithm>
#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiStat, "Stat", ZuiMonadic);

namespace {

const char* const sampleNames[13] = {"x",    "y",    "r",    "g",    "b",    "a",   "z",
                                     "rSum", "gSum", "bSum", "aSum", "zSum", "init"};
// The first seven are the pixel's, read-only to the statements.
const int readOnlySamples = 7;

enum Sample { X, Y, R, G, B, A, Z, RSum, GSum, BSum, ASum, ZSum, Init };

} // namespace

ZuiStat::ZuiStat() {
    {
        ZuiLockGuard guard(cacheLock);
        if (!cacheTable) cacheTable = new ZuiHashTable<StatData*>(277);
    }
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    // The output is a constant image of the node's own size; the input is always asked for
    // its whole domain and every channel it has, whatever is asked of the output.
    lockPlugs({in->iBuf(), in->roi(), in->mask(), out->cacheId(), out->width(), out->height(),
               out->dod(), out->oBuf(), out->bPixel()});
    out->connect(in);
    in->roi()->addDependency(in->dod());
    in->mask()->addDependency(in->active());
    in->iBuf()->addDependencies({in->roi(), in->mask(), in->bytes()});
    getDataId()->addDependencies({in->cacheId(), getCustom(), getType()});
    out->width()->addDependencies({m_settings->xPixelUnit(), getWidth()});
    out->height()->addDependencies({m_settings->yPixelUnit(), getHeight()});
    out->cacheId()->addDependencies({getDataId(), out->width(), out->height()});
    out->dod()->addDependencies({out->width(), out->height()});
    getData()->addDependency(getDataId());
    out->oBuf()->addDependencies({out->cacheId(), out->iBuf(), out->bytes(), out->mask(),
                                  out->roi()});
}

ZuiStat::~ZuiStat() {
    delete m_sampleEval;
    delete m_sampleScope;
}

void ZuiStat::bindSamples(ZuiScope* scope) {
    const ZuiType plain = ZuiType::getType(ZuiToken::Float);
    const ZuiType readOnly = plain.qualify(ZuiToken::Const);
    for (int k = 0; k < 13; k++)
        scope->defExternVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), ZuiName(sampleNames[k])),
                            k < readOnlySamples ? readOnly : plain, &m_samples[k]);
}

void ZuiStat::setUpSamples() {
    if (m_sampleEval) return;
    m_sampleScope = new ZuiScope(getScope(), 0);
    bindSamples(m_sampleScope);
    // The statements compile in a scope of their own inside the samples' scope.
    m_sampleEval = new ZuiEval(m_sampleScope, 0);
}

std::string ZuiStat::customText(const ZuiName& text) {
    std::string extra(text.text(), text.length());
    extra += "/*";
    // The plugs the statements read, found by compiling them as the expression of a plug of
    // a node made for the purpose, where the samples are bound too; the plug never runs.
    ZuiNode* probe = new ZuiNode;
    probe->setParent(this);
    ZuiPlug* tmp = probe->addPlug(ZuiName("tmp"), ZuiPlug::FloatType, ZuiPlug::Input);
    tmp->setFlag(ZuiPlug::NoFold | ZuiPlug::AnyResult | ZuiPlug::OwnerEval | ZuiPlug::NoCurve, 1);
    tmp->set(ZuiName());
    bindSamples(probe->getScope());
    tmp->set(text);
    const ZuiPArray<ZuiPlug>& deps = tmp->getDependencies();
    std::vector<ZuiPlug*> read;
    for (unsigned i = deps.getCount(); i-- > 0;) {
        ZuiPlug* d = deps[i];
        if (!d) continue;
        read.push_back(d);
        const ZuiName name = d->getFullName();
        extra.append(name.text(), name.length());
        extra += '=';
        std::string value;
        ZuiExprId::appendValue(value, d);
        extra.append(value, 1, std::string::npos);
        extra += ';';
    }
    extra += "*/";
    delete probe;
    // A new value of a plug the statements read makes a new identity: the plugs become
    // dependencies of the identity, in place of those of the previous text.
    ZuiPlug* id = getDataId();
    std::vector<ZuiPlug*> stale;
    const ZuiPArray<ZuiPlug>& now = id->getDependencies();
    for (unsigned i = 0; i < now.getCount(); i++) {
        ZuiPlug* d = now[i];
        if (d && d != m_in->cacheId() && d != getCustom() && d != getType()) stale.push_back(d);
    }
    for (ZuiPlug* d : stale)
        if (std::find(read.begin(), read.end(), d) == read.end()) id->removeDependency(d);
    for (ZuiPlug* d : read)
        if (std::find(stale.begin(), stale.end(), d) == stale.end()) id->addDependency(d);
    return extra;
}

ZuiName ZuiStat::dataIdentity() {
    const int type = getType()->asInt();
    const ZuiName input = m_in->getCacheId();
    const ZuiName custom = getCustom()->asString();
    std::string extra = "0";
    if (type == CustomStat) {
        setUpSamples();
        // Compiled here, on the evaluating thread: a text that does not compile reports its
        // messages once, under the plug's path, and every pass over it then does nothing.
        const std::string source = std::string(getCustom()->getFullPathName().text()) +
                                   ".evaluator";
        // Compiled code holds on to the plugs it reads, which may have been made anew since:
        // a text that compiled is compiled afresh at each new identity. One that failed keeps
        // failing without repeating its messages.
        if (custom != m_sampleText || m_sampleCompiled) {
            m_sampleEval->setSource(ZuiName(), ZuiName());
            m_sampleEval->setSource(custom, ZuiName(source.c_str()));
            m_sampleText = custom;
            m_sampleCompiled = m_sampleEval->compile() == 0;
        }
        if (m_sampleCompiled)
            extra = customText(custom);
        else
            extra = std::string(custom.text(), custom.length()) + "/**/";
    }
    // Named by the statistics' input, type and custom expression with the values it reads.
    return makeIdentity("StatData(%s,%d,%s)", input.text(), type,
                        ZuiExprId::bound(extra).text());
}

int ZuiStat::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == in->roi()) {
        m_roi = in->getDod();
        p->set(static_cast<void*>(&m_roi));
    } else if (p == in->mask()) {
        p->set(in->getActive());
    } else if (p == in->iBuf()) {
        m_request = ZuiIBuf();
        p->set(static_cast<void*>(&m_request));
    } else if (p == getDataId()) {
        p->set(dataIdentity());
    } else if (p == out->cacheId()) {
        // Named by the statistics' identity and the graph's size as computed.
        p->set(makeIdentity("%s(%s,%d,%d)", thisClassName().text(),
                            getDataId()->asString().text(), out->getWidth(), out->getHeight()));
    } else if (p == out->width()) {
        p->set(std::max(0, zuiFloorToInt(getWidth()->asDouble() *
                                              m_settings->xPixelUnit()->asDouble() +
                                          0.5)));
    } else if (p == out->height()) {
        p->set(std::max(0, zuiFloorToInt(getHeight()->asDouble() *
                                              m_settings->yPixelUnit()->asDouble() +
                                          0.5)));
    } else if (p == out->dod()) {
        m_dod = ZuiIRect(0, 0, out->getWidth(), out->getHeight());
        p->set(static_cast<void*>(&m_dod));
    } else if (p == out->bPixel()) {
        m_bgPixel = ZuiBPixel();
        p->set(static_cast<void*>(&m_bgPixel));
    } else if (p == getData()) {
        const ZuiName id = getDataId()->asString();
        uint64_t sync = 0;
        m_failed = false;
        if (!lookUp(id, m_result, sync)) {
            StatData* d = new StatData;
            if (computeStats(d) == 0) {
                d->dataId = id;
                m_result = d->pixel;
                store(d, sync);
            } else {
                m_result = ZuiBPixel();
                // Failed or interrupted: computed again at the next request.
                m_failed = getType()->asInt() >= MinimumStat && getType()->asInt() <= CustomStat;
                delete d;
            }
        }
        p->set(static_cast<void*>(&m_result));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiStat::serve() {
    ZuiIPlug* out = m_out;
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    const int mask = out->getMask(), bytes = out->getBytes();
    if (!request || !mask || (!request->colorPtr && !request->depthPtr)) return request;
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    const ZuiBPixel result = *static_cast<const ZuiBPixel*>(getData()->asPtr());
    if (m_failed) {
        m_failed = false;
        getData()->unset();
    }
    request->fill(out->getRoiWidth(), bytes, result, mask);
    return request;
}

int ZuiStat::computeStats(StatData* d) {
    ZuiIPlug* in = m_in;
    const int type = getType()->asInt();
    if (type < MinimumStat || type > CustomStat) return -1;
    const ZuiIRect roi = in->getRoi();
    const int width = roi.width();
    const int tileHeight = std::max(1, in->getBestTileHeight());
    const int bytes = in->getBytes(), mask = in->getMask();
    const bool colour = (mask & ZuiIBuf::RGBA) != 0 && zuiIsDepth(bytes);
    const bool depth = (mask & ZuiIBuf::Depth) != 0;
    const ZuiBPixel bg = in->getBPixel();
    if (width > 0) {
        m_colour.resize(colour ? size_t(width) * size_t(tileHeight) * 4 * size_t(bytes) : 0);
        m_depth.resize(depth ? size_t(width) * size_t(tileHeight) : 0);
    }
    m_run = Running();
    for (int k = 0; k < 13; k++) m_samples[k] = 0.0f;
    for (int y = roi.y1; width > 0 && y < roi.y2;) {
        m_request = ZuiIBuf();
        m_request.colorPtr = colour ? m_colour.data() : nullptr;
        m_request.depthPtr = depth ? m_depth.data() : nullptr;
        m_request.firstRow = y;
        m_request.rowCount = std::min(tileHeight, roi.y2 - y);
        in->iBuf()->set(static_cast<void*>(&m_request));
        ZuiIBuf* got = in->getOBuf();
        if (!got || checkInterrupt()) {
            setInterrupt();
            return -1;
        }
        // Channels the input lacks are completed as a consumer would see them.
        const bool hasColour = colour && got->colorPtr;
        if (hasColour) got->expand(width, bytes, bg, mask & ZuiIBuf::RGBA, ZuiIBuf::RGBA);
        const bool hasDepth = depth && got->depthPtr;
        // An input of unknown depth delivers no colour here, only its depth.
        (void)zuiWithChannel(zuiIsDepth(bytes) ? bytes : 4, [&](auto tag) {
            typedef decltype(tag) T;
            switch (type) {
            case MinimumStat:
                measureStrip<T, MinimumStat>(*got, width, hasColour, hasDepth);
                break;
            case MaximumStat:
                measureStrip<T, MaximumStat>(*got, width, hasColour, hasDepth);
                break;
            case AverageStat:
                measureStrip<T, AverageStat>(*got, width, hasColour, hasDepth);
                break;
            default:
                customStrip<T>(*got, roi.x1, width, hasColour, hasDepth);
                break;
            }
        });
        y += std::max(1, got->rowCount);
    }
    ZuiBPixel& px = d->pixel;
    const Running& run = m_run;
    if (type == CustomStat) {
        px = ZuiBPixel(m_samples[ASum], m_samples[BSum], m_samples[GSum], m_samples[RSum],
                       m_samples[ZSum]);
    } else if (type == AverageStat) {
        float c[4] = {0, 0, 0, 0};
        if (run.colourCount > 0)
            for (int k = 0; k < 4; k++)
                c[k] = float(run.sum[k] / ((long double)run.colourCount * run.divisor));
        const float z = run.depthCount > 0 ? float(run.depthSum / double(run.depthCount)) : 0.0f;
        px = ZuiBPixel(c[0], c[1], c[2], c[3], z);
    } else {
        px = ZuiBPixel(float(run.value[0] / run.divisor), float(run.value[1] / run.divisor),
                       float(run.value[2] / run.divisor), float(run.value[3] / run.divisor),
                       float(run.depth));
    }
    return 0;
}

template <class T, int K>
void ZuiStat::measureStrip(const ZuiIBuf& strip, int width, bool colour, bool depth) {
    Running& run = m_run;
    const int rows = strip.rowCount;
    if (colour) {
        const T* row = static_cast<const T*>(strip.colorPtr);
        const ptrdiff_t step = ptrdiff_t(width) * 4 + strip.colorSkip;
        for (int i = 0; i < rows; i++, row += step) {
            if constexpr (K == AverageStat) {
                // Integer levels add up exactly in 64 bits; floats in double, per row.
                typedef std::conditional_t<ZuiChannel<T>::isFloat, double, uint64_t> Sum;
                Sum s[4] = {0, 0, 0, 0};
                for (const T* px = row; px < row + ptrdiff_t(width) * 4; px += 4)
                    for (int c = 0; c < 4; c++) s[c] += Sum(px[c]);
                for (int c = 0; c < 4; c++) run.sum[c] += (long double)s[c];
                run.colourCount += width;
                run.divisor = ZuiChannel<T>::full;
            } else {
                const T* px = row;
                if (!run.colourSeen) {
                    for (int c = 0; c < 4; c++) run.value[c] = double(px[c]);
                    run.colourSeen = true;
                    run.divisor = ZuiChannel<T>::full;
                }
                double v[4] = {run.value[0], run.value[1], run.value[2], run.value[3]};
                for (; px < row + ptrdiff_t(width) * 4; px += 4)
                    for (int c = 0; c < 4; c++) {
                        const double s = double(px[c]);
                        // A NaN sample fails both tests and never replaces a running value.
                        if (K == MinimumStat ? s < v[c] : s > v[c]) v[c] = s;
                    }
                for (int c = 0; c < 4; c++) run.value[c] = v[c];
            }
        }
    }
    if (depth) {
        const float* row = strip.depthPtr;
        const ptrdiff_t step = ptrdiff_t(width) + strip.depthSkip;
        for (int i = 0; i < rows; i++, row += step) {
            if constexpr (K == AverageStat) {
                for (int x = 0; x < width; x++) run.depthSum += double(row[x]);
                run.depthCount += width;
            } else {
                if (!run.depthSeen) {
                    run.depth = double(row[0]);
                    run.depthSeen = true;
                }
                for (int x = 0; x < width; x++) {
                    const double s = double(row[x]);
                    if (K == MinimumStat ? s < run.depth : s > run.depth) run.depth = s;
                }
            }
        }
    }
}

template <class T>
void ZuiStat::customStrip(const ZuiIBuf& strip, int x1, int width, bool colour, bool depth) {
    if (!colour && !depth) return;
    float* s = m_samples;
    const float full = ZuiChannel<T>::full;
    const T* row = static_cast<const T*>(strip.colorPtr);
    const float* zrow = strip.depthPtr;
    const ptrdiff_t step = ptrdiff_t(width) * 4 + strip.colorSkip;
    const ptrdiff_t zstep = ptrdiff_t(width) + strip.depthSkip;
    ZuiValue value;
    for (int i = 0; i < strip.rowCount; i++) {
        s[Y] = float(strip.firstRow + i);
        for (int x = 0; x < width; x++) {
            s[X] = float(x1 + x);
            if (colour) {
                const T* px = row + ptrdiff_t(x) * 4;
                s[R] = float(px[3]) / full;
                s[G] = float(px[2]) / full;
                s[B] = float(px[1]) / full;
                s[A] = float(px[0]) / full;
            }
            s[Z] = depth ? zrow[x] : 0.0f;
            // A text that did not compile fails at once every time: the sums stay 0.
            value.bits = 0;
            if (m_sampleEval->eval(value) != 0) return;
        }
        if (colour) row += step;
        if (depth) zrow += zstep;
    }
}

ZUI_CREATOR(Stat, ZuiStat, ZUI_MONADIC_PLUGS, ZUI_STAT_PLUGS)
