/*
 * Puts 32-bit texels, from a TGA file or from memory, into a Direct3D 8 texture and manages that
 * texture's life. Load and LoadFromMemory first call CreateTexture, which settles size, pixel
 * format and channel widths, and then Upload, which fills the smaller mip levels and level 0 from
 * those values. Upload parks the converted level 0 in m_pData until CopyTexture frees it. A failed
 * creation leaves the texture pointer null, so the later steps test it before use. Lock and Unlock
 * share m_bLocked, which admits one outside lock of level 0 at a time.
 */
#include "render/dx/TextureDX.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "platform/d3d8/D3D8.h"
#include "render/dx/RenderDX.h"

#include <algorithm>
#include <cstring>

namespace
{
// A failed device call goes to "render.log" with its text; the operation goes on.
bool Failed(HRESULT hr, int line, const char* call)
{
    if (!FAILED(hr))
        return false;
    // Without a renderer the failure goes unlogged, but the caller still gets true and takes its
    // failure path.
    if (render)
        render->LogFailedCall(hr, __FILE__, line, call);
    return true;
}
} // namespace

cTextureDX::cTextureDX() : texture(nullptr) {}

// Releases nothing itself: the device texture is given back in Delete or ForceDelete.
cTextureDX::~cTextureDX() {}

// Null when there is no renderer or when it is not the Direct3D one; CreateTexture then skips the
// device call.
IDirect3DDevice8* cTextureDX::Device()
{
    cRenderDX* dx = dynamic_cast<cRenderDX*>(render);
    return dx ? dx->d3dd : nullptr;
}

// The result is the format's bits per pixel even if the device made no texture, so success has to
// be read from the texture pointer, as LoadFromMemory does. The pointer is overwritten without a
// release, which is why Reload calls ForceDelete first.
int cTextureDX::CreateTexture()
{
    GUARD("cTextureDX::CreateTexture");
    const int textureFormat = GetPixelFormat();
    DWORD usage = 0;
    D3DPOOL texturePool = D3DPOOL_MANAGED;
    // Direct3D 8 accepts render targets only in the default pool. Other textures go to the managed
    // pool, whose system-memory copy lets them survive a device reset.
    if (m_nFlags & TEXTURE_RENDERTARGET)
    {
        usage = D3DUSAGE_RENDERTARGET;
        texturePool = D3DPOOL_DEFAULT;
    }
    // Zero levels asks Direct3D for the whole chain down to 1 x 1; CreateMipMap reads the real
    // number back with GetLevelCount.
    const UINT textureLevels = (m_nFlags & TEXTURE_MIPMAP) ? 0 : 1;
    FitSize(m_nWidth, m_nHeight);
    // A side scaled down to nothing still gets one texel.
    m_nWidth = std::max(m_nWidth, 1);
    m_nHeight = std::max(m_nHeight, 1);
    if (IDirect3DDevice8* d3dd = Device())
    {
        const HRESULT hr = d3dd->CreateTexture(UINT(m_nWidth), UINT(m_nHeight), textureLevels, usage,
                                               PF2API(textureFormat), texturePool, &texture);
        if (Failed(hr, __LINE__,
                   "((cRenderDX *)render)->d3dd->CreateTexture (m_nWidth, m_nHeight, textureLevels, usage, "
                   "textureFormat, texturePool, &texture)"))
            texture = nullptr;
    }
    // CreateMipMap packs texels by these channel widths and CopyTexture sizes its rows by m_nBpp,
    // so both need this to have run.
    GetARGBBpp(textureFormat, &m_nAlphaBits, &m_nRedBits, &m_nGreenBits, &m_nBlueBits);
    m_nBpp = GetBpp(textureFormat);
    return m_nBpp;
    UNGUARD;
}

// Consumes m_pData: the buffer is freed even when there is no texture or the lock fails.
void cTextureDX::CopyTexture()
{
    GUARD("cTextureDX::CopyTexture");
    if (!m_pData)
        return;
    D3DLOCKED_RECT lockNfo;
    if (texture &&
        !Failed(texture->LockRect(0, &lockNfo, nullptr, D3DLOCK_NOSYSLOCK), __LINE__,
                "texture->LockRect (0, &lockNfo, NULL, D3DLOCK_NOSYSLOCK )"))
    {
        // The rows in m_pData are tightly packed, while the device's Pitch may be larger, hence
        // one copy per row.
        const size_t row = size_t(m_nWidth) * size_t(m_nBpp / 8);
        for (int y = 0; y < m_nHeight; ++y)
            memcpy(static_cast<uint8_t*>(lockNfo.pBits) + size_t(y) * size_t(lockNfo.Pitch), m_pData + size_t(y) * row,
                   row);
        Failed(texture->UnlockRect(0), __LINE__, "texture->UnlockRect (0)");
    }
    SFREE(m_pData);
    m_pData = nullptr;
    UNGUARD;
}

// Takes full-size 32-bit texels, m_nWidth to a row, and fills levels 1 and up; level 0 is left to
// CopyTexture. Returns the texture's level count, or 0 without a texture or texels.
int cTextureDX::CreateMipMap(const uint32_t* texels)
{
    GUARD("cTextureDX::CreateMipMap");
    if (!texture || !texels)
        return 0;
    const int levels = int(texture->GetLevelCount());
    // Bytes per texel on the device: 5+6+5 bits give 2. Three 8-bit channels without alpha give 3,
    // raised to 4 because such texels are stored in 32 bits.
    int bytes = (m_nAlphaBits + m_nRedBits + m_nGreenBits + m_nBlueBits) / 8;
    if (bytes == 3)
        bytes = 4;
    // Channel sums of the d x d blocks of the full image, each level's from the level above's
    // sums: every level is the average of the full image's blocks, not of the level above's
    // averages, at a fraction of the work of summing each block anew.
    const int w1 = m_nWidth / 2, h1 = m_nHeight / 2;
    // Sized for level 1, the largest one summed, with four sums per block; later levels reuse the
    // same memory.
    uint64_t* sums = w1 > 0 && h1 > 0 && levels > 1
                         ? static_cast<uint64_t*>(SMALLOC(size_t(w1) * size_t(h1) * 4 * sizeof(uint64_t)))
                         : nullptr;
    int sumWidth = 0;
    for (int mip = 1; mip < levels; ++mip)
    {
        const int d = 1 << mip;
        const int w = m_nWidth / d, h = m_nHeight / d;
        if (!sums || w == 0 || h == 0)
            break;
        if (mip == 1)
        {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    uint64_t* s = sums + (size_t(y) * size_t(w) + size_t(x)) * 4;
                    const uint32_t* p = texels + size_t(y) * 2 * size_t(m_nWidth) + size_t(x) * 2;
                    // Two channels at a time in 16-bit lanes: four texels cannot carry over.
                    const uint32_t t0 = p[0], t1 = p[1], t2 = p[m_nWidth], t3 = p[m_nWidth + 1];
                    const uint32_t even = (t0 & 0x00FF00FF) + (t1 & 0x00FF00FF) + (t2 & 0x00FF00FF) + (t3 & 0x00FF00FF);
                    const uint32_t odd = ((t0 >> 8) & 0x00FF00FF) + ((t1 >> 8) & 0x00FF00FF) + ((t2 >> 8) & 0x00FF00FF) +
                                         ((t3 >> 8) & 0x00FF00FF);
                    // Sums run from the texel's lowest byte to its highest, the order in which the
                    // average is put together again below.
                    s[0] = even & 0xFFFF;
                    s[1] = odd & 0xFFFF;
                    s[2] = even >> 16;
                    s[3] = odd >> 16;
                }
        }
        else
        {
            // In place: block (x, y) reads blocks (2x .. 2x+1, 2y .. 2y+1) of the level above,
            // which lie at or after its own index, so nothing is read after being overwritten.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // sumWidth is still the width of the level above. For an 8 x 8 image at mip 2,
                    // block (1, 1) reads from index 2 * 4 + 2 = 10 and writes to index 1 * 2 + 1 =
                    // 3.
                    const uint64_t* a = sums + (size_t(2 * y) * size_t(sumWidth) + size_t(2 * x)) * 4;
                    const uint64_t* b = a + size_t(sumWidth) * 4;
                    uint64_t* s = sums + (size_t(y) * size_t(w) + size_t(x)) * 4;
                    uint64_t out[4];
                    for (int c = 0; c < 4; ++c)
                        out[c] = a[c] + a[4 + c] + b[c] + b[4 + c];
                    for (int c = 0; c < 4; ++c)
                        s[c] = out[c];
                }
        }
        // Set before the lock, so that a level whose lock fails is skipped while the next one
        // still finds its sums and their width.
        sumWidth = w;
        D3DLOCKED_RECT lockNfo;
        if (Failed(texture->LockRect(UINT(mip), &lockNfo, nullptr, D3DLOCK_NOSYSLOCK), __LINE__,
                   "texture->LockRect (mip, &lockNfo, NULL, D3DLOCK_NOSYSLOCK)"))
            continue;
        // The block's area is 2^(2 mip): the average's division is a shift.
        const int shift = 2 * mip;
        // With four 8-bit channels the average already has the device's layout; other formats go
        // through PackTexel.
        const bool plain = m_nAlphaBits == 8 && m_nRedBits == 8 && m_nGreenBits == 8 && m_nBlueBits == 8;
        for (int y = 0; y < h; ++y)
        {
            uint8_t* row = static_cast<uint8_t*>(lockNfo.pBits) + size_t(y) * size_t(lockNfo.Pitch);
            for (int x = 0; x < w; ++x)
            {
                const uint64_t* s = sums + (size_t(y) * size_t(w) + size_t(x)) * 4;
                const uint32_t average = uint32_t(s[3] >> shift) << 24 | uint32_t(s[2] >> shift) << 16 |
                                         uint32_t(s[1] >> shift) << 8 | uint32_t(s[0] >> shift);
                const uint32_t v = plain ? average : PackTexel(average);
                uint8_t* p = row + size_t(x) * size_t(bytes);
                if (bytes == 4)
                    memcpy(p, &v, 4);
                else
                    for (int k = 0; k < bytes; ++k)
                        p[k] = uint8_t(v >> (8 * k));
            }
        }
        Failed(texture->UnlockRect(UINT(mip)), __LINE__, "texture->UnlockRect (mip)");
    }
    if (sums)
        SFREE(sums);
    return levels;
    UNGUARD;
}

// Callers hand the buffer over and don't touch it afterwards. CreateTexture must have run before.
void cTextureDX::Upload(uint32_t* texels)
{
    GUARD("cTextureDX::Upload");
    uint32_t* resized = ResizeTga(texels);
    if (!resized)
        return;
    // Mip levels come before ConvertTga because they are averaged from 32-bit texels, not from the
    // device's format.
    if (m_nFlags & TEXTURE_MIPMAP)
        CreateMipMap(resized);
    m_pData = ConvertTga(resized);
    CopyTexture();
    UNGUARD;
}

void cTextureDX::Load()
{
    GUARD("cTextureDX::Load");
    uint32_t* texels = LoadTga(m_name);
    if (!texels)
    {
        PostErrorF("%s not found", m_name);
        return;
    }
    // Until Upload takes the texels they belong to this method, so an exception from CreateTexture
    // must free them here.
    try
    {
        CreateTexture();
    }
    catch (...)
    {
        SFREE(texels);
        throw;
    }
    Upload(texels);
    m_bLoaded = 1;
    UNGUARD;
}

void cTextureDX::Reload()
{
    GUARD("cTextureDX::Reload");
    if (!m_bLoaded)
    {
        PostError("Can't reload if the texture is not loaded");
        return;
    }
    int width = 0, height = 0;
    // Checked before ForceDelete, so a texture whose file can't be read again keeps its present
    // contents.
    if (m_bFromMemory || m_name[0] == '*' || !GetTgaWidthAndHeight(m_name, &width, &height))
    {
        PostError("Can't reload a texture loaded from memory");
        return;
    }
    ForceDelete();
    Load();
    UNGUARD;
}

// The caller sets the original width and height beforehand; texels must hold that many 32-bit
// values. With null texels the device texture is created but not filled, and still counts as
// loaded.
int cTextureDX::LoadFromMemory(const uint32_t* texels)
{
    GUARD("cTextureDX::LoadFromMemory");
    m_bFromMemory = 1;
    CreateTexture();
    if (!texture)
    {
        PostErrorF("The device texture of %s could not be made", m_name);
        return 0;
    }
    if (texels && m_nOriginalWidth > 0 && m_nOriginalHeight > 0)
    {
        const size_t count = size_t(m_nOriginalWidth) * size_t(m_nOriginalHeight);
        // Upload consumes its buffer, so it gets a copy and the caller keeps its own.
        uint32_t* copy = static_cast<uint32_t*>(SMALLOC(count * 4));
        memcpy(copy, texels, count * 4);
        Upload(copy);
    }
    m_bLoaded = 1;
    return 1;
    UNGUARD;
}

// Drops one reference and returns 1 only when that was the last: a count of 2 becomes 1 and the
// texture stays, a count of 1 becomes 0 and it is released.
int cTextureDX::Delete()
{
    GUARD("cTextureDX::Delete");
    if (--m_nRefCount > 0)
        return 0;
    ForceDelete();
    m_bLoaded = 0;
    return 1;
    UNGUARD;
}

// Ignores the reference count. Pointers and flags are cleared, so a second call does nothing.
void cTextureDX::ForceDelete()
{
    GUARD("cTextureDX::ForceDelete");
    if (texture)
    {
        if (m_bLocked)
            texture->UnlockRect(0);
        texture->Release();
        texture = nullptr;
    }
    if (m_pData)
    {
        SFREE(m_pData);
        m_pData = nullptr;
    }
    m_bLocked = 0;
    m_bLoaded = 0;
    UNGUARD;
}

// A null rect locks all of level 0. Returns 0 if already locked, without a texture, or when the
// device refuses; bits and pitch are then left unwritten. The pointer handed out is valid until
// Unlock, and rows must be stepped by pitch.
int cTextureDX::Lock(const RECT* rect, void** bits, int* pitch)
{
    GUARD("cTextureDX::Lock");
    if (m_bLocked || !texture)
        return 0;
    D3DLOCKED_RECT lockNfo;
    if (FAILED(texture->LockRect(0, &lockNfo, rect, D3DLOCK_NOSYSLOCK)))
        return 0;
    if (bits)
        *bits = lockNfo.pBits;
    if (pitch)
        *pitch = lockNfo.Pitch;
    m_bLocked = 1;
    return 1;
    UNGUARD;
}

int cTextureDX::Unlock()
{
    GUARD("cTextureDX::Unlock");
    if (!m_bLocked)
        return 0;
    if (texture)
        Failed(texture->UnlockRect(0), __LINE__, "texture->UnlockRect (0)");
    m_bLocked = 0;
    return 1;
    UNGUARD;
}

void cTextureDX::Duplicate(cTextureDX* target)
{
    if (!target || target == this)
        return;
    cTexture::Duplicate(target);
    target->texture = texture;
}
