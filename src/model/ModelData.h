#pragma once
// cModelData: one instance of a model as an entity, a carried item, a first-person weapon or the
// model view sees it. A model is named by its model script, a Lua chunk (".model") that declares
// the mesh file, the animations with their blends, speeds and loop flags, the carrier's bone an
// item hangs from and the item's placement. Each instance runs its script in a Lua state of its
// own (no library, only the commands below) and asks the model manager for its clones, so every
// instance owns its bone tree. A name beginning with '~' names a brush model of the current
// level instead; the instance then forwards drawing and placement to it.
//
// Script errors and loader errors end Load with "crashed while loading model : '%s'" and pass
// up as the error report. No C++ exception crosses Lua: each command catches the error report
// of whatever it calls and raises a Lua error after its C++ locals are gone; the script runner
// raises the report again once the protected call has returned, and the state stays usable.
//
// The module also keeps the model-script cache (texts read once per run, keyed by the upper-cased
// name with '\' separators) and the skin index every script sees as `skin`. Main thread only.

#include "foundation/common/List.h"
#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"
#include "entity/AABB.h"

#include <cstdint>

struct lua_State;
class cAnimSet;
class cBone;
class cBoneLight;
class cBspModel;
class cMeshModel;

// One animation a script declared.
struct tModelAnim
{
    char* m_name;
    char* m_file;
    cAnimSet* m_set; // null when its file did not load
    int m_loop;
    float m_blend;
    float m_blend2; // nothing reads it
    float m_speed;
    int m_warned;   // the missing set was reported
};

class cModelData
{
    // What starting an animation reads, first in the record: a blast starts the animation of an
    // instance nobody touched for a while, and these then share one line.
    cList<tModelAnim*> m_anims;
    int m_currentAnim;
    int m_kind;
    cMeshModel* m_mesh;
    float m_animStartTime;
    // The last two names GetAnimIndex answered (their bytes, up to 23) and the answers, for the
    // list of m_animMemoFor records: a character's moves go back and forth between a few names
    // and a weapon plays its shot by name, and the table's records lie elsewhere. Every change
    // of the list sets m_animMemoFor to -1.
    struct tAnimMemo
    {
        char m_name[24];
        int32_t m_index;
    };
    tAnimMemo m_animMemo[2] = {};
    int m_animMemoFor = -1;
    int m_animMemoNext = 0;

public:
    cModelData();
    virtual ~cModelData();

    cModelData(const cModelData&) = delete;
    cModelData& operator=(const cModelData&) = delete;

    // Cleans, then loads the model script (or the '~' brush model) of that name.
    void Load(const char* name);
    // Gives everything back: clones, animation sets, the brush model, the texts; empties the
    // light list (lights changed when it was not empty).
    void Clean();

    tModelAnim* CreateAnim(const char* name, const char* file);
    void DeleteAnim(tModelAnim* anim);

    const char* GetName() const { return m_modelName; }
    cMeshModel* GetModel() const { return m_kind == 1 ? m_mesh : nullptr; }
    // GetModel()'s "Bip01_Spine1" (null without one), looked up once per tree layout.
    cBone* GetSpineBone();
    // The level's brush model of a '~' name, null for script models.
    cBspModel* GetBspModel() const { return m_kind == 2 ? m_bspModel : nullptr; }
    int GetKind() const { return m_kind; }
    const char* GetParent() const { return m_parent; }
    const char* GetFileName() const { return m_fileName; }
    int GetAnimCount() const { return m_anims.Count(); }
    int GetCurrentAnim() const { return m_currentAnim; }
    float GetAnimStartTime() const { return m_animStartTime; }
    const tModelAnim* GetAnimRecord(int index) const;

    cAnimSet* GetAnim(const char* name);
    int GetAnimIndex(const char* name);
    cAnimSet* GetAnimByIndex(int index);
    float GetAnimSpeed(const char* name);
    float GetAnimSpeedByIndex(int index);
    const char* GetAnimName(int index);
    int SetAnim(const char* name);
    int SetAnimByIndex(int index);
    int SetWeaponAnim(const char* name);
    int SetWeaponAnimByIndex(int index);

    void Draw();
    void DrawShadow(int shader);
    void SetPos(const cVector3& position);
    void SetRot(const cMatrix3& rotation);
    void GetAABB(tAABB& out);
    int GetBlend();

    void UpdateLights();
    cBoneLight* GetLight(int index) const { return *m_lights.Get(index); }
    int GetLightCount() const { return m_lights.Count(); }
    int LightsChanged(int clear);
    void Unlink();

    // "item angle" or "item offset" from "%f %f %f"; 0 for any other token.
    int Set(const char* token, const char* value);

    static void SetSkin(int skin);
    static int GetSkin();

    cVector3 m_itemAngle;
    cVector3 m_itemOffset;

private:
    void RegisterCommands();
    // The shared start rule of SetAnim and SetAnimByIndex.
    int StartBlended(int index);
    // 0 (logged once) when the record has no set.
    int HasSet(tModelAnim* anim);
    void FreeTexts();

    static int s_Lua_Model(lua_State* L);
    static int s_Lua_Parent(lua_State* L);
    static int s_Lua_Reference(lua_State* L);
    static int s_Lua_Mesh(lua_State* L);
    static int s_Lua_Animation(lua_State* L);
    static int s_Lua_Set(lua_State* L);
    static int s_Lua_LoadScript(lua_State* L);
    static int s_Lua_Error_Processing(lua_State* L);

    lua_State* m_lua;
    int m_lightsChanged;
    cList<cBoneLight*> m_lights;
    char* m_modelName;
    char* m_fileName;
    char* m_meshFile;
    char* m_referenceFile;
    cMeshModel* m_reference;
    cBspModel* m_bspModel;
    char* m_parent;
    // The spine bone of the mesh's tree and the tree's layout stamp when it was looked up: a
    // character is placed every frame, and a tree whose names or shape change gets a new stamp.
    // Forgotten with the mesh.
    cBone* m_spine = nullptr;
    uint64_t m_spineLayout = 0;
    // GetAnimIndex's table for long lists (characters declare dozens of animations and their
    // moves start them by name every few frames): per slot the folded name's hash and the index
    // + 1 of the first record of that name (0: empty), open addressing, with that record's name
    // so that a look-up compares it without reaching the list and the record. Made for the list
    // of m_animIndexFor records; every change of the list sets that to -1 (records and their
    // names are freed only with the list).
    struct tAnimSlot
    {
        uint32_t m_hash;
        int32_t m_index;
        const char* m_name;
    };
    void BuildAnimIndex();
    // GetAnimIndex without the memo.
    int FindAnimIndex(const char* name);
    tAnimSlot* m_animSlots = nullptr;
    uint32_t m_animSlotMask = 0;
    int m_animIndexFor = -1;
};

// The model-script cache: made at start-up (with the shutdown procedure "DoneModelCache").
void InitModelCache();
void DoneModelCache();
// The cached text of a script, read on first use; null without a cache, for a null or empty
// name, or when the file cannot be opened.
const char* GetModelScript(const char* name);
// Texts read from disk so far (each name once).
int GetModelScriptReads();
