#pragma once
// cTexture: one texture as the texture manager keeps it: its name, type and flags, its
// original and current (scaled) size, the bit counts of its pixel format, its reference count
// and last error text, and the steps that turn a TGA file into pixels of the device's format
// (read, resample to the current size, convert). It is the base of cTextureDX, which owns the
// device texture and does the loading; only cTextureDX objects are ever made.
//
// What it promises:
// - The TGA reader never reads past the file: a file shorter than its header promises, a
//   run-length packet that runs past the image or out of data, or an image type it cannot read
//   gives no pixels (the reason on channel 16), never a partly filled buffer. Sizes the device
//   cannot hold are FitSize's to shrink, not the reader's to refuse.
// - A name of 256 characters or more, a TGA below 24 bits per pixel and an unknown pixel format
//   are fatal error reports on channel 16: they tell the artist exactly what is wrong.
// - Resampling works in 16.16 fixed point with 64-bit steps, so any 16-bit side is safe; size
//   figures are 64-bit inside and clamped to 0xFFFFFFFF where an unsigned 32-bit figure is
//   returned.
// - Pixel buffers between the steps are 32-bit texels (alpha 24-31, red 16-23, green 8-15, blue
//   0-7), top row first, from the accounted allocator; each step that takes a buffer owns it.
// Main thread only.

#include "platform/Win.h"

#include <cstddef>
#include <cstdint>

// Texture types: a higher type needs a pixel format with more alpha.
enum : int
{
    RENDER_TEXTURE_OPAQ = 0,
    RENDER_TEXTURE_ALPHATEST = 1,
    RENDER_TEXTURE_ALPHABLEND = 2,
};

// Texture flags.
enum : int
{
    TEXTURE_CLAMP = 0x1,
    TEXTURE_DETAIL = 0x2,
    TEXTURE_LOCABLE = 0x4,
    TEXTURE_MIPMAP = 0x8,
    TEXTURE_NORESIZE = 0x10,
    TEXTURE_RENDERTARGET = 0x20,
};

inline constexpr int TEXTURE_NAME_SIZE = 256;
inline constexpr int TEXTURE_ERROR_SIZE = 256;

// Bits per pixel of a pixel format; an unknown format is a fatal error report.
int GetBpp(int format);
// Bit counts of alpha, red, green and blue of a pixel format; the same error.
void GetARGBBpp(int format, int* alpha, int* red, int* green, int* blue);

// The largest side a device texture may have when the renderer's capabilities name none.
inline constexpr int TEXTURE_FALLBACK_MAX_SIDE = 16384;

class cTexture
{
public:
    cTexture();
    virtual ~cTexture();
    cTexture(const cTexture&) = delete;
    cTexture& operator=(const cTexture&) = delete;

    // --- loading, done by the Direct3D texture; the base does nothing ---
    virtual void Load();
    // 32-bit texels of the original size, or null for an empty texture; 1 when made.
    virtual int LoadFromMemory(const uint32_t* texels);
    // Loads an already loaded texture again at its current scale and type.
    virtual void Reload();
    // One reference less; 1 when that was the last and the texture has been released.
    virtual int Delete();
    virtual void ForceDelete();
    // Level 0 for writing: 1 with the address and the row pitch in bytes, or 0.
    virtual int Lock(const RECT* rect, void** bits, int* pitch);
    virtual int Unlock();
    // Copies every field of this class into the target.
    virtual void Duplicate(cTexture* target);

    // --- setters ---
    // Stores the name and reads the file's size; 0 (and "Texture %s not found") when missing.
    int SetName(const char* name);
    void SetLightMap(int width, int height);
    void SetType(int type) { m_nType = type; }
    void SetClamp();
    void SetDetail();
    void SetLocable();
    void SetMipMap();
    void SetNoResize();
    void SetRenderTarget();
    // Clamped to 0.01 .. 1.0 (1.0 for a no-resize texture); sets the current size.
    void SetScale(float scale);

    // --- getters ---
    const char* GetName() const { return m_name; }
    int GetFormat() const { return m_nType; }
    int GetFlags() const { return m_nFlags; }
    float GetScale() const { return m_fScale; }
    int IsLoaded() const { return m_bLoaded; }
    int GetReference() const { return m_nRefCount; }
    int IsLightMap() const;
    const char* GetLastError() const { return m_lastError; }
    void AddRef() { ++m_nRefCount; }
    // 1 when the names are equal ignoring case and both types are 0 or both are not.
    int CompareTexture(const cTexture* other) const;
    void GetAlphaMinMax(int* minimum, int* maximum) const;
    // At most 255 characters of the text are kept.
    void PostError(const char* text);
    void PostErrorF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // --- sizes in bytes: at the current size, at a scale, at the original size ---
    uint32_t GetSize() const;
    uint32_t GetSizeIfScale(float scale) const;
    uint32_t GetOriginalSize() const;
    // The same without the 32-bit clamp, for the manager's sums.
    uint64_t GetSize64() const;
    uint64_t GetSizeIfScale64(float scale) const;
    uint64_t GetOriginalSize64() const;

    // The pixel format the type asks for (or 21 for a render target).
    int GetPixelFormat() const;

    // --- image steps ---
    // A new 32-bit buffer at the file's size, or null; sets the original and current size.
    uint32_t* LoadTga(const char* name);
    // The same from an opened file (the caller keeps and deletes it).
    uint32_t* LoadTga(class cFile* file, const char* name);
    // The same from a TGA image already in memory (the file's whole content).
    uint32_t* DecodeTga(const uint8_t* data, size_t size, const char* name);
    // From the original to the current size; takes the buffer (returns it when the sizes are
    // equal), null when the current size is empty.
    uint32_t* ResizeTga(uint32_t* buffer);
    // A new buffer in the pixel format; frees the input; keeps the alpha range.
    uint8_t* ConvertTga(uint32_t* buffer);
    // Packs one texel in the pixel format of the bit counts, as ConvertTga does.
    uint32_t PackTexel(uint32_t texel) const;
    // Whether the file is there; its size (or -1, -1).
    int GetTgaWidthAndHeight(const char* name, int* width, int* height);
    // The average texel of columns x0..x1 and rows y0..y1 (exclusive) of a buffer.
    static uint32_t GetRectColor(int x0, int y0, int x1, int y1, const uint32_t* buffer, int rowLength);

    // --- device limits ---
    static int GetPowOf2(int n);
    static void PowOf2(int& n);
    void FitSize(int& width, int& height) const;

    // Writes the description on channel 0, each line opened by the prefix.
    void Report(const char* prefix) const;

    int32_t m_nAlphaBits, m_nRedBits, m_nGreenBits, m_nBlueBits;
    int32_t m_nWidth, m_nHeight;
    int32_t m_nBpp;
    int32_t m_nAlphaMin;
    int32_t m_nAlphaMax;
    char m_name[TEXTURE_NAME_SIZE];
    int32_t m_nType;
    int32_t m_nFlags;
    float m_fScale;
    int32_t m_nRefCount;
    uint8_t* m_pData;
    int32_t m_bLoaded;
    int32_t m_nOriginalWidth, m_nOriginalHeight;
    char m_lastError[TEXTURE_ERROR_SIZE];
    int32_t m_bLocked;
    // Made from memory (a light map or a render target): never shared by name.
    int32_t m_bFromMemory;

protected:
    // Bytes of a width and height (after FitSize) in the texture's pixel format.
    uint64_t BytesOf(int width, int height, bool original) const;
};
