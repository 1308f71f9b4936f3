#pragma once
// cObjBaseMovable ("obj_movable"): a prop that can be pushed, carried by a player and broken.
// A player picks it up through PickBy (only a player, only while it is free) and holds its body
// with a picker joint; DropBy makes it free again. Server main thread only.
//
// Declared here with the fields and the slot order of the four virtual operations it adds after
// the model entity's; the movable's own source gives their bodies.

#include "objects/level/ObjEntityModel.h"

class cObjBaseMovable : public cObjEntityModel
{
public:
    // ---- virtual operations added after the model entity's, in slot order ----
    virtual void PickerDropObject() = 0;
    // The carrier let go: no carrier, free again.
    virtual void DropBy(cObjEntity* picker) = 0;
    // 1 and the picker recorded as carrier when the picker is an "obj_player" and the object is
    // free; else 0.
    virtual int PickBy(cObjEntity* picker) = 0;
    // A contact of the body with the world.
    virtual void Collision() = 0;

    static cEntityReplicator s_replicator;

    float m_fCollisionTime = 0.0f;
    int32_t m_bColiding = 0;
    int32_t m_splashSound[3] = {-1, -1, -1};
    int32_t m_collSoundIndex[4] = {-1, -1, -1, -1};
    cObjEntity* m_pPicker = nullptr; // the carrying player
    int32_t m_bCanBePicked = 1;
    cVector3 m_lastWaterPos{0.0f, 0.0f, 0.0f};
    int32_t m_lastContents = 0xFFFF;
};
