// The prelude of the script language: the start-up code includes it before anything else,
// in the global scope, so every script, plug expression and command line of the process
// sees what it declares. It declares the script functions that the core library exports;
// each is bound by name to the exported C function at its first call.

extern "C" {

// Loading plug-ins (the start-up code loads those of the "startup" directories).
void *loadPlugin(const char *file);

// The process.
void zuExit(int code);
const char *getInstallPath();
const char *getUserFilesPath();
int zucGetAvailableProcessors();
double GetVersionNumber();
double GetBuildDate();
void dumpGlobals();
const char *FindParent(const char *className);

// Texts.
const char *stringf(const char *format, ...);
const char *strsub(const char *text, int start, int length);

// The user-settings registry: SetKey stores pairs of texts key, value (a settings file
// calls it with every pair); GetKey answers a key's value, or the empty text.
void SetKey(const char *text, ....);
const char *GetKey(const char *key);

// Web pages and the documentation, shown in the external browser (sys.webBrowser).
void LaunchBrowser(const char *url);
void LaunchDocBrowser(const char *path);

// Lattice noise, the same for the same arguments everywhere: cnoise a cubic spline,
// gnoise (and noise) a smooth average, lnoise linear; fnoise and turbulence sum octaves of
// sizes halving down to 1; the rnd functions hash their arguments into [0, 1).
double cnoise(float x);
double cnoise2d(float x, float y);
double cnoise3d(float x, float y, float z);
double cnoise4d(float x, float y, float z, float w);
double gnoise(float x);
double gnoise2d(float x, float y);
double gnoise3d(float x, float y, float z);
double gnoise4d(float x, float y, float z, float w);
double noise(float x);
double noise2d(float x, float y);
double noise3d(float x, float y, float z);
double noise4d(float x, float y, float z, float w);
double lnoise(float x);
double lnoise2d(float x, float y);
double lnoise3d(float x, float y, float z);
double lnoise4d(float x, float y, float z, float w);
double fnoise(float x, float size);
double fnoise2d(float x, float y, float xSize, float ySize);
double fnoise3d(float x, float y, float z, float xSize, float ySize, float zSize);
double vfnoise3d(int octaves, float x, float y, float z, float xSize, float ySize, float zSize);
double turbulence(float x, float size);
double turbulence2d(float x, float y, float xSize, float ySize);
double turbulence3d(float x, float y, float z, float xSize, float ySize, float zSize);
double rnd(float a);
double rnd1d(float a, float b);
double rnd2d(float a, float b, float c);
double rnd3d(float a, float b, float c, float d);
double rnd4d(float a, float b, float c, float d, float e);

// Settings of the current script document. The text arguments are plug arguments: a
// quoted text is passed as it is, any other argument (a number, an expression) as its
// source text, which the setting takes as an expression.
typedef const char *__settingText;
void SetTimeRange(curve __settingText range);
void SetTime();
void SetQuality(curve __settingText quality);
void SetMotionBlur(curve __settingText motionBlur, curve __settingText shutterTiming,
                   curve __settingText shutterOffset);
void SetMotionSharpness(curve __settingText sharpness);
void SetProxyScale(curve __settingText scale, curve __settingText ratio);
void SetProxyFilter(curve __settingText filter);
void SetPixelScale(curve __settingText scale, curve __settingText ratio);
void SetFps(curve __settingText framesPerSecond);
void SetFormat(curve __settingText format);
void SetVideoResolution(curve __settingText format);
void SetDefaultWidth(int width);
void SetDefaultHeight(int height);
void SetDefaultBytes(int bytes);
void SetDefaultAspect(float aspect);
void SetTimecodeMode(curve __settingText mode);
void SetVideoHardwareConformMode(int mode);
void SetDefaultViewerAspect(float aspect);
void SetFieldRendering(curve __settingText fieldRendering);
int GetDefaultWidth();
int GetDefaultHeight();
int GetDefaultBytes();
double GetDefaultAspect();

// Image formats, render nodes and timecode modes.
void DefFormatType(const char *name, int width, int height, float aspect, float viewerAspect,
                   float framesPerSecond, const char *timecodeMode);
const char *FormatList();
void DefRenderNode(const char *name, int count);
int DefTimecodeMode(const char *name, int fps, int dropFrames, int dropEvery, int skipEvery);
const char *TimecodeModeList();

// Maths: the C library's functions, and the core's own (angles in degrees).
double sin(double x);
double cos(double x);
double tan(double x);
double asin(double x);
double acos(double x);
double atan(double x);
double atan2(double y, double x);
double sinh(double x);
double cosh(double x);
double tanh(double x);
double exp(double x);
double log(double x);
double log10(double x);
double pow(double x, double y);
double sqrt(double x);
double fabs(double x);
double floor(double x);
double ceil(double x);
double fmod(double x, double y);
double hypot(double x, double y);
double deg(double x);
double rad(double x);
// The core's own log2 and round (halves toward plus infinity), bound to its zuc_log2 and
// zuc_round rather than to the C library's functions of the same names.
double log2(double x);
double round(double x);
double acosd(double x);
double asind(double x);
double atand(double x);
double atan2d(double y, double x);
double cosd(double a);
double sind(double a);
double tand(double a);
double biasedGain(double x, double g, double p);
double clamp(double v, double lo, double hi);
double distance(double x1, double y1, double x2, double y2);
double max(double a, double b);
double min(double a, double b);
double max3(double a, double b, double c);
double min3(double a, double b, double c);

// Image operators of the core: crops, windows and viewports. Each makes its node under the
// current root, feeds it from the given image and answers its output.
image Crop(image In, string left, string bottom, string right, string top);
image Window(image In, string left, string bottom, string xRes, string yRes);
image Viewport(image In, string left, string bottom, string right, string top);

// The image cache: Cache puts an image-cache node of the script behind an image, which keeps
// every frame of it asked for (on disk too with the script's cacheMode 2), and answers its
// output; SetCacheMode sets the cacheMode setting of the operator whose image is given (0
// passes everything through).
image Cache(image In);
void SetCacheMode(image In, int mode);

// The image-cache node that Cache makes, under the name a saved script gives it (its class).
image ZuiICache(image In);

}
