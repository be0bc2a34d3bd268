// Frame names, frame lists and file-name prefix remapping.
//
// FLreplaceframe makes the file name of one frame from a pattern with frame placeholders:
// '#' (four digits), a run of '@' (as many digits as '@'), a single '@' (the frame as it is,
// up to four decimals) or a printf conversion restricted to flags, a width and a precision
// below 100 and one of d i u o x X e E f F g G. Arithmetic written next to a placeholder
// ("10+#", "#*2", "{#/2+1}") is applied to the frame first. FLsequence reads a frame list
// ("1-10x3,20 25/30"). Both hand back malloc'ed memory that the caller frees with FLfree
// (or free).
#pragma once

// The file name of `frame`; never null.
char* FLreplaceframe(const char* name, float frame);
// The frames of a frame list: their count. With a non-null list the new array goes to
// *list (null when there are none), else it is freed. A list longer than 10000000 frames is
// refused: 0, with the error recorded.
int FLsequence(const char* text, float** list);
void FLfree(void* p);

// The value of a frame-arithmetic text: numbers, + - * / and parentheses, evaluated in
// single precision; -1 when the text cannot be read.
double FLframeexpr(const char* text);

// One remapping of a file-name prefix. The remappings form one process-wide list in the
// order they were added; FLfile::open applies the first that matches to every name.
class FLpremap {
public:
    FLpremap(const char* from, const char* to);
    ~FLpremap();
    FLpremap(const FLpremap&) = delete;
    FLpremap& operator=(const FLpremap&) = delete;

    // A new text (malloc'ed): the name with the first matching prefix replaced, or a copy.
    static char* remap(const char* name);

private:
    FLpremap* m_next;
    FLpremap* m_prev;
    char* m_from;
    char* m_to;
    int m_fromLength;
    int m_toLength;
};
