#pragma once
// cObjCTFFlag ("ctf_flag"): a team's flag in a Capture The Flag game. It stands at its home, is
// taken by an enemy player who touches it, dropped where its carrier dies, returned home by its
// own team or after a time, and scores when a carrier brings it to the carrier's own flag at
// home. While carried it is out of the server's entity tables: the carrying player holds it and
// wears its model. Server main thread only.
//
// Declared here with the operations the player calls; the flag's own source gives their bodies.

#include "objects/level/ObjEntityModel.h"

class cObjPlayer;

class cObjCTFFlag : public cObjEntityModel
{
public:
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

    int32_t m_nTeam = 0;
};
