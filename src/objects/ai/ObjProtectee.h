#pragma once
// cObjProtectee ("obj_protectee"): the civilian the player's squad escorts in a single-player
// mission. Declared with the fields the team writes and the operations the team calls; the
// artificial intelligence gives the operations their bodies (pure until then, see
// ObjCivilian.h) and adds the rest of the class.

#include "objects/ai/ObjCivilian.h"

class cObjTeam;

class cObjProtectee : public cObjCivilian
{
public:
    // Commands given in a character's name: follow it, walk to the point, wait (a null character
    // clears the commanding character), toggle the crouch.
    virtual int FollowAgent(cObjEntity* character) = 0;
    virtual int MoveTo(cObjEntity* character, const cVector3& point) = 0;
    virtual int WaitHere(cObjEntity* character) = 0;
    virtual int CommandCrouch(cObjEntity* character) = 0;
    // The living character that last hurt the protectee, or null.
    virtual cObjEntity* GetAttacker() = 0;

    // The formation places of the point, middle and rear agents, moved with the protectee
    // (null until it spawns).
    cObjEntity* m_pPointMarker = nullptr;
    cObjEntity* m_pMiddleMarker = nullptr;
    cObjEntity* m_pRearMarker = nullptr;

    // ---- written by the team (cObjTeam::SetProtectee) ----
    cObjTeam* m_pTeam = nullptr; // not counted
    char m_szName[128] = "Zelt";
    int32_t m_nId = -1; // game-data character id
};
