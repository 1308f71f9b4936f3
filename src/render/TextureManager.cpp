/*
 * Keeps textures in a fixed table of slots and decides how large each may be on the device. Inside
 * a session LoadTexture only registers a name and the flag setters adjust it; EndTextureLoad then
 * chooses the scales and loads the pixels. Light maps and render targets bypass the session and
 * are filled at once. Status sums sizes in four groups, and EndTextureLoad and SetScale turn those
 * sums into a ratio that ApplyScale spreads over the resizable textures.
 */
#include "render/TextureManager.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "render/Render.h"
#include "render/Texture.h"
#include "render/dx/TextureDX.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
constexpr const char* kOutsideSession = ": Function MUST be called outside loading session (BeginTextureLoad.. EndTextureLoad)";

// The comparison is made before narrowing; a plain cast would wrap a sum just above 4 GB to a
// small figure.
uint32_t Clamp32(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value); }

// Bits per pixel of a configured format, 0 when the format is unknown.
int KnownBpp(int format)
{
    switch (format)
    {
    // The 24-bit format is counted at 32 bits. SetLoadMemoryAmount only asks whether the answer is
    // 16, so an unknown format (0) is treated there like a 32-bit one.
    case PF_R8G8B8:
    case PF_A8R8G8B8:
    case PF_X8R8G8B8: return 32;
    case PF_R5G6B5:
    case PF_X1R5G5B5:
    case PF_A1R5G5B5:
    case PF_A4R4G4B4:
    case PF_X4R4G4B4:
    case PF_A8R3G3B2: return 16;
    case PF_R3G3B2: return 8;
    default: return 0;
    }
}
} // namespace

// Every slot starts null, which is what GetFreeSlot and all the loops over the table take as
// empty. A scale of 1 gives the textures the whole of the device's texture memory.
cTextureManager::cTextureManager()
    : m_nTextures(0), m_nLightMaps(0), m_fScale(1.0f), m_nLoadMemoryAmount(0), m_bLoading(0)
{
    for (cTexture*& t : m_texture)
        t = nullptr;
    m_lastError[0] = 0;
}

cTextureManager::~cTextureManager() {}

// --- errors ---

void cTextureManager::PostError(const char* text) { snprintf(m_lastError, sizeof m_lastError, "%s", text ? text : ""); }

// Writes straight into m_lastError, cutting long text short, so no argument may point into that
// same buffer.
void cTextureManager::PostErrorF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(m_lastError, sizeof m_lastError, format, args);
    va_end(args);
}

// The operation name only goes into the error text. The index is tested before the table is read,
// so any integer may be passed in.
cTexture* cTextureManager::SlotTexture(int slot, const char* operation)
{
    if (slot < 0 || slot >= TEXTUREMANAGER_MAX_TEXTURES)
    {
        PostErrorF("%s: Texture Index out of array size", operation);
        return nullptr;
    }
    if (!m_texture[slot])
    {
        PostErrorF("%s: Texture Pointer is NULL (%d)", operation, slot);
        return nullptr;
    }
    return m_texture[slot];
}

// The session check comes first, so a bad slot outside a session is reported as a session error.
cTexture* cTextureManager::FlagTexture(int slot, const char* operation)
{
    if (!m_bLoading)
    {
        PostError("Can't set a texture flag outside a loading session (BeginTextureLoad .. EndTextureLoad)");
        return nullptr;
    }
    return SlotTexture(slot, operation);
}

bool cTextureManager::OutsideSession(const char* operation)
{
    if (!m_bLoading)
        return true;
    PostErrorF("%s%s", operation, kOutsideSession);
    return false;
}

// Touches neither the slot table nor the counters. It suits textures that were never stored; one
// that sits in a slot has to go through Delete, or the table would keep a dangling pointer.
void cTextureManager::Destroy(cTexture* texture)
{
    GUARD("cTextureManager::Destroy");
    texture->ForceDelete();
    SDELETE(texture);
    UNGUARD;
}

int cTextureManager::MaxSide(bool height)
{
    // Without a renderer, or with caps that report 0, the fallback side is used, so the size
    // checks still have an upper limit.
    const int fromCaps = render ? (height ? render->m_caps.nMaxTextureHeight : render->m_caps.nMaxTextureWidth) : 0;
    return fromCaps > 0 ? fromCaps : TEXTURE_FALLBACK_MAX_SIDE;
}

// --- sessions ---

void cTextureManager::BeginTextureLoad()
{
    // Sessions do not nest: a second call changes nothing but the error text, and the first
    // EndTextureLoad that succeeds closes the session for both callers.
    if (m_bLoading)
    {
        PostError("There can be more than one session of loading in the same time");
        return;
    }
    m_bLoading = 1;
}

int cTextureManager::EndTextureLoad()
{
    GUARD("cTextureManager::EndTextureLoad");
    if (!m_bLoading)
        return 0;
    // A load scale of 0 means the session is fitted here against the memory budget. With any other
    // value this block is skipped and each new texture gets that fixed scale below.
    if (textureLoadScale == 0.0f)
    {
        // R is the budget. A and B are the loaded textures, resizable and no-resize; C and D are
        // the new ones in the same order. Original sizes are used, because ApplyScale works out
        // its shares from those. Signed types let the differences below be taken directly.
        const int64_t R = GetRelayMemory();
        const tStatus s = Status(false);
        const int64_t A = int64_t(s.size[0]), B = int64_t(s.size[1]), C = int64_t(s.size[2]), D = int64_t(s.size[3]);
        // No-resize textures cannot shrink, so no ratio would help here. The early returns leave
        // m_bLoading set, and the new textures stay unloaded.
        if (B + D > R)
        {
            PostError("Not enoght memory for textures. There are to many textures with NORESIZE");
            return 0;
        }
        // Loaded textures are left alone if shrinking the new ones is enough. With R = 100, A =
        // 60, B = 10, C = 40, D = 10, the fixed part is 80, so the new ones get 20 / 40 = 0.5.
        // With A = 90 the fixed part is 110, so all resizable ones get 80 / 130, about 0.62.
        if (A + B + C + D > R)
        {
            // B + D fits, so the divisors below are not 0.
            const int applied = A + B + D > R ? ApplyScaleToAll(float(double(R - B - D) / double(A + C)))
                                              : ApplyScaleToNew(float(double(R - A - B - D) / double(C)));
            if (!applied)
                return 0;
        }
    }
    for (cTexture* t : m_texture)
        if (t && !t->IsLoaded())
        {
            // The scale has to be set before Load, which reads the pixels. In the fitted case
            // ApplyScale has already set it where one was needed.
            if (textureLoadScale != 0.0f)
                t->SetScale(textureLoadScale);
            t->Load();
        }
    m_bLoading = 0;
    return 1;
    UNGUARD;
}

void cTextureManager::SetLoadMemoryAmount(uint32_t amount)
{
    GUARD("cTextureManager::SetLoadMemoryAmount");
    // Zero switches back to fitting at the end of each session.
    if (amount == 0)
    {
        textureLoadScale = 0.0f;
        m_nLoadMemoryAmount = 0;
        return;
    }
    m_nLoadMemoryAmount = amount;
    double counted = double(amount);
    // 16-bit texels take half the memory: the same amount holds twice the texels.
    if (render && KnownBpp(render->m_config.pfTexture) == 16)
        counted /= 2.0;
    // The quotient is a ratio of areas, while a texture's scale applies to each side, hence the
    // root: 64 MB of memory for an amount of 256 MB gives 0.25 and a scale of 0.5. For 16-bit
    // texels the amount counts as 128 MB and the scale is about 0.71. Without a renderer the
    // result is 0, which selects fitting at the session's end.
    const double memory = render ? double(render->m_caps.nTextureMemory) : 0.0;
    textureLoadScale = float(std::sqrt(std::min(1.0, memory / counted)));
    UNGUARD;
}

uint32_t cTextureManager::GetLoadMemoryAmount() { return m_nLoadMemoryAmount; }

// --- declaring and releasing ---

cTexture* cTextureManager::CreateNewTexture(const char* name, int type, int* found)
{
    GUARD("cTextureManager::CreateNewTexture");
    if (m_nTextures >= TEXTUREMANAGER_MAX_TEXTURES)
        RAISE_ERROR(LOG_TEXTUREMAN, "Too many textures\n");
    // The caller owns the new object until it is put in a slot; the texture count is raised there,
    // not here.
    cTextureDX* texture = SNEW cTextureDX();
    int result = 0;
    try
    {
        result = texture->SetName(name);
    }
    catch (...)
    {
        // No slot refers to the object yet, so it would leak if SetName threw and it were not
        // freed here.
        SDELETE(texture);
        throw;
    }
    texture->SetType(type);
    if (found)
        *found = result;
    return texture;
    UNGUARD;
}

int cTextureManager::GetFreeSlot()
{
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        if (!m_texture[i])
            return i;
    return -1;
}

int cTextureManager::LoadTexture(const char* name)
{
    GUARD("cTextureManager::LoadTexture");
    // The pixels are read only by EndTextureLoad, so a name registered outside a session would
    // have nothing to load it.
    if (!m_bLoading)
    {
        PostError("Can't load a texture outside a loading session (BeginTextureLoad .. EndTextureLoad)");
        return -1;
    }
    if (!name)
        return -1;
    // Loaded textures first, then those still waiting for the session's end.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        {
            // Pass 0 accepts loaded textures and pass 1 the others. Textures made from memory are
            // skipped, so a script name cannot pick up a light map or a render target.
            cTexture* t = m_texture[i];
            if (t && !t->m_bFromMemory && (t->IsLoaded() != 0) == (pass == 0) && strcasecmp(t->GetName(), name) == 0)
            {
                t->AddRef();
                return i;
            }
        }
    int found = 0;
    // New textures start out opaque; SetType raises the type later if a user needs alpha.
    cTexture* texture = CreateNewTexture(name, RENDER_TEXTURE_OPAQ, &found);
    const int slot = GetFreeSlot();
    // The object exists before its file is known to be there, so a failed one is destroyed here
    // before it reaches the table.
    if (!found || slot < 0)
    {
        LogPrintf(LOG_SYSTEM, "Texture '%s' could not be loaded...\n", name);
        Destroy(texture);
        return -1;
    }
    m_texture[slot] = texture;
    ++m_nTextures;
    return slot;
    UNGUARD;
}

int cTextureManager::Duplicate(int slot)
{
    // A bad slot comes back unchanged with only the error posted, so the return value does not
    // tell success from failure.
    if (cTexture* t = SlotTexture(slot, "Duplicate"))
        t->AddRef();
    return slot;
}

void cTextureManager::Delete(int slot)
{
    GUARD("cTextureManager::Delete");
    cTexture* t = SlotTexture(slot, "Delete");
    // A zero result from the texture's own Delete leaves the slot and the counters as they are, so
    // the other holders of the index are not disturbed.
    if (!t || !t->Delete())
        return;
    --m_nTextures;
    if (t->IsLightMap())
        --m_nLightMaps;
    m_texture[slot] = nullptr;
    SDELETE(t);
    UNGUARD;
}

int cTextureManager::LoadLightMap(const uint32_t* texels, int width, int height)
{
    GUARD("cTextureManager::LoadLightMap");
    if (m_nTextures >= TEXTUREMANAGER_MAX_TEXTURES)
        RAISE_ERROR(LOG_TEXTUREMAN, "To manny textures.\n");
    // The size comes from a level file: nothing the device cannot hold is made.
    if (width < 1 || height < 1 || width > MaxSide(false) || height > MaxSide(true))
    {
        PostErrorF("LoadLightMap: size (%d, %d) out of range", width, height);
        return -1;
    }
    // The number is the current light map count, so the first is "*LightMap 0". The name is only a
    // label, since name searches skip textures made from memory.
    char name[64];
    snprintf(name, sizeof name, "*LightMap %d", m_nLightMaps);
    cTexture* texture = CreateNewTexture(name, RENDER_TEXTURE_OPAQ);
    // The flags are set on the object itself, before LoadFromMemory: the slot-based setters need
    // an open session and a filled slot, and there is neither here. No-resize also keeps
    // ApplyScale away from the light map.
    texture->m_bFromMemory = 1;
    texture->SetLightMap(width, height);
    texture->SetNoResize();
    texture->SetLocable();
    if (!texture->LoadFromMemory(texels))
    {
        // The message is copied before Destroy, because it is read from the texture about to be
        // freed.
        PostError(texture->GetLastError());
        Destroy(texture);
        return -1;
    }
    // The result is used without a test for -1. That holds because the count was checked at the
    // top, so m_nTextures must always match the number of filled slots.
    const int slot = GetFreeSlot();
    m_texture[slot] = texture;
    ++m_nTextures;
    ++m_nLightMaps;
    return slot;
    UNGUARD;
}

int cTextureManager::CreateRenderIn2Texture(int width, int height, int depth16)
{
    GUARD("cTextureManager::CreateRenderIn2Texture");
    (void)depth16;
    if (m_nTextures >= TEXTUREMANAGER_MAX_TEXTURES)
        RAISE_ERROR(LOG_TEXTUREMAN, "To manny textures.\n");
    // Script names ("*0,0", "*100000,100000") size it: nothing the device cannot hold is made.
    if (width < 1 || height < 1 || width > MaxSide(false) || height > MaxSide(true))
    {
        PostErrorF("CreateRenderIn2Texture: size (%d, %d) out of range", width, height);
        return -1;
    }
    // The name is the same for every render target, which is harmless because m_bFromMemory keeps
    // it out of the name searches.
    cTexture* texture = CreateNewTexture("*Renderin2Texture", RENDER_TEXTURE_ALPHABLEND);
    texture->m_bFromMemory = 1;
    texture->SetLightMap(width, height);
    texture->SetNoResize();
    texture->SetRenderTarget();
    // Null texels: there is no picture to copy in, as the content is drawn later.
    if (!texture->LoadFromMemory(nullptr))
    {
        PostError(texture->GetLastError());
        Destroy(texture);
        return -1;
    }
    const int slot = GetFreeSlot();
    m_texture[slot] = texture;
    ++m_nTextures;
    return slot;
    UNGUARD;
}

// --- types and flags ---

void cTextureManager::SetType(int& slot, int type)
{
    GUARD("cTextureManager::SetType");
    cTexture* t = SlotTexture(slot, "SetType");
    // Types only go up. A request for the current type or a lower one, or for 0, changes nothing,
    // so one user cannot take away the alpha another user needs.
    if (!t || type == 0 || t->m_nType >= type)
        return;
    // Looks for another slot that already holds the same file with a high enough type. If slot 3
    // is "Wall" at type 0 and slot 9 is "wall" at type 2, asking for type 1 on slot 3 moves the
    // caller to slot 9.
    if (!t->m_bFromMemory)
        for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        {
            cTexture* other = m_texture[i];
            if (i != slot && other && !other->m_bFromMemory && other->m_nType >= type &&
                strcasecmp(other->GetName(), t->GetName()) == 0)
            {
                // The caller's reference moves from one slot to the other: one is taken on the new
                // texture, one given back on the old. The old texture may be destroyed by this, so
                // t must not be used afterwards.
                other->AddRef();
                Delete(slot);
                slot = i;
                return;
            }
        }
    // The change is made in place, so everyone sharing the slot gets the raised type. A loaded
    // texture is read again to match; one still waiting gets its type when it is loaded.
    t->SetType(type);
    if (t->IsLoaded())
        t->Reload();
    UNGUARD;
}

// Unlike SetType, the flag setters never change the slot they are handed, although they take it by
// reference. The flag lands on the shared texture and so affects every holder of the slot.
void cTextureManager::SetClamp(int& slot)
{
    if (cTexture* t = FlagTexture(slot, "SetClamp"))
        t->SetClamp();
}

void cTextureManager::SetDetail(int& slot)
{
    if (cTexture* t = FlagTexture(slot, "SetDetail"))
        t->SetDetail();
}

void cTextureManager::SetLocable(int& slot)
{
    if (cTexture* t = FlagTexture(slot, "SetLocable"))
        t->SetLocable();
}

void cTextureManager::SetMipMap(int& slot)
{
    if (cTexture* t = FlagTexture(slot, "SetMipMap"))
        t->SetMipMap();
}

void cTextureManager::SetNoResize(int& slot)
{
    if (cTexture* t = FlagTexture(slot, "SetNoResize"))
        t->SetNoResize();
}

void cTextureManager::PreReset() {}
void cTextureManager::Reset() {}

// --- getters ---

IDirect3DTexture8* cTextureManager::GetDXTexture(int slot)
{
    // An empty or bad slot is answered silently, without replacing the last error. The cast below
    // also gives null if the slot holds some other kind of texture.
    if (slot < 0 || slot >= TEXTUREMANAGER_MAX_TEXTURES || !m_texture[slot])
        return nullptr;
    cTextureDX* dx = dynamic_cast<cTextureDX*>(m_texture[slot]);
    return dx ? dx->texture : nullptr;
}

cTexture* cTextureManager::GetTexture(int slot)
{
    return slot >= 0 && slot < TEXTUREMANAGER_MAX_TEXTURES ? m_texture[slot] : nullptr;
}

void cTextureManager::GetAlphaMinMax(int slot, int* minimum, int* maximum)
{
    if (cTexture* t = SlotTexture(slot, "GetAlphaMinMax"))
        t->GetAlphaMinMax(minimum, maximum);
}

int cTextureManager::GetTextureIndex(const char* name)
{
    // The session is tested before the name, so a null name inside a session still posts the
    // session error, while outside one it gives -1 without a message.
    if (!OutsideSession("GetTextureIndex ") || !name)
        return -1;
    for (int i = 0; i < TEXTUREMANAGER_MAX_TEXTURES; ++i)
        if (m_texture[i] && !m_texture[i]->m_bFromMemory && strcasecmp(m_texture[i]->GetName(), name) == 0)
            return i;
    return -1;
}

const char* cTextureManager::GetTextureName(int slot)
{
    if (!OutsideSession("GetTextureName"))
        return nullptr;
    cTexture* t = SlotTexture(slot, "GetTextureName");
    return t ? t->GetName() : nullptr;
}

int64_t cTextureManager::GetSize(int slot)
{
    if (!OutsideSession("GetSize"))
        return -1;
    cTexture* t = SlotTexture(slot, "GetSize");
    return t ? int64_t(t->GetSize()) : -1;
}

int cTextureManager::GetType(int slot)
{
    if (!OutsideSession("GetType"))
        return -1;
    // The value comes from GetFormat, the same source Report uses, not from m_nType.
    cTexture* t = SlotTexture(slot, "GetType");
    return t ? t->GetFormat() : -1;
}

int cTextureManager::GetFlags(int slot)
{
    if (!OutsideSession("GetFlags"))
        return -1;
    cTexture* t = SlotTexture(slot, "GetFlags");
    return t ? t->GetFlags() : -1;
}

float cTextureManager::GetScale(int slot)
{
    if (!OutsideSession("GetScale"))
        return -1.0f;
    cTexture* t = SlotTexture(slot, "GetScale");
    return t ? t->GetScale() : -1.0f;
}

// --- memory ---

int cTextureManager::GetTextureCount()
{
    // Counts the filled slots themselves rather than relying on m_nTextures.
    int n = 0;
    for (cTexture* t : m_texture)
        n += t != nullptr;
    return n;
}

uint32_t cTextureManager::GetTextureMemory()
{
    // Sizes at the current scale, light maps included. GetTexturesSize and GetLightMapSize use
    // original sizes instead, so their sum need not equal this figure.
    uint64_t sum = 0;
    for (cTexture* t : m_texture)
        if (t)
            sum += t->GetSize64();
    return Clamp32(sum);
}

uint32_t cTextureManager::GetTexturesSize()
{
    uint64_t sum = 0;
    for (cTexture* t : m_texture)
        if (t && !t->IsLightMap())
            sum += t->GetOriginalSize64();
    return Clamp32(sum);
}

uint32_t cTextureManager::GetLightMapSize()
{
    uint64_t sum = 0;
    for (cTexture* t : m_texture)
        if (t && t->IsLightMap())
            sum += t->GetOriginalSize64();
    return Clamp32(sum);
}

uint32_t cTextureManager::GetRelayMemoryNotScaled() { return render ? render->m_caps.nTextureMemory : 0; }

// The product is taken in double because a float cannot hold every 32-bit byte count exactly.
// SetScale keeps m_fScale at 1 or below, so the result fits.
uint32_t cTextureManager::GetRelayMemory() { return uint32_t(double(GetRelayMemoryNotScaled()) * double(m_fScale)); }

cTextureManager::tStatus cTextureManager::Status(bool scaled)
{
    tStatus s{};
    for (cTexture* t : m_texture)
        if (t)
        {
            // Adds 2 for a texture not loaded yet and 1 for a no-resize one, so a new no-resize
            // texture lands in group 3. EndTextureLoad and SetScale rely on this order.
            const int group = (t->IsLoaded() ? 0 : 2) + ((t->GetFlags() & TEXTURE_NORESIZE) ? 1 : 0);
            s.size[group] += scaled ? t->GetSize64() : t->GetOriginalSize64();
            ++s.count[group];
        }
    return s;
}

void cTextureManager::GetMemoryStatus(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* na,
                                      uint32_t* nb, uint32_t* nc, uint32_t* nd)
{
    // All eight outputs are written unconditionally, so each pointer must be valid.
    const tStatus s = Status(false);
    *a = Clamp32(s.size[0]), *b = Clamp32(s.size[1]), *c = Clamp32(s.size[2]), *d = Clamp32(s.size[3]);
    *na = s.count[0], *nb = s.count[1], *nc = s.count[2], *nd = s.count[3];
}

void cTextureManager::GetMemoryScaledStatus(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* na,
                                            uint32_t* nb, uint32_t* nc, uint32_t* nd)
{
    const tStatus s = Status(true);
    *a = Clamp32(s.size[0]), *b = Clamp32(s.size[1]), *c = Clamp32(s.size[2]), *d = Clamp32(s.size[3]);
    *na = s.count[0], *nb = s.count[1], *nc = s.count[2], *nd = s.count[3];
}

int cTextureManager::ApplyScaleToAll(float ratio) { return ApplyScale(ratio, true); }

int cTextureManager::ApplyScaleToNew(float ratio) { return ApplyScale(ratio, false); }

int cTextureManager::ApplyScale(float ratio, bool all)
{
    GUARD("cTextureManager::ApplyScale");
    // Written as a negated comparison so that a NaN is refused too.
    if (!(ratio >= 0.01f))
    {
        PostError("Scale is to small");
        return 0;
    }
    std::vector<cTexture*> list;
    for (cTexture* t : m_texture)
        if (t && !(t->GetFlags() & TEXTURE_NORESIZE) && (all || !t->IsLoaded()))
            list.push_back(t);
    // Largest first; equal sizes keep their slot order.
    std::stable_sort(list.begin(), list.end(),
                     [](cTexture* a, cTexture* b) { return a->GetOriginalSize64() > b->GetOriginalSize64(); });
    // Signed: a texture that stays above its share even at the smallest scale leaves a debt.
    int64_t carry = 0;
    // Each texture is due original * ratio bytes, and carry passes on what earlier ones left over.
    // At ratio 0.5 a texture of 1000 is due 500; if it ends at 400, carry is 100. The next, of
    // 100, is due 50; as carry exceeds that, its first trial is 100 / 100 = 1, and at its full 100
    // bytes it leaves a carry of 50.
    for (cTexture* t : list)
    {
        const int64_t original = int64_t(t->GetOriginalSize64());
        const int64_t target = int64_t(double(original) * double(ratio));
        // The ratio is for the area and the scale for each side, so 0.25 starts at a scale of 0.5.
        double trial = std::sqrt(double(ratio));
        if (carry > target && original > 0)
            trial = double(carry) / double(original);
        t->SetScale(float(trial));
        // Ends at the smallest scale: device limits may keep a texture above its share.
        while (int64_t(t->GetSize64()) > target + carry && t->GetScale() > 0.01f)
        {
            // The size is measured again after each step because it need not follow the scale
            // smoothly. The loop reads the scale back from the texture, not from trial.
            trial *= 0.9090909;
            t->SetScale(float(trial));
        }
        // Goes negative when a texture stays above its share, which lowers the limit for those
        // after it.
        carry += target - int64_t(t->GetSize64());
    }
    // Reloading waits until every scale is settled. New textures only keep their scale here, since
    // EndTextureLoad loads them afterwards.
    if (all)
        for (cTexture* t : list)
            if (t->IsLoaded())
                t->Reload();
    return 1;
    UNGUARD;
}

int cTextureManager::SetScale(float scale)
{
    GUARD("cTextureManager::SetScale");
    if (m_bLoading)
    {
        PostError("SetScale: Function MUST be called outside loading session (BeginTextureLoad.. EndTextureLoad)");
        return 0;
    }
    // A NaN fails both comparisons and is refused as well.
    if (!(scale <= 1.0f && scale >= 0.01f))
    {
        PostError("Scale out of range");
        return 0;
    }
    // With no textures there is nothing to fit, so the value is only stored.
    if (GetTextureCount() == 0)
    {
        m_fScale = scale;
        return 1;
    }
    const double R = GetRelayMemory();
    const tStatus s = Status(false);
    const double A = double(s.size[0]), B = double(s.size[1]);
    int result = 1;
    if (B > R * double(scale))
    {
        // The no-resize textures alone need this much of the memory.
        scale = R > 0.0 ? float(std::min(1.0, B / R)) : 1.0f;
        result = 0;
    }
    // An unchanged scale skips the costly reload of every texture, but a result of 0 from the step
    // above is still passed on.
    if (scale == m_fScale)
        return result;
    // Stored before the next step because GetRelayMemory reads it. Going from 1 to 0.5 with 100 of
    // memory gives 50; with B = 10 and A = 80 the ratio is 40 / 80 = 0.5.
    m_fScale = scale;
    // Without a loaded resizable texture there is nothing to rescale (and nothing to divide by).
    if (A > 0.0 && !ApplyScaleToAll(float((double(GetRelayMemory()) - B) / A)))
        result = 0;
    return result;
    UNGUARD;
}

// --- report ---

void cTextureManager::Report()
{
    GUARD("cTextureManager::Report");
    char separator[96];
    // 94 dashes, the line break and the terminator fill the 96 bytes exactly.
    memset(separator, '-', 94);
    separator[94] = '\n';
    separator[95] = 0;
    LogPrintf(LOG_SYSTEM, "Texture Manager report\n");
    LogPrintf(LOG_SYSTEM, "%s", separator);
    std::vector<cTexture*> list;
    for (cTexture* t : m_texture)
        if (t)
            list.push_back(t);
    // Sorts names from Z to A, ignoring case. The sort works on a copy of the pointers, because
    // slot indices are held by users and the table must keep its order.
    std::stable_sort(list.begin(), list.end(),
                     [](cTexture* a, cTexture* b) { return strcasecmp(a->GetName(), b->GetName()) > 0; });
    for (size_t i = 0; i < list.size(); ++i)
    {
        char number[16];
        // This is the position in the sorted list, not the slot index.
        snprintf(number, sizeof number, "%d", int(i));
        LogPrintf(LOG_SYSTEM, " Texture %s\n", number);
        LogPrintf(LOG_SYSTEM, " Texture Status: %s", list[i]->IsLoaded() ? "Loaded \n" : "Not Loaded \n");
        list[i]->Report("        ");
        LogPrintf(LOG_SYSTEM, "%s", separator);
    }
    uint64_t total = 0, lightMaps = 0, opaque = 0, alpha = 0;
    uint64_t noResize = 0, resize = 0;
    int noResizeCount = 0, resizeCount = 0, opaqueCount = 0, alphaCount = 0, alphaTest = 0, alphaBlend = 0;
    for (cTexture* t : list)
    {
        const uint64_t size = t->GetSize64();
        total += size;
        if (t->IsLightMap())
            lightMaps += size;
        // Only loaded textures enter the two resize groups, while the total above covers waiting
        // ones too, so the groups can add up to less than the total.
        if (t->IsLoaded())
        {
            if (t->GetFlags() & TEXTURE_NORESIZE)
                noResize += size, ++noResizeCount;
            else
                resize += size, ++resizeCount;
        }
        // A type other than 0 counts once as alpha, but its bits are tested separately, so a type
        // with both bits set shows up in both the alpha test and the alpha blend line.
        const int type = t->GetFormat();
        if (type == 0)
            opaque += size, ++opaqueCount;
        else
        {
            alpha += size, ++alphaCount;
            alphaTest += (type & RENDER_TEXTURE_ALPHATEST) ? 1 : 0;
            alphaBlend += (type & RENDER_TEXTURE_ALPHABLEND) ? 1 : 0;
        }
    }
    auto kb = [](uint64_t bytes) { return double(bytes) / 1024.0; };
    LogPrintf(LOG_SYSTEM, "Active textures                 : %d\n", m_nTextures);
    LogPrintf(LOG_SYSTEM, "Memory in kb                    : %f\n", kb(total));
    LogPrintf(LOG_SYSTEM, "      No Resize (Count / Size)  : %d / %f\n", noResizeCount, kb(noResize));
    LogPrintf(LOG_SYSTEM, "         Resize (count / Size)  : %d / %f\n", resizeCount, kb(resize));
    LogPrintf(LOG_SYSTEM, "Active LightMaps                : %d\n", m_nLightMaps);
    LogPrintf(LOG_SYSTEM, "         LightMaps size         : %f\n", kb(lightMaps));
    LogPrintf(LOG_SYSTEM, "Number of opaque textures       : %d\n", opaqueCount);
    LogPrintf(LOG_SYSTEM, "  Size of opaque textures       : %f\n", kb(opaque));
    LogPrintf(LOG_SYSTEM, "Number of alpha  textures       : %d\n", alphaCount);
    LogPrintf(LOG_SYSTEM, "  Size of alpha  textures       : %f\n", kb(alpha));
    LogPrintf(LOG_SYSTEM, "          Alphatest textures    : %d\n", alphaTest);
    LogPrintf(LOG_SYSTEM, "          Alphablend textures   : %d\n", alphaBlend);
    UNGUARD;
}
