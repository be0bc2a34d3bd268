// The plug-in object of libzutp, the roto and colour plug-in. Constructed by the library's
// first static initialiser (this file is the first of the library's sources), it joins the
// list of loaded plug-ins under the name " " and compiles the declarations of the library's
// nine script functions into the global scope, so that every script loaded afterwards can
// call them. The declarations fix the script interface: names, argument order, types and
// defaults (quoted defaults are expressions; a default naming an earlier argument takes its
// value). Their parameters are the creators' forms (the tables; the plug-in's start-up test
// holds them to it); their defaults are the script's own and stay here, and the same test
// compares each, as a call evaluates it, with its row's default, listing those that differ
// on purpose.
#include "ZuiCmplr.h"
#include "ZuiScope.h"
#include "ZuiType.h"
#include "ZuiValue.h"
#include "ZuxPlugin.h"

namespace {

const char* const declarations =
    "extern void registerGBFunc(const char *a1);\n"
    "extern void registerXYFunc(const char *a1);\n"
    "extern image RotoShape(int width = \"GetDefaultWidth()\", int height = \"GetDefaultHeight()\", int bytes = 1, float xPan = 0, float yPan = 0, float angle = 0, float aspectRatio = \"GetDefaultAspect()\", float xScale = 1, float yScale = xScale, float xCenter = \"width/2\", float yCenter = \"height/2\", float motionBlur = 0, float shutterTiming = 0.5, float shutterOffset = 0, int state = 0, ....);\n"
    "extern image ColorMatch(image in = 0, float rLowS = 0, float gLowS = 0, float bLowS = 0, float aLowS = 0, float rLowD = rLowS, float gLowD = gLowS, float bLowD = bLowS, float aLowD = aLowS, float rMidS = 0.5, float gMidS = 0.5, float bMidS = 0.5, float aMidS = 0.5, float rMidD = rMidS, float gMidD = gMidS, float bMidD = bMidS, float aMidD = aMidS, float rHighS = 1, float gHighS = 1, float bHighS = 1, float aHighS = 1, float rHighD = rHighS, float gHighD = gHighS, float bHighD = bHighS, float aHighD = aHighS, float rContrast = 1, float gContrast = 1, float bContrast = 1, float aContrast = 1, float rGamma = 1, float gGamma = 1, float bGamma = 1, float aGamma = 1, float rMult = 1, float gMult = 1, float bMult = 1, float aMult = 1, float rAdd = 0, float gAdd = 0, float bAdd = 0, float aAdd = 0, float min = 0, float max = 1);\n"
    "extern image AddMix(image in = 0, image bg = 0, int cm = 1, int preMultiply = 0, float bgExpr = \"HermiteV(x,1,[1,-50,-50]@0,[0,-50,-50]@1)\", float fgExpr = \"HermiteV(x,1,[0,50,50]@0,[1,50,50]@1)\");\n"
    "extern image HueCurves(image in = 0, float rsup_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float gsup_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float bsup_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float rcolor_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float gcolor_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float bcolor_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float saturation = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float lumunance = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float sat_limit = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\");\n"
    "extern image CHue(image in = 0, float rsup_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float gsup_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float bsup_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float rcolor_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float gcolor_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float bcolor_Expr = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float saturation = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float lumunance = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\", float sat_limit = \"HermiteV(xhue,0,[1,0,0]@0,[1,0,0]@0.16,[1,0,0]@0.33,[1,0,0]@0.49,[1,0,0]@0.64,[1,0,0]@0.833,[1,0,0]@1)\");\n"
    "extern image HueKey(image in = 0, int preMultiply = 0, int SpillRemove = 0, float rscolor = 0, float gscolor = 0, float bscolor = 0, float low = 0.1, float rolllow = 0.1, float high = 0.1, float rollhigh = 0.1, float lum = 1, float rolllum = 1, int arithmetic = 0,);\n"
    "extern image CCorrect(image in = 0, float rContrast = 1, float gContrast = 1, float bContrast = 1, float aContrast = 1, float rGamma = 1, float gGamma = 1, float bGamma = 1, float aGamma = 1, float rGain = 1, float gGain = 1, float bGain = 1, float aGain = 1, float rAdd = 0, float gAdd = 0, float bAdd = 0, float aAdd = 0, float rlContrast = 1, float glContrast = 1, float blContrast = 1, float alContrast = 1, float rlGamma = 1, float glGamma = 1, float blGamma = 1, float alGamma = 1, float rlGain = 1, float glGain = 1, float blGain = 1, float alGain = 1, float rlAdd = 0, float glAdd = 0, float blAdd = 0, float alAdd = 0, float rmContrast = 1, float gmContrast = 1, float bmContrast = 1, float amContrast = 1, float rmGamma = 1, float gmGamma = 1, float bmGamma = 1, float amGamma = 1, float rmGain = 1, float gmGain = 1, float bmGain = 1, float amGain = 1, float rmAdd = 0, float gmAdd = 0, float bmAdd = 0, float amAdd = 0, float rhContrast = 1, float ghContrast = 1, float bhContrast = 1, float ahContrast = 1, float rhGamma = 1, float ghGamma = 1, float bhGamma = 1, float ahGamma = 1, float rhGain = 1, float ghGain = 1, float bhGain = 1, float ahGain = 1, float rhAdd = 0, float ghAdd = 0, float bhAdd = 0, float ahAdd = 0, float min = 0, float max = 1);\n";

class ZuxTolveyPlugin : public ZuxPlugin {
public:
    ZuxTolveyPlugin() : ZuxPlugin(ZuiName(" ")) {
        if (status() != 0) return;
        ZuiValue v;
        setStatus(m_cmplr.execute(ZuiScope::getGlobal(), ZuiType::null, v, ZuiName(declarations),
                                  ZuiName(" ")));
    }

private:
    ZuiCmplr m_cmplr;
};

ZuxTolveyPlugin plugin;

} // namespace
