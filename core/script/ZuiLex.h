// ZuiLex is the lexer of the script language: it cuts script text into tokens for the
// compiler, which is derived from it. Every token carries the name of its source, its line
// and its column, and the lexer keeps where each line of its text starts, so that located
// messages ("%L" directives) find the lexer reading a source by its name, count the error or
// warning there (and in every lexer that included it) and print the offending line with a
// marker under the column. A lexer can open a nested lexer on an included file; the end of
// that file comes back as a token of its own, "end of include".
//
// Besides reading tokens it owns the character classes of the language and the text
// services the rest of the system relies on: decoding and encoding of quoted string
// literals, turning any text into a valid identifier, and renaming an identifier inside
// expression text (node names and the expressions that refer to them).
#pragma once

#include "ZuiName.h"
#include "ZuiToken.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

class ZuiLex {
public:
    // Character classes: map[c] holds the class bits of the byte c. Bytes 128 to 255 belong
    // to no class.
    enum CharClass : unsigned char {
        Blank = 0x01,    // tab, vertical tab, form feed, carriage return, control-Z, space
        LineEnd = 0x02,  // line feed
        Letter = 0x04,   // A-Z, a-z and '_'
        Digit = 0x08,    // 0-9
        HexDigit = 0x10, // 0-9, A-F, a-f
        OctDigit = 0x20, // 0-7
        Punct = 0x40,    // printable characters that are neither letters, digits nor space
    };
    static const std::array<unsigned char, 256> map;

    // No text: the token is "end of input" with no source name. The lexer joins the
    // process-wide list of live lexers, newest first.
    ZuiLex();
    // Leaves the list of live lexers, then unload().
    ~ZuiLex();
    ZuiLex(const ZuiLex&) = delete;
    ZuiLex& operator=(const ZuiLex&) = delete;

    // Deletes the nested lexers (open and finished), frees the loaded file and clears the
    // error and warning counts.
    void unload();
    // Reads text, which is not copied (names live for the whole process), under the source
    // name given. The text ends at its first zero byte. The current token becomes "invalid"
    // with no position.
    void setSource(const ZuiName& text, const ZuiName& name);
    // Loads a whole file and reads it under the file's name: 0 when it was loaded. A file
    // that cannot be read is an error message, counted here, and leaves no text (-1).
    int setSource(const char* fileName);
    const char* getSource() const { return m_source; }
    const ZuiName& getSourceName() const { return m_sourceName; }

    // Reads the next token into the current token; answers 0. After the last token of the
    // text comes "end of input", again on every further call.
    int getToken();
    // The same, and copies the token out.
    int getToken(ZuiToken& out);
    const ZuiToken& getCurrentToken() const { return m_token; }

    // Opens a nested lexer on a file, inside the innermost include that is open. Its tokens
    // come through this lexer; its end is one "end of include" token.
    void include(const char* fileName);
    // Goes back to an earlier position of the text being read (of the open include, when
    // there is one) and reads the token there again. A position of another source is the
    // error "unexpected end of file"; one without line or column an internal error.
    void pushBack(const ZuiSrc& position);

    // The newest live lexer reading the source of that name, or null.
    static ZuiLex* find(const ZuiName& name);

    // Counts added here and in every includer up the chain. Messages of code running on
    // worker threads count here too (an error while a per-pixel expression runs), so the
    // counts are atomic.
    void incError(unsigned n);
    void incWarning(unsigned n);
    unsigned getErrors() const { return m_nErrors.load(std::memory_order_relaxed); }
    unsigned getWarnings() const { return m_nWarnings.load(std::memory_order_relaxed); }

    // Prints the source line of a position of this lexer's text, two blanks before it and
    // tabs expanded to multiples of 8 columns, then a '^' under the position's column.
    // Nothing for a null stream, a position without line or column, or one that lies
    // outside the text.
    void errorLine(const ZuiSrc& position, FILE* out) const;
    // The byte offset in this lexer's text of a position read from it, or -1 when the
    // position lies outside the lines read so far.
    long offsetOf(const ZuiSrc& position) const;
    // The length of the text (up to its first zero byte).
    size_t getLength() const { return size_t(m_end - m_source); }

    // The position just after a token: its text may span lines.
    static ZuiSrc endOf(const ZuiToken& token);

    // Decodes a quoted literal token (double or single quotes, or none) up to its closing
    // quote, replacing its escapes. Out is the literal's own text when decoding changes
    // nothing; otherwise the decoded bytes, zero bytes included. Bad escapes are located
    // messages at the literal.
    static void processString(ZuiName& out, const ZuiToken& literal);
    // The inverse: escapes a text so that it reads back unchanged from between double
    // quotes. No quotes are added.
    static ZuiName unprocessString(const ZuiName& text);
    // A valid identifier, neither a reserved word nor the name of a type of the global
    // scope, made from any text.
    static ZuiName idString(const ZuiName& text);
    // The text with every whole-identifier occurrence of oldId outside string and character
    // literals replaced by newId.
    static ZuiName idSubstitute(const ZuiName& text, const ZuiName& oldId, const ZuiName& newId);

protected:
    ZuiToken m_token;

private:
    // Reads one token of this lexer's own text.
    void readToken();
    void readNumber(const char* start);
    // Counts the line feed at p: the next line starts after it.
    void newLine(const char* p);
    ZuiSrc positionOf(const char* p) const;
    void setToken(ZuiId id, const char* start, const char* end, bool ownText);

    const char* m_cursor; // null when there is no text
    const char* m_source;
    const char* m_end;       // the first zero byte of the text
    char* m_buffer;          // a loaded file, owned
    const char* m_lineStart; // start of the current line
    unsigned m_line;
    std::atomic<unsigned> m_nErrors;
    std::atomic<unsigned> m_nWarnings;
    ZuiLex* m_nextLexer;
    ZuiLex* m_includer;
    ZuiLex* m_included;
    ZuiLex* m_finished; // nested lexers whose files have ended, kept for their lines
    ZuiLex* m_nextFinished;
    ZuiName m_sourceName;
    // Offsets of the starts of the lines met so far; line n starts at m_lineStarts[n - 1].
    std::vector<unsigned> m_lineStarts;
};
