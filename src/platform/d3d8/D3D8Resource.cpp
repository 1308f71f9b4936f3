// Textures and surfaces. Every colour surface is stored top row first, as Direct3D addresses
// it: texture coordinates, locks, render targets and read-backs all agree without flips.
#include "platform/d3d8/D3D8Internal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Halves the size once per level but never goes below 1, so the short side of a long texture stays
// valid: 64 at level 8 shifts to 0 and becomes 1.
UINT LevelSize(UINT size, UINT level)
{
    const UINT s = size >> level;
    return s ? s : 1;
}

// Counts levels down to 1x1 along the longer side. For 256x64 the loop runs for 256, 128 and so on
// to 2, giving 9 levels.
UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    for (UINT s = std::max(width, height); s > 1; s >>= 1)
        ++levels;
    return levels;
}
} // namespace

// Returns 0 for an unknown format or a failed allocation, so callers must be ready for a texture
// without a name. The caller must already have made the GL context current, as nothing here does
// so.
GLuint D3DCreateColorTexture(D3DFORMAT format, UINT width, UINT height, UINT levels)
{
    const tD3DFormatInfo* f = D3DFindFormat(format);
    if (!f)
        return 0;
    // Only this creation's errors count.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // Made without binding: a binding would replace what a draw bound to the active unit, behind
    // the back of the layer's record of the units.
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    // Storage is fixed in size and level count from here on; later uploads replace texels only.
    glTextureStorage2D(name, GLsizei(levels), f->m_internal, GLsizei(width), GLsizei(height));
    // GL numbers levels from 0, so the last one is the count less one.
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    if (f->m_forceOpaque)
        glTextureParameteri(name, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

// Needs the context current and room in out for width * height * m_bytes bytes, the size GL is
// told it may fill. For an unknown format, out is left untouched.
void D3DReadTextureLevel(GLuint texture, D3DFORMAT format, int level, int width, int height, uint8_t* out)
{
    const tD3DFormatInfo* f = D3DFindFormat(format);
    if (!f)
        return;
    glGetTextureImage(texture, level, f->m_glFormat, f->m_glType, width * height * f->m_bytes, out);
}

// --- surfaces ---

IDirect3DSurface8::IDirect3DSurface8(eKind kind, D3DFORMAT format, UINT width, UINT height)
    : m_kind(kind), m_format(format), m_width(width), m_height(height)
{
}

// A level surface borrows its GL name from the texture, so it must leave before the deletion
// below. The list entry is cleared before Release, because that call may destroy the texture and
// the list with it.
IDirect3DSurface8::~IDirect3DSurface8()
{
    if (m_owner)
    {
        // A level surface: the texture forgets it, then loses the reference we held.
        auto& list = m_owner->m_surfaces;
        std::replace(list.begin(), list.end(), this, static_cast<IDirect3DSurface8*>(nullptr));
        m_owner->Release();
        return;
    }
    if (m_context && m_glName)
    {
        D3DMakeCurrent(m_context);
        if (m_kind == SURFACE_DEPTH)
            glDeleteRenderbuffers(1, &m_glName);
        else
            glDeleteTextures(1, &m_glName);
        // GL may give a deleted name to a new object, so an equal name does not prove that it is
        // the same texture. The count moves on with each deletion here and in the texture's
        // destructor.
        ++g_d3dResourceEpoch;
    }
}

HRESULT IDirect3DSurface8::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{m_format, D3DRTYPE_SURFACE, 0, D3DPOOL_DEFAULT, m_width, m_height};
    return D3D_OK;
}

// A level surface passes the lock to its texture and leaves its own m_locked at 0; the texture
// detects a second lock. An image surface hands out a pointer straight into m_memory, so writes
// take effect at once and flags play no part.
HRESULT IDirect3DSurface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked || m_locked)
        return D3DERR_INVALIDCALL;
    if (m_owner)
        return m_owner->LockRect(UINT(m_level), locked, rect, flags);
    const tD3DFormatInfo* f = D3DFindFormat(m_format);
    if (m_kind != SURFACE_IMAGE || !f)
        return D3DERR_INVALIDCALL;
    const int pitch = int(m_width) * f->m_bytes;
    int x = 0, y = 0;
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(m_width) || rect->bottom > LONG(m_height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        x = rect->left;
        y = rect->top;
    }
    // The pitch is that of the whole surface even for a partial lock. With 640 texels of 4 bytes
    // it is 2560, and a rectangle starting at (10, 2) begins at byte 2 * 2560 + 10 * 4 = 5160.
    locked->Pitch = pitch;
    locked->pBits = m_memory.data() + size_t(y) * size_t(pitch) + size_t(x) * size_t(f->m_bytes);
    m_locked = 1;
    return D3D_OK;
}

HRESULT IDirect3DSurface8::UnlockRect()
{
    if (m_owner)
        return m_owner->UnlockRect(UINT(m_level));
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = 0;
    return D3D_OK;
}

// --- textures ---

IDirect3DTexture8::IDirect3DTexture8(tD3DGLContext* context, UINT width, UINT height, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool)
    : m_context(context), m_width(width), m_height(height), m_levels(levels ? levels : FullChain(width, height)),
      m_usage(usage), m_format(format), m_pool(pool)
{
    m_glName = D3DCreateColorTexture(format, width, height, m_levels);
    // Each per-level array gets m_levels entries, with a requested count of 0 already turned into
    // the full chain, so checking level against m_levels is enough before indexing them.
    m_lockCopy.resize(m_levels);
    m_lockRect.resize(m_levels);
    m_lockFlags.resize(m_levels);
    m_levelWritten.assign(m_levels, 0);
    m_surfaces.resize(m_levels, nullptr);
}

// Each level surface holds a reference on the texture, so under reference counting this runs only
// after the last of them is gone.
IDirect3DTexture8::~IDirect3DTexture8()
{
    if (m_glName)
    {
        D3DMakeCurrent(m_context);
        glDeleteTextures(1, &m_glName);
        ++g_d3dResourceEpoch;
    }
}

UINT IDirect3DTexture8::GetLevelCount() { return m_levels; }

HRESULT IDirect3DTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= m_levels || !desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{m_format, D3DRTYPE_SURFACE, m_usage, m_pool, LevelSize(m_width, level),
                            LevelSize(m_height, level)};
    return D3D_OK;
}

// A non-empty m_lockCopy entry is what marks a level as locked, so a second lock of the same level
// fails while other levels stay free. The returned pointer lies in that copy and is valid until
// UnlockRect.
HRESULT IDirect3DTexture8::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= m_levels || !locked || !m_lockCopy[level].empty())
        return D3DERR_INVALIDCALL;
    const tD3DFormatInfo* f = D3DFindFormat(m_format);
    const int w = int(LevelSize(m_width, level)), h = int(LevelSize(m_height, level));
    RECT r{0, 0, w, h};
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->right > w || rect->bottom > h || rect->left >= rect->right ||
            rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    // The locked texels as they are now, so a partial write keeps the rest. Only the rectangle
    // is read back and handed out (its pitch is its own width): the light maps lock small
    // rectangles of large pages every frame.
    const int rw = int(r.right - r.left), rh = int(r.bottom - r.top);
    std::vector<uint8_t>& copy = m_lockCopy[level];
    copy.assign(size_t(rw) * size_t(rh) * size_t(f->m_bytes), 0);
    // A level not yet written has nothing worth fetching, so the zeroed copy is handed out without
    // a GPU read. Render targets are always read, since drawing can change them without passing
    // through UnlockRect.
    if (m_levelWritten[level] || (m_usage & D3DUSAGE_RENDERTARGET))
    {
        D3DMakeCurrent(m_context);
        if (rw == w && rh == h)
            D3DReadTextureLevel(m_glName, m_format, int(level), w, h, copy.data());
        else
            glGetTextureSubImage(m_glName, GLint(level), GLint(r.left), GLint(r.top), 0, rw, rh, 1, f->m_glFormat,
                                 f->m_glType, GLsizei(copy.size()), copy.data());
    }
    // UnlockRect receives only the level, so the rectangle and flags are kept for it.
    m_lockRect[level] = r;
    m_lockFlags[level] = int(flags);
    locked->Pitch = rw * f->m_bytes;
    locked->pBits = copy.data();
    return D3D_OK;
}

// Uploads the whole locked rectangle, including texels the caller left alone, which is why
// LockRect filled them in first. A read-only lock skips the upload, so changes made to its copy
// are lost.
HRESULT IDirect3DTexture8::UnlockRect(UINT level)
{
    if (level >= m_levels || m_lockCopy[level].empty())
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t>& copy = m_lockCopy[level];
    if (!(m_lockFlags[level] & D3DLOCK_READONLY))
    {
        const tD3DFormatInfo* f = D3DFindFormat(m_format);
        const RECT& r = m_lockRect[level];
        D3DMakeCurrent(m_context);
        glTextureSubImage2D(m_glName, GLint(level), r.left, r.top, r.right - r.left, r.bottom - r.top,
                            f->m_glFormat, f->m_glType, copy.data());
        m_levelWritten[level] = 1;
    }
    // No copy is kept: the next lock reads the level back.
    std::vector<uint8_t>().swap(copy);
    return D3D_OK;
}

// Repeated calls for a level return the same surface while it lives. The m_surfaces entry holds no
// reference; the surface's destructor sets it back to null, and the next call makes a new one.
HRESULT IDirect3DTexture8::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface)
{
    if (level >= m_levels || !surface)
        return D3DERR_INVALIDCALL;
    IDirect3DSurface8*& s = m_surfaces[level];
    if (s)
        s->AddRef();
    else
    {
        s = new IDirect3DSurface8(IDirect3DSurface8::SURFACE_COLOR, m_format, LevelSize(m_width, level),
                                  LevelSize(m_height, level));
        s->m_glName = m_glName;
        s->m_level = int(level);
        s->m_owner = this;
        s->m_context = m_context;
        // Keeps the texture, and the GL name the surface borrows, alive as long as the surface;
        // the surface's destructor gives this reference back.
        AddRef();
    }
    *surface = s;
    return D3D_OK;
}
