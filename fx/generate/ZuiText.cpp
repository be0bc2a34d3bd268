// Text (ZuiText.h): the identity with the substitution of directives, and the drawing.
#include "ZuiText.h"

#include "ZuiEval.h"
#include "ZuiGlobals.h"
#include "ZuiLex.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuiToken.h"
#include "ZuiType.h"
#include "ZuiXGLRender.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Turns the text parameters into an identity string and a set of plain drawing values, then draws
// from those values. Making the identity expands the text, resolves the font and fills m_drawing
// and m_expanded; render() reads just these two, so the identity has to be made before it runs.
// The expansion walks the text once, taking replacements from the clock, the host, the
// environment, the output's time or the script evaluator. Plugs consulted for time, frame rate and
// brace expressions become dependencies of textVariables, on which the cache identity depends, so
// a change in one of them reaches the image.
ZUI_DEFINE_NODE_CLASS(ZuiText, "Text", ZuiGLRenderX);

namespace {

ZuiPlug* framesPerSecond() {
    // The function-local static does the look-up by name on the first call and hands back the same
    // plug afterwards.
    static ZuiPlug* p = ZuiGlobals::ref(ZuiName("script.framesPerSecond"), ZuiPlug::FloatType, 1);
    return p;
}

// Runs that look-up during static initialisation, so the frame rate global is asked for even if no
// text ever shows a timecode.
struct Registrar {
    Registrar() { framesPerSecond(); }
} registrar;

} // namespace

ZuiText::ZuiText() {
    addPlugs();
    m_threaded = 1;
    getTextExpression()->setFlag(ZuiPlug::AnyResult, 1);
    getTextVariables()->setFlag(ZuiPlug::DependenciesFirst, 1);
    ZuiPlug* id = m_result->cacheId();
    id->setFlag(ZuiPlug::NotConnectable, 1);
    id->setFlag(ZuiPlug::DependenciesFirst, 1);
    // A parameter that affects the drawing has to be listed here as well as written into
    // identity(), or changing it would not invalidate the identity. The last entry, textVariables,
    // stands for whatever plugs the directives turn out to read.
    id->addDependencies({getText(), getFont(), getXFontScale(), getYFontScale(), getLeading(),
                         getKerning(), getFontQuality(), getXPos(), getYPos(), getZPos(),
                         getXAlign(), getYAlign(), getRed(), getGreen(), getBlue(), getAlpha(),
                         getXAngle(), getYAngle(), getZAngle(), getFieldOfView(),
                         getTextVariables()});
    // One evaluator serves all brace expressions of this node; appendExpression gives it a new
    // source each time.
    m_eval.reset(new ZuiEval(getScope(), 0));
}

ZuiText::~ZuiText() {}

// Staying short of 180 degrees keeps the tangent of half the angle finite for the perspective: 200
// becomes 179, -300 becomes -179, and 45 passes unchanged.
float ZuiText::clampedFieldOfView(float fov) {
    return fov <= -179 ? -179 : fov >= 179 ? 179 : fov;
}

// Splits |t| into whole frames n and hundredths h, then divides n by the rate. At rate 24, t =
// 1500.5 gives n = 1500 and h = 50, hence frame 12, second 2, minute 1: "01:02:12.50". Hours are
// not wrapped at 24.
std::string ZuiText::timecodeText(float t, int rate, bool forceHours, bool dropFrame) {
    if (rate < 1) rate = 1; // no division by zero below one frame a second
    const char* sign = t < 0 ? "-" : "";
    const double a = std::fabs(double(t));
    long n = long(std::floor(a));
    long h = long(std::floor((a - double(n)) * 100 + 0.5));
    // For t = 12.996 the rounding gives h = 100, which would print as three digits; it becomes
    // frame 13 with no fraction instead.
    if (h >= 100) { // a fraction that rounds to a whole frame is the next frame
        n++;
        h = 0;
    }
    const long F = 60L * rate;
    // Drop frame skips numbers, not pictures: two for each minute begun, except one minute in ten.
    // At rate 30, F is 1800; frame 1799 has m = 0 and shows "59:29", while frame 1800 has m = 1,
    // becomes 1802 and shows "01:00:02".
    if (dropFrame) {
        long m = n / F;
        if (m > 0) m = (n - F) / (F - 2) + 1;
        m = m - m / 10;
        n = n + 2 * m;
    }
    const long f = n % rate, s = (n / rate) % 60, mi = (n / F) % 60, ho = n / (3600L * rate);
    char out[64];
    if (h != 0) {
        if (forceHours || ho > 0)
            std::snprintf(out, sizeof out, "%s%02ld:%02ld:%02ld:%02ld.%02ld", sign, ho, mi, s, f, h);
        else if (mi > 0)
            std::snprintf(out, sizeof out, "%s%02ld:%02ld:%02ld.%02ld", sign, mi, s, f, h);
        else
            std::snprintf(out, sizeof out, "%s%02ld:%02ld.%02ld", sign, s, f, h);
    } else {
        if (forceHours || ho > 0)
            std::snprintf(out, sizeof out, "%s%02ld:%02ld:%02ld:%02ld", sign, ho, mi, s, f);
        else if (mi > 0)
            std::snprintf(out, sizeof out, "%s%02ld:%02ld:%02ld", sign, mi, s, f);
        else
            std::snprintf(out, sizeof out, "%s%02ld:%02ld", sign, s, f);
    }
    return out;
}

// Uses the expression twice: set on textExpression, it yields the error state and the plugs it
// depends on; run through m_eval, it yields a typed value that can be formatted. A failure at any
// of these steps appends nothing, and the rest of the text is still expanded.
void ZuiText::appendExpression(std::string& out, const std::string& expr) {
    ZuiPlug* e = getTextExpression();
    e->set(expr.c_str());
    e->asPtr();
    if (e->hasError()) {
        getText()->setError(1);
        return;
    }
    m_eval->setSource(ZuiName(expr.c_str()), e->getFullPathName());
    const ZuiType type = m_eval->getType().unQual();
    if (type.getId() == ZuiToken::Invalid) return;
    ZuiValue v;
    v.bits = 0;
    if (m_eval->eval(v) != 0) return;
    auto unable = [this](const ZuiName& typeName) {
        ZuiSys::error("%E%P unable to display value of type %s\n", getText(), typeName.text());
        getText()->setError(1);
    };
    switch (type.getId()) {
    case ZuiToken::Char:
        out.push_back(char(v.b));
        break;
    case ZuiToken::Short:
        out += ZuiName::getString(int(v.s)).text();
        break;
    case ZuiToken::Int:
        out += ZuiName::getString(int(v.i)).text();
        break;
    case ZuiToken::Long:
        out += std::to_string(v.l);
        break;
    case ZuiToken::Float:
        out += ZuiName::getString(v.f).text();
        break;
    case ZuiToken::Double:
        out += ZuiName::getString(v.d).text();
        break;
    case ZuiToken::Pointer:
    case ZuiToken::Array:
        // Of pointers and arrays, character strings alone can be shown; a null string adds
        // nothing.
        if (type.getBase().unQual().getId() == ZuiToken::Char) {
            if (v.p) out += static_cast<const char*>(v.p);
        } else {
            unable(type.getName());
        }
        break;
    case ZuiToken::Plug: {
        ZuiPlug* p = static_cast<ZuiPlug*>(v.p);
        if (!p) break;
        // The expression gave a plug rather than a value, so the plug itself is recorded too, even
        // when its type turns out not to be displayable.
        getTextVariables()->addDependency(p);
        // Shown by the value type the script gives the plug, not by how the plug stores it
        // (an image plug holds an int but is no number to show).
        const ZuiType value = type.getBase().unQual();
        switch (value.getId()) {
        case ZuiToken::Int:
            out += ZuiName::getString(p->asInt()).text();
            break;
        case ZuiToken::Float:
            out += ZuiName::getString(p->asFloat()).text();
            break;
        case ZuiToken::Double:
            out += ZuiName::getString(p->asDouble()).text();
            break;
        case ZuiToken::Pointer:
        case ZuiToken::Array:
            if (value.getBase().unQual().getId() == ZuiToken::Char) {
                out += p->asString().text();
                break;
            }
            // A plug of a kind of its own (an image) is named by its kind.
            unable(value.getId() == ZuiToken::Pointer &&
                           value.getBase().unQual().getId() == ZuiToken::Struct
                       ? type.getName()
                       : value.getName());
            break;
        default:
            unable(value.getName());
        }
        break;
    }
    default:
        unable(type.getName());
        break;
    }
    // Copied now because textExpression is shared by all braces of the text, and the next one
    // replaces its expression.
    for (ZuiPlug* d : ZuiPArray<ZuiPlug>(e->getDependencies())) getTextVariables()->addDependency(d);
}

// Clears the dependencies gathered for the previous expansion, then collects new ones as
// directives are met. The clock is read once, so all date directives in one text agree with each
// other.
ZuiName ZuiText::substituteStdVar(const ZuiName& text) {
    ZuiPlug* vars = getTextVariables();
    vars->removeAllDependencies(0);
    std::string out;
    const char* s = text.text();
    const time_t now = ZuiScript::currentTime();
    struct tm local;
    localtime_r(&now, &local);
    auto strf = [&](char letter) {
        char format[3] = {'%', letter, 0}, buf[255];
        const size_t n = std::strftime(buf, sizeof buf, format, &local);
        out.append(buf, n);
    };
    ZuiPlug* outTime = getPublicOut()->time();
    while (*s) {
        if (s[0] == '{' && s[1] == '{') {
            out.push_back('{');
            s += 2;
        } else if (s[0] == '{') {
            // The expression ends at the first closing brace, so it cannot contain one itself, not
            // even inside a string.
            const char* close = std::strchr(s + 1, '}');
            // What follows the unclosed brace is copied as it stands, with any directives in it
            // left unreplaced.
            if (!close) { // an unclosed brace is dropped
                out += s + 1;
                break;
            }
            appendExpression(out, std::string(s + 1, size_t(close - s - 1)));
            s = close + 1;
        } else if (s[0] == '%' && s[1]) {
            const char c = s[1];
            s += 2;
            switch (c) {
            case '%':
                out.push_back('%');
                break;
            case 'f':
            case 'F': {
                vars->addDependency(outTime);
                // The time is truncated to a whole frame: 7.8 gives "7" for %f and "0007" for %F.
                const int frame = int(outTime->asFloat());
                char b[32];
                std::snprintf(b, sizeof b, c == 'f' ? "%d" : "%04d", frame);
                out += b;
                break;
            }
            case 'H': {
                std::string h = ZuiSys::getHostName() ? ZuiSys::getHostName() : "";
                // First letter upper case, the others lower: "RENDER01" becomes "Render01".
                for (size_t i = 0; i < h.size(); i++)
                    h[i] = char(i ? std::tolower(static_cast<unsigned char>(h[i]))
                                  : std::toupper(static_cast<unsigned char>(h[i])));
                out += h;
                break;
            }
            case 'T':
            case 't': {
                bool drop = false;
                // The D is consumed whatever the rate, so it never appears in the text after a
                // timecode.
                if (*s == 'D') {
                    drop = true;
                    s++;
                }
                vars->addDependencies({outTime, framesPerSecond()});
                // Rounding makes 29.97 count as 30, the one rate at which dropping applies; 23.976
                // becomes 24 and its D has no effect.
                const int rate = int(framesPerSecond()->asFloat() + 0.5f);
                out += timecodeText(outTime->asFloat(), rate, c == 'T', drop && rate == 30);
                break;
            }
            case 'U': {
                const char* u = std::getenv("USER");
                std::string user = u ? u : "";
                for (size_t i = 0; i < user.size(); i++)
                    user[i] = char(i ? std::tolower(static_cast<unsigned char>(user[i]))
                                     : std::toupper(static_cast<unsigned char>(user[i])));
                out += user;
                break;
            }
            // The letters from here on are not all strftime's own: D and E give the short and full
            // weekday, M and N the short and full month, and c, like C, the century.
            case 'c': case 'C': strf('C'); break;
            case 'd': strf('d'); break;
            case 'D': strf('a'); break;
            case 'E': strf('A'); break;
            case 'm': strf('m'); break;
            case 'M': strf('b'); break;
            case 'N': strf('B'); break;
            case 'x': case 'X': strf('x'); break;
            case 'y': strf('y'); break;
            case 'Y': strf('Y'); break;
            default:
                // An unknown directive stays visible: "%q" comes out as "%q".
                out.push_back('%');
                out.push_back(c);
            }
        } else {
            // Also takes a percent sign that ends the text and a closing brace outside an
            // expression, both kept literally.
            out.push_back(*s++);
        }
    }
    return ZuiName(out.c_str());
}

std::string ZuiText::identity() {
    ZuiPlug* fontPlug = getFont();
    const ZuiName typed = fontPlug->asString();
    const ZuiName fontName = typed.removeSpaces(3);
    const ZuiFont* font = ZuiFont::findFont(fontName);
    m_expanded = getText()->asString();
    // Needed for the unknown font case, which skips substituteStdVar and would otherwise keep the
    // dependencies of an earlier expansion.
    getTextVariables()->removeAllDependencies(0);
    if (!font) {
        // A null text makes render() return at once, so nothing is drawn with a font that was not
        // found.
        m_expanded = ZuiName();
        ZuiSys::error("%E%P: unknown font %s\n", fontPlug, typed.text());
        fontPlug->setError(1);
    } else {
        fontPlug->setError(0);
        // A literal font name is replaced by the found font's own spelling, in the plug that
        // drives this one if there is one. An expression is left alone, since setting a value
        // would overwrite it.
        if (!fontPlug->isExpression() && font->name != typed) {
            ZuiPlug* owner = fontPlug->getLogicalUpdater() ? fontPlug->getLogicalUpdater() : fontPlug;
            owner->set(font->name);
        }
        m_expanded = substituteStdVar(m_expanded);
        if (!m_expanded.isNull()) {
            const int xa = getXAlign()->asInt(), ya = getYAlign()->asInt();
            // Horizontal choices 1, 2, 3 become 0, 1, 2 and vertical ones 4, 8, 16, so the two
            // combine without overlap; the defaults 2 and 2 give 1 | 8 = 9. Other values add no
            // bit.
            m_alignFlags = xa == 2 ? 1 : xa == 3 ? 2 : 0;
            m_alignFlags |= ya == 1 ? 4 : ya == 2 ? 8 : ya == 3 ? 16 : 0;
        }
    }
    getTextVariables()->asVoid();
    Drawing& d = m_drawing;
    // Read again rather than taken from typed, because the name may just have been replaced above.
    d.font = fontPlug->asString().text();
    d.xScale = getXFontScale()->asFloat();
    d.yScale = getYFontScale()->asFloat();
    d.leading = getLeading()->asFloat();
    d.kerning = getKerning()->asFloat();
    d.quality = getFontQuality()->asFloat();
    d.x = getXPos()->asFloat();
    d.y = getYPos()->asFloat();
    d.z = getZPos()->asFloat();
    d.xAngle = getXAngle()->asFloat();
    d.yAngle = getYAngle()->asFloat();
    d.zAngle = getZAngle()->asFloat();
    d.fov = clampedFieldOfView(getFieldOfView()->asFloat());
    d.width = float(getWidth()->asInt());
    d.height = float(getHeight()->asInt());
    d.r = getRed()->asFloat();
    d.g = getGreen()->asFloat();
    d.b = getBlue()->asFloat();
    d.a = getAlpha()->asFloat();
    d.align = m_alignFlags;
    char buf[1024];
    // Ten significant digits tell any two different floats apart, so even the smallest parameter
    // change gives another identity.
    std::snprintf(buf, sizeof buf,
                  ",%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%d,%.10g,%.10g,%.10g,%.10g,%.10g,"
                  "%.10g,%.10g,%.10g)",
                  double(d.xScale), double(d.yScale), double(d.leading), double(d.kerning),
                  double(d.quality), double(d.x), double(d.y), double(d.z), int(m_alignFlags),
                  double(d.r), double(d.g), double(d.b), double(d.a), double(d.xAngle),
                  double(d.zAngle), double(d.yAngle), double(d.fov));
    return std::string(className().text()) + "(" + std::to_string(outWidth()) + "," +
           std::to_string(outHeight()) + "," + std::to_string(outBytes()) + ",\"" +
           ZuiLex::unprocessString(m_expanded).text() + "\",\"" + typed.text() + "\"" + buf;
}

int ZuiText::eval(ZuiPlug* p) {
    // The value carries no information; textVariables exists for its dependencies.
    if (p == getTextVariables()) p->set(0);
    return ZuiGLRender::eval(p);
}

// Called by several workers at once, so it reads the prepared members and neither pulls plugs nor
// writes to the node.
void ZuiText::render(ZuiGLContext& c) {
    if (m_expanded.isNull()) return;
    const Drawing& d = m_drawing;
    c.xglFont(d.font.c_str(), d.xScale, d.yScale);
    c.xglFontAlignment(d.align);
    c.xglFontLeading(d.leading);
    c.xglFontKerning(d.kerning);
    c.xglFontQuality(d.quality);
    // Rotation order x, z, y, then the move: matrix products do not commute, so reordering these
    // calls would place tilted text differently.
    c.xglRotatef(d.xAngle, 1, 0, 0);
    c.xglRotatef(d.zAngle, 0, 0, 1);
    c.xglRotatef(d.yAngle, 0, 1, 0);
    c.xglTranslatef(d.x, d.y, d.z);
    // The rotations and the move must come before this switch, or they would be applied to the
    // projection matrix.
    c.xglMatrixMode(XGL_PROJECTION);
    c.xglPerspective(d.fov, 1, 0, 0, d.width, d.height);
    c.xglColor4f(d.r, d.g, d.b, d.a);
    c.xglString(m_expanded.text());
}

ZUI_CREATOR(Text, ZuiText, ZUI_GLRENDER_PLUGS, ZUI_TEXT_PLUGS)
