#pragma once
// cObjCivilian ("obj_civilian"): the bystander of single-player levels, an AI character that
// idles, follows a user and reacts to danger through its stress and courage. Declared with what
// the player's team calls; the artificial intelligence gives the operations their bodies.
//
// The operations below stay pure until then: a call through a pointer needs no body, and tests
// can stand in for the class. Callers find civilians by their script class kind
// ("obj_civilian"), never by their dynamic type.

#include "objects/ai/ObjBaseAI.h"

// Condition bit a get-down order raises on a civilian.
inline constexpr uint32_t COND_GET_DOWN = 0x20000;

class cObjCivilian : public cObjBaseAI
{
public:
    // Raises COND_GET_DOWN unless the civilian already runs its "Get Down" schedule (code 14).
    virtual void OrderGetDown() = 0;
};
