// The table of GL entry points the toolkit's drawing goes through (zuui_gl.h maps the GL
// names onto it); the back end chosen fills it.
#pragma once

#include <GL/gl.h>

// Each call is an indirect one through a pointer read at the moment of the call, so drawing code
// compiles the same for either back end. A new GL call needs a member here, a macro of its GL name
// in zuui_gl.h and a function from each back end.
struct ZuiGLApi {
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*Ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
    void (*DrawBuffer)(GLenum);
    void (*Flush)();
    void (*MatrixMode)(GLenum);
    void (*LoadIdentity)();
    void (*Translatef)(GLfloat, GLfloat, GLfloat);
    void (*PushMatrix)();
    void (*PopMatrix)();
    void (*Enable)(GLenum);
    void (*Disable)(GLenum);
    void (*PixelTransferi)(GLenum, GLint);
    void (*PixelTransferf)(GLenum, GLfloat);
    void (*PixelZoom)(GLfloat, GLfloat);
    void (*PixelStorei)(GLenum, GLint);
    // Has no macro: drawing code reaches it through glWinPos4f, which drops its fourth argument.
    void (*WindowPos3f)(GLfloat, GLfloat, GLfloat);
    void (*DrawPixels)(GLsizei, GLsizei, GLenum, GLenum, const GLvoid*);
    void (*Color3ub)(GLubyte, GLubyte, GLubyte);
    void (*Color4ub)(GLubyte, GLubyte, GLubyte, GLubyte);
    void (*ClearColor)(GLclampf, GLclampf, GLclampf, GLclampf);
    void (*Clear)(GLbitfield);
    void (*Begin)(GLenum);
    void (*End)();
    void (*Vertex2i)(GLint, GLint);
    void (*Vertex2f)(GLfloat, GLfloat);
    void (*Vertex2fv)(const GLfloat*);
    void (*LineStipple)(GLint, GLushort);
    void (*Recti)(GLint, GLint, GLint, GLint);
    void (*RasterPos2f)(GLfloat, GLfloat);
    void (*ListBase)(GLuint);
    // GL adds the ListBase value to each number given: base 1000 and byte 65 run list 1065.
    void (*CallLists)(GLsizei, GLenum, const GLvoid*);
    void (*LoadMatrixf)(const GLfloat*);
    void (*Scissor)(GLint, GLint, GLsizei, GLsizei);
    void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*);
    void (*ReadBuffer)(GLenum);
    void (*Finish)();
};

// Only declared here; one source file must define it.
extern "C" ZuiGLApi zuiGL;
