// The GL calls of the interface's drawing code, through one table that the back end fills
// when it is chosen: headless, a recorder and raster of the toolkit's own (each top-level
// window an RGBA framebuffer and a log); on a display, the GL library. Drawing code includes
// this header, never <GL/gl.h> alone, and makes the GL calls by their usual names. It must be
// the last GL header included.
#pragma once

#include <GL/gl.h>

#include "zuui_gl_api.h"

#define glViewport zuiGL.Viewport
#define glOrtho zuiGL.Ortho
#define glDrawBuffer zuiGL.DrawBuffer
#define glFlush zuiGL.Flush
#define glMatrixMode zuiGL.MatrixMode
#define glLoadIdentity zuiGL.LoadIdentity
#define glTranslatef zuiGL.Translatef
#define glPushMatrix zuiGL.PushMatrix
#define glPopMatrix zuiGL.PopMatrix
#define glEnable zuiGL.Enable
#define glDisable zuiGL.Disable
#define glPixelTransferi zuiGL.PixelTransferi
#define glPixelTransferf zuiGL.PixelTransferf
#define glPixelZoom zuiGL.PixelZoom
#define glPixelStorei zuiGL.PixelStorei
#define glDrawPixels zuiGL.DrawPixels
#define glColor3ub zuiGL.Color3ub
#define glColor4ub zuiGL.Color4ub
#define glClearColor zuiGL.ClearColor
#define glClear zuiGL.Clear
#define glBegin zuiGL.Begin
#define glEnd zuiGL.End
#define glVertex2i zuiGL.Vertex2i
#define glVertex2f zuiGL.Vertex2f
#define glVertex2fv zuiGL.Vertex2fv
#define glLineStipple zuiGL.LineStipple
#define glRecti zuiGL.Recti
#define glRasterPos2f zuiGL.RasterPos2f
#define glListBase zuiGL.ListBase
#define glCallLists zuiGL.CallLists
#define glLoadMatrixf zuiGL.LoadMatrixf
#define glScissor zuiGL.Scissor
#define glReadPixels zuiGL.ReadPixels
#define glReadBuffer zuiGL.ReadBuffer
#define glFinish zuiGL.Finish

// The raster position in window coordinates (GL 1.4 glWindowPos3f); every caller passes w 1.
inline void glWinPos4f(GLfloat x, GLfloat y, GLfloat z, GLfloat) {
    zuiGL.WindowPos3f(x, y, z);
}

inline void glDisableScissor() {
    zuiGL.Disable(GL_SCISSOR_TEST);
}
