#pragma once
// cObjCTFFlag ("ctf_flag"): a team's flag in a Capture The Flag game. It stands at its home, is
// taken by an enemy player who touches it, dropped where its carrier dies, returned home by its
// own team or after a time, and scores when a carrier brings it to the carrier's own flag at
// home. While carried it is out of the server's entity tables: the carrying player holds it and
// wears its model. In games of other types it asks for its removal on its first update.
//
// The toucher seen by the physics step is kept as an (id, serial) pair and resolved by the next
// update, so a player removed in between is simply no touch. Server main thread only.

#include "objects/character/EntityRef.h"
#include "objects/level/ObjEntityModel.h"

class cObjPlayer;

class cObjCTFFlag : public cObjEntityModel
{
public:
    cObjCTFFlag();

    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjCTFFlag() override;
    void Update(float frameTime) override;
    void UpdatePath(cPathGrid* grid) override;
    void Precache() override;
    void Spawn() override;
    void LinkWithPhysics(cPhysManager* manager) override;
    void UpdateAABB() override;

    // The physics callback: a touching player becomes the toucher of the next update.
    static void OnCollision(void* flag, void* other);
    void Touch(cObjPlayer* player);
    // The player took the flag.
    void Take(cObjPlayer* player);
    // Places the flag 1.2 above the carrier's position, dropped.
    void Drop(cObjPlayer* carrier);
    // The flag goes home; with a returning player the return scores are added.
    void ReturnHome(cObjPlayer* player);
    void Score(cObjPlayer* player);
    // Whether the player carries a flag of another team than this one.
    int PlayerHasOtherFlag(cObjPlayer* player);
    // The flag's team: 0 and 1 have flag models.
    int GetTeam() const { return m_nTeam; }

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_nTeam = 0;
    cVector3 m_homePos;
    cVector3 m_homeAngle;
    int32_t m_bAtHome = 0;
    int32_t m_bFirstUpdate = 1;
    tEntityRef m_toucher; // the player that touched the flag since the last update
    float m_dropTime = 0;
    int32_t m_bDropped = 0;

private:
    // The server's flag-taken bit of this flag (0 for a team without one).
    uint8_t TakenBit() const;
};

cObjEntity* CreatecObjCTFFlag();
