/*
 * Turns each squad command into one line of text in the agent's own log, so a test can compare the
 * sequence of orders with plain strings. The command overrides format their arguments and hand the
 * line to a shared logger, and no order moves or changes the agent.
 */
#include "AiTestAgent.h"

#include "ObjectsTestSupport.h"
#include "foundation/debug/Memory.h"
#include "support/EntityRegistration.h"

#include <cstdio>

namespace objtest
{
namespace
{
cEntityReplicator s_testAgent = {"cObjAgent", 0, "obj_agent", -1,           nullptr,
                             nullptr,     2, 0xFF00FF,    "test agent", ""};

// Two decimals are kept, so (1, 0, 2.5) reads "(1.00 0.00 2.50)"; expected strings must use the
// same rounding.
std::string AgentText(const cVector3& v)
{
    char text[64];
    snprintf(text, sizeof text, "(%.2f %.2f %.2f)", v.x, v.y, v.z);
    return text;
}

// The id is copied into the text at call time, so a logged line outlives its entity.
std::string AgentName(cObjEntity* e)
{
    return e ? "#" + std::to_string(e->m_id) : "null";
}

cObjEntity* CreateTestAgent()
{
    static constexpr const char* kTraceName = "CreateTestAgent";
    return SNEW cTestAgent;
}
} // namespace

cTestAgent::cTestAgent()
{
    m_nMonsterClass = 5;
}

cEntityReplicator* cTestAgent::GetReplicator()
{
    return &s_testAgent;
}
int cTestAgent::WatchDirection(const cVector3& p)
{
    return Log("watch " + AgentText(p));
}
int cTestAgent::WatchPerson(cObjEntity* e)
{
    return Log("watch " + AgentName(e));
}
int cTestAgent::AttackPerson(cObjEntity* e)
{
    return Log("attack " + AgentName(e));
}
int cTestAgent::StopFire()
{
    return Log("stop fire");
}
int cTestAgent::GoToPoint(const cVector3& p)
{
    return Log("go " + AgentText(p));
}
int cTestAgent::FollowPerson(cObjEntity* e)
{
    return Log("follow " + AgentName(e));
}
int cTestAgent::WaitHere()
{
    return Log("wait");
}
int cTestAgent::ReportStatus()
{
    return Log("report");
}
int cTestAgent::UseSensor()
{
    return Log("sensor");
}
int cTestAgent::ThrowGrenade(const cVector3& p, int kind)
{
    Log("throw " + std::to_string(kind) + " " + AgentText(p));
    // Unlike the other commands, a throw is logged yet answers 0.
    return 0;
}
// The constant 1 becomes the result of the overrides that return this call directly.
int cTestAgent::Log(const std::string& line)
{
    m_log.push_back(line);
    return 1;
}

void RegisterTestAgent()
{
    RegisterObjectTestClasses();
    zrtest::RegisterTestEntityClass(&s_testAgent, &cObjBaseAI::s_replicator, CreateTestAgent);
}
} // namespace objtest
