// Text: lines of text drawn with an outline font through the rasteriser (ZuiGLRender), on
// every worker at once. The text may carry directives replaced when the image is made: the
// frame (%f, %F), timecodes of the frame (%t, %T, D for drop frame), the date (strftime
// letters), the host (%H) and user (%U), and script expressions in braces, whose plugs the
// image then follows. The identity holds the expanded text and every drawing parameter, so
// the same text at another frame keeps its image, and time-dependent directives do not.
#pragma once

#include "ZuiGLRender.h"

#include <memory>
#include <string>

class ZuiEval;

// The parameters of the text, shared with AddText (which passes them to its inner Text).
#define ZUI_TEXT_PARAMETER_PLUGS(P)                                                           \
    P(Text, "text", String, "", 0)                                                            \
    P(Font, "font", String, "", 0)                                                            \
    P(XFontScale, "xFontScale", Float, "100", 0)                                              \
    P(YFontScale, "yFontScale", Float, "100", 0)                                              \
    P(Leading, "leading", Float, "1", 0)                                                      \
    P(XPos, "xPos", Float, "width/2", 0)                                                      \
    P(YPos, "yPos", Float, "height/2", 0)                                                     \
    P(ZPos, "zPos", Float, "0", 0)                                                            \
    P(XAlign, "xAlign", Int, "2", 0)                                                          \
    P(YAlign, "yAlign", Int, "2", 0)                                                          \
    P(Red, "red", Float, "1", 0)                                                              \
    P(Green, "green", Float, "1", 0)                                                          \
    P(Blue, "blue", Float, "1", 0)                                                            \
    P(Alpha, "alpha", Float, "1", 0)                                                          \
    P(XAngle, "xAngle", Float, "0", 0)                                                        \
    P(YAngle, "yAngle", Float, "0", 0)                                                        \
    P(ZAngle, "zAngle", Float, "0", 0)                                                        \
    P(FieldOfView, "fieldOfView", Float, "45", 0)                                             \
    P(Kerning, "kerning", Float, "0", 0)                                                      \
    P(FontQuality, "fontQuality", Float, "1", 0)

#define ZUI_TEXT_PLUGS(P)                                                                     \
    ZUI_TEXT_PARAMETER_PLUGS(P)                                                               \
    P(TextExpression, "textExpression", Pointer, nullptr, Hidden)                             \
    P(TextVariables, "textVariables", Int, nullptr, Output | Hidden)

class ZuiText : public ZuiGLRender {
public:
    ZUI_PLUG_TABLE(ZUI_TEXT_PLUGS)
    // "Text", registered under "XGLRender".
    ZUI_NODE_CLASS();

    ZuiText();
    ~ZuiText() override;
    int eval(ZuiPlug* p) override;
    void render(ZuiGLContext& context) override;

    // The text with its directives replaced; the plugs it read become the dependencies of
    // textVariables.
    ZuiName substituteStdVar(const ZuiName& text);
    ZuiName getExpandedText() const { return m_expanded; }

    // The timecode of time t (frames) at rate frames a second: sign, [hours:]minutes:seconds:
    // frames and, for a fractional frame, hundredths; hours always with forceHours.
    static std::string timecodeText(float t, int rate, bool forceHours, bool dropFrame);
    // A field of view held to -179..179.
    static float clampedFieldOfView(float fov);

protected:
    std::string identity() override;

private:
    // What the workers draw with, read from the plugs when the identity is made.
    struct Drawing {
        std::string font;
        float xScale, yScale, leading, kerning, quality;
        float xAngle, yAngle, zAngle, x, y, z, fov, width, height;
        float r, g, b, a;
        unsigned align;
    };
    void appendExpression(std::string& out, const std::string& expr);

    ZuiName m_expanded;
    unsigned m_alignFlags = 0;
    Drawing m_drawing{};
    std::unique_ptr<ZuiEval> m_eval;
};

ZUI_CREATOR_DECL(Text, ZUI_GLRENDER_PLUGS, ZUI_TEXT_PLUGS);
