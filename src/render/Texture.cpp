/*
 * Keeps the description of one texture and works out how much memory it takes on the device.
 * SetName reads the image size from the TGA header, SetScale derives the current size from that
 * original size, and the size getters pass either one through FitSize and BytesOf, which apply the
 * renderer's limits and the bit depth of the pixel format. Type and flags steer all of this, so
 * they belong in place before sizes are scaled or asked for. Setters leave complaints in the
 * last-error text, and Report writes the whole state to the log.
 */
#include "render/Texture.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "render/Render.h"
#include "render/TextureManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

// --- pixel formats ---

namespace
{
// In each row of the table the four channel counts add up to bpp. Unused X bits are counted as
// alpha, and PF_R8G8B8 is entered as 32 bits, so its texels are sized at 4 bytes.
struct tFormatBits
{
    int format;
    int bpp;
    int a, r, g, b;
};

constexpr tFormatBits kFormatBits[] = {
    {PF_R8G8B8, 32, 8, 8, 8, 8},   {PF_A8R8G8B8, 32, 8, 8, 8, 8}, {PF_X8R8G8B8, 32, 8, 8, 8, 8},
    {PF_R5G6B5, 16, 0, 5, 6, 5},   {PF_X1R5G5B5, 16, 1, 5, 5, 5}, {PF_A1R5G5B5, 16, 1, 5, 5, 5},
    {PF_A4R4G4B4, 16, 4, 4, 4, 4}, {PF_X4R4G4B4, 16, 4, 4, 4, 4}, {PF_R3G3B2, 8, 0, 3, 3, 2},
    {PF_A8R3G3B2, 16, 8, 3, 3, 2},
};

// Linear search that returns a reference into the constant table, so the result stays valid for
// the whole run. There is no result for an unknown format: RAISE_ERROR must not come back here,
// and a new format needs its row in the table first.
const tFormatBits& FindFormatBits(int format)
{
    GUARD("FindFormatBits");
    for (const tFormatBits& f : kFormatBits)
        if (f.format == format)
            return f;
    RAISE_ERROR(LOG_BASETEXTURE, "Texture Format not know\n");
    UNGUARD;
}

// Saturates instead of wrapping: a plain cast would turn 5 GiB into 1 GiB and make a huge texture
// look small.
uint32_t Clamp32(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value); }
} // namespace

int GetBpp(int format) { return FindFormatBits(format).bpp; }

// All four pointers are written without a test, so none may be null.
void GetARGBBpp(int format, int* alpha, int* red, int* green, int* blue)
{
    const tFormatBits& f = FindFormatBits(format);
    *alpha = f.a;
    *red = f.r;
    *green = f.g;
    *blue = f.b;
}

// --- the object ---

cTexture::cTexture()
    : m_nAlphaBits(0), m_nRedBits(0), m_nGreenBits(0), m_nBlueBits(0), m_nWidth(0), m_nHeight(0), m_nBpp(0),
      m_nAlphaMin(256), m_nAlphaMax(0), m_nType(RENDER_TEXTURE_OPAQ), m_nFlags(0), m_fScale(1.0f), m_nRefCount(1),
      m_pData(nullptr), m_bLoaded(0), m_nOriginalWidth(0), m_nOriginalHeight(0), m_bLocked(0), m_bFromMemory(0)
{
    // The alpha range starts inverted (minimum 256, maximum 0), which no real 8-bit alpha range
    // can be. The reference count starts at 1, so the creator already holds a reference.
    m_name[0] = 0;
    snprintf(m_lastError, sizeof m_lastError, "No error");
}

cTexture::~cTexture() {}

// The defaults that return a number report success without doing any work; Lock leaves its address
// and pitch outputs untouched.
void cTexture::Load() {}
int cTexture::LoadFromMemory(const uint32_t*) { return 1; }
void cTexture::Reload() {}
int cTexture::Delete() { return 1; }
void cTexture::ForceDelete() {}
int cTexture::Lock(const RECT*, void**, int*) { return 1; }
int cTexture::Unlock() { return 1; }

void cTexture::Duplicate(cTexture* target)
{
    // Copying onto itself must stop here, because the code below would clear this texture's own
    // m_pData.
    if (!target || target == this)
        return;
    // The class cannot be copied by the compiler, so a new field has to be added to this list by
    // hand. The target's reference count is replaced along with the rest.
    target->m_nAlphaBits = m_nAlphaBits;
    target->m_nRedBits = m_nRedBits;
    target->m_nGreenBits = m_nGreenBits;
    target->m_nBlueBits = m_nBlueBits;
    target->m_nWidth = m_nWidth;
    target->m_nHeight = m_nHeight;
    target->m_nBpp = m_nBpp;
    target->m_nAlphaMin = m_nAlphaMin;
    target->m_nAlphaMax = m_nAlphaMax;
    memcpy(target->m_name, m_name, sizeof m_name);
    target->m_nType = m_nType;
    target->m_nFlags = m_nFlags;
    target->m_fScale = m_fScale;
    target->m_nRefCount = m_nRefCount;
    // Pending pixels have one owner.
    target->m_pData = nullptr;
    target->m_bLoaded = m_bLoaded;
    target->m_nOriginalWidth = m_nOriginalWidth;
    target->m_nOriginalHeight = m_nOriginalHeight;
    memcpy(target->m_lastError, m_lastError, sizeof m_lastError);
    target->m_bLocked = m_bLocked;
    target->m_bFromMemory = m_bFromMemory;
}

// --- setters ---

int cTexture::SetName(const char* name)
{
    GUARD("cTexture::SetName");
    if (!name)
        name = "";
    if (strlen(name) >= sizeof m_name)
        RAISE_ERROR(LOG_BASETEXTURE, "Texture name to big %s\n", name);
    // memmove, because the caller may pass this texture's own GetName(). The name stays stored
    // even when the lookup below fails.
    memmove(m_name, name, strlen(name) + 1);
    int width = -1, height = -1;
    // '*' names are made from memory (light maps, render targets): no file to ask for.
    if (m_name[0] == '*' || !GetTgaWidthAndHeight(m_name, &width, &height))
    {
        PostErrorF("Texture %s not found", m_name);
        return 0;
    }
    // Both sizes are reset to the file's, while m_fScale keeps its value; SetScale must run again
    // for a scale to take effect. When a load scale is chosen, both sides are stored as -1 here.
    m_nOriginalWidth = m_nWidth = width;
    m_nOriginalHeight = m_nHeight = height;
    return 1;
    UNGUARD;
}

void cTexture::SetLightMap(int width, int height)
{
    m_nOriginalWidth = m_nWidth = width;
    m_nOriginalHeight = m_nHeight = height;
    if (width > 256 || height > 256)
        PostErrorF("Warning: LightMap size (%d, %d) is to big", width, height);
}

void cTexture::SetClamp() { m_nFlags |= TEXTURE_CLAMP; }

void cTexture::SetDetail()
{
    // A conflict only leaves a message; the flag is set all the same, and Report lists the clash
    // later.
    if (m_nFlags & TEXTURE_LOCABLE)
        PostError("Warning: Detail Textures can't be Locable");
    m_nFlags |= TEXTURE_DETAIL;
}

void cTexture::SetLocable()
{
    if (m_nFlags & TEXTURE_DETAIL)
        PostError("Warning: Detail Textures can't be Locable");
    // With both conflicts present this message replaces the one above, since only the last error
    // text is kept.
    if (m_nFlags & TEXTURE_MIPMAP)
        PostError("Warning: Locable Textures can't have mipmap");
    m_nFlags |= TEXTURE_LOCABLE;
}

void cTexture::SetMipMap()
{
    if (m_nFlags & TEXTURE_LOCABLE)
        PostError("Warning: Locable Textures can't have mipmap");
    m_nFlags |= TEXTURE_MIPMAP;
}

void cTexture::SetNoResize() { m_nFlags |= TEXTURE_NORESIZE; }

void cTexture::SetRenderTarget() { m_nFlags |= TEXTURE_RENDERTARGET; }

void cTexture::SetScale(float scale)
{
    // The negated tests also catch NaN.
    if (!(scale >= 0.01f))
        scale = 0.01f;
    if (!(scale <= 1.0f))
        scale = 1.0f;
    // The flag is read at this moment, so SetNoResize has to come before SetScale to hold the
    // size.
    if (m_nFlags & TEXTURE_NORESIZE)
        scale = 1.0f;
    m_fScale = scale;
    // Always computed from the original size, so repeated calls do not add up: 300 x 200 at 0.5
    // gives 150 x 100 each time. The cast drops the fraction, so a side of 64 at 0.01 becomes 0.
    m_nWidth = int(float(m_nOriginalWidth) * scale);
    m_nHeight = int(float(m_nOriginalHeight) * scale);
}

// --- getters ---

int cTexture::IsLightMap() const { return strstr(m_name, "*LightMap") != nullptr; }

int cTexture::CompareTexture(const cTexture* other) const
{
    if (!other || strcasecmp(m_name, other->m_name) != 0)
        return 0;
    // Only opaque versus not opaque counts: an alpha-test and an alpha-blend texture of the same
    // name match, an opaque one matches neither.
    return (m_nType == 0) == (other->m_nType == 0);
}

void cTexture::GetAlphaMinMax(int* minimum, int* maximum) const
{
    if (minimum)
        *minimum = m_nAlphaMin;
    if (maximum)
        *maximum = m_nAlphaMax;
}

void cTexture::PostError(const char* text)
{
    // The text must not be m_lastError itself, since snprintf does not allow source and
    // destination to overlap.
    snprintf(m_lastError, sizeof m_lastError, "%s", text ? text : "");
}

void cTexture::PostErrorF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(m_lastError, sizeof m_lastError, format, args);
    va_end(args);
}

// --- sizes ---

int cTexture::GetPixelFormat() const
{
    if (m_nFlags & TEXTURE_RENDERTARGET)
        return PF_A8R8G8B8;
    if (!render)
        return PF_A8R8G8B8;
    // Blend is tested before alpha test, so a type with both bits gets the blend format.
    if (m_nType & RENDER_TEXTURE_ALPHABLEND)
        return render->m_config.pfTextureAlphaBlend;
    if (m_nType & RENDER_TEXTURE_ALPHATEST)
        return render->m_config.pfTextureAlphaTest;
    return render->m_config.pfTexture;
}

uint64_t cTexture::BytesOf(int width, int height, bool original) const
{
    FitSize(width, height);
    if (original && (m_nFlags & TEXTURE_MIPMAP))
    {
        PowOf2(width);
        PowOf2(height);
        width = height = std::max(width, height);
    }
    if (width <= 0 || height <= 0)
        return 0;
    uint64_t texels = 0;
    // A mipmapped texture is summed as a square chain down to 1 x 1. For a side of 256 that is
    // 65536 + 16384 + ... + 1 = 87381 texels, or 349524 bytes at 32 bits.
    if (m_nFlags & TEXTURE_MIPMAP)
        for (uint64_t d = uint64_t(width); d > 0; d /= 2)
            texels += d * d;
    else
        texels = uint64_t(width) * uint64_t(height);
    return texels * uint64_t(GetBpp(GetPixelFormat())) / 8;
}

uint64_t cTexture::GetSize64() const { return BytesOf(m_nWidth, m_nHeight, false); }

uint64_t cTexture::GetSizeIfScale64(float scale) const
{
    // Tries a scale without storing anything. Unlike in SetScale, the value is neither clamped nor
    // overruled by the no-resize flag.
    return BytesOf(int(float(m_nOriginalWidth) * scale), int(float(m_nOriginalHeight) * scale), false);
}

uint64_t cTexture::GetOriginalSize64() const { return BytesOf(m_nOriginalWidth, m_nOriginalHeight, true); }

uint32_t cTexture::GetSize() const { return Clamp32(GetSize64()); }
uint32_t cTexture::GetSizeIfScale(float scale) const { return Clamp32(GetSizeIfScale64(scale)); }
uint32_t cTexture::GetOriginalSize() const { return Clamp32(GetOriginalSize64()); }

// --- device limits ---

int cTexture::GetPowOf2(int n)
{
    int k = 0;
    // The shift is 64-bit so that the loop still ends for the largest int. For 300 it stops at k =
    // 9 (512 > 300) and returns 8; for 0 it returns -1, which PowOf2 keeps away from its own
    // shift.
    while ((int64_t(1) << k) <= int64_t(n))
        ++k;
    return k - 1;
}

void cTexture::PowOf2(int& n)
{
    // A side that scaled down to nothing still needs one texel.
    n = n < 1 ? 1 : 1 << GetPowOf2(n);
}

void cTexture::FitSize(int& width, int& height) const
{
    // Mipmapped textures become square on the longer side after rounding down: 300 x 100 turns
    // into 256 x 64, then 256 x 256.
    if (m_nFlags & TEXTURE_MIPMAP)
    {
        PowOf2(width);
        PowOf2(height);
        width = height = std::max(width, height);
    }
    if (!render)
        return;
    const tRenderCaps& caps = render->m_caps;
    // A renderer that names no limit (0) has none; unknown sides (-1) compare as huge.
    if (caps.nMaxTextureWidth > 0 && uint32_t(width) > uint32_t(caps.nMaxTextureWidth))
        width = caps.nMaxTextureWidth;
    if (caps.nMaxTextureHeight > 0 && uint32_t(height) > uint32_t(caps.nMaxTextureHeight))
        height = caps.nMaxTextureHeight;
    const int ratio = caps.nMaxTextureAspectRatio;
    // The positive test also keeps the divisions below from dividing by zero. With a ratio of 8,
    // 1024 x 64 has a quotient of 16 and is cut to 512 x 64.
    if (ratio != 0 && width > 0 && height > 0)
    {
        if (width / height > ratio)
            width = ratio * height;
        else if (height / width > ratio)
            height = ratio * width;
    }
    // Comes after the limits because they may leave a side that is no power of two; rounding down
    // cannot push a side back over its maximum.
    if (caps.bPow2)
    {
        PowOf2(width);
        PowOf2(height);
    }
    if (caps.bSquareOnly)
        width = height = std::max(width, height);
}

// --- the file's size ---

int cTexture::GetTgaWidthAndHeight(const char* name, int* width, int* height)
{
    GUARD("cTexture::GetTgaWidthAndHeight");
    *width = *height = -1;
    // Both outputs are already -1 by now, so every early return leaves the size marked as unknown.
    if (!g_fileManager || !name)
        return 0;
    // With a chosen load scale the size is learnt when the pixels are read.
    if (textureLoadScale != 0.0f)
        return g_fileManager->Exists(name);
    cFile* file = g_fileManager->Open(name);
    if (!file)
        return 0;
    // A TGA header is 18 bytes long, with width and height as 16-bit little-endian values at
    // offsets 12 and 14: the bytes 0x2C, 0x01 give 44 + 256 = 300.
    uint8_t header[18];
    const int got = file->Read(header, sizeof header);
    // Deleted before the length test, so a short file is released too.
    SDELETE(file);
    if (got != int(sizeof header))
        return 0;
    *width = header[12] | (header[13] << 8);
    *height = header[14] | (header[15] << 8);
    return 1;
    UNGUARD;
}

// --- report ---

void cTexture::Report(const char* p) const
{
    GUARD("cTexture::Report");
    if (!p)
        p = "";
    LogPrintf(LOG_SYSTEM, "%s Texture Name                   : %s \n", p, m_name);
    if (m_bLoaded)
    {
        LogPrintf(LOG_SYSTEM, "%s Texture Width X Height         : %d X %d \n", p, m_nWidth, m_nHeight);
        LogPrintf(LOG_SYSTEM, "%s Texture Loaded                 : Yes \n", p);
    }
    else
        LogPrintf(LOG_SYSTEM, "%s Texture Loaded                 : No \n", p);
    LogPrintf(LOG_SYSTEM, "%s Texture Original Width X Height: %d X %d \n", p, m_nOriginalWidth,
              m_nOriginalHeight);
    LogPrintf(LOG_SYSTEM, "%s Texture User Scale             : %f\n", p, double(m_fScale));

    // strcat does not check the room: the longest type text takes 51 characters and the flag names
    // 37. Longer lists must still fit in 128 with the closing zero.
    char text[128] = "";
    if (m_nType == 0)
        strcat(text, "RENDER_TEXTURE_OPAQ ");
    else
    {
        if (m_nType & RENDER_TEXTURE_ALPHATEST)
            strcat(text, "RENDER_TEXTURE_ALPHATEST ");
        if (m_nType & RENDER_TEXTURE_ALPHABLEND)
            strcat(text, "RENDER_TEXTURE_ALPHABLEND ");
    }
    LogPrintf(LOG_SYSTEM, "%s Texture Format                 : %s\n", p, text);

    // The index is the bit number of the flag, so the order must follow the TEXTURE_ values: index
    // 3 is 0x8, MIPMAP.
    static const char* const kFlagNames[] = {"CLAMP ", "DETAIL ", "LOCABLE ", "MIPMAP ", "NORESIZE "};
    text[0] = 0;
    for (int bit = 0; bit < 5; ++bit)
        if (m_nFlags & (1 << bit))
            strcat(text, kFlagNames[bit]);
    LogPrintf(LOG_SYSTEM, "%s Texture Flags                  : %s\n", p, text[0] ? text : "No Flags");
    LogPrintf(LOG_SYSTEM, "%s Texture Reference              : %d \n", p, m_nRefCount);
    if (!m_bLoaded)
        return;
    LogPrintf(LOG_SYSTEM, "%s Texture Size (Kb)              : %f \n", p, double(GetSize64()) / 1024.0);
    LogPrintf(LOG_SYSTEM, "%s Texture Format                 : Bpp:%d   A:%d R:%d G:%d B:%d\n", p, m_nBpp,
              m_nAlphaBits, m_nRedBits, m_nGreenBits, m_nBlueBits);
    LogPrintf(LOG_SYSTEM, "%s Warnings:\n", p);
    // Repeats the conflicts the setters let through, and adds two they do not look for: a clamped
    // detail texture and a detail texture without mipmaps.
    const int f = m_nFlags;
    if ((f & TEXTURE_DETAIL) && (f & TEXTURE_CLAMP))
        LogPrintf(LOG_SYSTEM, "%s       - Detail Textures can't be clamp\n", p);
    if ((f & TEXTURE_DETAIL) && (f & TEXTURE_LOCABLE))
        LogPrintf(LOG_SYSTEM, "%s       - Detail Textures can't be locable\n", p);
    if ((f & TEXTURE_LOCABLE) && (f & TEXTURE_MIPMAP))
        LogPrintf(LOG_SYSTEM, "%s       - MipMap Textures can't be locable\n", p);
    if ((f & TEXTURE_DETAIL) && !(f & TEXTURE_MIPMAP))
        LogPrintf(LOG_SYSTEM, "%s       - Detail Textures MUST have mipmap\n", p);
    UNGUARD;
}
