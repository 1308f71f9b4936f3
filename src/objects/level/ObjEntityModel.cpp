/*
 * Gives an entity its visible body: loads a model by name, places and animates it each frame,
 * hangs items on its bones, answers ray tests and draws it. A model is either a bone tree or a
 * brush model, and the ray tests try the first, then the second. Loading goes through SetModel,
 * which deletes the old model and refreshes the bound, the lights and the blend bits. Update then
 * places the model, but leaves a bone tree alone while position, angles and the character bit are
 * unchanged and its bones are untouched. Items are themselves entities of this class, owned by
 * their slots.
 */
#include "objects/level/ObjEntityModel.h"

#include "entity/EntityServices.h"
#include "entity/ObjManager.h"
#include "entity/SaveLoad.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/MathUtil.h"
#include "foundation/math/Matrix4.h"
#include "fx/Shadow.h"
#include "model/AnimControl.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/ObjectVars.h"
#include "objects/light/LightDynamic.h"
#include "objects/weapon/Shooting.h"
#include "physics/PhysHumanSoft.h"
#include "physics/PhysManager.h"
#include "physics/PhysicsObject.h"
#include "platform/Crt.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspRecords.h"
#include "world/light/LightEngine.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjEntityModel::s_replicator = {
    "cObjEntityModel",
    static_cast<int32_t>(sizeof(cObjEntityModel)),
    "model_entity",
    -1,
    nullptr,
    nullptr,
    1,
    0xFFFFFF,
    "holder of a model",
    "",
};

cEntityClassKeys cObjEntityModel::s_classKeys(&cObjEntityModel::s_replicator,
                                              &cObjEntity::s_classKeys, 1.0f, 1.0f, 1.0f, -1.0f,
                                              -1.0f, -1.0f);

// This one table drives Load, Save and EnumEntities, so a field added here reaches all three. The
// item slots are stored as entity references, kModelItemSlots of them.
SAVE_TABLE_BEGIN
const tSaveVar cObjEntityModel::s_saveTable[] = {
    SAVE_VAR(SAVE_STRING, cObjEntityModel, m_modelName, 1, 4),
    SAVE_VAR(SAVE_BOOL, cObjEntityModel, m_bAfterDeath, 1, 4),
    SAVE_VAR(SAVE_MODEL, cObjEntityModel, m_model, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityModel, m_animIndex, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityModel, m_nBreakStyle, 1, 4),
    SAVE_VAR(SAVE_INT, cObjEntityModel, m_nDieFx, 1, 4),
    SAVE_VAR(SAVE_ENTITY_REF, cObjEntityModel, m_item, kModelItemSlots, 4),
};
SAVE_TABLE_END
const int cObjEntityModel::s_saveTableCount =
    static_cast<int>(sizeof(s_saveTable) / sizeof(s_saveTable[0]));

namespace
{
cKeyFileNameProperty s_keyModelName("model_name", "file used to describe the model", "");
cKeyChoiceProperty
    s_keyBreakStyle("break style", "how this object breaks in pieces", 1,
                    NewItemListElement(-1, "none", NewItemListElement(1, "normal break", nullptr)));
cKeyChoiceProperty s_keyDeathFx(
    "death FX", "FX to be spawned when object dies", -1,
    NewItemListElement(-1, "none",
                       NewItemListElement(1, "nuke",
                                          NewItemListElement(2, "flame",
                                                             NewItemListElement(3, "electric",
                                                                                nullptr)))));

// Called for the constant below during static initialisation; s_classKeys stands earlier in this
// file, so its list exists by then.
int RegisterModelKeys()
{
    cKeyList& keys = cObjEntityModel::s_classKeys.m_keys;
    keys.Add(&s_keyModelName);
    keys.Add(&s_keyBreakStyle);
    keys.Add(&s_keyDeathFx);
    return keys.Count();
}
const int s_modelKeyCount = RegisterModelKeys();

// The bones that the ten records of a dead body pose, in record order.
const char* const kDeadBoneNames[10] = {
    "Bip01_Pelvis",  "Bip01_R_UpperArm", "Bip01_L_UpperArm", "Bip01_R_Forearm", "Bip01_L_Forearm",
    "Bip01_R_Thigh", "Bip01_L_Thigh",    "Bip01_R_Calf",     "Bip01_L_Calf",    "Bip01_Head",
};

// The blend class of a model that marks it transparent.
inline constexpr int kTransparentBlend = 6;

// Unlinks the item's model from the bone it hangs on before giving up the holder, so that the
// carrier's tree keeps no child that may be freed. The slot comes in by reference and ends null;
// an empty slot is left alone.
void ReleaseHolder(cObjEntityModel*& holder)
{
    GUARD("ReleaseHolder");
    if (!holder)
        return;
    if (holder->m_model)
        holder->m_model->Unlink();
    holder->InternalRelease();
    holder = nullptr;
    UNGUARD;
}

// The copy includes the closing zero and belongs to the caller, who gives it back through
// FreeText. Null gives null.
char* CopyText(const char* text)
{
    GUARD("CopyText");
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(SMALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
    UNGUARD;
}

void FreeText(char*& text)
{
    GUARD("FreeText");
    if (text)
        SFREE(text);
    text = nullptr;
    UNGUARD;
}

// The widened box of the path grid that a bound blocks: x and z out to whole cells past the
// margin, y as it is.
tAABB GridBox(const tAABB& bound, float cell, float margin)
{
    // With a cell of 1 and a margin of 0.5, a high edge at 2.3 becomes 2.5, since 0.3 past the
    // line at 2 is within the margin, while 2.7 becomes 3.5. On the low side 0.8 becomes 0.5 and
    // 0.3 becomes -0.5. With a margin of half a cell the result therefore encloses the bound on
    // both axes.
    tAABB box = bound;
    for (int axis = 0; axis < 3; axis += 2)
    {
        const float high = bound.m_max[axis];
        const float highCell = floorf(high / cell) * cell;
        float blockHigh = highCell + margin;
        if (high - highCell > margin)
            blockHigh += cell;
        const float low = bound.m_min[axis];
        const float lowCell = ceilf(low / cell) * cell;
        float blockLow = lowCell - margin;
        if (lowCell - low > margin)
            blockLow -= cell;
        box.m_min[axis] = blockLow;
        box.m_max[axis] = blockHigh;
    }
    return box;
}

// Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs its callers no more
// than a needless pass.
bool SameBox(const tAABB& a, const tAABB& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// Takes degrees: x is the pitch, y the yaw, z the roll. The result is roll times pitch times yaw
// for row vectors, so a vector is rolled first and turned by the yaw last. Zero angles give the
// identity; a yaw of 90 alone gives the rows (0, 0, -1), (0, 1, 0), (1, 0, 0).
cMatrix3 EntityAnglesToMatrix(const cVector3& angles)
{
    // The math header's constant, named from the global scope: a file compiled in the same unity
    // group may keep a file-local one of the same name.
    const float p = angles.x * ::kDegToRad, y = angles.y * ::kDegToRad, r = angles.z * ::kDegToRad;
    const float sp = sinf(p), cp = cosf(p), sy = sinf(y), cy = cosf(y), sr = sinf(r), cr = cosf(r);
    cMatrix3 m;
    m.m[0][0] = sr * sy * sp + cr * cy;
    m.m[0][1] = sr * cp;
    m.m[0][2] = sr * cy * sp - cr * sy;
    m.m[1][0] = cr * sy * sp - sr * cy;
    m.m[1][1] = cr * cp;
    m.m[1][2] = cr * cy * sp + sr * sy;
    m.m[2][0] = sy * cp;
    m.m[2][1] = -sp;
    m.m[2][2] = cy * cp;
    return m;
}

cObjEntity* CreatecObjEntityModel()
{
    GUARD("CreatecObjEntityModel");
    return SNEW cObjEntityModel;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Life.

cObjEntityModel::cObjEntityModel()
    : m_modelName(nullptr), m_bAfterDeath(0), m_model(nullptr), m_animIndex(0), m_nBreakStyle(1),
      m_nDieFx(-1), m_item{}, m_shadow(nullptr), m_lastAngle(41.0909f, 42.0709f, 43.0410f),
      m_blinkTimer(0.0f), m_headIcon(0), m_headIconShader(-1), m_shadowLight{}, m_shadowCount(0),
      m_svModelIndex(kNoModelIndex), m_lights{}, m_lightLinked{}, m_lightOnTime{},
      m_lightCount(0), m_shadowBound{}
{
    // The initialisers above can only zero an array; these two start at -1 and 1, so they are
    // filled by hand.
    for (int i = 0; i < kModelLights; ++i)
    {
        m_shadowShader[i] = -1;
        m_lightActive[i] = 1;
    }
    m_rotation.SetRotationYX(0.0f, 1.0f, 0.0f, 1.0f);
    m_shadowBound.m_min.Set(0.0f, 0.0f, 0.0f);
    m_shadowBound.m_max.Set(0.0f, 0.0f, 0.0f);
    m_properties |= kPropBrushMaterials | 0x10;
}

cObjEntityModel::~cObjEntityModel()
{
    GUARD("cObjEntityModel::~cObjEntityModel");
    // The lights and the items go before the model: the items hang in its bone tree, and
    // RemoveItem still calls the model's UpdateLights.
    LightsClear();
    for (int slot = 0; slot < kModelItemSlots; ++slot)
        if (m_item[slot])
            RemoveItem(slot);
    // A holder whose model has no bone tree stays after RemoveItem; it is still ours.
    for (int slot = 0; slot < kModelItemSlots; ++slot)
        ReleaseHolder(m_item[slot]);
    FreeText(m_modelName);
    if (m_model)
        SDELETE(m_model);
    m_model = nullptr;
    // The client's blob shadow goes with its entity.
    if (m_shadow)
        SDELETE(m_shadow);
    m_shadow = nullptr;
    UNGUARD;
}

cEntityReplicator* cObjEntityModel::GetReplicator()
{
    return &s_replicator;
}

void cObjEntityModel::DumpKeys(FILE* file)
{
    GUARD("cObjEntityModel::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjEntityModel::ParseKey(const char* key, const char* value)
{
    GUARD("cObjEntityModel::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyModelName.m_name))
    {
        char* name = s_keyModelName.Read(value);
        // The text from Read becomes this entity's own, freed later through FreeText. LoadModel is
        // then given the very pointer held in m_modelName, which SetModel recognises and neither
        // copies nor frees.
        FreeText(m_modelName);
        m_modelName = name;
        LoadModel(m_modelName);
        // The load may have left no model; the physics model then keeps the size and mass it had.
        if (m_model && m_physModel)
        {
            if (cBone* root = m_model->GetModel())
            {
                const cVector3& d = m_physModel->m_dimensions;
                // A bone tree sets the physics size only when none worth the name is there yet
                // (length up to 0.01), taking the upper corner of its total bound. A brush model,
                // below, replaces the size in every case.
                if (d.Length() <= 0.01f)
                {
                    root->GetTotalAABB(m_localBound);
                    m_physModel->SetDimensions(m_localBound.m_max);
                }
            }
            else if (cBspModel* brush = m_model->GetBspModel())
            {
                m_localBound = brush->m_bounds;
                m_physModel->SetDimensions1(brush->m_extents[0], brush->m_extents[1],
                                            brush->m_extents[2]);
            }
            // A mass within 0.1 of 1 counts as not chosen and is computed from the shape, so 1.05
            // is computed while 2 is used as given. This comes after the dimensions are set,
            // because the physics model is handed to the computation.
            if (m_mass > 0.9f && m_mass < 1.1f)
                m_physModel->SetMass(ComputeObjectMass(m_physModel, m_model->GetBspModel()));
            else
                m_physModel->SetMass(m_mass);
        }
        return 1;
    }
    if (TextEqualNoCase(key, s_keyBreakStyle.m_name))
    {
        m_nBreakStyle = s_keyBreakStyle.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyDeathFx.m_name))
    {
        m_nDieFx = s_keyDeathFx.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

int cObjEntityModel::Load(FILE* file)
{
    GUARD("cObjEntityModel::Load");
    // The base class's fields lie first in the file. If they fail, this table is not read, since
    // the file position could no longer be relied on.
    if (!cObjEntity::Load(file))
        return 0;
    return LoadFields(file, "cObjEntityModel", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

int cObjEntityModel::Save(FILE* file)
{
    GUARD("cObjEntityModel::Save");
    // Must write in the order Load reads: the base class's fields, then this table.
    if (!cObjEntity::Save(file))
        return 0;
    return SaveFields(file, "cObjEntityModel", this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityModel::EnumEntities(cList<cObjEntity*>* list)
{
    GUARD("cObjEntityModel::EnumEntities");
    // The base class adds its entities first; the call after it walks this class's save table,
    // whose only entity references are the item slots.
    cObjEntity::EnumEntities(list);
    ::EnumEntities(list, this, s_saveTable, s_saveTableCount);
    UNGUARD;
}

void cObjEntityModel::Precache() {}

void cObjEntityModel::Spawn()
{
    GUARD("cObjEntityModel::Spawn");
    Precache();
    UNGUARD;
}

void cObjEntityModel::Die(const cVector3& point, const cVector3& direction)
{
    GUARD("cObjEntityModel::Die");
    // Gives back the path cells at once, so that a body does not go on blocking the way.
    // UpdatePath takes no new ones while m_bDead is set.
    ReleaseNodes();
    cObjEntity::Die(point, direction);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The model.

void cObjEntityModel::LoadModel(const char* file)
{
    GUARD("cObjEntityModel::LoadModel");
    SetModel(file);
    UNGUARD;
}

// Deletes the old model before loading, so a failed load does not bring it back. The cached server
// index is dropped too, which makes GetSvModelIndex ask again for the new file. A null or empty
// name just leaves the entity without a model, and m_modelName stays as it was.
void cObjEntityModel::SetModel(const char* file)
{
    GUARD("cObjEntityModel::SetModel");
    if (m_model)
        SDELETE(m_model);
    m_model = nullptr;
    m_svModelIndex = kNoModelIndex;
    if (!file || !*file)
        return;
    m_model = SNEW cModelData;
    try
    {
        m_model->Load(file);
    }
    catch (...)
    {
        // Logged here because this is where the file name is known; the exception then goes on to
        // the caller.
        LogPrintf(LOG_DATA, "failed on model '%s'\n", file);
        throw;
    }
    // A name nothing answers to (a server's, a level script's): the entity goes on without a
    // model rather than with an empty one that every user would have to test.
    if (m_model->GetKind() == 0)
    {
        LogPrintf(LOG_DATA, "ERROR: model '%s' could not be loaded: the entity has none\n", file);
        SDELETE(m_model);
        m_model = nullptr;
        return;
    }
    LightsLink();
    // Compares pointers, not texts: ParseKey passes m_modelName itself, which must not be freed
    // while in use and needs no copy. For any other pointer the copy is made before the old name
    // is freed, in case the argument points into that old text.
    if (file != m_modelName)
    {
        char* copy = CopyText(file);
        FreeText(m_modelName);
        m_modelName = copy;
    }
    m_model->GetAABB(m_localBound);
    // Both bits are set or cleared on each load, so that changing from a transparent model to a
    // solid one leaves no blend bits behind.
    if (m_model->GetBlend() == kTransparentBlend)
        m_properties |= kPropBlend1 | kPropBlend2;
    else
        m_properties &= static_cast<uint16_t>(~(kPropBlend1 | kPropBlend2));
    UNGUARD;
}

// The file the model was loaded from, as the server's model-name list holds it; the script's own
// model name may be absent.
const char* cObjEntityModel::GetModelFileName()
{
    return m_model ? m_model->GetFileName() : nullptr;
}

int cObjEntityModel::SetAnim(int animIndex)
{
    GUARD("cObjEntityModel::SetAnim");
    // Without a model the answer is 0, and the index is not remembered for a model loaded later.
    return m_model ? m_model->SetAnimByIndex(animIndex) : 0;
    UNGUARD;
}

int cObjEntityModel::SetAnim(const char* animName)
{
    GUARD("cObjEntityModel::SetAnim");
    return m_model ? m_model->SetAnim(animName) : 0;
    UNGUARD;
}

// Gives null for an empty name, for an entity without a model and for a brush model, which has no
// bone tree. The bone stays the model's and dies with it, so the pointer must not be kept across
// SetModel.
cBone* cObjEntityModel::GetBone(const char* name)
{
    GUARD("cObjEntityModel::GetBone");
    if (!name || !*name || !m_model)
        return nullptr;
    cBone* root = m_model->GetModel();
    return root ? root->FindBone(name) : nullptr;
    UNGUARD;
}

int cObjEntityModel::GetSvModelIndex()
{
    GUARD("cObjEntityModel::GetSvModelIndex");
    // The server is asked once and its answer kept. kNoModelIndex stands both for not asked yet
    // and for no server, so without a server the next call tries again.
    if (m_svModelIndex != kNoModelIndex)
        return m_svModelIndex;
    m_svModelIndex = g_entityServer ? g_entityServer->SvGetModelIndex(GetModelFileName())
                                    : kNoModelIndex;
    return m_svModelIndex;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void cObjEntityModel::Update(float frameTime)
{
    GUARD("cObjEntityModel::Update");
    // The life time runs on even for an entity without a model.
    m_lifeTime += frameTime;
    if (!m_model)
        return;
    // Placing reaches into the model (its data, then the mesh), two misses per entity a frame. An
    // entity that has not moved or turned since it placed bones nobody has written since leaves
    // them as they are; the bytes are compared so that only the very same values are skipped.
    const uint8_t character = (m_properties & kPropCharacter) ? 1 : 0;
    cBone* root = nullptr;
    // The character bit is compared too: a change in it switches PlaceModel between its ways of
    // turning the model, even when position and angles are the same.
    if (!m_placed || m_placedCharacter != character ||
        std::memcmp(&m_placedPos, &m_pos, sizeof m_pos) != 0 ||
        std::memcmp(&m_placedAngle, &m_angle, sizeof m_angle) != 0)
        root = PlaceModel(character);
    m_lastAngle = m_angle;
    // The root is fetched below only when needed: a skipped placement did not fetch it.
    UpdateAfterPlacing(frameTime, root);
    UNGUARD;
}

// Sets the position, then turns the model in one of three ways: without the character bit the
// whole model gets the full rotation; a character with a spine gets the yaw on its root and the
// rest on the spine; a character without one gets the full rotation on its root. Returns the root
// bone, or null for a brush model.
cBone* cObjEntityModel::PlaceModel(uint8_t character)
{
    GUARD("cObjEntityModel::PlaceModel");
    // Stays 0 unless a bone tree is found below, so a model without one never counts as placed.
    m_placed = 0;
    m_model->SetPos(m_pos);
    cBone* root = m_model->GetModel();
    cBone* watchedSpine = nullptr;
    // A character with a spine turns by its own two matrices and needs no full rotation.
    if (!(m_properties & kPropCharacter))
    {
        const cMatrix3 full = EntityAnglesToMatrix(m_angle);
        m_rotation = full;
        m_model->SetRot(full);
    }
    else if (cBone* spine = root ? m_model->GetSpineBone() : nullptr)
    {
        // The body turns by the yaw; the spine leans by the pitch and the roll.
        const float y = m_angle.y * ::kDegToRad, a = -m_angle.x * ::kDegToRad,
                    r = m_angle.z * ::kDegToRad;
        const float sy = sinf(y), cy = cosf(y), sa = sinf(a), ca = cosf(a), sr = sinf(r),
                    cr = cosf(r);
        // The yaw alone, about the upright axis: at 90 degrees the rows are (0, 0, -1), (0, 1, 0),
        // (1, 0, 0), the same as EntityAnglesToMatrix gives for that yaw.
        cMatrix3 body;
        body.m[0][0] = cy, body.m[0][1] = 0.0f, body.m[0][2] = -sy;
        body.m[1][0] = 0.0f, body.m[1][1] = 1.0f, body.m[1][2] = 0.0f;
        body.m[2][0] = sy, body.m[2][1] = 0.0f, body.m[2][2] = cy;
        root->SetRot(body);
        // The spine turns in its own axes, where the pitch, negated above, goes about its y and
        // the roll about its z. With no roll the middle row stays (0, 1, 0); with neither angle
        // the matrix is the identity and the spine simply follows the body.
        cMatrix3 lean;
        lean.m[0][0] = ca * cr, lean.m[0][1] = sr, lean.m[0][2] = -sa * cr;
        lean.m[1][0] = -ca * sr, lean.m[1][1] = cr, lean.m[1][2] = sa * sr;
        lean.m[2][0] = sa, lean.m[2][1] = 0.0f, lean.m[2][2] = ca;
        spine->SetRot(lean);
        // For a character with a spine m_rotation holds only this lean, without the yaw, so it is
        // not the full orientation here as it is in the other two cases.
        m_rotation = lean;
        watchedSpine = spine;
    }
    else
    {
        const cMatrix3 full = EntityAnglesToMatrix(m_angle);
        m_rotation = full;
        if (root)
            root->SetRot(full);
    }
    // Only a bone tree is watched: a brush model is placed every frame.
    if (root)
    {
        // Gives the bones the address of m_placed, the means by which a later write to them makes
        // Update place the model again. The spine is watched as well because it carries part of
        // the rotation.
        root->m_placeWatch = &m_placed;
        if (watchedSpine)
            watchedSpine->m_placeWatch = &m_placed;
        m_placedPos = m_pos;
        m_placedAngle = m_angle;
        m_placedCharacter = character;
        // Set last: from the second placement on, the bones already watch this field, and the
        // writes above would count as changes.
        m_placed = 1;
    }
    return root;
    UNGUARD;
}

void cObjEntityModel::UpdateAfterPlacing(float frameTime, cBone* root)
{
    GUARD("cObjEntityModel::UpdateAfterPlacing");
    if (m_properties & kPropCharacter)
    {
        if (!m_bAfterDeath)
        {
            // The timer starts at 0, so a living character blinks on its first update.
            m_blinkTimer -= frameTime;
            if (m_blinkTimer <= 0.0f)
            {
                if (!root)
                    root = m_model->GetModel();
                cAnimSet* blink = m_model->GetAnim("blink");
                if (blink && root)
                    root->SetAnimation(blink, 1, 0.0f, m_model->GetAnimSpeed("blink"));
                // The next blink comes 3 to just under 6 seconds later: a rand() of 450 gives 4.5,
                // whose remainder by 3 is 1.5, so 4.5 seconds. The timer is wound up even when the
                // model has no blink animation, which keeps the search by name from running every
                // frame.
                m_blinkTimer = 3.0f + fmodf(static_cast<float>(rand()) * 0.01f, 3.0f);
            }
        }
        // Happens once, when the death is marked as ended: the pose is brought to its final state
        // and the breathing stops, so the body lies still. m_bAfterDeath then bars both this step
        // and the blinking; it is in the save table, so a restored body stays that way.
        if ((m_properties & kPropDeathEnded) && !m_bAfterDeath)
        {
            if (!root)
                root = m_model->GetModel();
            if (root)
            {
                root->FinishAnimation();
                root->EnableBreathing(0);
            }
            m_bAfterDeath = 1;
        }
    }
    // The count is held to the size of the array, so the loop stays inside m_lights whatever
    // m_lightCount says.
    const int lights = m_lightCount < kModelLights ? m_lightCount : kModelLights;
    for (int i = 0; i < lights; ++i)
        if (m_lights[i])
            m_lights[i]->Update(frameTime);
    UNGUARD;
}

// Without a model the bound shrinks to a point. A character has a fixed box, whatever its
// animation does, until its death has ended: at a height of 10 it reaches from 9.75 to 11.75 and
// is 0.7 wide in x and z. Everything else, a body at rest included, takes the bound of the model,
// so m_pos must already be placed in it.
void cObjEntityModel::UpdateAABB()
{
    GUARD("cObjEntityModel::UpdateAABB");
    if (!m_model)
    {
        m_bound.m_min = m_pos;
        m_bound.m_max = m_pos;
    }
    else if ((m_properties & kPropCharacter) && !(m_properties & kPropDeathEnded))
    {
        m_bound.m_min = VectorAdd(m_pos, cVector3(-0.35f, -0.25f, -0.35f));
        m_bound.m_max = VectorAdd(m_pos, cVector3(0.35f, 1.75f, 0.35f));
    }
    else
        m_model->GetAABB(m_bound);
    UNGUARD;
}

void cObjEntityModel::UpdatePath(cPathGrid* grid)
{
    GUARD("cObjEntityModel::UpdatePath");
    // The cheapest test comes first: a bound equal to the last one handled needs no grid work at
    // all.
    if (m_bDead || !grid || SameBox(m_bound, m_lastBlockBound))
        return;
    // Both services are function pointers that may not be installed; without them no cells can be
    // worked out and the entity blocks none.
    if (!g_entityServices.GetCellSize || !g_entityServices.GetHalfCell)
        return;
    const tAABB box =
        GridBox(m_bound, g_entityServices.GetCellSize(grid), g_entityServices.GetHalfCell(grid));
    // The bound moved but still covers the same cells. With a cell of 1 and a margin of 0.5, a
    // high edge going from 2.1 to 2.4 gives 2.5 both times. Only the exact bound is noted, so the
    // next call leaves at the first test. A different grid must be blocked anew even for an equal
    // box.
    if (SameBox(box, m_blockBox) && m_blockGrid == grid)
    {
        m_lastBlockBound = m_bound;
        return;
    }
    BlockNodes(grid, 1);
    UNGUARD;
}

void cObjEntityModel::ReleaseNodes()
{
    GUARD("cObjEntityModel::ReleaseNodes");
    // Entities that hold no cells leave here, so the call may be repeated freely.
    if (m_blockGrid && g_entityServices.RelaseEntity)
    {
        g_entityServices.RelaseEntity(m_blockGrid, this);
        m_blockGrid = nullptr;
        // Both boxes are cleared along with the grid. Left as they were, an entity that had not
        // moved would look already handled to UpdatePath and would never block its cells again.
        m_blockBox = tAABB{};
        m_lastBlockBound = tAABB{};
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Items hung on bones.

void cObjEntityModel::SetItem(const char* itemModelFile, int slot)
{
    GUARD("cObjEntityModel::SetItem");
    // A slot outside the table is ignored without a word.
    if (slot < 0 || slot >= kModelItemSlots)
        return;
    cObjEntityModel*& holder = m_item[slot];
    // A null name empties the slot. The model's lights are refreshed after that, as after the
    // other changes to what hangs on the bones.
    if (!itemModelFile)
    {
        if (holder)
        {
            ReleaseHolder(holder);
            if (m_model)
                m_model->UpdateLights();
        }
        return;
    }
    if (holder)
    {
        if (!holder->m_model)
            return;
        // Asking for the item already shown, in whatever letter case, changes nothing, so a caller
        // may repeat the same request without reloading the model.
        const char* shown = holder->m_model->GetName();
        if (shown && TextEqualNoCase(shown, itemModelFile))
            return;
        // The old item must leave the carrier's bones before SetModel deletes it; otherwise the
        // tree would keep a child that no longer exists.
        holder->m_model->Unlink();
        holder->SetModel(itemModelFile);
        if (m_model)
            m_model->UpdateLights();
    }
    else
    {
        // The new holder belongs to this slot and is given up only through ReleaseHolder.
        holder = SNEW cObjEntityModel;
        holder->SetModel(itemModelFile);
    }
    cBone* root = m_model ? m_model->GetModel() : nullptr;
    cBone* itemRoot = holder->m_model ? holder->m_model->GetModel() : nullptr;
    if (root && itemRoot)
    {
        // An item model may name the bone it belongs on. It then brings its own angle and offset,
        // which are set on its root before hanging; one that names none goes to the right hand
        // with its root as loaded.
        const char* parent = holder->m_model->GetParent();
        const bool named = parent && *parent;
        if (named)
        {
            const cVector3& a = holder->m_model->m_itemAngle;
            cMatrix3 rotation;
            rotation.SetRotationDegrees(a.x, a.y, a.z);
            itemRoot->SetRot(rotation);
            itemRoot->SetPos(holder->m_model->m_itemOffset);
        }
        // When the carrier has no such bone, the item stays in its slot but hangs on nothing.
        if (cBone* bone = root->FindBone(named ? parent : "Bip01_R_Hand"))
        {
            bone->AddChild(itemRoot);
            m_model->UpdateLights();
        }
    }
    // The blend bits follow this entity's own model, not the item's: a transparent item does not
    // make its carrier transparent.
    if (m_model && m_model->GetBlend() == kTransparentBlend)
        m_properties |= kPropBlend1 | kPropBlend2;
    else
        m_properties &= static_cast<uint16_t>(~(kPropBlend1 | kPropBlend2));
    UNGUARD;
}

void cObjEntityModel::RemoveItem(int slot)
{
    GUARD("cObjEntityModel::RemoveItem");
    if (slot < 0 || slot >= kModelItemSlots)
        return;
    cObjEntityModel*& holder = m_item[slot];
    // Acts only on an item with a bone tree. A holder without a model, or with a brush model,
    // keeps its slot until SetItem is given a null name or the entity is destroyed.
    if (!holder || !holder->m_model || !holder->m_model->GetModel())
        return;
    ReleaseHolder(holder);
    if (m_model)
        m_model->UpdateLights();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Dead bodies posed from outside.

int cObjEntityModel::SetBones(void* records, int count)
{
    GUARD("cObjEntityModel::SetBones");
    // Too few records are refused as a whole, before a bone is touched, so a body is never posed
    // from a short list.
    if (count < GetBonesCount())
        return 0;
    if (!m_model)
    {
        LogPrintf(LOG_SYSTEM, "WARNING: model got bones but m_model is NULL\n");
        return 0;
    }
    cBone* root = m_model->GetModel();
    if (!root)
    {
        LogPrintf(LOG_SYSTEM, "WARNING: model got bones but m_model->model is NULL\n");
        return 0;
    }
    const tRagdollBonePose* pose = static_cast<const tRagdollBonePose*>(records);
    // Surplus records are ignored. Null records pose no bone, yet the steps after the loop still
    // run and the call returns 1.
    const int n = count < tRagdollPose::kBones ? count : tRagdollPose::kBones;
    for (int i = 0; i < n && records; ++i)
    {
        cBone* bone = root->FindBone(kDeadBoneNames[i]);
        // A skeleton may lack one of the named bones. Its record is skipped but still counted, so
        // the later records keep matching their names.
        if (!bone)
            continue;
        const cMatrix3 r =
            EntityAnglesToMatrix(cVector3(pose[i].m_pitch, pose[i].m_yaw, pose[i].m_roll));
        cMatrix4 tm;
        // The matrix is laid out for row vectors: the rotation fills the first three rows, and the
        // position goes into the fourth row, not the fourth column.
        for (int row = 0; row < 3; ++row)
        {
            for (int col = 0; col < 3; ++col)
                tm.m[row][col] = r.m[row][col];
            tm.m[row][3] = 0.0f;
        }
        tm.m[3][0] = pose[i].m_pos.x;
        tm.m[3][1] = pose[i].m_pos.y;
        tm.m[3][2] = pose[i].m_pos.z;
        tm.m[3][3] = 1.0f;
        bone->m_flags |= 4;
        bone->SetTM(tm);
    }
    // Ends the running animation once the bones are posed, so that the body rests in the pose from
    // the records.
    root->FinishAnimation();
    if (cBone* spine = root->FindBone("Bip01_Spine1"))
        spine->m_flags = 1;
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Ray tests.

int cObjEntityModel::RayHit(const cVector3& start, const cVector3& end, tRayHit* entry,
                            tRayHit* exit, float* thickness, int* part)
{
    GUARD("cObjEntityModel::RayHit");
    if (!m_model)
        return 0;
    // Both results are blanked before the test, with -1 where 0 could be read as a real index, so
    // a miss leaves nothing from an earlier ray. Without a model they are not touched.
    for (tRayHit* hit : {entry, exit})
        if (hit)
        {
            memset(hit, 0, sizeof *hit);
            hit->m_kind = -1;
            hit->m_leaf = -1;
            hit->m_surface = -1;
            hit->m_brush = -1;
            hit->m_side = -1;
        }
    if (cBone* root = m_model->GetModel())
    {
        cVector3 dir = VectorSubtract(end, start);
        const float length = dir.Length();
        dir.Normalize();
        cVector3 point, local;
        cBone* bone = root->RayHitBone(start, dir, point, &local);
        // The bone test takes a unit direction but no length, so the distance is checked
        // afterwards: on a segment 10 long, a hit 12 away is a miss.
        if (!bone || VectorSubtract(point, start).Length() > length)
            return 0;
        // The bone test gives no exit point, so the thickness is a fixed 0.2 and the exit record
        // keeps its blank values.
        if (thickness)
            *thickness = 0.2f;
        if (part)
            *part = bone->m_bodyPart;
        if (entry)
        {
            entry->m_kind = 6;
            entry->m_point = point;
            entry->m_localPoint = local;
            // The normal points straight back along the ray; it is not that of the surface struck.
            entry->m_normal = VectorNegate(dir);
            entry->m_entity = this;
        }
        return 1;
    }
    if (cBspModel* brush = m_model->GetBspModel())
    {
        // Local records are used because the caller may pass null for either one, while the
        // thickness needs both points.
        tRayHit in{}, out{};
        if (brush->RayHit(start, end, &in, &out) != 1)
            return 0;
        // The way through the brush along the ray: entering at x = 1 and leaving at x = 4 gives 3.
        if (thickness)
            *thickness = VectorSubtract(out.m_point, in.m_point).Length();
        if (part)
            *part = 0;
        // Brush hits are given the same kind as bone hits and name this entity, so a caller can
        // treat the two alike.
        in.m_kind = out.m_kind = 6;
        in.m_entity = out.m_entity = this;
        if (entry)
            *entry = in;
        if (exit)
            *exit = out;
        return 1;
    }
    return 0;
    UNGUARD;
}

int cObjEntityModel::RayHit(const cVector3& origin, const cVector3& direction, tRayHit* hit1,
                            tRayHit* hit2, int* out1, int* out2, cVector3* normal, int* out3,
                            int* out4)
{
    GUARD("cObjEntityModel::RayHit");
    // A model name that did not load (a server's, a level's) leaves the entity without one: it
    // is not hit.
    if (!m_model)
        return 0;
    if (cBone* root = m_model->GetModel())
    {
        cVector3 point, local;
        // This form takes a direction instead of an end point and sets no limit on the distance.
        // The direction is passed on as it is, so bringing it to unit length is up to the caller.
        cBone* bone = root->RayHitBone(origin, direction, point, &local);
        if (!bone)
            return 0;
        // A bone hit fills only the first record; hit2 stays as the caller left it, as the bone
        // test finds no exit.
        if (hit1)
        {
            memset(hit1, 0, sizeof *hit1);
            hit1->m_kind = 6;
            hit1->m_point = point;
            hit1->m_localPoint = local;
            hit1->m_normal = VectorNegate(direction);
            hit1->m_entity = this;
            // A bone hit has no surface, brush or side, and 0 would be a valid index, hence -1.
            hit1->m_surface = hit1->m_brush = hit1->m_side = -1;
        }
        if (out1)
            *out1 = 20;
        if (out2)
            *out2 = bone->m_bodyPart;
        if (normal)
            *normal = VectorNegate(direction);
        if (out3)
            *out3 = -1;
        if (out4)
            *out4 = -1;
        return 1;
    }
    if (cBspModel* brush = m_model->GetBspModel())
    {
        tRayHit in{}, out{};
        // The brush test needs an end point, so the ray reaches 9999 units for a unit direction
        // and proportionally less for a shorter one.
        const cVector3 end = VectorAdd(origin, VectorScale(direction, 9999.0f));
        if (brush->RayHit(origin, end, &in, &out) != 1)
            return 0;
        in.m_kind = out.m_kind = 6;
        in.m_entity = out.m_entity = this;
        if (hit1)
            *hit1 = in;
        if (hit2)
            *hit2 = out;
        if (out1)
            *out1 = 0;
        if (out2)
            *out2 = 0;
        // Here the normal is the brush's own, unlike the reversed ray direction that a bone hit
        // reports.
        if (normal)
            *normal = in.m_normal;
        if (out3)
            *out3 = in.m_side;
        if (out4)
            *out4 = in.m_brush;
        return 1;
    }
    return 0;
    UNGUARD;
}

int cObjEntityModel::Point2Point(const cVector3& from, const cVector3& to)
{
    GUARD("cObjEntityModel::Point2Point");
    // Without a model (its name did not load) the entity blocks nothing.
    if (m_model)
        if (cBspModel* brush = m_model->GetBspModel())
            return brush->Point2Point(from, to);
    // 1 means the way is clear. A bone tree gets here too, so only brush models can stand between
    // the two points.
    return 1;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The death effect. The effect, break and death-sound messages are the server's to send; here
// the entity marks itself dead or for removal as the effect demands.

void cObjEntityModel::DieFx(const cVector3* pos, const cVector3* dir)
{
    GUARD("cObjEntityModel::DieFx");
    // This break style turns off everything below, the death effect and its blast included.
    if (m_nBreakStyle == -1)
        return;
    // Damage and death are the server's: it tells the clients.
    cEntityServer* server = g_entityServer;
    // Without a position the entity's own is used; without a direction the break message carries a
    // zero vector.
    const cVector3 at = pos ? *pos : m_pos;
    const cVector3 along = dir ? *dir : cVector3(0.0f, 0.0f, 0.0f);
    // The effect (pointing up) and the blast of each death effect: nuke, flame, electric.
    struct tDeathFx
    {
        int m_kind;
        uint8_t m_effect;
        float m_radius, m_perUnit;
    };
    // Each kind appears once, so at most one row matches, and the default of -1 matches none. A
    // kind of 2, flame, sends effect 6 and a blast of radius 5.
    static const tDeathFx kDeathFx[] = {
        {1, 1, 5.0f, 25.0f}, {2, 6, 5.0f, 25.0f}, {3, 5, 2.0f, 20.0f}};
    for (const tDeathFx& fx : kDeathFx)
    {
        if (fx.m_kind != m_nDieFx)
            continue;
        if (server)
            server->SendFX(at, cVector3(-90.0f, 0.0f, 0.0f), fx.m_effect);
        // Once only: the blast may reach this entity's own kind again.
        if (!(m_flags & kEntityFlagRemove) && !m_bDead)
        {
            // The mark must be up before the blast goes off. If the damage leads back into this
            // method, the test above sees it and no second blast starts; set afterwards, two such
            // objects side by side could set each other off without end.
            m_bDead = 1;
            SphericalDamage(at.x, at.y, at.z, fx.m_radius, fx.m_perUnit, this, nullptr, 1);
        }
    }
    if (m_nBreakStyle == 1)
    {
        if (server)
        {
            // The message carries only the low 16 bits of the entity's id.
            server->SendBreak(uint16_t(m_id), at, along, 4);
            server->SvSendPlaySound(m_deathSoundIndex, m_pos, 100, 0, 5);
        }
        // Only marks the entity: nothing is deleted here, so the callers up the stack can still
        // use it.
        m_flags |= kEntityFlagRemove;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Drawing (the client's).

void cObjEntityModel::Draw()
{
    GUARD("cObjEntityModel::Draw");
    if (!render)
        return;
    if (m_model)
    {
        // The bones are brought to the present time first, since the drawing below shows them as
        // they stand.
        if (cBone* root = m_model->GetModel())
            root->UpdateAnimation(GetGlobalTime());
        // The renderer still holds the lights of whatever was drawn before, so the list starts
        // empty for each entity.
        render->ClearAllLights();
        // With lighting off or no light engine, full white ambient light shows the model in its
        // plain colours.
        if (!rUseLights || !g_lightEngine)
            render->SetAmbient(0xFFFFFFFF);
        else
        {
            // Picks the lights that reach this bound. The ambient colour and the loop below read
            // the outcome, so this call has to come before them.
            g_lightEngine->LightsOnBound(m_bound);
            render->SetAmbient(g_lightEngine->GetAmbientColor());
            for (int i = 0; i < g_lightEngine->GetLightsCount(); ++i)
            {
                D3DLIGHT8 light;
                int index = -1;
                g_lightEngine->GetLight(i, &light, &index);
                render->AddLight(&light);
            }
        }
        // Only the position is set again here; the rotation is the one PlaceModel left.
        m_model->SetPos(m_pos);
        m_model->Draw();
        DrawLightVisuals();
        if (g_rDrawPhysModel && m_physModel && m_physModel->m_kind != 9)
            m_physModel->Draw();
        if (g_rDrawPivot)
        {
            const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
            // One dart for each axis, turned by m_rotation, in red, green and blue for axes 0, 1
            // and 2.
            for (int axis = 0; axis < 3; ++axis)
                render->DrawDart(m_pos, MulVectorMatrix33(g_axisDirections[axis], m_rotation),
                                 colours[axis], 1.0f);
        }
        if (g_rDrawAABB)
            render->DrawBox(m_bound, 0xFFFFFFFF);
        if (g_showModelInfo && GetObjMgr() && g_gameFont)
        {
            cFont* font = g_gameFont;
            // The font is shared with the rest of the game, so its scale and colour are kept here
            // and put back after the last line of text.
            const float scaleX = font->m_fScaleX, scaleY = font->m_fScaleY;
            const uint32_t colour = font->m_colour;
            font->m_fScaleX = font->m_fScaleY = 3.0f;
            font->m_colour = 0xFFFF0000;
            cVector3 at;
            GetGunPos(at);
            // The server's and the client's copy of an entity write at different heights. The
            // eight lines below descend 1.4 in all, less than the 1.6 between the two starts, so
            // the texts do not overlap when both copies stand at the same place.
            at.y += GetObjMgr()->IsServer() ? 1.1f : 2.7f;
            const int anim = m_model->GetCurrentAnim();
            const char* animName = m_model->GetAnimName(anim);
            cBone* root = m_model->GetModel();
            font->TextF3D(at.x, at.y, at.z, "pos.y = %f", m_pos.y);
            at.y -= 0.2f;
            font->TextF3D(at.x, at.y, at.z, "anim = (%d)'%s' id = %d", anim,
                          animName ? animName : "NULL", m_id);
            at.y -= 0.2f;
            font->TextF3D(at.x, at.y, at.z, "%s", m_model->GetName() ? m_model->GetName() : "");
            at.y -= 0.2f;
            font->TextF3D(at.x, at.y, at.z, "#%d = '%s' (%f)", anim, animName ? animName : "NULL",
                          root ? root->GetAnimationStatus() : -1.0f);
            for (int slot = 0; slot < 3; ++slot)
            {
                at.y -= 0.2f;
                const cObjEntityModel* item = m_item[slot];
                if (!item || !item->m_model)
                    font->TextF3D(at.x, at.y, at.z, "item #%d = NULL", slot);
                else
                {
                    cBone* itemRoot = item->m_model->GetModel();
                    const int itemAnim = item->m_model->GetCurrentAnim();
                    const char* itemName = item->m_model->GetAnimName(itemAnim);
                    font->TextF3D(at.x, at.y, at.z, "item #%d = (%d)'%s'(%f), '%s'", slot, itemAnim,
                                  itemName ? itemName : "NULL",
                                  itemRoot ? itemRoot->GetAnimationStatus() : -1.0f,
                                  item->m_model->GetName() ? item->m_model->GetName() : "");
                }
            }
            char bits[9];
            // Writes the highest bit first, so a mask of 0x05 reads '00000101'.
            for (int i = 0; i < 8; ++i)
                bits[i] = (GetLightMask() & (0x80 >> i)) ? '1' : '0';
            bits[8] = 0;
            at.y -= 0.2f;
            font->TextF3D(at.x, at.y, at.z, "lights : '%s'", bits);
            font->m_fScaleX = scaleX;
            font->m_fScaleY = scaleY;
            font->m_colour = colour;
        }
    }
    // Stands outside the test for a model, so an entity without one still shows its icon. Values
    // other than 1 and 2 draw nothing.
    if (m_headIcon == 1 || m_headIcon == 2)
    {
        // The shader is looked up at the first use and its index kept; while it is -1, each draw
        // tries again.
        if (m_headIconShader == -1 && shaderManager)
            m_headIconShader = shaderManager->GetShaderIndex("head_icon");
        if (m_headIconShader != -1)
        {
            cVector3 top;
            GetGunPos(top);
            top.y += 1.9f;
            // The camera's own axes keep the triangle facing the viewer. It is 0.1 wide at the top
            // and runs to a point 0.1 below, in green for icon 1 and orange-red for icon 2.
            const cVector3& right = render->m_camera.m_vRight;
            const cVector3& up = render->m_camera.m_vUp;
            render->DrawTriangle3D(VectorAdd(top, VectorScale(right, 0.05f)), 0.0f, 0.0f,
                                   VectorSubtract(top, VectorScale(right, 0.05f)), 0.0f, 0.0f,
                                   VectorSubtract(top, VectorScale(up, 0.1f)), 0.0f, 0.0f,
                                   m_headIconShader, m_headIcon == 1 ? 0xFF3DA61Au : 0xFFCE5125u);
        }
    }
    UNGUARD;
}
