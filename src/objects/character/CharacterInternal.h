#pragma once
// Helpers the character's source files share: making items by script name, the item kinds, the
// game-data weapon definitions, the shaders' surface types. Not part of the character's
// interface.

#include "objects/character/Character.h"
#include "objects/weapon/EntityWeapon.h"

class cEntityServer;
struct tGameWeapon;

inline constexpr float kDegreesToRadians = 0.017453292f;
inline constexpr float kRadiansToDegrees = 57.295776f;

// The manager that makes entities for an owner: its own, else the game server; null without.
cObjManager* GetEntityFactory(cObjEntity* owner);
// A new item of the script class, or null when no item class has the name.
cObjEntityItem* CreateItemByName(cObjEntity* owner, const char* scriptName);
// Puts a carried item and its model's root bone at the origin (the hand bone places it).
void PlaceAtOrigin(cObjEntityItem* item);
// The item as a weapon or as ammunition when it is one, else null.
cObjEntityWeapon* AsWeapon(cObjEntityItem* item);
cObjEntityAmmo* AsAmmo(cObjEntityItem* item);
// The first game-data weapon definition with the id or the script class name, or null.
const tGameWeapon* FindWeaponDefinition(int id);
const tGameWeapon* FindWeaponDefinition(const char* scriptName);
// The surface type the shader of a shader-manager slot gives its surfaces; 0 for none.
int GetShaderSurfaceType(int shaderSlot);
// The surface type of the ground a level ray hit: the shader of the level surface, or of the
// model geometry of an entity that tests rays on its model (m_properties bit 0x2).
int GetHitSurfaceType(const tRayHit& hit, const cVector3& start, const cVector3& dir, float length);
// Removes an entity from its manager when it is in one, keeping the reference.
void TakeOutOfManager(cObjEntity* entity);
