// What a bot perceives and how it fights: when it looks and listens, what it sees and hears,
// which enemy it takes, where it aims, when it fires and how it changes weapons.
#include "objects/ai/ObjBot.h"

int cObjBot::IsDesirableTarget(cObjEntity* entity)
{
    return cObjBaseAI::IsDesirableTarget(entity);
}
void cObjBot::SetTarget(cObjEntity* entity)
{
    cObjBaseAI::SetTarget(entity);
}
void cObjBot::ResetTarget()
{
    cObjBaseAI::ResetTarget();
}
void cObjBot::Listen() {}
int cObjBot::GetEntitiesInSight(cObjEntity** out, int maximum, float range, cBspTree* level)
{
    return cObjBaseAI::GetEntitiesInSight(out, maximum, range, level);
}
void cObjBot::LookAt(const cVector3& point)
{
    cObjBaseAI::LookAt(point);
}
void cObjBot::FaceAt(const cVector3& point)
{
    cObjBaseAI::FaceAt(point);
}
void cObjBot::UpdateTargetOrientation() {}
int cObjBot::TargetIsValid()
{
    return 0;
}
int cObjBot::IsPointingAtMe(cObjEntity*)
{
    return 0;
}
int cObjBot::IsFiringAtMe(cObjEntity*)
{
    return 0;
}
void cObjBot::FireAt(cObjEntity*) {}
void cObjBot::ShootToCover() {}
void cObjBot::Cover() {}
int cObjBot::IsGrenadeValid()
{
    return 0;
}
float cObjBot::GetFiringRange(int)
{
    return 0.0f;
}
int cObjBot::IsBetterTarget(cObjEntity*)
{
    return 0;
}
void cObjBot::AutoChangeWeapon() {}
int cObjBot::GetIntoEffectiveFiringPosition()
{
    return 0;
}
void cObjBot::StopGettingIntoEffectiveFiringPosition() {}
int cObjBot::TargetIsInEffectiveFiringRange()
{
    return 0;
}
void cObjBot::TestCriticalEvents() {}
void cObjBot::LookForAmmoAndEnemy() {}
int cObjBot::CanLook()
{
    return 0;
}
cObjEntityWeapon* cObjBot::GetWeaponInHand()
{
    return nullptr;
}
int cObjBot::IsInVisibilityCone(cObjEntity*)
{
    return 0;
}
int cObjBot::CanListen()
{
    return 0;
}
void cObjBot::TestLowAmmo() {}
void cObjBot::TestLowHealth() {}
void cObjBot::FireWeapon(int) {}
cVector3 cObjBot::GetWatchDirectionOfEntity(cObjEntity*)
{
    return cVector3(0.0f, 0.0f, 0.0f);
}
