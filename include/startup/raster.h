// The rasteriser's calls: script code (the source of an XGLRender node) draws with them on
// the current context. Each answers 0, or -1 after a message. Primitive types for xglBegin:
// 1 points, 2 lines, 10 polygon (contours by the even-odd rule), 11 Bezier outline (3n+1
// vertices per contour). Matrix modes: 0 model-view, 1 projection, 2 a third stack. Colours
// are not premultiplied; every transform step multiplies from the left.

extern "C" {

int xglPushContext(void *context);
int xglPopContext();

int xglBegin(int type);
int xglEnd();
int xglVertex2f(float x, float y);
int xglVertex2v(float *v);
int xglVertex3f(float x, float y, float z);
int xglVertex3v(float *v);
int xglNextContour();
int xglPoint2f(float x, float y);
int xglPointSize(float size);
int xglColor3f(float r, float g, float b);
int xglColor4f(float r, float g, float b, float a);
int xglFlush();
int xglAccum(int op, float value);

int xglMatrixMode(int mode);
int xglLoadIdentity();
int xglPushMatrix();
int xglPopMatrix();
int xglMultMatrix(float *m);
int xglTranslatef(float x, float y, float z);
int xglScalef(float x, float y, float z);
int xglRotatef(float angle, float x, float y, float z);
int xglPerspective(float fov, float aspect, float x0, float y0, float x1, float y1);

// Text: a font by name (or its file's base name, any case) at a size in object units; the
// alignment bits 1 centre, 2 right, 4 bottom, 8 vertical centre, 16 top; the line spacing in
// multiples of the size; extra advance per character in thousandths of an em; the flatness
// of curves (quality 0 to 1); the text position; a string drawn there. xglFontList names
// every font found on the font path, joined by "|".
int xglFont(const char *name, float xSize, float ySize);
int xglFontAlignment(int bits);
int xglFontLeading(float leading);
int xglFontKerning(float kerning);
int xglFontQuality(float quality);
int xglCMove2f(float x, float y);
int xglString(const char *text);
const char *xglFontList();

}
