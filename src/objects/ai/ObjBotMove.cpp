// How a bot moves: walk modes that match where it goes and where it looks, side steps and
// dodges, backing away from grenades, its hint-node lists and its footsteps.
#include "foundation/debug/Memory.h"
#include "objects/ai/ObjBot.h"

void cObjBot::Stop(int force)
{
    cObjBaseAI::Stop(force);
}
void cObjBot::Forward1(const cVector3* points, int count)
{
    cObjBaseAI::Forward1(points, count);
}
void cObjBot::Forward()
{
    cObjBaseAI::Forward();
}
void cObjBot::Backward1(const cVector3* points, int count)
{
    cObjBaseAI::Backward1(points, count);
}
void cObjBot::Backward()
{
    cObjBaseAI::Backward();
}
void cObjBot::StrafeLeft1(const cVector3* points, int count)
{
    cObjBaseAI::StrafeLeft1(points, count);
}
void cObjBot::StrafeLeft()
{
    cObjBaseAI::StrafeLeft();
}
void cObjBot::StrafeRight1(const cVector3* points, int count)
{
    cObjBaseAI::StrafeRight1(points, count);
}
void cObjBot::StrafeRight()
{
    cObjBaseAI::StrafeRight();
}
void cObjBot::Strafe() {}
int cObjBot::ShouldStrafe()
{
    return 0;
}
void cObjBot::AvoidGrenade() {}
int cObjBot::GoToDestination(int run)
{
    return cObjBaseAI::GoToDestination(run);
}
void cObjBot::BuildUnvisitedHintnodesList() {}
void cObjBot::EraseUnvisitedHintNodesList() {}
void cObjBot::SelectBestWalkMode(const cVector3&) {}
int cObjBot::GetAngleZone(float, int)
{
    return 0;
}
int cObjBot::InZone(int, float, int)
{
    return 0;
}
void cObjBot::InitZones() {}
void cObjBot::ResetAnimation() {}
void cObjBot::SetMoveType(int) {}
int cObjBot::GetMoveType()
{
    return 0;
}
void cObjBot::PlayStepSound(int, int, const cVector3&, int) {}
void cObjBot::DoAditionalMoves() {}
int cObjBot::SelectAditionalMove()
{
    return 0;
}
void cObjBot::InitAditionalMoves() {}
void cObjBot::ComputeStrafeDir(cVector3&) {}
void cObjBot::ComputeForwardDir(cVector3&) {}
int cObjBot::Walk()
{
    return 0;
}
void cObjBot::Avoid() {}
void cObjBot::AvoidProjectile() {}
void cObjBot::StrafeArroundAttacker() {}
void cObjBot::BotFollowTarget() {}
void cObjBot::MakeWayToTarget() {}
void cObjBot::BuildHintNodesList() {}
void cObjBot::BuildHideNodesList() {}
void cObjBot::EraseHintNodesList() {}
cObjEntity* cObjBot::GetHintNode(int) const
{
    return nullptr;
}
cObjEntity* cObjBot::GetHideNode(int) const
{
    return nullptr;
}
const float* cObjBot::GetZoneTable(int)
{
    return nullptr;
}
int cObjBot::GetZoneMoveType(int)
{
    return 0;
}
