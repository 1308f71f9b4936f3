#pragma once
// What the explosives share: their sound registration and playing through the game server (no
// server, no sound), the facing of entity angles, the surface type under a level hit, the end
// of a blast animation and the weapon lists of launched objects. Server main thread only.

#include "foundation/common/List.h"
#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

#include <cstdint>

class cModelData;
class cObjEntity;
class cObjEntityModel;
struct tRayHit;

// The server's cache index of the sound, -1 when it cannot be registered or no server runs.
int ExplosiveSound(const char* file, uint8_t loadFlags, float minDistance, uint8_t recordFlag);
// Message 21 at the position (no looping); nothing for a negative index or without a server.
void PlayExplosiveSound(int sound, const cVector3& pos, int volume, int kind);
// The unit facing of entity angles (degrees): the third row of their rotation.
cVector3 FacingOf(const cVector3& angles);
// The surface type of a level surface's shader; 0 without one.
int SurfaceTypeOfSurface(int surface);
// Whether the animation of the entity's model has run to its end; no model or bone tree counts
// as ended.
int BlastAnimationEnded(cObjEntityModel* entity);
// The index of a named animation of an entity's model, looked up once per model: a blast starts
// "blow" without walking the model's animation names, which a chain of charges meets cold.
struct tAnimIndexCache
{
    const cModelData* m_model = nullptr;
    int m_index = -1;
};
// Looks the index up for the entity's present model (once its model is loaded).
void ResolveCachedAnim(cObjEntityModel* entity, const char* name, tAnimIndexCache& cache);
// What SetAnim (name) does, through the cache (looked up again when the model changed).
void StartCachedAnim(cObjEntityModel* entity, const char* name, tAnimIndexCache& cache);
// The weapon that launched the object keeps it on its list: when the parent is a weapon that
// keeps one, it forgets the object.
void ForgetLaunchedObject(cObjEntity* parent, cObjEntity* object);
// The world an entity lives in: the manager of the entity near it (the holder, the bomb), else
// the game server.
class cObjManager* WorldOf(cObjEntity* near);
// A new entity of the script class from that world's registry; null when no class has the name.
cObjEntity* CreateInWorld(const char* scriptName, cObjEntity* near);
// Adds the object to the world; a full table refuses it: the object is deleted and null
// answered, so nothing updates, lists or leaks it.
cObjEntity* AddToWorld(cObjEntity* object, cObjEntity* near);

// The launched-object list of the weapons: capacity 16, step 16; removal moves the last element
// into the freed slot.
typedef cList<cObjEntity*> tLaunchList;
tLaunchList* NewLaunchList();
// Index of the first entry equal to the object, or -1.
int FindLaunched(tLaunchList* list, cObjEntity* object);
void RemoveLaunchedAt(tLaunchList* list, int index);

// Replaces the weapon's reserve by an own, empty ammunition object (the calibre's); the
// object the weapon had made for itself goes.
void ReplaceReserve(class cObjEntityWeapon* weapon, cObjEntity* ammo);
// Frees the launch list and makes a new, empty one (a weapon's Spawn).
void RenewLaunchList(tLaunchList*& list);

// Replaces an owned text of a weapon (its model file names) by a copy of the new one.
void SetOwnedText(char*& field, const char* text);
