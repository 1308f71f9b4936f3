#pragma once
// cTextureManager: the owner of every texture of the renderer in 512 numbered, reference-counted
// slots; a slot index is how shaders, the level's light maps and the render targets name a
// texture. Textures named by shader scripts are shared by name (ignoring case) and declared
// inside a load session: declaring reads only the file's header; when the session ends the
// manager decides how far the textures must be scaled down to fit the device's texture memory
// (largest first, leftover bytes handed on to smaller ones), and only then reads the pixels.
// Light maps and render targets are made at once from memory and are never shared by name.
//
// What it promises:
// - One instance, made by the render interface's start-up, reached through `textureManager`.
// - Errors of the callers (bad slots, calls outside or inside a session, refused scales) are
//   recorded with PostError (at most 255 characters) and answered with the documented value;
//   more than 512 textures is a fatal error report on channel 19.
// - Memory sums are 64-bit inside; the unsigned 32-bit figures clamp at 0xFFFFFFFF. Rescaling
//   never divides by zero and the shrinking loop ends at the smallest scale (0.01).
// - Render-target and light-map sides outside 1 .. the device's largest texture are refused.
// - The destructor releases nothing: textures go through Delete by their users.
// The operations other renderer code calls through the pointer are virtual, so that tests can
// stand a manager of their own in; nothing else is meant to derive from it. Main thread only.

#include "platform/Win.h"

#include <cstdint>

class IDirect3DTexture8;
class cTexture;

inline constexpr int TEXTUREMANAGER_MAX_TEXTURES = 512;

class cTextureManager
{
public:
    cTextureManager();
    virtual ~cTextureManager();
    cTextureManager(const cTextureManager&) = delete;
    cTextureManager& operator=(const cTextureManager&) = delete;

    // Load sessions: textures declared inside one are fitted into memory and loaded at its end.
    virtual void BeginTextureLoad();
    // 1, or 0 when no session was open or the textures do not fit (the session stays open).
    virtual int EndTextureLoad();
    // The expected amount of texture memory (bytes, 0 for none) that chooses the load scale.
    virtual void SetLoadMemoryAmount(uint32_t amount);
    virtual uint32_t GetLoadMemoryAmount();
    // A texture file's slot, shared by name (one reference more), or -1; inside a session only.
    virtual int LoadTexture(const char* name);
    // A new render target, or -1. The depth request is not used.
    virtual int CreateRenderIn2Texture(int width, int height, int depth16);
    // A new light map from 32-bit texels (null for an empty one), or -1.
    virtual int LoadLightMap(const uint32_t* texels, int width, int height);
    // One reference more; returns the slot.
    virtual int Duplicate(int slot);
    // One reference less; destroys the texture at the last.
    virtual void Delete(int slot);
    // The smallest and largest alpha of the texture; the outputs stay as they are for a bad slot.
    virtual void GetAlphaMinMax(int slot, int* minimum, int* maximum);
    // The texture's name, or null; outside a session only.
    virtual const char* GetTextureName(int slot);
    // The flags the pass optimisation sets, inside a session only. SetType raises the type
    // (0 opaque, 1 alpha test, 2 alpha blend) and may move the caller to another slot.
    virtual void SetType(int& slot, int type);
    virtual void SetClamp(int& slot);
    virtual void SetDetail(int& slot);
    virtual void SetMipMap(int& slot);
    virtual void SetNoResize(int& slot);
    // The Direct3D texture of a slot (what a pass binds and a render target draws into), null
    // for an empty slot or a texture not made yet.
    virtual IDirect3DTexture8* GetDXTexture(int slot);
    // Around a rebuild of the renderer; nothing to do: the textures keep their device objects.
    virtual void PreReset();
    virtual void Reset();
    // The texture list and totals on channel 0.
    virtual void Report();

    void SetLocable(int& slot);

    // --- getters, outside a session only ---
    // The slot of the first file texture with that name ignoring case, or -1.
    int GetTextureIndex(const char* name);
    // Bytes at the current size, the type, the flags, the scale; -1 for a bad or empty slot.
    int64_t GetSize(int slot);
    int GetType(int slot);
    int GetFlags(int slot);
    float GetScale(int slot);
    // The texture of a slot (the light engine locks light maps through it), or null.
    cTexture* GetTexture(int slot);

    // --- memory ---
    int GetTextureCount();
    uint32_t GetTextureMemory();
    uint32_t GetTexturesSize();
    uint32_t GetLightMapSize();
    // 1, or 0 when refused or when the textures had to be rescaled to fit.
    int SetScale(float scale);
    float GetScale() { return m_fScale; }
    uint32_t GetRelayMemory();
    uint32_t GetRelayMemoryNotScaled();
    // The original (or current) sizes and the counts of four groups: loaded resizable, loaded
    // no-resize, new resizable, new no-resize; four sums, then four counts.
    void GetMemoryStatus(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* na, uint32_t* nb,
                         uint32_t* nc, uint32_t* nd);
    void GetMemoryScaledStatus(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* na, uint32_t* nb,
                               uint32_t* nc, uint32_t* nd);
    // Rescale the resizable textures (all, or those not loaded yet) to an area ratio; 1, or 0
    // when the ratio is below 0.01.
    int ApplyScaleToAll(float ratio);
    int ApplyScaleToNew(float ratio);

    const char* GetLastError() const { return m_lastError; }
    void PostError(const char* text);
    void PostErrorF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // A new texture object, not in a slot; found receives whether its file is there.
    cTexture* CreateNewTexture(const char* name, int type, int* found = nullptr);
    // The lowest free slot, or -1.
    int GetFreeSlot();
    int IsLoading() const { return m_bLoading; }

    cTexture* m_texture[TEXTUREMANAGER_MAX_TEXTURES];
    int32_t m_nTextures;
    int32_t m_nLightMaps;
    float m_fScale;
    uint32_t m_nLoadMemoryAmount;
    int32_t m_bLoading;
    char m_lastError[256];

private:
    struct tStatus
    {
        uint64_t size[4];
        uint32_t count[4];
    };
    tStatus Status(bool scaled);
    int ApplyScale(float ratio, bool all);
    // The texture of a slot for the operation named, or null with the error posted.
    cTexture* SlotTexture(int slot, const char* operation);
    // A flag setter's checks; the texture or null.
    cTexture* FlagTexture(int slot, const char* operation);
    // The getters' session check; true when the call may go on.
    bool OutsideSession(const char* operation);
    // Destroys a texture that never reached a slot or whose last reference went.
    void Destroy(cTexture* texture);
    // The largest side the device takes.
    static int MaxSide(bool height);
};

// The one texture manager, null while none exists.
inline cTextureManager* textureManager = nullptr;
// The linear scale chosen from the expected load amount; 0: textures are fitted into the
// texture memory at the end of each session instead.
inline float textureLoadScale = 0.0f;
