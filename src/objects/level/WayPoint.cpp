/*
 * Stores what a level says about the nodes of a path, and gives other objects a bare named point
 * to turn around. ParseKey sorts each key of a way point into a float, choice, vector or text
 * field. Nothing here moves, waits or runs a command: those fields are data for the code that
 * follows the path. Save, Load and EnumEntities share one table of fields, and Draw shows a way
 * point as a box with its target name. The pivot point adds no fields or keys to the base entity.
 */
#include "objects/level/WayPoint.h"

#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/ObjectVars.h"
#include "render/Font.h"
#include "render/Render.h"

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjWayPoint::s_replicator = {
    "cObjWayPoint",
    static_cast<int32_t>(sizeof(cObjWayPoint)),
    "info_way_point",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF7F7F,
    "node used to create paths for objects",
    "target,target_name,speed,wait,type,path type,end tangent,start tangent,lock in/out "
    "tangents,command,command params,camera mode,walk mode,roll angle,roll transition,asociated "
    "target,asociated use mode",
};

cEntityClassKeys cObjWayPoint::s_classKeys(&cObjWayPoint::s_replicator, &cObjEntity::s_classKeys,
                                           0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f);

cEntityReplicator cObjPivotPoint::s_replicator = {
    "cObjPivotPoint",
    static_cast<int32_t>(sizeof(cObjPivotPoint)),
    "info_pivot_point",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF7F7F,
    "object used by other objects to rotete around",
    "target_name",
};

// No key objects are registered for the pivot point and it has no ParseKey of its own: the name
// and position it needs come from cObjEntity.
cEntityClassKeys cObjPivotPoint::s_classKeys(&cObjPivotPoint::s_replicator,
                                             &cObjEntity::s_classKeys, 0.5f, 0.5f, 0.5f, -0.5f,
                                             -0.5f, -0.5f);

// A vector takes 12 bytes, three floats of 4. The row count is worked out from the array size, so
// a new row is picked up by Save, Load and EnumEntities without another edit.
SAVE_TABLE_BEGIN
const tSaveVar cObjWayPoint::s_saveTable[] = {
    SAVE_VAR(SAVE_FLOAT, cObjWayPoint, m_newSpeed, 1, 4),
    SAVE_VAR(SAVE_FLOAT, cObjWayPoint, m_waitTime, 1, 4),
    SAVE_VAR(SAVE_INT, cObjWayPoint, m_type, 1, 4),
    SAVE_VAR(SAVE_VECTOR, cObjWayPoint, m_vecTStart, 1, 12),
    SAVE_VAR(SAVE_VECTOR, cObjWayPoint, m_vecTEnd, 1, 12),
};
SAVE_TABLE_END
const int cObjWayPoint::s_saveTableCount =
    static_cast<int>(sizeof(s_saveTable) / sizeof(s_saveTable[0]));

namespace
{
// The numeric defaults of these keys are repeated in the constructor, for example 1 for locked
// tangents, 1.0 for the roll transition and 1 for the use mode. Change both places together, or a
// way point without the key will differ from the default shown for it.
cKeyFloatProperty s_keySpeed("speed", "new object speed (0 to maintain old speed)", 0.0f);
cKeyFloatProperty s_keyWait("wait", "time to wait here", 0.0f);
// Only 0 and 2 are offered; the number, not the position in the list, is what ends up in m_type.
cKeyChoiceProperty s_keyType("type", "type of node", 0,
                             NewItemListElement(0, "normal",
                                                NewItemListElement(2, "teleport", nullptr)));
cKeyVectorProperty s_keyStartTangent("start tangent", "tanget at the start of the trajectory", 0.0f,
                                     0.0f, 0.0f);
cKeyVectorProperty s_keyEndTangent("end tangent", "tanget at the end of the trajectory", 0.0f, 0.0f,
                                   0.0f);
cKeyChoiceProperty
    s_keyLockTangents("lock in/out tangents", "waypoint in&out tangents work as one", 1,
                      NewItemListElement(0, "False", NewItemListElement(1, "True", nullptr)));
cKeyChoiceProperty s_keyPathType(
    "path type", "type of next path segment", 0,
    NewItemListElement(0, "linear",
                       NewItemListElement(1, "hermite auto",
                                          NewItemListElement(2, "hermite manual", nullptr))));
cKeyFloatProperty s_keyRollAngle("roll angle", "roll angle in degrees", 0.0f);
cKeyFloatProperty s_keyRollTransition("roll transition", "roll transition time", 1.0f);
cKeyStringProperty s_keyCommandParams("command params", "parameters of the command", "");
cKeyChoiceProperty s_keyWalkMode("walk mode", "walk mode", 0,
                                 NewItemListElement(0, "Walk",
                                                    NewItemListElement(1, "Run", nullptr)));

// Builds the choice list from a table instead of nested calls. It is called while statics are
// being built; the table is local to the function, so it does not depend on the order of other
// statics.
tItemListElement* CameraModes()
{
    tItemListElement* list = nullptr;
    static const struct
    {
        // The number stored in m_cameraMode. The numbers jump from 10 to 128, so they must not be
        // used as positions in the table.
        int value;
        const char* label;
    } kModes[] = {{0, "Normal"},
                  {1, "Scope"},
                  {2, "Binocular"},
                  {3, "Aim1"},
                  {4, "Aim2"},
                  {5, "Aim3"},
                  {6, "Aim4"},
                  {7, "Aim5"},
                  {8, "Aim6"},
                  {9, "Aim7"},
                  {10, "Aim8"},
                  {128, "NightVision"},
                  {129, "Camera"},
                  {130, "Fade blood off !"},
                  {131, "Fade black off"},
                  {132, "Fade black on"}};
    // Each new element takes the list so far as its tail, so the table is walked backwards to keep
    // its order. With 16 rows, i runs from 15 to 0: "Fade black on" is made first with a null tail
    // and "Normal" ends up as the head. The index is signed because the loop ends at -1.
    for (int i = int(sizeof kModes / sizeof kModes[0]) - 1; i >= 0; --i)
        list = NewItemListElement(kModes[i].value, kModes[i].label, list);
    return list;
}

// Same method as CameraModes. The rows are in display order, not number order: "Wait" is 1 but
// stands after "FaceAt", which is 3. Moving a row changes just the list, while changing a number
// changes the meaning of levels already made.
tItemListElement* Commands()
{
    tItemListElement* list = nullptr;
    static const struct
    {
        int value;
        const char* label;
    } kCommands[] = {
        {0, "Nothing"},        {2, "LookAt"},  {3, "FaceAt"},     {1, "Wait"},
        {4, "UseOn"},          {5, "UseOff"},  {6, "UseToggle"},  {7, "PlayAnimationHere"},
        {8, "CameraFov"},      {9, "Holster"}, {10, "Unholster"}, {11, "FireAt"},
        {12, "StartAnimation"}};
    for (int i = int(sizeof kCommands / sizeof kCommands[0]) - 1; i >= 0; --i)
        list = NewItemListElement(kCommands[i].value, kCommands[i].label, list);
    return list;
}

cKeyChoiceProperty s_keyCameraMode("camera mode", "camera mode", 0, CameraModes());
cKeyChoiceProperty s_keyCommand("command", "command to execute when it reaches this waypoint", 0,
                                Commands());
cKeyChoiceProperty s_keyUseMode(
    "asociated use mode", "Action to be applied by other object", 1,
    NewItemListElement(1, "ON",
                       NewItemListElement(2, "OFF", NewItemListElement(3, "TOGGLE", nullptr))));
cKeyStringProperty s_keyAssociatedTarget("asociated target", "objects to be used", "");

// Adds the 15 keys to the class list during static initialisation. It has to stay below the key
// objects and s_classKeys, as statics in one source file are built from top to bottom. A new key
// needs an entry here and one in ParseKey.
int RegisterWayPointKeys()
{
    cKeyList& keys = cObjWayPoint::s_classKeys.m_keys;
    keys.Add(&s_keySpeed);
    keys.Add(&s_keyWait);
    keys.Add(&s_keyType);
    keys.Add(&s_keyStartTangent);
    keys.Add(&s_keyEndTangent);
    keys.Add(&s_keyLockTangents);
    keys.Add(&s_keyPathType);
    keys.Add(&s_keyRollAngle);
    keys.Add(&s_keyRollTransition);
    keys.Add(&s_keyCommandParams);
    keys.Add(&s_keyWalkMode);
    keys.Add(&s_keyCameraMode);
    keys.Add(&s_keyCommand);
    keys.Add(&s_keyUseMode);
    keys.Add(&s_keyAssociatedTarget);
    return keys.Count();
}
const int s_wayPointKeyCount = RegisterWayPointKeys();

// Takes the pointer by reference so that the caller's field is cleared too; a second call on the
// same field then does nothing.
void FreeText(char*& text)
{
    GUARD("FreeText");
    if (text)
        SFREE(text);
    text = nullptr;
    UNGUARD;
}
} // namespace

cObjEntity* CreatecObjWayPoint()
{
    GUARD("CreatecObjWayPoint");
    return SNEW cObjWayPoint;
    UNGUARD;
}

cObjEntity* CreatecObjPivotPoint()
{
    GUARD("CreatecObjPivotPoint");
    return SNEW cObjPivotPoint;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The way point.

cObjWayPoint::cObjWayPoint()
    : m_newSpeed(0.0f), m_waitTime(0.0f), m_bLockTangents(1), m_type(WAYPOINT_NORMAL),
      m_pathType(PATH_LINEAR), m_command(WAYPOINT_CMD_NOTHING), m_walkMode(0), m_cameraMode(0),
      m_commandParams(nullptr), m_vecTStart(0.0f, 0.0f, 0.0f), m_vecTEnd(0.0f, 0.0f, 0.0f),
      m_associatedUseMode(1), m_associatedTarget(nullptr), m_rollAngle(0.0f), m_rollTransition(1.0f)
{
    m_properties |= kPropPointEntity;
}

// Both texts are owned copies made in ParseKey, or null when their keys were not given.
cObjWayPoint::~cObjWayPoint()
{
    GUARD("cObjWayPoint::~cObjWayPoint");
    FreeText(m_commandParams);
    FreeText(m_associatedTarget);
    UNGUARD;
}

cEntityReplicator* cObjWayPoint::GetReplicator()
{
    return &s_replicator;
}

void cObjWayPoint::DumpKeys(FILE* file)
{
    GUARD("cObjWayPoint::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Tries the key against one small table per value type, then against the two tangents, and stores
// the value in the matching field. The first match returns 1; a key that matches nothing goes to
// the base class. Upper and lower case are treated alike.
int cObjWayPoint::ParseKey(const char* key, const char* value)
{
    GUARD("cObjWayPoint::ParseKey");
    if (!key)
        return 0;
    // Built anew on each call because it holds the addresses of this object's own fields; a static
    // table would keep pointing at the first way point parsed.
    const struct
    {
        const cKeyFloatProperty* key;
        float* field;
    } floats[] = {{&s_keySpeed, &m_newSpeed},
                  {&s_keyWait, &m_waitTime},
                  {&s_keyRollAngle, &m_rollAngle},
                  {&s_keyRollTransition, &m_rollTransition}};
    // For example, "Wait" matches the second row and its number goes into m_waitTime.
    for (const auto& f : floats)
        if (TextEqualNoCase(key, f.key->m_name))
        {
            *f.field = f.key->Read(value);
            return 1;
        }
    // These fields must be int32_t, since the table writes through int32_t pointers.
    const struct
    {
        const cKeyChoiceProperty* key;
        int32_t* field;
    } choices[] = {{&s_keyType, &m_type},
                   {&s_keyLockTangents, &m_bLockTangents},
                   {&s_keyPathType, &m_pathType},
                   {&s_keyWalkMode, &m_walkMode},
                   {&s_keyCameraMode, &m_cameraMode},
                   {&s_keyCommand, &m_command},
                   {&s_keyUseMode, &m_associatedUseMode}};
    for (const auto& c : choices)
        if (TextEqualNoCase(key, c.key->m_name))
        {
            *c.field = c.key->Read(value);
            return 1;
        }
    if (TextEqualNoCase(key, s_keyStartTangent.m_name))
    {
        m_vecTStart = s_keyStartTangent.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyEndTangent.m_name))
    {
        m_vecTEnd = s_keyEndTangent.Read(value);
        return 1;
    }
    const struct
    {
        const cKeyStringProperty* key;
        char** field;
    } texts[] = {{&s_keyCommandParams, &m_commandParams},
                 {&s_keyAssociatedTarget, &m_associatedTarget}};
    for (const auto& t : texts)
        if (TextEqualNoCase(key, t.key->m_name))
        {
            // The new copy is made before the old text is freed, so a repeated key keeps the last
            // value and releases the earlier one.
            char* copy = t.key->Read(value);
            FreeText(*t.field);
            *t.field = copy;
            return 1;
        }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

int cObjWayPoint::Load(FILE* file)
{
    GUARD("cObjWayPoint::Load");
    // The base fields are read first, matching the order in Save. A failure there returns 0 with
    // the way point's own fields untouched.
    if (!cObjEntity::Load(file))
        return 0;
    return LoadFields(file, "cObjWayPoint", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjWayPoint::Save(FILE* file)
{
    GUARD("cObjWayPoint::Save");
    if (!cObjEntity::Save(file))
        return 0;
    return SaveFields(file, "cObjWayPoint", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

// Base entities first, then the ones found through the save table; the :: picks the free function
// over this method.
void cObjWayPoint::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjWayPoint::EnumEntities");
    cObjEntity::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjWayPoint::Precache() {}

void cObjWayPoint::Spawn()
{
    GUARD("cObjWayPoint::Spawn");
    Precache();
    UNGUARD;
}

void cObjWayPoint::Draw()
{
    GUARD("cObjWayPoint::Draw");
    // Without a renderer there is nothing to draw on, so the call ends here.
    if (!render)
        return;
    tAABB box;
    // A box of one unit centred on the point: a way point at (10, 2, 5) is drawn from (9.5, 1.5,
    // 4.5) to (10.5, 2.5, 5.5).
    box.m_min = VectorSubtract(m_pos, cVector3(0.5f, 0.5f, 0.5f));
    box.m_max = VectorAdd(m_pos, cVector3(0.5f, 0.5f, 0.5f));
    render->DrawBox(box, 0xFFFFFFFF);
    if (cFont* font = g_gameFont)
    {
        // The font is shared with other text, so its scale is kept and put back after the label;
        // otherwise later text would also be drawn at three times the size.
        const float scaleX = font->m_fScaleX, scaleY = font->m_fScaleY;
        font->m_colour = 0xFFFFFFFF;
        font->m_fScaleX = font->m_fScaleY = 3.0f;
        // The name is passed as an argument to "%s", so a percent sign in it is printed and not
        // read as a format. A null name gives an empty label.
        font->TextF3D(m_pos.x, m_pos.y, m_pos.z, "%s", m_targetName ? m_targetName : "");
        font->m_fScaleX = scaleX;
        font->m_fScaleY = scaleY;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The pivot point.

cObjPivotPoint::cObjPivotPoint()
{
    // Adds the point entity bit and leaves the bits set by the base constructor in place.
    m_properties |= kPropPointEntity;
}

cObjPivotPoint::~cObjPivotPoint() {}

// Lets a pivot held as a cObjEntity pointer report its own class and not the base entity's.
cEntityReplicator* cObjPivotPoint::GetReplicator()
{
    return &s_replicator;
}

// Needed although the class has no keys of its own: it names the pivot's s_classKeys, whose parent
// is the base entity's list.
void cObjPivotPoint::DumpKeys(FILE* file)
{
    GUARD("cObjPivotPoint::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}
