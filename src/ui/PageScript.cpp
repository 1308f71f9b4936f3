/*
 * Cuts a zero-terminated page text into pieces and checks them as keywords, numbers and element
 * heads. The three public cutters go through Take, which moves the single cursor m_at forward, so
 * the order of calls is the parse itself, and a read that fails does not give back the tokens it
 * consumed. Pieces point into the caller's text instead of copying it, so they last only as long
 * as that text.
 */
#include "ui/PageScript.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace
{
// Separator classes: tokens, lines, the close mark.
bool IsSeparator(int kind, unsigned char c)
{
    switch (kind)
    {
    case 0:
        return c == ' ' || c == ':' || c == '<' || c == '>' || c == '\n';
    case 1:
        return c == '\n';
    default:
        return c == '>';
    }
}

// The piece as a zero-terminated text, in a local buffer when it fits.
class cPieceText
{
public:
    explicit cPieceText(const cPageScript::tPiece& piece)
    {
        // Strictly less, to leave room for the zero: 63 characters fit the local buffer, 64 go to
        // the string.
        if (piece.length < sizeof m_local)
        {
            for (size_t i = 0; i < piece.length; ++i)
                m_local[i] = piece.text[i];
            m_local[piece.length] = 0;
            m_text = m_local;
        }
        else
        {
            m_long.assign(piece.text, piece.length);
            m_text = m_long.c_str();
        }
    }
    // Points into this object, so the text must not be used after the object is gone.
    const char* c_str() const { return m_text; }

private:
    char m_local[64];
    std::string m_long;
    const char* m_text;
};
} // namespace

char* cPageScript::ReadFile(const char* name)
{
    GUARD("cPageScript::ReadFile");
    cFile* file = g_fileManager && name ? g_fileManager->Open(name) : nullptr;
    if (!file)
        return nullptr;
    char* text = nullptr;
    try
    {
        const int size = file->GetSize();
        const int length = size > 0 ? size : 0;
        text = static_cast<char*>(SMALLOC(size_t(length) + 1));
        const int read = length > 0 ? file->Read(text, length) : 0;
        // The zero goes after the bytes really read; a failed, empty or impossible read count
        // gives an empty text, not null.
        text[read > 0 && read <= length ? read : 0] = 0;
    }
    catch (...)
    {
        // Buffer and file are both released here because the exception goes on to the caller, who
        // has no pointer to either.
        if (text)
            SFREE(text);
        SDELETE(file);
        throw;
    }
    SDELETE(file);
    return text;
    UNGUARD;
}

bool cPageScript::Take(int kind, tPiece* piece)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(m_at);
    // A text block's own '>' closes it even when the block is empty: skipping it as a separator
    // would run the block on into the elements after it.
    if (kind != 2)
        while (*p && IsSeparator(kind, *p))
            ++p;
    // The cursor rests on the zero byte, so further calls keep returning false.
    if (!*p)
    {
        m_at = reinterpret_cast<char*>(p);
        return false;
    }
    // Cutting "X 12" as tokens gives "X" with length 1 and leaves the cursor on '1'; the next call
    // gives "12" and leaves it on the final zero.
    unsigned char* start = p;
    while (*p && !IsSeparator(kind, *p))
        ++p;
    piece->text = reinterpret_cast<const char*>(start);
    piece->length = size_t(p - start);
    // The separator that ends the piece goes with it (and may be overwritten by Terminate).
    m_at = reinterpret_cast<char*>(*p ? p + 1 : p);
    return true;
}

bool cPageScript::NextToken(tPiece* piece)
{
    return Take(0, piece);
}

bool cPageScript::NextLine(tPiece* piece)
{
    return Take(1, piece);
}

bool cPageScript::NextUntilClose(tPiece* piece)
{
    return Take(2, piece);
}

bool cPageScript::Is(const tPiece& piece, const char* keyword)
{
    size_t i = 0;
    for (; i < piece.length; ++i)
    {
        // The keyword ended first, as with piece "XY" against "X"; stopping here also keeps the
        // loop from reading past the keyword.
        if (!keyword[i])
            return false;
        const int a = static_cast<unsigned char>(piece.text[i]);
        const int b = static_cast<unsigned char>(keyword[i]);
        if (a != b && !(a >= 'a' && a <= 'z' && a - 'a' + 'A' == b) &&
            !(a >= 'A' && a <= 'Z' && a - 'A' + 'a' == b))
            return false;
    }
    // The piece may be only the start of the keyword: "TEX" does not match "TEXTURE".
    return keyword[i] == 0;
}

bool cPageScript::Number(const tPiece& piece, float* value)
{
    const cPieceText text(piece);
    const double v = atof(text.c_str());
    // The finite test is needed because atof accepts "nan", which would pass the magnitude
    // comparison. On failure the caller's value is untouched.
    if (!std::isfinite(v) || std::fabs(v) > kLimit)
        return false;
    *value = float(v);
    return true;
}

bool cPageScript::Integer(const tPiece& piece, int* value)
{
    const cPieceText text(piece);
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long v = strtol(text.c_str(), nullptr, 10);
    // The lower bound also rejects a piece without digits, which strtol reads as 0.
    if (errno == ERANGE || v < 1 || v > long(kLimit))
        return false;
    *value = int(v);
    return true;
}

bool cPageScript::Keyword(const char* keyword)
{
    tPiece piece;
    // The token is consumed even when it does not match.
    return NextToken(&piece) && Is(piece, keyword);
}

bool cPageScript::KeywordNumber(const char* keyword, float* value)
{
    tPiece piece;
    return Keyword(keyword) && NextToken(&piece) && Number(piece, value);
}

bool cPageScript::ReadPlacement(float* x, float* y, float* w, float* h)
{
    tPiece piece;
    // A '.' where an element would start ends the page quietly.
    if (!NextToken(&piece) || piece.text[0] == '.' || !Is(piece, "X"))
        return false;
    // The chain reads strictly left to right and stops at the first failure, so earlier outputs
    // may already be written when it returns false.
    return NextToken(&piece) && Number(piece, x) && KeywordNumber("Y", y) &&
           KeywordNumber("W", w) && KeywordNumber("H", h);
}

bool cPageScript::ReadPicture(std::string* shader, int* textureSize, float* width, float* height)
{
    tPiece piece;
    if (!NextToken(&piece))
        return false;
    // Copied, so the name does not depend on the page text staying in memory.
    shader->assign(piece.text, piece.length);
    return Keyword("TEXTURE") && NextToken(&piece) && Integer(piece, textureSize) &&
           KeywordNumber("IW", width) && KeywordNumber("IH", height);
}
