/*
 * Helpers for weapons that launch objects: sounds sent through the server, surface lookups, cached
 * animations, launch lists and reserve ammunition. A launch uses CreateInWorld, then AddToWorld;
 * both ask WorldOf for the manager, so the object joins the world of the entity passed as near.
 * Callers must check both results for null, since a refused object has already been released.
 */
#include "objects/weapon/ExplosivesCommon.h"

#include "entity/ObjManager.h"
#include "foundation/common/Text.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/weapon/EntityWeapon.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"

int ExplosiveSound(const char* file, uint8_t loadFlags, float minDistance, uint8_t recordFlag)
{
    GUARD("ExplosiveSound");
    if (!g_entityServer)
        return -1;
    // 0xFFFF (not registered) reads as -1, which every sender ignores.
    return static_cast<int16_t>(g_entityServer->svLoadSound(file, loadFlags, minDistance, recordFlag));
    UNGUARD;
}

void PlayExplosiveSound(int sound, const cVector3& pos, int volume, int kind)
{
    GUARD("PlayExplosiveSound");
    // The volume is sent as one byte, so callers must stay within 0 to 255; 256 would wrap to 0.
    if (g_entityServer && sound >= 0)
        g_entityServer->SvSendPlaySound(sound, pos, static_cast<uint8_t>(volume), 0, kind);
    UNGUARD;
}

cVector3 FacingOf(const cVector3& angles)
{
    const cMatrix3 rotation = EntityAnglesToMatrix(angles);
    cVector3 d(rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]);
    // A zero row is returned as it is, which avoids dividing by a zero length.
    if (d.Length() != 0.0f)
        d.Normalize();
    return d;
}

int SurfaceTypeOfSurface(int surface)
{
    if (!g_world || surface < 0 || surface >= g_world->m_surfaceCount || !shaderManager)
        return 0;
    const int shader = g_world->m_surfaces[surface].m_shader;
    if (shader < 0 || shader >= g_world->m_shaderCount)
        return 0;
    const cShader* s = shaderManager->GetShader(g_world->m_shaders[shader].m_index);
    return s ? s->m_nMaterial : 0;
}

int BlastAnimationEnded(cObjEntityModel* entity)
{
    GUARD("BlastAnimationEnded");
    cBone* root = (entity && entity->m_model) ? entity->m_model->GetModel() : nullptr;
    return !root || root->GetAnimationStatus() >= 1.0f;
    UNGUARD;
}

void ResolveCachedAnim(cObjEntityModel* entity, const char* name, tAnimIndexCache& cache)
{
    GUARD("ResolveCachedAnim");
    cache.m_model = entity ? entity->m_model : nullptr;
    // The index is -1 without a model. The model pointer is stored beside it, so a later start can
    // tell whether the index still applies.
    cache.m_index = cache.m_model ? entity->m_model->GetAnimIndex(name) : -1;
    UNGUARD;
}

void StartCachedAnim(cObjEntityModel* entity, const char* name, tAnimIndexCache& cache)
{
    GUARD("StartCachedAnim");
    if (!entity || !entity->m_model)
        return;
    // Only the model pointer is compared, not the name, so one cache must serve one animation
    // name.
    if (entity->m_model != cache.m_model)
        ResolveCachedAnim(entity, name, cache);
    // By index the start is the same as by name: an unknown name, a model that is not a mesh
    // and the animation already running start nothing.
    entity->SetAnim(cache.m_index);
    UNGUARD;
}

void ForgetLaunchedObject(cObjEntity* parent, cObjEntity* object)
{
    GUARD("ForgetLaunchedObject");
    cObjEntityWeapon* weapon = dynamic_cast<cObjEntityWeapon*>(parent);
    if (weapon && weapon->m_hasBombs)
        weapon->RemoveBomb(object);
    UNGUARD;
}

cObjManager* WorldOf(cObjEntity* near)
{
    if (near && near->GetObjMgr())
        return near->GetObjMgr();
    return g_entityServer ? g_entityServer->GetEntityManager() : nullptr;
}

cObjEntity* CreateInWorld(const char* scriptName, cObjEntity* near)
{
    GUARD("CreateInWorld");
    cObjManager* manager = WorldOf(near);
    return manager ? manager->CreateEntity(scriptName, 0) : nullptr;
    UNGUARD;
}

cObjEntity* AddToWorld(cObjEntity* object, cObjEntity* near)
{
    GUARD("AddToWorld");
    if (!object)
        return nullptr;
    cObjManager* manager = WorldOf(near);
    // A missing manager takes the same path as a full table. The caller loses the object in both
    // cases and must drop its pointer.
    if (!manager || manager->AddEntity(object) < 0)
    {
        LogPrintf(LOG_RUNTIME, "'%s' could not be added: the entity table is full\n",
                  object->GetReplicator()->m_scriptName);
        object->InternalRelease();
        return nullptr;
    }
    return object;
    UNGUARD;
}

tLaunchList* NewLaunchList()
{
    GUARD("NewLaunchList");
    return SNEW tLaunchList(16, 16);
    UNGUARD;
}

int FindLaunched(tLaunchList* list, cObjEntity* object)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (*list->Get(i) == object)
            return i;
    return -1;
}

void RemoveLaunchedAt(tLaunchList* list, int index)
{
    // An index of -1 does nothing, so the result of FindLaunched can be passed on without a check.
    if (list && index >= 0 && index < list->Count())
        list->Remove(index);
}

void SetOwnedText(char*& field, const char* text)
{
    GUARD("SetOwnedText");
    if (field)
        SFREE(field);
    // The old text is already freed here, so the argument must not point into the field being
    // replaced.
    field = sstrdup(text);
    UNGUARD;
}

void ReplaceReserve(cObjEntityWeapon* weapon, cObjEntity* ammo)
{
    GUARD("ReplaceReserve");
    if (weapon->m_priAmmo && weapon->m_priAmmo->m_own)
    {
        // Both slots may hold the same object. The second is cleared before the release, or it
        // would keep a pointer to an object the weapon has given up.
        if (weapon->m_secAmmo == weapon->m_priAmmo)
            weapon->m_secAmmo = nullptr;
        weapon->m_priAmmo->InternalRelease();
    }
    weapon->m_priAmmo = static_cast<cObjEntityAmmo*>(ammo);
    if (weapon->m_priAmmo)
    {
        // Marked as owned, so the next ReplaceReserve releases it. Derived constructors rely on
        // this when they replace the reserve their base class made.
        weapon->m_priAmmo->m_own = 1;
        weapon->m_priAmmo->m_ammo = 0;
    }
    UNGUARD;
}
