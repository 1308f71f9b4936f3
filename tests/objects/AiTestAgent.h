#pragma once
// The squad agent of the tests ("obj_agent", relationship class 5): an AI that records the
// team's commands and has no behaviour of its own, shared by the team tests and the AI tests
// (one class of a script name per test program).
#include "objects/ai/ObjAgent.h"

#include <string>
#include <vector>

namespace objtest
{
class cTestAgent : public cObjAgent
{
public:
    cTestAgent();
    cEntityReplicator* GetReplicator() override;
    int WatchDirection(const cVector3& p) override;
    int WatchPerson(cObjEntity* e) override;
    int AttackPerson(cObjEntity* e) override;
    int StopFire() override;
    int GoToPoint(const cVector3& p) override;
    int FollowPerson(cObjEntity* e) override;
    int WaitHere() override;
    int ReportStatus() override;
    int UseSensor() override;
    int ThrowGrenade(const cVector3& p, int kind) override;
    int Log(const std::string& line);
    std::vector<std::string> m_log;
};

// Registers "obj_agent" (again: the same id) beside the object tests' classes.
void RegisterTestAgent();
} // namespace objtest
