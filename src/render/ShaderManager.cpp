/*
 * Keeps a fixed table of shader slots, fills them by calling Lua definitions and picks which
 * texture of an animated stage shows at a given time. LoadShader first asks the name index; on a
 * miss AddShader picks a slot, CreateShader fills and indexes it, and GetShaderBody runs the
 * definition with m_nCurrentShader set to that slot. Slots are filled through CreateShader and
 * emptied through ForceDeleteShader, which keep the shader count, the name index and the animation
 * list in step. Loading works only between BeginShadersLoad and EndShadersLoad, because m_nState
 * must be exactly SHADER_STATE_SESSION. PreReset leaves its records in m_savedShaders for the
 * Reset that follows.
 */
#include "render/ShaderManager.h"
#include "render/Render.h"
#include "render/dx/ShaderDX.h"

#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/script/ScriptRunner.h"
#include "render/Shader.h"
#include "render/ShaderFunction.h"
#include "render/TextureManager.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <strings.h>

cShaderManager* shaderManager = nullptr;

cShaderManager::cShaderManager()
{
    GUARD("cShaderManager::cShaderManager");
    m_shaderNameList = SNEW cList<char*>(10, 10);
    // Room for a different name in every slot, so the index does not rehash while shaders are
    // loaded.
    m_nameIndex.reserve(kMaxShaders);
    m_functionManager = SNEW cShaderFunctionManager();
    OpenLuaState();
    UNGUARD;
}

cShaderManager::~cShaderManager()
{
    GUARD("cShaderManager::~cShaderManager");
    // The shaders first: they give their time functions back to the function manager.
    DeleteAll();
    SDELETE(m_functionManager);
    m_functionManager = nullptr;
    // The list holds bare pointers to the texts UpdateShadersNameList duplicated, so each one is
    // freed before the list itself.
    for (int i = 0; i < m_shaderNameList->Count(); ++i)
        SFREE(*m_shaderNameList->Get(i));
    SDELETE(m_shaderNameList);
    m_shaderNameList = nullptr;
    if (m_luaState)
        lua_close(m_luaState);
    m_luaState = nullptr;
    UNGUARD;
}

// --- the name index beside the slots ---

void cShaderManager::IndexName(int slot)
{
    // The generation changes before the index does, so answers a caller kept from GetShaderIndex
    // count as stale from here on.
    NamesChanged();
    const std::string_view name(m_shader[slot]->m_name);
    // The key is a view of the shader's own m_name, not a copy, so that text must outlive the
    // entry or be replaced as key. With a name first in slot 5 and then also in slot 2, the entry
    // ends as slot 2, count 2, key owner 5.
    auto [it, inserted] = m_nameIndex.try_emplace(name, tNameEntry{slot, 1, slot});
    if (inserted)
        return;
    ++it->second.m_count;
    if (slot < it->second.m_slot)
        it->second.m_slot = slot;
}

// Must run while the shader is still in its slot and alive: both the lookup and the entry's key
// read its m_name.
void cShaderManager::UnindexName(int slot)
{
    NamesChanged();
    auto it = m_nameIndex.find(std::string_view(m_shader[slot]->m_name));
    if (it == m_nameIndex.end())
        return;
    tNameEntry& entry = it->second;
    if (--entry.m_count == 0)
    {
        m_nameIndex.erase(it);
        return;
    }
    // A holder that is neither the lowest slot nor the owner of the key text only lowers the
    // count, and no scan is needed.
    if (slot != entry.m_slot && slot != entry.m_keyOwner)
        return;
    // The lowest slot or the key's text goes: find the others that have the name.
    int lowest = -1;
    // The count is still above zero, so another slot has the name and the scan finds it. Going
    // upwards, it stops at the lowest one, which is what GetShaderIndex has to answer.
    for (int other = 0; other < kMaxShaders && lowest == -1; ++other)
        if (other != slot && m_shader[other] && it->first == m_shader[other]->m_name)
            lowest = other;
    entry.m_slot = lowest;
    if (slot == entry.m_keyOwner)
    {
        // A key cannot be changed while its element is in the map, so the node is taken out,
        // pointed at the equal text of a surviving shader and put back. Without this the key would
        // refer to freed memory once the old owner is deleted. In the example of slots 5 and 2,
        // removing 5 leaves slot 2, count 1, key owner 2.
        auto node = m_nameIndex.extract(it);
        node.key() = std::string_view(m_shader[lowest]->m_name);
        node.mapped().m_keyOwner = lowest;
        m_nameIndex.insert(std::move(node));
    }
}

int cShaderManager::GetShaderIndex(const char* name) const
{
    // Building a string_view from a null pointer is undefined, so null is answered as an unknown
    // name.
    if (!name)
        return -1;
    auto it = m_nameIndex.find(std::string_view(name));
    return it == m_nameIndex.end() ? -1 : it->second.m_slot;
}

int cShaderManager::GetShadersCount() const
{
    return m_nShaders;
}

// --- load sessions ---

void cShaderManager::LoadTextures(int flag)
{
    GUARD("cShaderManager::LoadTextures");
    // The flag decides both the class CreateShader makes and whether the texture session is opened
    // and closed. Changing it inside a session would let BeginShadersLoad and EndShadersLoad
    // disagree, so the state has to be 0.
    if (CheckState(0, "LoadTextures"))
        m_bLoadTextures = flag;
    UNGUARD;
}

void cShaderManager::BeginShadersLoad()
{
    GUARD("cShaderManager::BeginShadersLoad");
    // A nested session only counts: the state and the texture session are the outer one's.
    if (++m_nLoadSessions > 1)
        return;
    if (SetState(SHADER_STATE_SESSION, "BeginShadersLoad()") && m_bLoadTextures && textureManager)
        textureManager->BeginTextureLoad();
    UNGUARD;
}

void cShaderManager::EndShadersLoad()
{
    GUARD("cShaderManager::EndShadersLoad");
    if (m_nLoadSessions <= 0)
    {
        // An end without a begin must not leave the count below zero for good.
        m_nLoadSessions = 0;
        return;
    }
    // The count drops first, so an inner end returns here and leaves the closing work to the
    // outermost one.
    if (--m_nLoadSessions != 0 || m_nState != SHADER_STATE_SESSION)
        return;

    // Back shaders, at every outermost close (each run takes one more reference).
    for (int slot = 0; slot < kMaxShaders; ++slot)
    {
        cShader* shader = m_shader[slot];
        if (shader && shader->m_backShaderName[0])
        {
            // The name is copied out and the slot is looked at again after LoadShader, which runs
            // a script and may delete a shader when it fails. This loop has to come before
            // ClearState, since LoadShader returns -1 without an open session. A back shader that
            // cannot be loaded leaves -1 in m_nBackShader.
            char name[SHADER_BACK_NAME_SIZE];
            memcpy(name, shader->m_backShaderName, sizeof name);
            const int back = LoadShader(name);
            if (m_shader[slot])
                m_shader[slot]->m_nBackShader = back;
        }
    }
    ClearState(SHADER_STATE_SESSION, "EndShadersLoad()");
    // Remembers which slots this close optimised, so that Prewarm, which has to wait for the
    // textures, runs for just those.
    std::bitset<kMaxShaders> optimised;
    for (int slot = 0; slot < kMaxShaders; ++slot)
        if (m_shader[slot] && !m_shader[slot]->m_bOptimised)
        {
            m_shader[slot]->Optimise();
            optimised.set(size_t(slot));
        }
    // Optimising builds new pass lists.
    m_bAnimatedStagesDirty = 1;
    // The texture session was opened only for shaders with textures.
    if (m_bLoadTextures && textureManager)
        textureManager->EndTextureLoad();
    // With the textures loaded the device can build what the new passes draw with.
    if (optimised.any())
        for (int slot = 0; slot < kMaxShaders; ++slot)
            if (optimised.test(size_t(slot)) && m_shader[slot])
                m_shader[slot]->Prewarm();
    UNGUARD;
}

// --- loading and deleting ---

int cShaderManager::LoadShader(const char* name)
{
    GUARD("cShaderManager::LoadShader");
    // The comparison is exact: a call from inside a running definition, where further state bits
    // are set, is refused just like one without a session.
    if (m_nState != SHADER_STATE_SESSION || !name)
        return -1;
    const int loaded = GetShaderIndex(name);
    if (loaded != -1)
    {
        ++m_shader[loaded]->m_nRefCount;
        return loaded;
    }
    const int slot = AddShader(name);
    if (GetShaderBody(slot, name))
        return slot;
    LogPrintf(LOG_SYSTEM, "Shader %s could not be loaded !!!\n", name);
    // GetShaderBody returns 0 only while m_nCurrentShader is not -1, so it can be used here to
    // find the half-built shader.
    DeleteShader(m_nCurrentShader);
    m_nCurrentShader = -1;
    m_nState = SHADER_STATE_SESSION;
    return -1;
    UNGUARD;
}

int cShaderManager::AddShader(const char* name)
{
    GUARD("cShaderManager::AddShader");
    // The search starts at the lowest slot that may be free. If slots 0 to 9 are taken and slot 3
    // is deleted, the mark falls to 3; the next shader takes 3 and the mark becomes 4, from where
    // a later search walks on to 10.
    int slot = m_nFirstFree;
    while (slot < kMaxShaders && m_shader[slot])
        ++slot;
    if (slot >= kMaxShaders)
        RAISE_ERROR(LOG_SHADERMAN, "Too many shader. Not enogth room\n");
    m_nFirstFree = slot + 1;
    CreateShader(slot, name);
    return slot;
    UNGUARD;
}

// The slot must be empty, because a pointer already there would be overwritten without being
// deleted. ReloadShader and Reset call this with a slot of their own choice; m_nFirstFree may stay
// as it is then, since filling a slot frees none below the mark.
void cShaderManager::CreateShader(int slot, const char* name)
{
    GUARD("cShaderManager::CreateShader");
    // Direct3D shaders when textures are loaded; plain shaders build the model only.
    cShader* shader = m_bLoadTextures ? static_cast<cShader*>(SNEW cShaderDX()) : SNEW cShader();
    shader->SetShaderFunctionManager(m_functionManager);
    // The name has to be set before IndexName, which uses its text as the key.
    shader->SetName(name);
    m_shader[slot] = shader;
    ++m_nShaders;
    IndexName(slot);
    UNGUARD;
}

int cShaderManager::GetShaderBody(int slot, const char* name)
{
    GUARD("cShaderManager::GetShaderBody");
    lua_State* L = m_luaState;
    m_nCurrentShader = slot;
    const int base = lua_gettop(L);
    // The handler lands at stack position base + 1, the index handed to the call below.
    PushErrorHandler();
    lua_getglobal(L, name);
    int called = 0;
    // Only a function a script defined is a definition: a shader named after a library
    // function or a command is not called.
    if (IsScriptFunction())
    {
        CallWithBudget(L, 0, 0, base + 1);
        called = 1;
    }
    // Drops the handler and whatever the lookup or the call left, so the Lua stack is as high as
    // before on every path.
    lua_settop(L, base);
    // Whatever the definition left open, the session goes on with no definition.
    const int succeeded = called && m_nCurrentShader == -1;
    m_nState = SHADER_STATE_SESSION;
    // Comes after the stack and the state are restored, because an error raised here leaves the
    // function at once.
    RaisePendingError();
    if (!succeeded)
        return 0;
    // Only now are the stages filled in, and their texture counts decide whether the shader is
    // animated.
    AddAnimateShader(slot);
    return 1;
    UNGUARD;
}

int cShaderManager::DeleteShader(int slot)
{
    GUARD("cShaderManager::DeleteShader");
    if (slot < 0 || slot >= kMaxShaders)
        RAISE_ERROR(LOG_SYSTEM, "Delete shader error\n");
    cShader* shader = m_shader[slot];
    if (!shader)
        return 0;
    if (slot == m_nLastShader)
        m_nLastShader = -1;
    // A mesh copy lives as long as its BSP shader, which destroys it below; it cannot be released
    // on its own.
    if (shader->m_nBspSource != -1)
        return 0;
    if (--shader->m_nRefCount > 0)
        return 1;
    // The last reference. A back shader that leads back here must not bring us round again.
    const int back = shader->m_nBackShader;
    const int mesh = shader->m_nMeshCopy;
    shader->m_nBackShader = -1;
    shader->m_nMeshCopy = -1;
    if (back != -1 && back != slot)
        DeleteShader(back);
    // The copy goes only if it still names this slot as its source, so an unrelated shader that
    // took the slot is left alone.
    if (mesh != -1 && m_shader[mesh] && m_shader[mesh]->m_nBspSource == slot)
        ForceDeleteShader(mesh);
    ForceDeleteShader(slot);
    return 1;
    UNGUARD;
}

int cShaderManager::DeleteShaderByName(const char* name)
{
    GUARD("cShaderManager::DeleteShaderByName");
    const int slot = GetShaderIndex(name);
    return slot == -1 ? 0 : DeleteShader(slot);
    UNGUARD;
}

// Destroys the shader without looking at its reference count, and does not follow its back shader
// or mesh copy. Callers that want those released as well go through DeleteShader.
void cShaderManager::ForceDeleteShader(int slot)
{
    GUARD("cShaderManager::ForceDeleteShader");
    if (slot < 0 || slot >= kMaxShaders || !m_shader[slot])
        return;
    // Also marks the flat stage list dirty, so Animate collects it again before it would follow
    // pointers into the deleted passes. This and UnindexName need the slot still filled.
    DelAnimateShader(slot);
    UnindexName(slot);
    // A context text must never name the shader that takes the slot next.
    if (slot == m_nLastShader)
        m_nLastShader = -1;
    cShader* shader = m_shader[slot];
    m_shader[slot] = nullptr;
    --m_nShaders;
    // Keeps the rule that no free slot lies below the mark, on which the search in AddShader
    // depends.
    if (slot < m_nFirstFree)
        m_nFirstFree = slot;
    SDELETE(shader);
    UNGUARD;
}

void cShaderManager::DeleteAll()
{
    GUARD("cShaderManager::DeleteAll");
    for (int slot = 0; slot < kMaxShaders; ++slot)
        ForceDeleteShader(slot);
    UNGUARD;
}

// --- mesh copies ---

int cShaderManager::DuplicateBspShader(int nShader)
{
    GUARD("cShaderManager::DuplicateBspShader");
    ASSERT(nShader >= 0);
    cShader* shader = GetShader(nShader);
    if (!shader)
        return -1;
    // Only BSP shaders need a separate copy; any other type is drawn on meshes from its own slot.
    if (shader->m_nType != SHADER_BSP)
        return nShader;
    // Tested before the session state, so a copy that exists is handed out at any time. No
    // reference is counted for it.
    if (shader->m_nMeshCopy != -1)
        return shader->m_nMeshCopy;
    // The copy runs the BSP shader's definition again, which needs an open session.
    if (m_nState != SHADER_STATE_SESSION)
        return -1;
    // The suffix gives the copy its own entry in the name index: "wall" gets "wall_MeshCopy". The
    // Lua function called is still the one named "wall".
    const std::string copyName = std::string(shader->m_name) + "_MeshCopy";
    const int copy = AddShader(copyName.c_str());
    return CopyBspShader(nShader, copy);
    UNGUARD;
}

int cShaderManager::CopyBspShader(int slot, int copy)
{
    GUARD("cShaderManager::CopyBspShader");
    const std::string name = m_shader[slot]->m_name;
    // Fills the copy's slot but calls the definition under the source's name, so both start from
    // the same model and the changes below are laid over it.
    if (!GetShaderBody(copy, name.c_str()))
    {
        LogPrintf(LOG_SHADERMAN, "Shader %s could not be loaded !!!\n", name.c_str());
        DeleteShader(m_nCurrentShader);
        m_nCurrentShader = -1;
        m_nState = SHADER_STATE_SESSION;
        return -1;
    }
    cShader* bsp = m_shader[slot];
    cShader* mesh = m_shader[copy];
    // The two slots are linked both ways: m_nMeshCopy lets later calls find the copy, and
    // m_nBspSource keeps DeleteShader from releasing it alone and PreReset from saving it
    // separately.
    bsp->m_nMeshCopy = copy;
    mesh->m_nBspSource = slot;
    mesh->m_nType = SHADER_MESH;
    mesh->m_nFlags &= ~SHADER_FLAG_LIGHTMAP;
    mesh->m_nCull = SHADER_CCW;
    if (mesh->m_nPasses[0] > 0)
        mesh->m_pass[0][0]->m_nLightType = SHADER_VERTEX_LIGHT;
    if (mesh->m_blend)
    {
        // The alpha function is given back to the function manager before the blend that points to
        // it is deleted.
        if (mesh->m_blend->alphaFunc)
            m_functionManager->DeleteFunction(&mesh->m_blend->alphaFunc);
        SDELETE(mesh->m_blend);
        mesh->m_blend = nullptr;
    }
    // Whatever blend the definition asked for has been removed above, so the copy always ends with
    // this one.
    mesh->AddBlend(SHADER_BLEND);
    return copy;
    UNGUARD;
}

// --- queries ---

const char* cShaderManager::GetBaseTexture(int nShader) const
{
    GUARD("cShaderManager::GetBaseTexture");
    ASSERT(nShader >= 0);
    const cShader* shader = GetShader(nShader);
    if (!shader || !textureManager)
        return nullptr;
    // The loops go on after a match, so with several main stages the last one in pass order gives
    // the name. Null stays when no main stage has a texture.
    const char* answer = nullptr;
    for (int p = 0; p < shader->m_nPasses[0]; ++p)
    {
        const cPass* pass = shader->m_pass[0][p];
        for (int s = 0; s < pass->m_nStages; ++s)
            if (pass->m_stage[s].mainStage && pass->m_stage[s].nTextures > 0)
                answer = textureManager->GetTextureName(pass->m_stage[s].texture[0]);
    }
    return answer;
    UNGUARD;
}

int cShaderManager::CastShadows(int nShader) const
{
    ASSERT(nShader >= 0);
    const cShader* shader = GetShader(nShader);
    // An empty or invalid slot counts as casting shadows.
    return shader && (shader->m_nFlags & SHADER_FLAG_NOSHADOWS) ? 0 : 1;
}

int cShaderManager::SkyShader(int nShader) const
{
    ASSERT(nShader >= 0);
    const cShader* shader = GetShader(nShader);
    // Gives the flag bit itself, not 1, so callers should test for non-zero.
    return shader ? shader->m_nFlags & SHADER_FLAG_SKY : 0;
}

// --- rebuilding ---

void cShaderManager::ReloadShader(int nShader)
{
    GUARD("cShaderManager::ReloadShader");
    ASSERT(nShader >= 0);
    cShader* shader = GetShader(nShader);
    if (!shader || m_nState != 0)
        return;
    // Name and count are copied out because ForceDeleteShader destroys the shader that holds them.
    // Building in the same slot keeps slot numbers stored elsewhere valid.
    const std::string name = shader->m_name;
    const int references = shader->m_nRefCount;
    ForceDeleteShader(nShader);
    CreateShader(nShader, name.c_str());
    BeginShadersLoad();
    GetShaderBody(nShader, name.c_str());
    EndShadersLoad();
    // Written after the session has closed, so it also replaces references the back shader pass
    // may have added to this slot meanwhile.
    if (m_shader[nShader])
        m_shader[nShader]->m_nRefCount = references;
    UNGUARD;
}

void cShaderManager::ReloadShaderByName(const char* name)
{
    GUARD("cShaderManager::ReloadShaderByName");
    if (m_nState != 0)
        return;
    const int slot = GetShaderIndex(name);
    if (slot != -1)
        ReloadShader(slot);
    UNGUARD;
}

void cShaderManager::PreReset()
{
    GUARD("cShaderManager::PreReset");
    m_nSavedShaders = 0;
    for (int slot = 0; slot < kMaxShaders; ++slot)
    {
        cShader* shader = m_shader[slot];
        // Shaders not yet optimised stay in their slots untouched.
        if (!shader || !shader->m_bOptimised)
            continue;
        // Mesh copies are deleted without a record of their own; Reset makes them again from the
        // meshCopy slot saved with their source. At most one record per slot is written, so the
        // array cannot overflow.
        if (shader->m_nBspSource == -1)
        {
            tSavedShader& saved = m_savedShaders[m_nSavedShaders++];
            saved.name = shader->m_name;
            saved.slot = slot;
            saved.meshCopy = shader->m_nMeshCopy;
            saved.refCount = shader->m_nRefCount;
        }
        ForceDeleteShader(slot);
    }
    if (textureManager)
    {
        // Read before the texture manager's own PreReset and put back after its Reset, so the
        // figure survives the rebuild.
        m_nSavedLoadMemory = textureManager->GetLoadMemoryAmount();
        textureManager->PreReset();
    }
    UNGUARD;
}

void cShaderManager::Reset()
{
    GUARD("cShaderManager::Reset");
    if (textureManager)
    {
        // The texture manager comes back first, because the definitions run below may ask it for
        // textures.
        textureManager->Reset();
        textureManager->SetLoadMemoryAmount(m_nSavedLoadMemory);
    }
    // If the caller already has a session open, the shaders join it and are optimised when that
    // one closes.
    const int ownSession = !(m_nState & SHADER_STATE_SESSION);
    if (ownSession)
        BeginShadersLoad();
    for (int i = 0; i < m_nSavedShaders; ++i)
    {
        tSavedShader& saved = m_savedShaders[i];
        const std::string name = saved.name.GetText() ? saved.name.GetText() : "";
        saved.name.Clear();
        // A slot taken in the meantime cannot be rebuilt in place.
        if (m_shader[saved.slot])
        {
            LogPrintf(LOG_SHADERMAN, "Shader %s could not be loaded !!!\n", name.c_str());
            continue;
        }
        CreateShader(saved.slot, name.c_str());
        if (!GetShaderBody(saved.slot, name.c_str()))
        {
            // A definition that fails costs only this shader; the state is put back to an open
            // session so the remaining ones can still load.
            DeleteShader(m_nCurrentShader);
            m_nCurrentShader = -1;
            m_nState = SHADER_STATE_SESSION;
            continue;
        }
        cShader* shader = m_shader[saved.slot];
        shader->m_nMeshCopy = saved.meshCopy;
        shader->m_nRefCount = saved.refCount;
        if (saved.meshCopy != -1)
        {
            // Cleared first, so no link to a foreign shader remains when the copy's old slot has
            // been taken. Otherwise CopyBspShader sets the link again, or returns -1 if the copy
            // cannot be built.
            shader->m_nMeshCopy = -1;
            if (!m_shader[saved.meshCopy])
            {
                CreateShader(saved.meshCopy, (name + "_MeshCopy").c_str());
                shader->m_nMeshCopy = CopyBspShader(saved.slot, saved.meshCopy);
            }
        }
    }
    m_nSavedShaders = 0;
    if (ownSession)
        EndShadersLoad();
    // The new device holds none of the states the Direct3D shaders' cache remembers.
    if (render && render->m_nApi == 0)
        ResetState();
    UNGUARD;
}

// --- per frame ---

void cShaderManager::AddAnimateShader(int slot)
{
    const cShader* shader = m_shader[slot];
    if (!shader)
        return;
    // One stage with more than one texture, in any pass list, is enough.
    bool animated = false;
    for (int list = 0; list < shader->m_nPassLists && !animated; ++list)
        for (int p = 0; p < shader->m_nPasses[list] && !animated; ++p)
            for (int s = 0; s < shader->m_pass[list][p]->m_nStages && !animated; ++s)
                animated = shader->m_pass[list][p]->m_stage[s].nTextures > 1;
    if (!animated)
        return;
    // Each slot is listed once at most, which keeps m_animatedShaders within its kMaxShaders
    // entries and lets DelAnimateShader stop at the first match.
    for (int i = 0; i < m_nAnimatedShaders; ++i)
        if (m_animatedShaders[i] == slot)
            return;
    m_animatedShaders[m_nAnimatedShaders++] = slot;
    m_bAnimatedStagesDirty = 1;
}

void cShaderManager::DelAnimateShader(int slot)
{
    for (int i = 0; i < m_nAnimatedShaders; ++i)
        if (m_animatedShaders[i] == slot)
        {
            // The last entry fills the gap. The order of the list changes, which does not matter,
            // as each stage is stepped independently.
            m_animatedShaders[i] = m_animatedShaders[--m_nAnimatedShaders];
            m_bAnimatedStagesDirty = 1;
            return;
        }
}

namespace
{
// The frame of a texture animation `cycles` periods into it (time over the period, in double
// so that hours of play stay exact).
int AnimationFrame(int n, int mode, double cycles)
{
    // The part of the current cycle by floor, not fmod: the same frames at a fraction of the
    // cost per stage.
    double whole;
    // Within these limits the value fits a long long; converting a larger one could be undefined,
    // so floor takes over there.
    if (cycles > -1e15 && cycles < 1e15)
    {
        // floor without the library call; exact in this range.
        whole = (double)(long long)cycles;
        // The cast rounds towards zero, so negative values need one step down: -0.25 becomes 0,
        // then -1, and the part is 0.75.
        if (whole > cycles)
            whole -= 1.0;
    }
    else
        whole = floor(cycles);
    const double part = cycles - whole; // 0 <= part < 1
    double frame;
    // Mirror mode runs up in the first half of the period and down in the second. With 4 textures,
    // part 0.25 gives 1.5, frame 1, and part 0.75 gives 4 - 0.5 * 3 = 2.5, frame 2. Without
    // mirroring, part 0.75 gives frame 3.
    if (mode == SHADER_ANIM_TEXTURE_MIRROR)
        frame = part < 0.5 ? (n - 1) * part * 2.0 : n - (part * 2.0 - 1.0) * (n - 1);
    else
        frame = part * n;
    const int i = (int)frame;
    // The limit is needed in mirror mode: at part 0.5 the formula gives n itself, 4 for 4
    // textures, which would read past the last one.
    return i < 0 ? 0 : i > n - 1 ? n - 1 : i;
}
}

void cShaderManager::CollectAnimatedStages()
{
    // The list keeps raw pointers into the passes, valid only until a shader goes or its pass
    // lists are rebuilt; m_bAnimatedStagesDirty must be set whenever that happens. Each entry
    // starts with a NAN period, which equals nothing, so Animate works out the inverse on its
    // first visit.
    m_animatedStages.clear();
    for (int a = 0; a < m_nAnimatedShaders; ++a)
    {
        cShader* shader = m_shader[m_animatedShaders[a]];
        if (!shader)
            continue;
        for (int list = 0; list < shader->m_nPassLists; ++list)
            for (int p = 0; p < shader->m_nPasses[list]; ++p)
            {
                cPass* pass = shader->m_pass[list][p];
                for (int s = 0; s < pass->m_nStages; ++s)
                    if (pass->m_stage[s].nTextures > 1)
                        m_animatedStages.push_back(tAnimatedStage{&pass->m_stage[s], NAN, 0.0});
            }
    }
    m_nCollectedShaders = m_nAnimatedShaders;
    m_bAnimatedStagesDirty = 0;
}

void cShaderManager::Animate(float time)
{
    m_fTime = time;
    // The shared time functions are evaluated on every call, even when no stage is animated.
    m_functionManager->EvaluateTimeFunction(time);
    // The animated stages, walked from a flat list that is collected again whenever a shader
    // joins or leaves the animation or a session's end reshapes pass lists.
    if (m_bAnimatedStagesDirty || m_nCollectedShaders != m_nAnimatedShaders)
        CollectAnimatedStages();
    const size_t count = m_animatedStages.size();
    // An infinite or NaN time is taken as 0, which shows the first frame of each animation.
    const double now = std::isfinite(time) ? time : 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        // The stages lie in separate passes: ask for the next ones' memory early.
        if (i + 4 < count)
            __builtin_prefetch(&m_animatedStages[i + 4].m_stage->currentTexture, 1);
        tAnimatedStage& animated = m_animatedStages[i];
        tShaderStage* stage = animated.m_stage;
        // A period of 0 or less (or not a number) shows the first frame.
        if (!(stage->animPeriod == animated.m_period))
        {
            animated.m_period = stage->animPeriod;
            animated.m_inverse = animated.m_period > 0.0f && std::isfinite(animated.m_period)
                                     ? 1.0 / animated.m_period
                                     : 0.0;
        }
        // With a period of 2 seconds and 4 textures, time 5 gives 2.5 cycles; without mirroring
        // the part 0.5 selects texture 2.
        stage->currentTexture = stage->texture[AnimationFrame(stage->nTextures, stage->animMode, now * animated.m_inverse)];
    }
}

// --- reports ---

void cShaderManager::Report()
{
    GUARD("cShaderManager::Report");
    for (int slot = 0; slot < kMaxShaders; ++slot)
        if (m_shader[slot])
        {
            std::string text;
            m_shader[slot]->Report("        ", text);
            // The report goes in as an argument, not as the format, so a percent sign in it is
            // printed as it stands.
            LogPrintf(LOG_SYSTEM, "%s", text.c_str());
        }
    if (textureManager)
        textureManager->Report();
    m_functionManager->Report();
    UNGUARD;
}

void cShaderManager::ReportReferences()
{
    GUARD("cShaderManager::ReportReferences");
    for (int slot = 0; slot < kMaxShaders; ++slot)
        if (m_shader[slot])
            LogPrintf(LOG_SYSTEM, "Shader Name \"%s\". Reference %d\n", m_shader[slot]->m_name,
                      m_shader[slot]->m_nRefCount);
    LogPrintf(LOG_SYSTEM, "Shaders count %d\n", GetShadersCount());
    UNGUARD;
}

// --- the shader name list ---

void cShaderManager::UpdateShadersNameList(char* text)
{
    // Collects the word after each "function", in any letter case: "function wall()" adds "wall".
    // strtok_r writes zero bytes into the text, so the caller must pass a writable buffer whose
    // content it no longer needs whole.
    GUARD("cShaderManager::UpdateShadersNameList");
    if (m_bNoNameList || !text)
        return;
    static const char kDelimiters[] = " ,\t()\n";
    char* save = nullptr;
    int afterFunction = 0;
    for (char* word = strtok_r(text, kDelimiters, &save); word; word = strtok_r(nullptr, kDelimiters, &save))
    {
        if (afterFunction)
        {
            afterFunction = 0;
            int known = 0;
            for (int i = 0; i < m_shaderNameList->Count() && !known; ++i)
                known = strcmp(*m_shaderNameList->Get(i), word) == 0;
            // The list keeps its own duplicate, since the word points into the caller's buffer;
            // the destructor frees it.
            if (!known)
                m_shaderNameList->Add(sstrdup(word));
            continue;
        }
        afterFunction = strcasecmp(word, "function") == 0;
    }
    UNGUARD;
}
