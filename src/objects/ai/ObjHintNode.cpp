/*
 * Turns the level script's text keys into the fields of a marker, and answers what the AIs ask of
 * it: whether it is free and which schedule to run there. During static initialization the key
 * objects are built and added to the class's key table; ParseKey later matches names against the
 * same objects. Keys must be parsed before Spawn, because Spawn turns the behaviour bits into the
 * list GetSchedule draws from. The property bits are shared state: ParseKey writes them, Use
 * changes them during play and IsOccupied reads them, so a trigger can free a waiting node.
 */
#include "objects/ai/ObjHintNode.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Geometry.h"
#include "foundation/math/Matrix3.h"
#include "platform/Crt.h"
#include "render/Render.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjHintNode::s_replicator = {
    "cObjHintNode",
    static_cast<int32_t>(sizeof(cObjHintNode)),
    "info_hintnode",
    -1,
    nullptr,
    nullptr,
    2,
    0xFFFF00,
    "Path hint node used by characters for active idle",
    "",
};

// Must stay above the key objects and s_hintNodeKeyCount: statics of one source file are
// constructed in order of definition, and the registration adds to this table.
cEntityClassKeys cObjHintNode::s_classKeys(&cObjHintNode::s_replicator, &cObjEntity::s_classKeys,
                                           0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f);

namespace
{
// Walks the items backwards because each new element goes in front of the list built so far; the
// finished list therefore reads in the order the caller wrote.
tItemListElement* HintNodeChoices(const std::initializer_list<std::pair<int, const char*>>& items)
{
    tItemListElement* list = nullptr;
    for (auto it = std::rbegin(items); it != std::rend(items); ++it)
        list = NewItemListElement(it->first, it->second, list);
    return list;
}

// Builds the list from its end: groups and numbers both run backwards, so it reads None, Idle 1 to
// 10, Fright 1 to 12, Conversation 1 to 7, Custom 1 to 3.
tItemListElement* HintNodeAnimations()
{
    // The move ids of the idle, fright, conversation and custom animations.
    static char labels[33][24]; // room for any int the compiler cannot rule out
    tItemListElement* list = nullptr;
    // Runs on across the four loops, so every label gets its own row: 3 + 7 + 12 + 10 = 32 of the
    // 33 rows. A longer group needs a larger array.
    int n = 0;
    for (int i = 3; i >= 1; --i)
    {
        snprintf(labels[n], sizeof labels[n], "Custom %d", i);
        // Each group has its own id base: Custom 1 to 3 give 78 to 80, Conversation 38 to 44,
        // Fright 26 to 37 and Idle 16 to 25, with no overlap.
        list = NewItemListElement(77 + i, labels[n++], list);
    }
    for (int i = 7; i >= 1; --i)
    {
        snprintf(labels[n], sizeof labels[n], "Conversation %d", i);
        list = NewItemListElement(37 + i, labels[n++], list);
    }
    for (int i = 12; i >= 1; --i)
    {
        snprintf(labels[n], sizeof labels[n], "Fright %d", i);
        list = NewItemListElement(25 + i, labels[n++], list);
    }
    for (int i = 10; i >= 1; --i)
    {
        snprintf(labels[n], sizeof labels[n], "Idle %d", i);
        list = NewItemListElement(15 + i, labels[n++], list);
    }
    return NewItemListElement(-1, "None", list);
}

cKeyFloatProperty
    s_hnKeyStopRadius("stop radius",
                      "Radius around the hint node where the entitity will stop,properties", 0.5f);
cKeyDirectionProperty s_hnKeyTurnDirection("turn direction",
                                           "Direction to face when hint node reached", 0.0f, 0.0f,
                                           0.0f);
cKeyFloatProperty s_hnKeyMinWait("minimum wait", "Minimum time in secs to wait here", 0.0f);
cKeyFloatProperty s_hnKeyMaxWait("maximum wait", "Maximum time in secs to wait here", 0.0f);
// The values are bits that may be combined and must match the HINTNODE_ constants. 16 is left out
// because Use sets that bit at run time.
cKeyFlagsProperty s_hnKeyProperties("properties", "Hint node properties", 0,
                                    HintNodeChoices({{1, "Use turn direction"},
                                                     {2, "Alarm hintnode"},
                                                     {4, "Enabled by trigger"},
                                                     {8, "Block here"},
                                                     {32, "Take cover"}}));
cKeyChoiceProperty s_hnKeyPlayAnimation("play animation", "Animation to play when hintnode reached",
                                        -1, HintNodeAnimations());
cKeyFlagsProperty s_hnKeyBehaviour(
    "behaviour", "Behaviour to randomly select from", 0,
    HintNodeChoices({{1, "Idle Stand"}, {2, "Active Idle"}, {4, "Crouch And Weep"}}));
cKeyChoiceProperty s_hnKeyCrouch("crouch", "Should I crouch or should I not? This is the question!",
                                 0, HintNodeChoices({{0, "No"}, {1, "Yes"}}));
cKeyChoiceProperty s_hnKeyRun("run", "Should I run or should I not? This is the another question!",
                              0, HintNodeChoices({{0, "No"}, {1, "Yes"}}));

int RegisterHintNodeKeys()
{
    cKeyList& keys = cObjHintNode::s_classKeys.m_keys;
    keys.Add(&s_hnKeyStopRadius);
    keys.Add(&s_hnKeyTurnDirection);
    keys.Add(&s_hnKeyMinWait);
    keys.Add(&s_hnKeyMaxWait);
    keys.Add(&s_hnKeyProperties);
    keys.Add(&s_hnKeyPlayAnimation);
    keys.Add(&s_hnKeyBehaviour);
    keys.Add(&s_hnKeyCrouch);
    keys.Add(&s_hnKeyRun);
    return keys.Count();
}
// The count matters less than its initializer, which runs the registration during static
// initialization. It has to follow every key object it registers.
const int s_hintNodeKeyCount = RegisterHintNodeKeys();
} // namespace

cObjEntity* CreatecObjHintNode()
{
    GUARD("CreatecObjHintNode");
    return SNEW cObjHintNode;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The node.

cObjHintNode::cObjHintNode()
    : m_fStopRadius(0.0f), m_vTurnDirection(0.0f, 0.0f, 0.0f), m_fMinWait(0.0f), m_fMaxWait(0.0f),
      m_nProperties(0), m_nPlayAnimation(-1), m_nBehaviour(0), m_nCrouch(0),
      m_nRun(0), m_nSchedules{}, m_nScheduleCount(0), m_bOccupied(0)
{
    // The node takes part in the sphere queries the AIs make.
    m_flags |= 0x10;
    m_properties |= 1;
}

cObjHintNode::~cObjHintNode() = default;

cEntityReplicator* cObjHintNode::GetReplicator()
{
    return &s_replicator;
}

void cObjHintNode::DumpKeys(FILE* file)
{
    GUARD("cObjHintNode::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 once one of the node's own keys has taken the value, and 0 for a null key. Own names
// are tried before the base class's, ignoring case.
int cObjHintNode::ParseKey(const char* key, const char* value)
{
    GUARD("cObjHintNode::ParseKey");
    if (!key)
        return 0;
    const struct
    {
        const cKeyFloatProperty* key;
        float* field;
    } floats[] = {{&s_hnKeyStopRadius, &m_fStopRadius},
                  {&s_hnKeyMinWait, &m_fMinWait},
                  {&s_hnKeyMaxWait, &m_fMaxWait}};
    for (const auto& f : floats)
        if (TextEqualNoCase(key, f.key->m_name))
        {
            *f.field = f.key->Read(value);
            return 1;
        }
    if (TextEqualNoCase(key, s_hnKeyTurnDirection.m_name))
    {
        m_vTurnDirection = s_hnKeyTurnDirection.Read(value);
        return 1;
    }
    // Flag keys share this table with choice keys, so a bit mask is stored whole: a repeated key
    // replaces the earlier bits instead of adding to them.
    const struct
    {
        const cKeyChoiceProperty* key;
        int32_t* field;
    } choices[] = {{&s_hnKeyProperties, &m_nProperties},
                   {&s_hnKeyPlayAnimation, &m_nPlayAnimation},
                   {&s_hnKeyBehaviour, &m_nBehaviour},
                   {&s_hnKeyCrouch, &m_nCrouch},
                   {&s_hnKeyRun, &m_nRun}};
    for (const auto& c : choices)
        if (TextEqualNoCase(key, c.key->m_name))
        {
            *c.field = c.key->Read(value);
            return 1;
        }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

void cObjHintNode::Spawn()
{
    GUARD("cObjHintNode::Spawn");
    // A point: the entity base's spawn (models, bodies) has nothing to do here.
    m_localBound.m_min.Set(-0.1f, -0.1f, -0.1f);
    m_localBound.m_max.Set(0.1f, 0.1f, 0.1f);
    m_bound.m_min = VectorAdd(m_pos, m_localBound.m_min);
    m_bound.m_max = VectorAdd(m_pos, m_localBound.m_max);
    // Starting from zero keeps a second Spawn from appending to the old list. Behaviour 5, for
    // example, has bits 1 and 4 and gives the codes 18 and 7; at most three of the slots are
    // filled.
    m_nScheduleCount = 0;
    // Idle Stay, Active Idle, Crouch And Weep of the AI that takes the node.
    if (m_nBehaviour & 1)
        m_nSchedules[m_nScheduleCount++] = 18;
    if (m_nBehaviour & 2)
        m_nSchedules[m_nScheduleCount++] = 1;
    if (m_nBehaviour & 4)
        m_nSchedules[m_nScheduleCount++] = 7;
    UNGUARD;
}

// Works in one direction: properties of 12 (enabled by trigger and block here) become 16
// (released), and a further use changes nothing. Mode and activator play no part.
void cObjHintNode::Use(int mode, cObjEntity* activator)
{
    (void)mode;
    (void)activator;
    m_nProperties &= ~HINTNODE_ENABLED_BY_TRIGGER;
    // The released mark is set only on a node that was blocking, so it tells a lifted block from a
    // node that never had one.
    if (m_nProperties & HINTNODE_BLOCK_HERE)
    {
        m_nProperties &= ~HINTNODE_BLOCK_HERE;
        m_nProperties |= HINTNODE_RELEASED;
    }
}

int cObjHintNode::GetSchedule()
{
    // Also keeps the remainder below from dividing by zero, when no behaviour bit was set or Spawn
    // has not run yet.
    if (m_nScheduleCount <= 0)
        return -1;
    return m_nSchedules[rand() % m_nScheduleCount];
}

int cObjHintNode::IsOccupied()
{
    if (m_bOccupied)
        return 1;
    // A node in a chain counts as taken whatever Occupy last stored, so clearing the occupied mark
    // does not free it.
    if (m_target && *m_target)
        return 1;
    if (m_targetName && *m_targetName)
        return 1;
    return (m_nProperties & HINTNODE_ENABLED_BY_TRIGGER) ? 1 : 0;
}

void cObjHintNode::Draw()
{
    GUARD("cObjHintNode::Draw");
    if (!render)
        return;
    tBox box;
    MakeBox(0.1f, 0.1f, 0.1f, box);
    box.m_center = m_pos;
    cMatrix3 turn;
    turn.SetRotationDegrees(m_angle.z, m_angle.x, m_angle.y);
    TransformBox(box, turn);
    // The colour follows the occupied mark alone; a chained or trigger-waiting node keeps the free
    // colour although IsOccupied returns 1 for it.
    render->DrawBox(box, m_bOccupied ? 0xFFFF0000u : 0xFFFFFF00u);
    // Shows the chain by a line to the node's target; a name that finds no entity draws none.
    if (m_target && *m_target)
        if (cObjEntity* next = FindByTargetName(m_target))
        {
            cVector3 from, to;
            GetGunPos(from);
            next->GetGunPos(to);
            render->DrawLine3D(from, to, 0xFF0000FFu);
        }
    UNGUARD;
}
