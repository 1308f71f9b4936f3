#pragma once
// The model entity's part of the movers' and props' updates. An entity without a model has no
// pose to place: the model entity's update then only runs the entity clock, and that is done
// here in line, without the call and the large frame of the full update (idle doors and resting
// props are most of a level's entities in a quiet frame). With a model the full update runs.
// The test "a model-less model entity's update moves only its clock" keeps the two in step.

#include "objects/level/ObjEntityModel.h"

inline void UpdateModelEntity(cObjEntityModel& entity, float frameTime)
{
    if (entity.m_model)
        entity.cObjEntityModel::Update(frameTime);
    else
        entity.m_lifeTime += frameTime;
}
