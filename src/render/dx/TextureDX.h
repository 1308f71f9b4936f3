#pragma once
// cTextureDX: the texture that actually exists: a cTexture that owns one Direct3D 8 texture of
// the renderer's device and does the loading the base leaves empty: from its TGA file, again at
// another scale or type, from memory (light maps) or empty (render targets), with its mip levels
// each averaged from the full image; locks of level 0 for the light maps' updates.
//
// What it promises:
// - A failed device call is logged to "render.log" ("%s in %s line %d \n%s") and the operation
//   goes on; pixels are never written through a failed lock (that level is skipped).
// - LoadFromMemory answers 0 when the device texture could not be made; Lock on a texture
//   without one answers 0.
// - Converted pixels are freed as soon as level 0 is filled: a loaded texture keeps no
//   system-memory copy.
// - The destructor releases nothing: the device texture goes with Delete (last reference) or
//   ForceDelete.
// Main thread only; the renderer must be the Direct3D one for anything to be made.

#include "render/Texture.h"

class IDirect3DTexture8;
class IDirect3DDevice8;

class cTextureDX : public cTexture
{
public:
    cTextureDX();
    ~cTextureDX() override;

    void Load() override;
    int LoadFromMemory(const uint32_t* texels) override;
    void Reload() override;
    int Delete() override;
    void ForceDelete() override;
    int Lock(const RECT* rect, void** bits, int* pitch) override;
    int Unlock() override;
    using cTexture::Duplicate;
    // Copies the base fields and hands the target the same device texture, without a reference.
    void Duplicate(cTextureDX* target);

    // Makes the device texture for the current size, type and flags; the bits per pixel.
    int CreateTexture();
    // Copies the pending converted pixels into level 0 and frees them.
    void CopyTexture();
    // Fills levels 1 and below from 32-bit texels of the current size; the level count.
    int CreateMipMap(const uint32_t* texels);

    IDirect3DTexture8* texture;

private:
    // The renderer's device, or null when there is no Direct3D renderer.
    static IDirect3DDevice8* Device();
    // Resample, mip levels, convert, upload; takes the 32-bit texels of the original size.
    void Upload(uint32_t* texels);
};
