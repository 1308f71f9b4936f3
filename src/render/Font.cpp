/*
 * Reads a bitmap font from a binary file, measures strings with its metrics and draws them. Load
 * opens the file and LoadFromFile parses it; Text then walks a string with a pen and hands each
 * glyph to DrawGlyph, which passes a sprite to the renderer. The 3D calls turn a world point into
 * a pixel position and a scale, then go through the same 2D code. Measuring and drawing read the
 * same scale members, so a caller sets the scale before either. Until a shader is loaded,
 * m_nShader is -1 and the drawing calls return at once.
 */
#include "render/Font.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "foundation/math/Matrix4.h"
#include "render/Render.h"
#include "render/ShaderManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr size_t kMagicSize = 4;
constexpr size_t kValuesSize = 7 * 4; // the seven uint32 values after the shader name
// One packed record: character code (1 byte), x (2), y (2), left (1) and width (1).
constexpr size_t kGlyphSize = 7;

// Built byte by byte because the values follow a name of any length and may lie at an unaligned
// address. Each byte is widened before its shift, so the top one cannot run into a sign bit. The
// bytes 00 01 00 00 give 256.
uint32_t ReadFontU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Restores a font's scales when it goes, whatever way the call ends.
class cScaleGuard
{
public:
    // The scales are taken at construction, so the guard must be made before they are multiplied.
    explicit cScaleGuard(cFont& font) : m_font(font), m_x(font.m_fScaleX), m_y(font.m_fScaleY) {}
    ~cScaleGuard()
    {
        m_font.m_fScaleX = m_x;
        m_font.m_fScaleY = m_y;
    }

private:
    // A reference, so the guard must not outlive the font.
    cFont& m_font;
    float m_x, m_y;
};
} // namespace

// The texture sizes start at 0, which the divisions by size minus one never meet: they run only
// once a shader is loaded.
cFont::cFont()
    : m_nShader(-1), m_fCellWidth(0.0f), m_fCellHeight(0.0f), m_fSpaceWidth(0.0f), m_fSpacing(0.0f),
      m_fLineGap(0.0f), m_fScaleX(1.0f), m_fScaleY(1.0f), m_colour(0xFFFFFFFF), m_fSize3D(1.0f),
      m_nTextureWidth(0), m_nTextureHeight(0), m_glyphs()
{
}

cFont::~cFont()
{
    GUARD("cFont::~cFont");
    // The manager may be gone before the font; there is then nothing to give the reference back
    // to.
    if (shaderManager && m_nShader != -1)
        shaderManager->DeleteShader(m_nShader);
    UNGUARD;
}

int cFont::Load(const char* name)
{
    GUARD("cFont::Load");
    // A font that holds a shader number expects that slot to be filled still; an empty one means
    // the reference counts went wrong elsewhere.
    if (m_nShader != -1 && (!shaderManager || !shaderManager->GetShader(m_nShader)))
        cDebugSystem::AssertHelper("shaderManager->m_shader[shader]!=NULL", __FILE__, __LINE__);
    // A null name or a missing file manager ends like a file that cannot be opened, with 0.
    cFile* file = g_fileManager && name ? g_fileManager->Open(name) : nullptr;
    if (!file)
        return 0;
    int result = 0;
    try
    {
        result = LoadFromFile(file);
    }
    catch (...)
    {
        // An exception from the parser would otherwise leave the file open.
        SDELETE(file);
        throw;
    }
    SDELETE(file);
    return result;
    UNGUARD;
}

// The layout is "SFNT", the shader name with its terminating zero, seven little-endian uint32
// values, then glyph records up to the end of the file.
int cFont::LoadFromFile(cFile* file)
{
    GUARD("cFont::LoadFromFile");
    const int fileSize = file->GetSize();
    const size_t size = fileSize > 0 ? size_t(fileSize) : 0;
    // An empty file still gets a one-byte block, so the pointer arithmetic below has a real buffer
    // to start from.
    uint8_t* buffer = static_cast<uint8_t*>(SMALLOC(size ? size : 1));
    // A negative read result counts as nothing read. From here on the checks use `got`, not the
    // file size, so a short read is caught as well.
    const size_t got = size ? size_t(std::max(0, file->Read(buffer, int(size)))) : 0;

    // The whole header must be there before anything is taken from it.
    const uint8_t* nul = got > kMagicSize ? static_cast<const uint8_t*>(memchr(buffer + kMagicSize, 0, got - kMagicSize))
                                          : nullptr;
    // Offset of the first value. With a three-letter name the zero is at offset 7 and the values
    // start at 8, so the file needs at least 36 bytes.
    const size_t values = nul ? size_t(nul - buffer) + 1 : 0;
    // The order matters: the magic is compared only when four bytes are there, and the subtraction
    // cannot wrap once a terminator has been found inside the data.
    if (got < kMagicSize || memcmp(buffer, "SFNT", kMagicSize) != 0 || !nul || got - values < kValuesSize)
    {
        SFREE(buffer);
        return -1;
    }
    // The values are, in order, cell width, cell height, space width, spacing, line gap, texture
    // width and texture height, four bytes each; the last two therefore sit at 20 and 24.
    const uint8_t* v = buffer + values;
    const uint32_t textureWidth = ReadFontU32(v + 20), textureHeight = ReadFontU32(v + 24);
    // The texture coordinates divide by the size minus one.
    if (textureWidth < 2 || textureHeight < 2 || textureWidth > 0x7FFFFFFF || textureHeight > 0x7FFFFFFF)
    {
        SFREE(buffer);
        return -1;
    }

    int shader = -1;
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        shader = shaderManager->LoadShader(reinterpret_cast<const char*>(buffer + kMagicSize));
        shaderManager->EndShadersLoad();
    }
    if (shader == -1)
    {
        SFREE(buffer);
        return 0;
    }
    // The old shader goes back once the new one holds its own reference.
    if (m_nShader != -1 && shaderManager)
        shaderManager->DeleteShader(m_nShader);
    // The members change only from here on, after the last failing return, so a refused file
    // cannot leave a mixture of two fonts.
    m_nShader = shader;
    m_fCellWidth = float(ReadFontU32(v));
    m_fCellHeight = float(ReadFontU32(v + 4));
    m_fSpaceWidth = float(ReadFontU32(v + 8));
    m_fSpacing = float(ReadFontU32(v + 12));
    m_fLineGap = float(ReadFontU32(v + 16));
    m_nTextureWidth = int32_t(textureWidth);
    m_nTextureHeight = int32_t(textureHeight);
    // Characters the new file does not list must not keep the old font's cells; a zero width marks
    // them as missing.
    memset(m_glyphs, 0, sizeof m_glyphs);
    // Stops when less than a whole record is left: 20 remaining bytes give two glyphs and the last
    // 6 are ignored.
    for (const uint8_t* g = v + kValuesSize; size_t(buffer + got - g) >= kGlyphSize; g += kGlyphSize)
    {
        const int code = g[0];
        // Keeps the index within 0 to 94. When a code comes twice, the later record wins.
        if (code < FONT_FIRST_CHAR || code > FONT_LAST_CHAR)
            continue;
        tFontGlyph& glyph = m_glyphs[code - FONT_FIRST_CHAR];
        glyph.x = uint16_t(g[1] | g[2] << 8);
        glyph.y = uint16_t(g[3] | g[4] << 8);
        glyph.left = g[5];
        glyph.width = g[6];
    }
    SFREE(buffer);
    return 1;
    UNGUARD;
}

// --- 2D ---

void cFont::Char(float x, float y, int c)
{
    GUARD("cFont::Char");
    // A space has no glyph record and would index the table at -1, so it is turned away together
    // with the control characters.
    if (c <= ' ' || c > FONT_LAST_CHAR || m_nShader == -1 || !render)
        return;
    DrawGlyph(x, y, m_glyphs[c - FONT_FIRST_CHAR], 1.0f / float(m_nTextureWidth - 1),
              1.0f / float(m_nTextureHeight - 1));
    UNGUARD;
}

void cFont::DrawGlyph(float x, float y, const tFontGlyph& glyph, float du, float dv)
{
    // The callers have already checked the renderer and the shader; only a missing glyph is caught
    // here.
    if (glyph.width == 0)
        return;
    tRenderRect rect;
    // The sprite covers the whole cell, not just the glyph's advance. With the pen at 100, left 2,
    // a 16 pixel cell and scale 1.5, it runs from 97 to 121.
    rect.x0 = x - float(glyph.left) * m_fScaleX;
    rect.y0 = y;
    rect.x1 = rect.x0 + m_fCellWidth * m_fScaleX;
    rect.y1 = y + m_fCellHeight * m_fScaleY;
    // The scale is one over the texture size minus one, as the atlases were laid out for.
    tTextureRect uv;
    // For a texture 257 wide du is 1/256, so a 16 texel cell at x 32 maps to 0.125 to 0.1875.
    uv.uL = float(glyph.x) * du;
    uv.uR = (float(glyph.x) + m_fCellWidth) * du;
    uv.vT = float(glyph.y) * dv;
    uv.vB = (float(glyph.y) + m_fCellHeight) * dv;
    render->DrawSprite(rect, uv, m_nShader, m_colour);
}

void cFont::Text(float x, float y, const char* text)
{
    GUARD("cFont::Text");
    if (!text)
        return;
    if (m_nShader == -1 || !render)
        return;
    const float du = 1.0f / float(m_nTextureWidth - 1), dv = 1.0f / float(m_nTextureHeight - 1);
    float pen = x;
    // Read as unsigned, since a byte above 127 could otherwise turn negative.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        const int c = *p;
        // A tab is a fixed advance of four spaces, not a jump to a column: space width 6 and
        // spacing 1 give 28 pixels at scale 1.
        if (c == '\t')
            pen += 4.0f * (m_fSpacing + m_fSpaceWidth) * m_fScaleX;
        else if (c == '\n')
        {
            pen = x;
            y += (m_fLineGap + m_fCellHeight) * m_fScaleY;
        }
        else if (c == '\r')
            pen = x;
        else if (c == ' ')
            pen += (m_fSpacing + m_fSpaceWidth) * m_fScaleX;
        else if (c >= FONT_FIRST_CHAR && c <= FONT_LAST_CHAR)
        {
            const tFontGlyph& glyph = m_glyphs[c - FONT_FIRST_CHAR];
            DrawGlyph(pen, y, glyph, du, dv);
            // A missing glyph has width 0 and still moves the pen by the spacing.
            pen += (float(glyph.width) + m_fSpacing) * m_fScaleX;
        }
    }
    UNGUARD;
}

void cFont::TextF(float x, float y, const char* format, ...)
{
    GUARD("cFont::TextF");
    if (!format)
        return;
    char text[FONT_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Text(x, y, text);
    UNGUARD;
}

// --- widths ---

float cFont::GetCharWidth(int c) const
{
    if (c < ' ' || c > FONT_LAST_CHAR)
        return 0.0f;
    if (c == ' ')
        return m_fSpaceWidth * m_fScaleX;
    return float(m_glyphs[c - FONT_FIRST_CHAR].width) * m_fScaleX;
}

// The spacing is counted after the last character too, as the pen in Text moves: two glyphs of
// width 8 with spacing 1 at scale 2 give 36. Tabs and line breaks add nothing here.
float cFont::GetTextWidth(const char* text) const
{
    if (!text)
        return 0.0f;
    float sum = 0.0f;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        const int c = *p;
        if (c == ' ')
            sum += (m_fSpaceWidth + m_fSpacing) * m_fScaleX;
        else if (c >= FONT_FIRST_CHAR && c <= FONT_LAST_CHAR)
            sum += (float(m_glyphs[c - FONT_FIRST_CHAR].width) + m_fSpacing) * m_fScaleX;
    }
    return sum;
}

// Both break searches start on a cache line: the speed of their short loops otherwise moved by a
// third with wherever the linker happened to place them.
__attribute__((aligned(64))) int cFont::Check(const char* text, float width, int* position) const
{
    // The sum is made of GetCharWidth's terms, so spacing between characters does not count
    // towards the limit. Null text is treated as empty and fits.
    int at = 0, lastSpace = -1;
    float sum = 0.0f;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (;; ++at)
    {
        const int c = p[at];
        if (c == 0)
        {
            if (position)
                *position = at;
            return 1;
        }
        // Noted before the overflow test, so a space that itself overflows becomes the break.
        if (c == ' ')
            lastSpace = at;
        sum += GetCharWidth(c);
        // An exact fit passes. With letters of 10 and a space of 5, "ab cd" in 30 reaches 35 at
        // 'c' and breaks at 2; "abcd" has no space and breaks at 3. The position is 0 when even
        // the first character is too wide, so a wrapping loop must make its own progress.
        if (sum > width)
        {
            if (position)
                *position = lastSpace != -1 ? lastSpace : at;
            return 0;
        }
    }
}

__attribute__((aligned(64))) int cFont::Check(const char* text, float width, int* position,
                                              float* partWidth) const
{
    // GetCharWidth's and GetTextWidth's terms (the same products, so the same sums), chosen per
    // byte before the two sums take them: the sums' own adds are the walk's critical path, and a
    // selection folded into them (a product or nothing) lengthened every step. Bytes outside the
    // font add nothing to either sum, which leaves a sum as it was bit for bit; the spacing
    // counts in the part only.
    const float scale = m_fScaleX, spacing = m_fSpacing;
    const float spaceTerm = m_fSpaceWidth * scale, spacePart = (m_fSpaceWidth + spacing) * scale;
    int at = 0, lastSpace = -1;
    float sum = 0.0f, part = 0.0f, partAtSpace = 0.0f;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (;; ++at)
    {
        const int c = p[at];
        if (c == 0)
        {
            if (position)
                *position = at;
            if (partWidth)
                *partWidth = part;
            return 1;
        }
        float term = 0.0f, partTerm = 0.0f;
        if (c == ' ')
        {
            lastSpace = at;
            // Taken before the space's own term is added, because the part ends in front of the
            // space.
            partAtSpace = part;
            term = spaceTerm;
            partTerm = spacePart;
        }
        else if (c > ' ' && c <= FONT_LAST_CHAR)
        {
            const float w = float(m_glyphs[c - FONT_FIRST_CHAR].width);
            term = w * scale;
            partTerm = (w + spacing) * scale;
        }
        sum += term;
        if (sum > width)
        {
            if (position)
                *position = lastSpace != -1 ? lastSpace : at;
            if (partWidth)
                *partWidth = lastSpace != -1 ? partAtSpace : part;
            return 0;
        }
        // Added after the overflow test, so the character that did not fit is not in the part.
        part += partTerm;
    }
}

// --- 3D ---

bool cFont::Project(const cVector3& position, float* sx, float* sy, float* fx, float* fy) const
{
    if (!render)
        return false;
    const cCamera& camera = render->m_camera;
    cVector3 view;
    TransformPoint(position, camera.m_mView, view);
    // Points nearer than the near plane are refused before the divisions by depth below. Points
    // off to the side still count as projected and get positions outside the screen.
    if (view.z < camera.m_fZNear)
        return false;
    const float w = float(render->m_config.nWidth), h = float(render->m_config.nHeight);
    // Half the visible width and height at this depth. At depth 10 with m_fTanX 1, a point 5 to
    // the right on a 640 pixel screen lands at 480, and m_fSize3D 1 gives a scale factor of 0.1.
    // The y term is subtracted because screen rows count downwards.
    const float zx = view.z * camera.m_fTanX, zy = view.z * camera.m_fTanY;
    *sx = (view.x / zx + 1.0f) * w / 2.0f;
    *sy = h / 2.0f * (1.0f - view.y / zy);
    *fx = m_fSize3D / zx;
    *fy = m_fSize3D / zy;
    return true;
}

void cFont::Char3D(const cVector3& position, int c)
{
    GUARD("cFont::Char3D");
    cScaleGuard keep(*this);
    float sx, sy, fx, fy;
    if (!Project(position, &sx, &sy, &fx, &fy))
        return;
    // The caller's scale is multiplied, not replaced, so it still sizes the character in 3D.
    m_fScaleX *= fx;
    m_fScaleY *= fy;
    Char(sx, sy, c);
    UNGUARD;
}

void cFont::Text3D(const cVector3& position, const char* text)
{
    GUARD("cFont::Text3D");
    cScaleGuard keep(*this);
    float sx, sy, fx, fy;
    if (!text || !Project(position, &sx, &sy, &fx, &fy))
        return;
    m_fScaleX *= fx;
    m_fScaleY *= fy;
    Text(sx, sy, text);
    UNGUARD;
}

void cFont::TextF3D(float x, float y, float z, const char* format, ...)
{
    GUARD("cFont::TextF3D");
    if (!format)
        return;
    char text[FONT_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Text3D(cVector3(x, y, z), text);
    UNGUARD;
}
