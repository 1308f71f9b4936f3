#pragma once
// cPageScript: the reader of the page description markup that the scrolled panels fill themselves
// from. A file is a sequence of elements "X x Y y W w H h kind ...": kind "T" is a text block
// taken line by line up to a line beginning with ">", kind "I" a picture ("shader TEXTURE size
// IW width IH height" and one more token). Each panel builds its own elements from it; this
// class only cuts the text.
//
// Tokens are the pieces between the separators space, ':', '<', '>' and line feed; runs of
// separators count as one, and the one separator after a piece is taken with it (so a piece that
// ends its line takes the line feed along). Carriage returns and tabs are not separators. The
// text ends at its first zero byte. Keywords compare without regard to case; numbers read as
// atof reads them and must be finite and at most 100,000 in magnitude (outside input: anything
// else ends the reading as an unexpected keyword does); the texture size is an integer from 1 to
// 100,000.

#include <cstddef>
#include <string>

class cPageScript
{
public:
    // The largest magnitude a number of a page file may have (menu units, texels).
    static constexpr double kLimit = 100000.0;

    struct tPiece
    {
        const char* text;
        size_t length;
    };

    // Over a zero-terminated text that outlives the reader. As strtok does, the reader may write
    // a zero over the separator that ended a piece (Terminate): the text is the reader's to cut.
    explicit cPageScript(char* text) : m_at(text) {}

    // The whole of a game file with a zero byte appended (heap, SFREE it); null when it cannot be
    // opened.
    static char* ReadFile(const char* name);

    // The next token; false at the end of the text.
    bool NextToken(tPiece* piece);
    // The next non-empty line piece (up to a line feed).
    bool NextLine(tPiece* piece);
    // Everything up to the next '>', over any number of lines; empty when the '>' comes first.
    bool NextUntilClose(tPiece* piece);

    // "X" x "Y" y "W" w "H" h; false (reading ends) at a missing, misplaced or bad piece, or at a
    // first token beginning with '.'.
    bool ReadPlacement(float* x, float* y, float* w, float* h);
    // A picture's tail: the shader name, "TEXTURE" size, "IW" width, "IH" height; false when any
    // is missing, misplaced or bad.
    bool ReadPicture(std::string* shader, int* textureSize, float* width, float* height);

    // The piece as a zero-terminated text, in place.
    static const char* Terminate(const tPiece& piece)
    {
        const_cast<char*>(piece.text)[piece.length] = 0;
        return piece.text;
    }
    static bool Is(const tPiece& piece, const char* keyword);
    static bool Number(const tPiece& piece, float* value);
    static bool Integer(const tPiece& piece, int* value);

private:
    // strtok over a separator class: 0 tokens, 1 lines, 2 the close mark.
    bool Take(int kind, tPiece* piece);
    bool Keyword(const char* keyword);
    bool KeywordNumber(const char* keyword, float* value);

    char* m_at;
};
