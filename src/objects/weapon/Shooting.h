#pragma once
// The weapons' shared shooting routines on the game server: the bullet ray that flies in segments
// through the level, pierces thin walls and bodies and loses speed (rayhit); its short twin for
// the knife; the blast around a point (SphericalDamage); the flash's area routine, which blinds
// nobody on the server (SphericalBlind). They hurt and push entities through the entity interface
// and tell the clients through the game server (g_entityServer); without one the rays do nothing
// and the blast sends nothing. Their level queries count under the statistics category "SHOOT".
// Server main thread only.
//
// Every routine here may re-enter through a victim's death (an exploding prop, a grenade that
// goes off when killed): each call keeps its query results in its own table.

#include "foundation/math/Matrix3.h"
#include "foundation/math/Vector3.h"

class cObjEntity;

// The world-query statistics category the routines count under.
inline constexpr int kShootQueryCategory = 5;
// Pushes the SHOOT category for one routine and pops it on every way out (a category left
// pushed by a callee is logged, not popped).
class cShootScope
{
public:
    cShootScope();
    ~cShootScope();
    cShootScope(const cShootScope&) = delete;
    cShootScope& operator=(const cShootScope&) = delete;
};

// The level ray mask of bullets and knives.
inline constexpr int kShootRayMask = 0xE37;
// Most entities a blast reaches.
inline constexpr int kBlastCapacity = 250;
// Most breakable brushes a blast breaks.
inline constexpr int kBlastBrushCapacity = 50;

// The rotation of angles in degrees (x pitch, y yaw, z roll), row-major for row vectors; its
// third row is the facing direction (sin yaw cos pitch, -sin pitch, cos yaw cos pitch).
cMatrix3 ShotAnglesToMatrix(const cVector3& angles);
cVector3 ShotAnglesToForward(const cVector3& angles);

// The ammunition's body zone of a hit type: 5 to 8 (arm parts) 2, 9 to 12 (leg parts) 3, the
// rest unchanged.
int BodyZoneOfHitType(int hitType);

// The single-player difficulty division of damage dealt to the player and the agents: the
// divisor of the server's difficulty (console "aiPlayerDamageE/M/H", defaults 20, 7, 3). Other
// victims, other games and divisors of 0 or below leave the damage whole.
float DivideByDifficulty(cObjEntity* victim, float damage);

// A ray turned away from `aim` by `deviation` degrees towards the roll angle `roll` degrees
// around it (frame: u = aim x up, or aim x +x for a vertical aim; v = aim x u).
cVector3 SpreadDirection(const cVector3& aim, float deviation, float roll);

// Bullets: `rays` rays from origin along direction (both changed: lifted and normalised) at
// muzzle speed `speed`, spread `spread` degrees, fired by `weapon` held by `shooter`, with
// penetration power `power` (0 or below counts as 1) and air friction `friction` per unit.
void rayhit(cVector3& origin, cVector3& direction, float speed, float spread, int rays,
            cObjEntity* weapon, cObjEntity* shooter, float power, float friction);
// The knife: one short ray of the weapon's reach (1.0 without a weapon).
void rayhit(const cVector3& origin, const cVector3& direction, cObjEntity* weapon,
            cObjEntity* attacker);

// The blast at (x, y, z): entities within `radius` take (radius - distance) x `damagePerUnit`
// and a push; with lineOfSight only those the centre sees. Breakable brushes within half the
// radius break. Kills are credited to `attacker`.
void SphericalDamage(float x, float y, float z, float radius, float damagePerUnit,
                     cObjEntity* source, cObjEntity* attacker, int lineOfSight);
// The flash grenade's area routine: the blinding happens on each client, so the server changes
// nothing and sends nothing.
void SphericalBlind(float x, float y, float z, float radius, cObjEntity* source);
