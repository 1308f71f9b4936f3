#pragma once
// cObjBaseAI ("obj_baseai"): the schedule-and-task base of the computer-driven people (agents,
// civilians, the protectee, tangos, bots and the human actor). Declared here as the character
// it is; the artificial intelligence completes the class in place. Until then no such object
// is made, and nothing may ask one for its dynamic type (its type information comes with it).

#include "objects/character/Character.h"
#include "objects/character/EntityRef.h"

class cObjBaseAI : public cObjCharacter
{
public:
    // ---- locomotion on the path grid (the artificial intelligence's; the scripted actors walk
    // by them) ----
    // Starts a path toward the point (and entity), running or walking: 0 when there is none.
    int FindPath(const cVector3& goal, cObjEntity* entity, int run, int flags);
    // Steps along the path: 1 while walking, 0 once it is over or lost.
    int WalkPath(cObjEntity* entity, int run, int flags);
    // Loaded plus carried rounds of the held weapon's primary fire; 1 when what it holds is not
    // an armed weapon.
    int WeaponHasAmmo();
    // Forgets the current target (m_aiTarget).
    void ResetTarget();

    // The current target entity, chosen by the target selection; unset while there is none. The
    // bots' firing (the weapons' SmartFire) reads its position and gun position. Kept as a
    // reference, not a pointer, because the target may be removed in any frame; named apart from
    // the entity's own target-name text.
    tEntityRef m_aiTarget;

    // 1 for the squad members and the protectee the game server makes for a mission (the others
    // come from the level's entity script).
    int32_t m_createdByServer = 0;
};
