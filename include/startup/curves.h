// Animation curves: the interpolators, the curve types that bind them, and the built-ins
// that curve texts and curve files use.
//
// A curve text calls an interpolator with the position, the cycle mode and the keys:
// value@frame for the two-number types, [value,left,right]@frame for Hermite. The V form
// names its position ("LinearV(x,0,...)"); the plain form ("Linear(0,...)") is a curve of
// time, so the current time reaches it as an implicit argument. Each call passes the count
// of its arguments first; a missing key is passed as null and skipped.

extern "C" {

float Linear(implicit float time, int cycle, float *key = 0, ....);
float LinearV(float x, int cycle, float *key = 0, ....);
float LinearLTan(float *key = 0, ....);
float LinearRTan(float *key = 0, ....);
float Step(implicit float time, int cycle, float *key = 0, ....);
float StepV(float x, int cycle, float *key = 0, ....);
float StepLTan(float *key = 0, ....);
float StepRTan(float *key = 0, ....);
float Hermite(implicit float time, int cycle, float *key = 0, ....);
float HermiteV(float x, int cycle, float *key = 0, ....);
float HermiteLTan(float *key = 0, ....);
float HermiteRTan(float *key = 0, ....);
float CSpline(implicit float time, int cycle, float *key = 0, ....);
float CSplineV(float x, int cycle, float *key = 0, ....);
float CSplineLTan(float *key = 0, ....);
float CSplineRTan(float *key = 0, ....);
float JSpline(implicit float time, int cycle, float *key = 0, ....);
float JSplineV(float x, int cycle, float *key = 0, ....);
float JSplineLTan(float *key = 0, ....);
float JSplineRTan(float *key = 0, ....);
float NSpline(implicit float time, int cycle, float *key = 0, ....);
float NSplineV(float x, int cycle, float *key = 0, ....);
float NSplineLTan(float *key = 0, ....);
float NSplineRTan(float *key = 0, ....);

// Registers a curve type: its name, the numbers per key (frame included) and how many keys
// around the position a curve node hands to the interpolator (at most 5).
void DefCurveType(const char *name, int kind, int window);

// Used while a curve node reads its text: the curve's handle, the cycle mode, the keys.
int GetCurveKeys2(int handle, int cycle, float *key = 0, ....);
int GetCurveKeys4(int handle, int cycle, float *key = 0, ....);
double GetVExpr(int handle, const char *text);

// The formats of the curve files, joined with "|", for file browsers.
const char *CRFormatList();
const char *CWFormatList();

}

// Windows of 5 keep the neighbours that the spline tangents of a segment need.
DefCurveType("Linear", 2, 3);
DefCurveType("Hermite", 4, 3);
DefCurveType("CSpline", 2, 5);
DefCurveType("JSpline", 2, 5);
DefCurveType("NSpline", 2, 5);
DefCurveType("Step", 2, 3);
