/*
 * Builds a model from its name and then plays, places and draws it. A name beginning with '~' is
 * looked up among the level's brush models; another name is run as a Lua script whose commands
 * call back into the same cModelData and fill in its mesh, reference, animation records and item
 * vectors. Load first releases what the object held, then takes the script text from a cache
 * shared by the program. Afterwards m_kind steers the drawing and placing calls: 0 for nothing
 * usable, 1 for a mesh, 2 for a brush model. The brush operations must be set before a '~' name is
 * loaded, and InitModelCache must run before scripts can come from the cache.
 */
#include "model/ModelData.h"

#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/File.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptMeter.h"
#include "foundation/script/ScriptRunner.h"
#include "model/AnimControl.h"
#include "model/AnimManager.h"
#include "model/BoneLight.h"
#include "model/BrushModelOps.h"
#include "model/MeshModel.h"
#include "model/ModelManager.h"
#include "platform/Crt.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <strings.h>

namespace
{
// The world layer's brush-model operations, named by the program at start-up. A brush model
// exists only when they were there to find it.
const tBrushModelOps* g_brushModelOps = nullptr;
} // namespace

// Keeps the pointer, not a copy, so the table must outlive the models that use it. Clean, Draw,
// SetPos and the others call through it without a null test: a non-null m_bspModel is their proof
// that the table was there when Load ran.
void SetBrushModelOps(const tBrushModelOps* ops)
{
    g_brushModelOps = ops;
}

namespace
{
// Stays within 0 to 2 because SetSkin clamps it. A script sees it as the global `skin`, which Load
// refreshes just before running the script.
int g_skin = 0;

// Both texts are heap copies owned by the cache and freed in DoneModelCache. The key is upper case
// with backslashes, the form GetModelScript gives a name before comparing.
struct tScriptEntry
{
    char* m_key;
    char* m_text;
};
cList<tScriptEntry>* g_scriptCache = nullptr;
// Counts files read, not look-ups: a script found in the cache leaves it unchanged, and taking the
// cache down does not reset it.
int g_scriptReads = 0;

// Longest text `set` and `LoadScript` take.
constexpr int kArgumentSize = 256;

// The Lua states of deleted models, kept for the next models made. A state is a few kilobytes
// that cost as much to make and to close as the rest of a model window's opening, and menus make
// and delete one model per screen they open. Every model gets a globals table of its own (see
// RegisterCommands), which is all a model's script can reach: no library is opened and the
// registry is out of a script's reach, so a kept state runs the next script as a new one would.
// Its garbage is collected as it grows, like any state's; one holding more than a quarter of a
// megabyte is closed instead, so that an earlier script's leavings take up next to nothing of a
// kept state's 64 MB ceiling.
constexpr int kSpareStates = 8;
constexpr size_t kSpareStateBytes = size_t(256) << 10;

// A stack of idle states: entries below m_count are open and owned here, and those above are
// leftovers to be ignored. The destructor closes what is still held when the owning thread ends.
struct tSpareStates
{
    lua_State* m_states[kSpareStates] = {};
    int m_count = 0;
    ~tSpareStates()
    {
        while (m_count > 0)
            lua_close(m_states[--m_count]);
    }
};
// One pool for each thread, so taking and giving back need no lock. A state joins the pool of the
// thread that deletes the model, which need not be the one that made it.
thread_local tSpareStates g_spareStates;

// Hands over the state given back last, or a new one when the pool is empty. A kept state arrives
// with an empty globals table, so RegisterCommands has to run before a script can use it.
lua_State* TakeModelState()
{
    if (g_spareStates.m_count > 0)
        return g_spareStates.m_states[--g_spareStates.m_count];
    return NewLuaState();
}

// Takes over the state, either closing it or pooling it, so the caller must drop its pointer. Null
// is accepted, for a model that got no state.
void GiveBackModelState(lua_State* L)
{
    if (!L)
        return;
    // A state left inside a call (an error that went past Lua's own handling) is not kept either.
    lua_Debug frame;
    // lua_getstack answers nonzero for level 0 only while some function is active, which is how an
    // abandoned call shows. The size test is strict: a state holding exactly 262144 bytes is still
    // kept.
    if (g_spareStates.m_count == kSpareStates || GetScriptBytesHeld(L) > kSpareStateBytes ||
        lua_getstack(L, 0, &frame))
    {
        lua_close(L);
        return;
    }
    // Nothing of the deleted model stays reachable: its commands go with its globals table.
    lua_settop(L, 0);
    lua_newtable(L);
    // The old globals table held the command closures, and each of those carries a pointer to the
    // deleted model. Replacing the table also pops the new one, leaving the stack empty for the
    // next user.
    lua_replace(L, LUA_GLOBALSINDEX);
    g_spareStates.m_states[g_spareStates.m_count++] = L;
}

// Reads the model pointer that RegisterCommands bound as the closure's first upvalue, so this
// works only inside a command registered there. Lua holds the bare address and has no part in the
// object's lifetime.
cModelData* Self(lua_State* L)
{
    return static_cast<cModelData*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Replaces a heap text by a copy of another.
void Assign(char*& target, const char* text)
{
    GUARD("Assign");
    if (target)
        SFREE(target);
    // The old text is already freed at this point, so the new one must not point into it.
    target = sstrdup(text);
    UNGUARD;
}

// The one-string-argument check of `model`, `parent`, `reference` and `mesh`; pushes the
// message and answers false on a fault.
bool OneString(lua_State* L)
{
    if (lua_gettop(L) != 1)
    {
        lua_pushstring(L, "Invalid parameter count (expecting 1 parameters).");
        return false;
    }
    // lua_isstring also accepts numbers, so a script may write mesh(5) and the command receives
    // "5".
    if (!lua_isstring(L, 1))
    {
        lua_pushstring(L, "Expecting first parameter to be a string.");
        return false;
    }
    return true;
}

// A copy cut to the argument buffer.
void CopyArgument(char* destination, const char* text)
{
    // Keeps at most 255 characters and the terminator; a null text becomes an empty one.
    std::snprintf(destination, kArgumentSize, "%s", text ? text : "");
}

// The message of an error report caught in a command, for the Lua error that replaces it.
void CaughtMessage(char* message, size_t size, const char* command, const char* argument)
{
    // The 200-character limit keeps the whole message inside the callers' 300-byte buffers: for
    // LoadScript the longest result is 10 + 19 + 200 + 1 = 230 characters.
    std::snprintf(message, size, "%s : could not load '%.200s'", command, argument ? argument : "");
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The script cache

void InitModelCache()
{
    GUARD("InitModelCache");
    // Made again after a shutdown took it down; registered once per making.
    if (g_scriptCache)
        return;
    // Until this list exists GetModelScript answers null, and Load falls back to ExecuteScript.
    g_scriptCache = SNEW cList<tScriptEntry>(16, 16);
    AddShutdownProcedure(DoneModelCache, "DoneModelCache");
    UNGUARD;
}

// The entries hold bare pointers, so their texts are freed before the list itself. Text pointers
// handed out by GetModelScript become invalid here. Clearing the global lets InitModelCache build
// a new cache later.
void DoneModelCache()
{
    GUARD("DoneModelCache");
    if (!g_scriptCache)
        return;
    for (int i = 0; i < g_scriptCache->Count(); ++i)
    {
        SFREE(g_scriptCache->Get(i)->m_key);
        SFREE(g_scriptCache->Get(i)->m_text);
    }
    SDELETE(g_scriptCache);
    g_scriptCache = nullptr;
    UNGUARD;
}

int GetModelScriptReads()
{
    return g_scriptReads;
}

// Returns text owned by the cache, valid until DoneModelCache; the caller must not free it. Case
// and slash direction do not matter: "models/Gun.txt" and "MODELS\gun.txt" both become
// "MODELS\GUN.TXT". Null means no cache, no name, no file manager or no such file. A failed open
// is not remembered, so the next request tries the file again.
const char* GetModelScript(const char* name)
{
    GUARD("GetModelScript");
    if (!g_scriptCache || !name || !*name)
        return nullptr;
    char key[260];
    std::snprintf(key, sizeof key, "%.259s", name);
    for (char* c = key; *c; ++c)
    {
        *c = char(std::toupper(static_cast<unsigned char>(*c)));
        if (*c == '/')
            *c = '\\';
    }
    for (int i = 0; i < g_scriptCache->Count(); ++i)
        if (std::strcmp(g_scriptCache->Get(i)->m_key, key) == 0)
            return g_scriptCache->Get(i)->m_text;
    if (!g_fileManager)
        return nullptr;
    cFile* file = g_fileManager->Open(key);
    if (!file)
        return nullptr;
    const int size = file->GetSize();
    // One byte more than the file for the terminator. An empty file gives an empty string, which
    // is cached like any other text and is not the same as the null answer for a missing file.
    char* text = static_cast<char*>(SMALLOC(size_t(size > 0 ? size : 0) + 1));
    const int read = size > 0 ? file->Read(text, size) : 0;
    // Ends the text after the bytes actually read, so a short or failed read does not expose
    // uninitialised memory.
    text[read > 0 ? read : 0] = 0;
    SDELETE(file);
    ++g_scriptReads;
    g_scriptCache->Add(tScriptEntry{sstrdup(key), text});
    return text;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// cModelData

cModelData::cModelData()
    : m_anims(16, 16), m_currentAnim(-1), m_kind(0), m_mesh(nullptr), m_animStartTime(0.0f),
      m_itemAngle(0, 0, 0), m_itemOffset(0, 0, 0), m_lua(nullptr), m_lightsChanged(0), m_lights(16, 16),
      m_modelName(nullptr), m_fileName(nullptr), m_meshFile(nullptr), m_referenceFile(nullptr),
      m_reference(nullptr), m_bspModel(nullptr), m_parent(nullptr)
{
    GUARD("cModelData::cModelData");
    m_lua = TakeModelState();
    // RegisterCommands uses the state without testing it, so a missing one is raised as an error
    // first.
    if (!m_lua)
        RAISE_ERROR(LOG_DATA, "cModelData: no Lua state\n");
    RegisterCommands();
    UNGUARD;
}

// Clean comes first to hand back the clones, records and brush model. It leaves the slot table
// allocated for reuse by a later load, which is why that table is released separately here.
cModelData::~cModelData()
{
    GUARD("cModelData::~cModelData");
    Clean();
    GiveBackModelState(m_lua);
    m_lua = nullptr;
    if (m_animSlots)
        SFREE(m_animSlots);
    m_animSlots = nullptr;
    UNGUARD;
}

// Gives the state a fresh globals table with the commands and constants. Each command is a closure
// over `this`, so the object must stay at the same address for as long as its state can run
// scripts.
void cModelData::RegisterCommands()
{
    // A globals table sized for the commands and constants below from the start, instead of
    // growing through four rehashes: a menu's model window makes one instance per opening.
    lua_createtable(m_lua, 0, 16);
    lua_replace(m_lua, LUA_GLOBALSINDEX);
    const struct
    {
        const char* m_name;
        lua_CFunction m_function;
    } commands[] = {{"model", s_Lua_Model},         {"parent", s_Lua_Parent}, {"reference", s_Lua_Reference},
                    {"mesh", s_Lua_Mesh},           {"animation", s_Lua_Animation}, {"set", s_Lua_Set},
                    {"LoadScript", s_Lua_LoadScript}, {"_ERRORMESSAGE", s_Lua_Error_Processing}};
    for (const auto& c : commands)
    {
        lua_pushlightuserdata(m_lua, this);
        lua_pushcclosure(m_lua, c.m_function, 1);
        lua_setglobal(m_lua, c.m_name);
    }
    // LOOP and NO_LOOP are meant for the sixth argument of `animation`, which becomes m_loop. A
    // record whose script leaves that argument out loops, since CreateAnim starts it at 1.
    lua_pushnumber(m_lua, 1);
    lua_setglobal(m_lua, "LOOP");
    lua_pushnumber(m_lua, 0);
    lua_setglobal(m_lua, "NO_LOOP");
    lua_pushnumber(m_lua, g_skin);
    lua_setglobal(m_lua, "skin");
}

// Values outside the range go to the nearest end: -3 becomes 0 and 7 becomes 2. A model already
// loaded is not touched; the new skin reaches a script at its next Load.
void cModelData::SetSkin(int skin)
{
    g_skin = skin < 0 ? 0 : skin > 2 ? 2 : skin;
}

int cModelData::GetSkin()
{
    return g_skin;
}

// Each pointer is cleared after freeing, so a second Clean or a later Assign finds null instead of
// a freed text.
void cModelData::FreeTexts()
{
    GUARD("cModelData::FreeTexts");
    for (char** text : {&m_modelName, &m_meshFile, &m_fileName, &m_referenceFile, &m_parent})
    {
        if (*text)
            SFREE(*text);
        *text = nullptr;
    }
    UNGUARD;
}

// Brings the object back to the unloaded state, for Load and for the destructor, and may be called
// again on an empty object. The Lua state and the slot table are kept for the next script.
void cModelData::Clean()
{
    GUARD("cModelData::Clean");
    m_kind = 0;
    FreeTexts();
    if (m_mesh && modelManager)
        modelManager->RemoveClone(m_mesh);
    m_mesh = nullptr;
    // Makes GetSpineBone search again, since the bone it remembers belonged to the tree just
    // released.
    m_spineLayout = 0;
    if (m_reference && modelManager)
        modelManager->RemoveClone(m_reference);
    m_reference = nullptr;
    // The list stores pointers, so each record must be deleted before the list is reset.
    for (int i = 0; i < m_anims.Count(); ++i)
        DeleteAnim(*m_anims.Get(i));
    m_anims.Reset();
    // No list has a count of -1, so both the index and the memo count as stale. The count alone
    // would not show it: a model with 10 animations reloaded with 10 others would otherwise find
    // the old names.
    m_animIndexFor = -1;
    m_animMemoFor = -1;
    if (m_bspModel)
        g_brushModelOps->Delete(m_bspModel);
    m_bspModel = nullptr;
    m_currentAnim = -1;
    m_animStartTime = 0.0f;
    m_itemAngle.Set(0, 0, 0);
    m_itemOffset.Set(0, 0, 0);
    // The lights belonged to the tree just given back.
    if (m_lights.Count() > 0)
        m_lightsChanged = 1;
    m_lights.Reset();
    UNGUARD;
}

// Replaces the contents by the model of that name; a null name just leaves the object empty. The
// name must not point to one of the object's own texts, because Clean frees them before it is
// read. A script model that ends without a mesh goes back to kind 0, though the other things its
// script declared stay until the next Clean.
void cModelData::Load(const char* name)
{
    GUARD("cModelData::Load");
    try
    {
        Clean();
        if (!name)
            return;
        Assign(m_fileName, name);
        // Only the stored copy gets forward slashes. The script look-up below uses the caller's
        // spelling and does its own folding.
        for (char* c = m_fileName; *c; ++c)
            if (*c == '\\')
                *c = '/';
        if (name[0] == '~')
        {
            m_kind = 2;
            // Without a level (menus, the model view) there is no brush model either.
            m_bspModel = g_brushModelOps ? g_brushModelOps->FindInLevel(m_fileName) : nullptr;
            // The name may come from outside (a server's snapshot, a level's script): a brush
            // model the level lacks is the data's error, reported, not a question to the player.
            if (!m_bspModel)
            {
                LogPrintf(LOG_DATA, "ERROR: no brush model '%s' in the level\n", m_fileName);
                m_kind = 0;
            }
            m_lights.Reset();
            m_lightsChanged = 1;
        }
        else
        {
            m_kind = 1;
            const char* text = GetModelScript(name);
            // The skin chosen now, as a global of the script (set directly: compiling a
            // one-line chunk for it cost as much as making the window).
            lua_pushnumber(m_lua, g_skin);
            lua_setglobal(m_lua, "skin");
            if (text)
            {
                char chunkName[300];
                // A leading "@" tells Lua that the chunk name is a file name, so its error
                // messages quote the script's path.
                std::snprintf(chunkName, sizeof chunkName, "@%.290s", name);
                ExecuteChunk(m_lua, text, std::strlen(text), chunkName);
            }
            else
            {
                ExecuteScript(m_lua, name);
            }
            if (!m_mesh)
            {
                LogPrintf(LOG_DATA, "ERROR: model '%s' has no mesh\n", name);
                m_kind = 0;
            }
            // Must follow the script, because the lights are gathered from the mesh that its
            // `mesh` command obtained.
            UpdateLights();
        }
        m_currentAnim = -1;
    }
    catch (...)
    {
        LogPrintf(LOG_DATA, "crashed while loading model : '%s'\n", name ? name : "NULL");
        throw;
    }
    UNGUARD;
}

// Makes a record with the default playing values, owned by the caller until it is added to
// m_anims. The set may be null when there is no animation manager or none was found; the record is
// kept all the same, and HasSet stops it from being played.
tModelAnim* cModelData::CreateAnim(const char* name, const char* file)
{
    GUARD("cModelData::CreateAnim");
    tModelAnim* anim = static_cast<tModelAnim*>(SMALLOC(sizeof(tModelAnim)));
    anim->m_name = sstrdup(name);
    anim->m_file = sstrdup(file);
    // Cleared before the set is requested: if GetAnimation throws, DeleteAnim looks at this field
    // and must not release a garbage pointer.
    anim->m_set = nullptr;
    anim->m_loop = 1;
    anim->m_blend = 0.3f;
    anim->m_blend2 = 0.3f;
    anim->m_speed = 1.0f;
    anim->m_warned = 0;
    try
    {
        anim->m_set = animManager && file ? animManager->GetAnimation(file) : nullptr;
    }
    catch (...)
    {
        DeleteAnim(anim);
        throw;
    }
    return anim;
    UNGUARD;
}

// Frees the record with its texts and gives its set back to the animation manager. It does not
// take the record out of m_anims; that is left to the caller.
void cModelData::DeleteAnim(tModelAnim* anim)
{
    GUARD("cModelData::DeleteAnim");
    if (!anim)
        return;
    if (anim->m_name)
        SFREE(anim->m_name);
    if (anim->m_file)
        SFREE(anim->m_file);
    if (anim->m_set && animManager)
        animManager->RemoveAnimation(anim->m_set);
    SFREE(anim);
    UNGUARD;
}

// The range check behind the by-index getters. A failed name look-up gives -1, which ends here as
// null, so GetAnimSpeed can pass its result straight on.
const tModelAnim* cModelData::GetAnimRecord(int index) const
{
    return index >= 0 && index < m_anims.Count() ? *m_anims.Get(index) : nullptr;
}

namespace
{
// A name's hash under _stricmp's ASCII fold: names that compare equal hash alike.
uint32_t FoldedNameHash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    {
        const unsigned char c =
            (*p >= 'A' && *p <= 'Z') ? static_cast<unsigned char>(*p + ('a' - 'A')) : *p;
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}
// Below this many records a look-up compares them in turn.
constexpr int kAnimIndexFrom = 8;
} // namespace

// Builds an open-addressed hash table over the record names. Its size is a power of two, at least
// 16 and at least twice the record count: 20 records need 40, so 16 grows to 32 and then 64, with
// mask 63. At least half the slots stay empty, which guarantees that a probe for an absent name
// ends.
void cModelData::BuildAnimIndex()
{
    GUARD("cModelData::BuildAnimIndex");
    const int count = m_anims.Count();
    uint32_t size = 16;
    while (size < 2u * uint32_t(count))
        size *= 2;
    if (m_animSlotMask + 1 != size || !m_animSlots)
    {
        if (m_animSlots)
            SFREE(m_animSlots);
        // Cleared before the new allocation, so a failure there cannot leave a pointer to the
        // freed table.
        m_animSlots = nullptr;
        m_animSlotMask = 0;
        m_animSlots = static_cast<tAnimSlot*>(SMALLOC(sizeof(tAnimSlot) * size));
        m_animSlotMask = size - 1;
    }
    // Index 0 marks an empty slot, so record numbers are stored one higher: record 0 is kept as 1.
    for (uint32_t i = 0; i < size; ++i)
        m_animSlots[i] = tAnimSlot{0, 0, nullptr};
    // In the list's order: the first record of a name keeps the slot, as the search finds it.
    for (int r = 0; r < count; ++r)
    {
        const char* own = (*m_anims.Get(r))->m_name;
        if (!own)
            continue;
        const uint32_t hash = FoldedNameHash(own);
        // A taken slot sends the search to the next one, and the mask wraps it from the last slot
        // to the first.
        for (uint32_t i = hash & m_animSlotMask;; i = (i + 1) & m_animSlotMask)
        {
            tAnimSlot& slot = m_animSlots[i];
            if (slot.m_index == 0)
            {
                // The slot borrows the record's name instead of copying it, so the table may be
                // used only while those records live.
                slot = tAnimSlot{hash, r + 1, own};
                break;
            }
            if (slot.m_hash == hash && _stricmp(slot.m_name, own) == 0)
                break;
        }
    }
    m_animIndexFor = count;
    UNGUARD;
}

// Puts a small memo of recent names in front of FindAnimIndex. Misses are remembered as well, so
// asking again for an absent animation is also cheap. A null name gives -1.
int cModelData::GetAnimIndex(const char* name)
{
    if (!name)
        return -1;
    const int count = m_anims.Count();
    const size_t length = std::strlen(name);
    // A cleared memo entry has an empty name, so an empty request would match it; such names
    // bypass the memo, as do those too long to fit.
    const bool memo = length > 0 && length < sizeof m_animMemo[0].m_name;
    if (memo)
    {
        if (m_animMemoFor == count)
        {
            // Comparing one byte past the length includes the terminator, so "run" does not match
            // "runfast". The match is exact in case: "Run" and "run" take separate entries but
            // lead to the same record.
            for (const tAnimMemo& m : m_animMemo)
                if (std::memcmp(m.m_name, name, length + 1) == 0)
                    return m.m_index;
        }
        else
        {
            for (tAnimMemo& m : m_animMemo)
                m.m_name[0] = '\0', m.m_index = -1;
            m_animMemoFor = count;
        }
    }
    const int index = FindAnimIndex(name);
    if (memo)
    {
        tAnimMemo& m = m_animMemo[m_animMemoNext];
        // Flips between 0 and 1, so a new name overwrites the older of the last two stored.
        m_animMemoNext ^= 1;
        std::memcpy(m.m_name, name, length + 1);
        m.m_index = index;
    }
    return index;
}

// Expects a non-null name, which GetAnimIndex has checked. Short lists are searched in turn and
// longer ones through the hash table; both ways ignore ASCII case and give the first record when a
// name occurs twice.
int cModelData::FindAnimIndex(const char* name)
{
    const int count = m_anims.Count();
    if (count < kAnimIndexFrom)
    {
        for (int i = 0; i < count; ++i)
        {
            const char* own = (*m_anims.Get(i))->m_name;
            // The ASCII fold (the game keeps the C locale), without the library's locale lookup.
            if (own && _stricmp(own, name) == 0)
                return i;
        }
        return -1;
    }
    if (m_animIndexFor != count)
        BuildAnimIndex();
    const uint32_t hash = FoldedNameHash(name);
    for (uint32_t i = hash & m_animSlotMask;; i = (i + 1) & m_animSlotMask)
    {
        const tAnimSlot& slot = m_animSlots[i];
        // Slots are not emptied one at a time, only all together in a rebuild, so an empty one
        // proves that the name is absent.
        if (slot.m_index == 0)
            return -1;
        if (slot.m_hash == hash && _stricmp(slot.m_name, name) == 0)
            return slot.m_index - 1;
    }
}

// Null may mean an unknown name or a known animation whose set is missing.
cAnimSet* cModelData::GetAnim(const char* name)
{
    const int i = GetAnimIndex(name);
    return i < 0 ? nullptr : (*m_anims.Get(i))->m_set;
}

cAnimSet* cModelData::GetAnimByIndex(int index)
{
    const tModelAnim* anim = GetAnimRecord(index);
    return anim ? anim->m_set : nullptr;
}

// An unknown animation gives 0, not the normal speed of 1.
float cModelData::GetAnimSpeed(const char* name)
{
    return GetAnimSpeedByIndex(GetAnimIndex(name));
}

float cModelData::GetAnimSpeedByIndex(int index)
{
    const tModelAnim* anim = GetAnimRecord(index);
    return anim ? anim->m_speed : 0.0f;
}

const char* cModelData::GetAnimName(int index)
{
    const tModelAnim* anim = GetAnimRecord(index);
    return anim ? anim->m_name : nullptr;
}

// Logs the missing set once per record, so that a caller asking for it every frame does not fill
// the log.
int cModelData::HasSet(tModelAnim* anim)
{
    if (anim->m_set)
        return 1;
    if (!anim->m_warned)
    {
        LogPrintf(LOG_DATA, "animation '%s' of model '%s' has no set\n", anim->m_name ? anim->m_name : "",
                  m_fileName ? m_fileName : "NULL");
        anim->m_warned = 1;
    }
    return 0;
}

// The callers have already checked the index, the kind and the mesh. Without a set it answers 0
// and the current animation goes on undisturbed.
int cModelData::StartBlended(int index)
{
    GUARD("cModelData::StartBlended");
    tModelAnim* anim = *m_anims.Get(index);
    if (!HasSet(anim))
        return 0;
    float blend = anim->m_blend;
    // The blend is the mean of the two records' values: going from 0.5 to 0.3 uses 0.4. After a
    // load m_currentAnim is -1, so the first animation uses its own value.
    if (m_currentAnim >= 0 && m_currentAnim < m_anims.Count())
        blend = (anim->m_blend + (*m_anims.Get(m_currentAnim))->m_blend) / 2.0f;
    m_mesh->SetAnimation(anim->m_set, anim->m_loop, blend, anim->m_speed);
    m_currentAnim = index;
    m_animStartTime = GetGlobalTime();
    return 1;
    UNGUARD;
}

// Asking for the animation already current counts as success and does not restart it.
int cModelData::SetAnim(const char* name)
{
    GUARD("cModelData::SetAnim");
    const int index = GetAnimIndex(name);
    if (index < 0 || m_kind != 1 || !m_mesh)
        return 0;
    if (index == m_currentAnim)
        return 1;
    return StartBlended(index);
    UNGUARD;
}

// Differs from SetAnim in its answer: the animation already current gives 0 here, so 1 means that
// a new one was started.
int cModelData::SetAnimByIndex(int index)
{
    GUARD("cModelData::SetAnimByIndex");
    if (index < 0 || index >= m_anims.Count() || index == m_currentAnim || m_kind != 1 || !m_mesh)
        return 0;
    return StartBlended(index);
    UNGUARD;
}

int cModelData::SetWeaponAnim(const char* name)
{
    GUARD("cModelData::SetWeaponAnim");
    const int index = GetAnimIndex(name);
    return index < 0 ? 0 : SetWeaponAnimByIndex(index);
    UNGUARD;
}

// Starts without blending and, having no test for the current animation, restarts one that is
// already playing. The update at the end poses the mesh at the start time at once, instead of
// leaving the old pose until the next update.
int cModelData::SetWeaponAnimByIndex(int index)
{
    GUARD("cModelData::SetWeaponAnimByIndex");
    if (index < 0 || index >= m_anims.Count() || m_kind != 1 || !m_mesh)
        return 0;
    tModelAnim* anim = *m_anims.Get(index);
    if (!HasSet(anim))
        return 0;
    m_currentAnim = index;
    m_mesh->SetAnimation(anim->m_set, anim->m_loop, 0.0f, anim->m_speed);
    m_animStartTime = GetGlobalTime();
    m_mesh->UpdateAnimation(m_animStartTime);
    return 1;
    UNGUARD;
}

void cModelData::Draw()
{
    GUARD("cModelData::Draw");
    if (m_kind == 1 && m_mesh)
        m_mesh->DrawModel();
    else if (m_kind == 2 && m_bspModel)
        g_brushModelOps->Draw(m_bspModel);
    UNGUARD;
}

void cModelData::DrawShadow(int shader)
{
    GUARD("cModelData::DrawShadow");
    if (m_kind == 1 && m_mesh)
        m_mesh->DrawShadow(shader);
    UNGUARD;
}

// Searches by name only when the tree's layout differs from the remembered one. A failed search is
// remembered too, so a skeleton without that bone is not searched on each call.
cBone* cModelData::GetSpineBone()
{
    cBone* root = GetModel();
    if (!root)
        return nullptr;
    if (m_spineLayout != root->GetLayout())
    {
        m_spine = root->FindBone("Bip01_Spine1");
        m_spineLayout = root->GetLayout();
    }
    return m_spine;
}

void cModelData::SetPos(const cVector3& position)
{
    GUARD("cModelData::SetPos");
    if (m_kind == 1 && m_mesh)
        m_mesh->SetPos(position);
    else if (m_kind == 2 && m_bspModel)
        g_brushModelOps->SetPos(m_bspModel, position.x, position.y, position.z);
    UNGUARD;
}

void cModelData::SetRot(const cMatrix3& rotation)
{
    GUARD("cModelData::SetRot");
    if (m_kind == 1 && m_mesh)
        m_mesh->SetRot(rotation);
    else if (m_kind == 2 && m_bspModel)
        g_brushModelOps->SetRot(m_bspModel, rotation);
    UNGUARD;
}

// Leaves `out` untouched when nothing is loaded, so the caller should give it a value beforehand.
void cModelData::GetAABB(tAABB& out)
{
    GUARD("cModelData::GetAABB");
    if (m_kind == 1 && m_mesh)
        m_mesh->GetTotalAABB(out);
    else if (m_kind == 2 && m_bspModel)
        g_brushModelOps->GetBounds(m_bspModel, out);
    UNGUARD;
}

int cModelData::GetBlend()
{
    GUARD("cModelData::GetBlend");
    if (m_kind == 1 && m_mesh)
        return m_mesh->GetBlend();
    if (m_kind == 2 && m_bspModel)
        return g_brushModelOps->Opaque(m_bspModel);
    return 0;
    UNGUARD;
}

void cModelData::UpdateLights()
{
    GUARD("cModelData::UpdateLights");
    if (!m_mesh)
    {
        m_lightsChanged = 0;
        return;
    }
    cList<cBoneLight*> gathered(16, 16);
    m_mesh->GatherLights(gathered);
    int changed = gathered.Count() != m_lights.Count();
    for (int i = 0; !changed && i < gathered.Count(); ++i)
        changed = *gathered.Get(i) != *m_lights.Get(i);
    m_lightsChanged = changed;
    if (!changed)
        return;
    m_lights.Reset();
    // Moves the lights over in order of name, ignoring case, by picking the smallest remaining one
    // each time. The list holds pointers into the mesh's tree, so Clean must drop them along with
    // the mesh.
    while (gathered.Count() > 0)
    {
        int best = 0;
        for (int i = 1; i < gathered.Count(); ++i)
            if (strcasecmp((*gathered.Get(i))->m_name, (*gathered.Get(best))->m_name) < 0)
                best = i;
        m_lights.Add(*gathered.Get(best));
        gathered.Remove(best);
    }
    UNGUARD;
}

// Returns the flag as it was before any clearing. Only a `clear` of exactly 1 resets it; other
// values just look.
int cModelData::LightsChanged(int clear)
{
    const int changed = m_lightsChanged;
    if (clear == 1)
        m_lightsChanged = 0;
    return changed;
}

void cModelData::Unlink()
{
    GUARD("cModelData::Unlink");
    if (m_mesh)
    {
        m_mesh->UnlinkFromParent();
        // Leaving the parent can change which lights the tree gathers, so the list is refreshed at
        // once.
        UpdateLights();
    }
    UNGUARD;
}

// Tokens must match exactly, case included. An unknown one is logged and gives 0, while a known
// one gives 1 even if no number could be read.
int cModelData::Set(const char* token, const char* value)
{
    GUARD("cModelData::Set");
    if (!token || !value)
        return 0;
    cVector3* target = nullptr;
    if (std::strcmp(token, "item angle") == 0)
        target = &m_itemAngle;
    else if (std::strcmp(token, "item offset") == 0)
        target = &m_itemOffset;
    if (!target)
    {
        LogPrintf(LOG_DATA, "cModelData::Set Invalid token : %s\n", token);
        return 0;
    }
    float v[3];
    const int count = std::sscanf(value, "%f %f %f", &v[0], &v[1], &v[2]);
    // Components that were not read keep their values: "10 20" sets the first two and leaves the
    // third. An empty text makes sscanf return a negative count, and the loop does not run.
    for (int i = 0; i < count && i < 3; ++i)
        (*target)[i] = v[i];
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The script commands. None lets a C++ exception reach Lua, and none raises a Lua error while a
// C++ object with a destructor lives in its frame.

int cModelData::s_Lua_Model(lua_State* L)
{
    // lua_error raises the value on top of the stack, here the message OneString pushed, and does
    // not return.
    if (!OneString(L))
        return lua_error(L);
    cModelData* self = Self(L);
    return ScriptCommand(L, "model : out of memory",
                         [&]
                         {
                             Assign(self->m_modelName, lua_tostring(L, 1));
                             return 0;
                         });
}

// Only records the name; nothing is loaded or linked here.
int cModelData::s_Lua_Parent(lua_State* L)
{
    if (!OneString(L))
        return lua_error(L);
    cModelData* self = Self(L);
    return ScriptCommand(L, "parent : out of memory",
                         [&]
                         {
                             Assign(self->m_parent, lua_tostring(L, 1));
                             return 0;
                         });
}

int cModelData::s_Lua_Reference(lua_State* L)
{
    if (!OneString(L))
        return lua_error(L);
    cModelData* self = Self(L);
    char message[300];
    // The message is built beforehand in a plain array, which has no destructor for a Lua error to
    // skip.
    CaughtMessage(message, sizeof message, "reference", lua_tostring(L, 1));
    return ScriptCommand(L, message,
                         [&]
                         {
                             const char* file = lua_tostring(L, 1);
                             Assign(self->m_referenceFile, file);
                             if (self->m_reference && modelManager)
                                 modelManager->RemoveClone(self->m_reference);
                             // Cleared before the new request, so that if GetModel throws, Clean
                             // does not release the old clone a second time.
                             self->m_reference = nullptr;
                             self->m_reference =
                                 modelManager ? modelManager->GetModel(file) : nullptr;
                             return 0;
                         });
}

int cModelData::s_Lua_Mesh(lua_State* L)
{
    if (!OneString(L))
        return lua_error(L);
    cModelData* self = Self(L);
    char message[300];
    CaughtMessage(message, sizeof message, "mesh", lua_tostring(L, 1));
    return ScriptCommand(L, message,
                         [&]
                         {
                             const char* file = lua_tostring(L, 1);
                             Assign(self->m_meshFile, file);
                             // A second `mesh` replaces the first clone.
                             if (self->m_mesh && modelManager)
                                 modelManager->RemoveClone(self->m_mesh);
                             self->m_mesh = nullptr;
                             // The remembered spine bone belonged to the replaced tree.
                             self->m_spineLayout = 0;
                             self->m_mesh = modelManager ? modelManager->GetModel(file) : nullptr;
                             return 0;
                         });
}

// Takes name, file, blend, second blend, speed and loop, the last four optional: animation("run",
// "run.ani", 0.2, 0.2, 1.5, NO_LOOP). An optional value that is present but not a number reads as
// 0 instead of keeping the default, so nil cannot be used to skip one.
int cModelData::s_Lua_Animation(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 2)
    {
        lua_pushstring(L, "Invalid parameter count (expecting at least 2 parameters).");
        return lua_error(L);
    }
    if (!lua_isstring(L, 1))
    {
        lua_pushstring(L, "Expecting first parameter to be a string.");
        return lua_error(L);
    }
    if (!lua_isstring(L, 2))
    {
        lua_pushstring(L, "Expecting second parameter to be a string.");
        return lua_error(L);
    }
    cModelData* self = Self(L);
    char message[300];
    CaughtMessage(message, sizeof message, "animation", lua_tostring(L, 2));
    return ScriptCommand(L, message,
                         [&]
                         {
                             tModelAnim* anim =
                                 self->CreateAnim(lua_tostring(L, 1), lua_tostring(L, 2));
                             if (count >= 3)
                                 anim->m_blend = float(lua_tonumber(L, 3));
                             if (count >= 4)
                                 anim->m_blend2 = float(lua_tonumber(L, 4));
                             if (count >= 5)
                                 anim->m_speed = float(lua_tonumber(L, 5));
                             if (count >= 6)
                             {
                                 // Truncated toward zero, clamped first: no out-of-range
                                 // conversion.
                                 double loop = lua_tonumber(L, 6);
                                 // Written as a negated comparison so that NaN, which fails every
                                 // ordering test, also ends at INT_MIN. Otherwise 2.9 becomes 2
                                 // and 1e12 becomes INT_MAX.
                                 if (!(loop > double(INT_MIN)))
                                     loop = INT_MIN;
                                 else if (loop > double(INT_MAX))
                                     loop = INT_MAX;
                                 anim->m_loop = int(loop);
                             }
                             try
                             {
                                 // The list is about to change, so the name index and the memo are
                                 // marked stale first.
                                 self->m_animIndexFor = -1;
                                 self->m_animMemoFor = -1;
                                 self->m_anims.Add(anim);
                             }
                             catch (...)
                             {
                                 // Until Add succeeds the list does not own the record, so it must
                                 // be deleted here.
                                 self->DeleteAnim(anim);
                                 throw;
                             }
                             return 0;
                         });
}

int cModelData::s_Lua_Set(lua_State* L)
{
    if (lua_gettop(L) != 2)
    {
        lua_pushstring(L, "set : Invalid parameter count (expecting 2 parameters).");
        return lua_error(L);
    }
    if (!lua_isstring(L, 1))
    {
        lua_pushstring(L, "set : First parameter (name) is not a string.");
        return lua_error(L);
    }
    if (!lua_isstring(L, 2))
    {
        lua_pushstring(L, "set : Second parameter (value) is not a string.");
        return lua_error(L);
    }
    char token[kArgumentSize];
    char value[kArgumentSize];
    CopyArgument(token, lua_tostring(L, 1));
    CopyArgument(value, lua_tostring(L, 2));
    return ScriptCommand(L, "set : failed",
                         [&]
                         {
                             // The result is ignored: an unknown token is logged by Set, and the
                             // script carries on.
                             Self(L)->Set(token, value);
                             return 0;
                         });
}

// Runs another script in the same Lua state, so it shares the globals of the calling script and
// its commands act on the same model. This lets several models use a common script. The cached
// text is preferred, with ExecuteScript as the fallback.
int cModelData::s_Lua_LoadScript(lua_State* L)
{
    if (lua_gettop(L) != 1)
    {
        lua_pushstring(L, "LoadScript : Invalid parameter count (expecting 1 parameter).");
        return lua_error(L);
    }
    if (!lua_isstring(L, 1))
    {
        lua_pushstring(L, "LoadScript : First parameter (name) is not a string.");
        return lua_error(L);
    }
    char name[kArgumentSize];
    CopyArgument(name, lua_tostring(L, 1));
    char message[300];
    CaughtMessage(message, sizeof message, "LoadScript", name);
    return ScriptCommand(L, message,
                         [&]
                         {
                             if (const char* text = GetModelScript(name))
                                 ExecuteBuffer(L, text);
                             else
                                 ExecuteScript(L, name);
                             return 0;
                         });
}

int cModelData::s_Lua_Error_Processing(lua_State* L)
{
    // The report of the script's failure; the runner raises the error once Lua has returned.
    char message[513];
    std::snprintf(message, sizeof message, "%.512s", lua_isstring(L, 1) ? lua_tostring(L, 1) : "");
    // Lua calls this function, so an exception from the logging must not leave it; losing the
    // report is the lesser harm.
    try
    {
        PrintErrorLocation("Error", "Src\\GAME\\CORE\\Src\\Engine\\Model", __LINE__,
                           "cModelData::s_Lua_Error_Processing");
        LogPrintf(LOG_DATA, "%s\n", message);
    }
    catch (...)
    {
    }
    return 0;
}
