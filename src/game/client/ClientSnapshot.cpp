// cQVClient's side of the snapshots: the records of message 13 applied to the mirrored entities
// (made by class name, or as "model_entity"), the player data of message 15, the observer of 55,
// removals (35); the interpolation of every mirrored entity between the last two game-time
// messages, and the prediction of the own view from the commands the server has not
// acknowledged.
//
// Everything here reads outside input: a slot at or beyond the entity table, a model index
// beyond the model-name table, a class that cannot be made are counted and dropped, and the rest
// of the snapshot is applied.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "fx/Shadow.h"
#include "game/World.h"
#include "game/client/QVClient.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "net/LanDriver.h"
#include "objects/ObjectVars.h"
#include "objects/level/ObjEntityModel.h"
#include "world/bsp/BspTree.h"

#include <cstring>

namespace
{
// The view is lower than this while crouched or dead: the relink mark stays on for the view
// entity then.
constexpr float kStandingHeadHeight = 0.8f;

// Walks up the chain of parent classes, so an entity of a class derived from cObjEntityModel
// counts too. ApplySnapRecord casts on the strength of this answer; a null entity gives false.
bool IsModelEntity(cObjEntity* entity)
{
    for (const cEntityReplicator* r = entity ? entity->GetReplicator() : nullptr; r;
         r = r->m_parent)
        if (r == &cObjEntityModel::s_replicator)
            return true;
    return false;
}

// The difference of two angles within -180..180.
float WrapDifference(float d)
{
    // One turn is added or taken at most, which is enough for two angles within 0..360: from 350
    // to 10 the raw -340 becomes 20, the short way round.
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

// Brings an angle back by a single turn: -5 gives 355 and 365 gives 5. A step of more than one
// turn would stay out of range, and 360 itself is left as it is.
float WrapAngle(float a)
{
    if (a < 0.0f)
        a += 360.0f;
    else if (a > 360.0f)
        a -= 360.0f;
    return a;
}
} // namespace

// 1 switches off both ClInterpolation and the replay in ClUpdatePrediction.
int cQVClient::IsLocalLink()
{
    // Either condition makes a local connection count as a remote one, so the mirrored entities
    // are blended.
    if (m_localAsRemote || IsPlaying())
        return 0;
    cLanDataChannel* channel = GetChannel();
    return channel && channel->IsLocalConnection() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The handlers.

int cQVClient::OnSnapshot(cQVClient& c)
{
    c.ReceiveClientUpdate();
    return PARSE_NEXT;
}

int cQVClient::OnClientData(cQVClient& c)
{
    c.ReceiveClientData();
    return PARSE_NEXT;
}

int cQVClient::OnObserverData(cQVClient& c)
{
    c.ReceiveObserverData();
    return PARSE_NEXT;
}

int cQVClient::OnRemoveEntity(cQVClient& c)
{
    c.ReceiveRemoveEntity();
    return PARSE_NEXT;
}

// Null has two causes the caller cannot tell apart: the index that means no model, and an index
// beyond the list, which is also logged and counted.
const char* cQVClient::SnapModelName(uint16_t index)
{
    if (index == kNoModelIndex)
        return nullptr;
    if (int(index) >= g_clientModelCount)
    {
        LogPrintf(LOG_CLIENT, "snapshot: model index %d is not in the model list (%d names)\n",
                  int(index), g_clientModelCount);
        ++g_snapCounters.m_badModels;
        return nullptr;
    }
    return g_clientModelNames[index];
}

void cQVClient::ReceiveClientUpdate()
{
    GUARD("cQVClient::ReceiveClientUpdate");
    // The acknowledged command number leads the message, so it is read before the records, though
    // it is used only after them.
    const int ack = m_reader.ReadU16(0xFFFF);
    // ApplySnapRecord indexes this table by slot without a size check of its own, so it must have
    // its full size before the first record.
    if (int(m_mirrors.size()) < kSlots)
        m_mirrors.resize(size_t(kSlots));
    // Only the mirrors the last snapshot marked are cleared, not the whole table.
    for (const uint16_t slot : m_relinked)
        m_mirrors[slot].m_bRelink = 0;
    // Emptied before the records are read, because ApplySnapRecord fills it again with the slots
    // it marks.
    m_relinked.clear();
    m_updatedCount = 0;
    // One buffer serves all records of the message: the bones of a record are good only until the
    // next one is read, so each record is applied at once.
    if (m_boneScratch.size() < size_t(kMaxSnapshotBones))
        m_boneScratch.resize(size_t(kMaxSnapshotBones));
    // The entities this snapshot does not carry stand where their last record put them. A
    // record's entity takes the same step before its new values (ApplySnapRecord), so every
    // entity takes it here first.
    for (int i = 0; i < m_nEntities; ++i)
        if (cObjEntity* entity = m_entities[i])
        {
            // With both ends equal a blend gives rest: an entity that went from 2 to 5 now holds 5
            // and 5 and stays at 5.
            entity->m_interpolatePos[1] = entity->m_interpolatePos[0];
            entity->m_interpolateAngle[1] = entity->m_interpolateAngle[0];
        }
    while (ReadSnapRecord(m_reader, m_snapRecord, m_boneScratch.data()))
    {
        if (m_snapRecord.m_slot >= kSlots)
        {
            // Read whole and dropped: the table has no such slot.
            ++g_snapCounters.m_badSlots;
            continue;
        }
        ApplySnapRecord(m_snapRecord, m_boneScratch.data());
    }
    // Must follow the records: the replay starts from the player's newest server angles, which one
    // of them may just have brought.
    ClUpdatePrediction(ack);
    UNGUARD;
}

// Applies one record in a fixed order: the entity is found or made, its position and angles
// shifted, then model, properties, bones and items set, and a new entity spawned last. If the
// entity cannot be made, nothing else of the record is applied. The caller has checked that the
// slot lies within the table.
void cQVClient::ApplySnapRecord(const tSnapRecordIn& r, const tBoneRecord* bones)
{
    GUARD("cQVClient::ApplySnapRecord");
    const int slot = r.m_slot;
    const uint16_t bits = r.m_bits;
    const tSnapValues& v = r.m_values;
    cObjEntity* entity = GetEntity(slot);
    bool justSpawned = false;
    // The refresh of lost updates names the class again: an entity of that class stays as it is
    // (made anew, it would lose what the client keeps of it); another class is replaced.
    const bool sameClass = (bits & UPDATE_CLASS) && entity && entity->GetReplicator() &&
                           !(entity->m_flags & kEntityFlagRemove) &&
                           TextEqualNoCase(entity->GetReplicator()->m_scriptName, r.m_className);
    if ((bits & UPDATE_CLASS) && !sameClass)
    {
        // Made before the old entity is removed, so a class that cannot be made leaves the slot as
        // it was.
        cObjEntity* made = CreateEntity(r.m_className, 0);
        if (!made)
        {
            ++g_snapCounters.m_unknownClasses;
            return;
        }
        if (entity)
            RemoveEntity2(entity, 1);
        Set(slot, made);
        entity = made;
        justSpawned = true;
    }
    else if (!entity && !sameClass)
    {
        // The slot is empty and the record names no class, so a plain model entity is made to take
        // the values.
        entity = CreateEntity("model_entity", 0);
        if (!entity)
        {
            ++g_snapCounters.m_unknownClasses;
            return;
        }
        Set(slot, entity);
        justSpawned = true;
    }
    tMirrorState& mirror = m_mirrors[size_t(slot)];
    // The slot may hold another entity than at its last record. The snapshot times, the relink
    // mark and the told-once bone flags belong to the former one, so they start afresh.
    if (mirror.m_entity != entity)
    {
        mirror = tMirrorState();
        mirror.m_entity = entity;
    }

    entity->m_nUpdateCount = 0;
    // ReceiveClientUpdate took this step for the entities that were already there, so their first
    // record changes nothing by it; an entity made just now takes it here.
    entity->m_interpolatePos[1] = entity->m_interpolatePos[0];
    if (bits & UPDATE_POSITION)
    {
        // Entry 0 is the newest position and entry 1 the one before: an entity at 2 told to go to
        // 5 holds 5 and 2, and ClInterpolation moves it between them.
        entity->m_interpolatePos[0] = v.m_pos;
        entity->m_pos = v.m_pos;
        entity->m_bInterpolatePos = 1;
        // ClInterpolation sets this again once it has drawn a blend towards the new position. Only
        // then does a later record without a position turn the blending off.
        mirror.m_bHasInterpolatedPos = 0;
    }
    else if (mirror.m_bHasInterpolatedPos)
        entity->m_bInterpolatePos = 0;
    entity->m_interpolateAngle[1] = entity->m_interpolateAngle[0];
    if (bits & UPDATE_ANGLE)
    {
        entity->m_interpolateAngle[0] = v.m_angle;
        entity->m_angle = v.m_angle;
        entity->m_bInterpolateAngle = 1;
        // The same rule as for the position, but this mark is kept in the entity and not in its
        // mirror state.
        entity->m_bHasInterpolatedAngle = 0;
    }
    else if (entity->m_bHasInterpolatedAngle)
        entity->m_bInterpolateAngle = 0;
    // A new entity has no earlier place. Blending would sweep it in from whatever entry 1 held at
    // its making, so it appears at its newest position and angle at once.
    if (justSpawned)
    {
        entity->m_bInterpolatePos = 0;
        entity->m_bInterpolateAngle = 0;
    }

    // Null for an entity that is no model entity; the model, animation and item steps below then
    // do nothing.
    cObjEntityModel* model =
        IsModelEntity(entity) ? static_cast<cObjEntityModel*>(entity) : nullptr;
    if (bits & UPDATE_MODEL)
    {
        const char* name = SnapModelName(v.m_model);
        if (model)
        {
            const char* current = model->m_model ? model->GetModelFileName() : nullptr;
            try
            {
                // Both have a name: the model is changed only when the names differ, ignoring
                // case, so a repeated name keeps the model and its items.
                if (current && name)
                {
                    if (!TextEqualNoCase(current, name))
                    {
                        // Every item slot is emptied before the model under it is exchanged. The
                        // item part of this record runs later and can hang new ones.
                        for (int i = 0; i < kModelItemSlots; ++i)
                            model->SetItem(nullptr, i);
                        model->SetModel(name);
                        model->LightsLink();
                    }
                }
                else if (!current || !name)
                {
                    // Reached when the entity has no model yet or the record names none; in the
                    // second case SetModel is given null.
                    model->SetModel(name);
                    model->LightsLink();
                }
            }
            catch (const cBackTraceException&)
            {
                // A model that cannot be set costs only itself: the error ends here, and the rest
                // of the record and of the snapshot is still applied.
                LogPrintf(LOG_CLIENT, "snapshot: entity %d could not take the model '%s'\n", slot,
                          name ? name : "");
            }
            // Taken even when the name was unchanged or the model failed.
            model->m_modelByte = v.m_modelByte;
        }
    }
    // Comes after the model step, so the number is applied to the model this record may just have
    // set.
    if ((bits & UPDATE_ANIMATION) && model && model->m_model)
        model->SetAnim(int(v.m_anim));
    // Must come before the spawn part below, which decides on the shadow and on Spawn by these
    // bits.
    if (bits & UPDATE_PROPERTIES)
        entity->m_properties = v.m_properties;
    // The lights word of the record is kept in m_reserved7.
    if (bits & UPDATE_LIGHTS)
        entity->m_reserved7 = v.m_lights;
    if ((bits & UPDATE_BONES) && r.m_boneCount > 0)
    {
        // A model entity without a model has nothing to pose (it would say so at every call);
        // a refusal is told once per entity, with what the record carried.
        const bool posed = (!model || model->m_model) &&
                           entity->SetBones(const_cast<tBoneRecord*>(bones), r.m_boneCount);
        // Both outcomes are logged once per entity. Another entity in the slot gets a fresh mirror
        // state and with it both messages again.
        if (posed && !mirror.m_bBonesPosed)
        {
            mirror.m_bBonesPosed = 1;
            LogPrintf(LOG_CLIENT, "entity %d: body posed by the server, model '%s'\n", slot,
                      model ? model->GetModelFileName() : "");
        }
        if (!posed && !mirror.m_bBonesRefused)
        {
            mirror.m_bBonesRefused = 1;
            LogPrintf(LOG_SYSTEM, "WARNING: entity %d SetBones failed\n", slot);
            // These lines print the masked bit itself, so a set flag shows as its own value, not
            // as 1, and an absent one as 0.
            LogPrintf(LOG_SYSTEM, "\tflags & UPDATE_POSITION = %d\n", bits & UPDATE_POSITION);
            LogPrintf(LOG_SYSTEM, "\tflags & UPDATE_ANGLE = %d\n", bits & UPDATE_ANGLE);
            LogPrintf(LOG_SYSTEM, "\tflags & UPDATE_MODEL = %d\n", bits & UPDATE_MODEL);
            LogPrintf(LOG_SYSTEM, "\tflags & UPDATE_ANIMATION = %d\n", bits & UPDATE_ANIMATION);
            LogPrintf(LOG_SYSTEM, "\tflags & UPDATE_PROPERTIES = %d\n", bits & UPDATE_PROPERTIES);
            LogPrintf(LOG_SYSTEM, "\tflags & UPDATE_LIGHTS = %d\n", bits & UPDATE_LIGHTS);
            LogPrintf(LOG_SYSTEM, "\tflags & UPDATE_BONES = %d\n", bits & UPDATE_BONES);
            LogPrintf(LOG_SYSTEM, "\tjustSpawned = %d\n", justSpawned ? 1 : 0);
            LogPrintf(LOG_SYSTEM, "\tobj->m_model = 0x%p\n",
                      model ? static_cast<void*>(model->m_model) : nullptr);
            LogPrintf(LOG_SYSTEM, "\tobj->m_model->name = 0x%p\n",
                      model && model->m_model ? static_cast<const void*>(model->m_model->GetName())
                                              : nullptr);
        }
    }
    for (int i = 0; i < kSnapshotItems; ++i)
    {
        // Each item owns two neighbouring bits, model and animation, hence the shift by 2 * i:
        // item 0 uses the UPDATE_ITEM1 bits themselves, item 1 the same bits two places higher.
        if (bits & (UPDATE_ITEM1_MODEL << (2 * i)))
        {
            const char* name = SnapModelName(v.m_itemModel[i]);
            if (model && model->m_model)
            {
                cObjEntityModel* item = model->m_item[i];
                try
                {
                    if (name)
                    {
                        const char* shown =
                            item && item->m_model ? item->GetModelFileName() : nullptr;
                        // An item that already shows this model is left alone; hanging it anew at
                        // each refresh would replace it for nothing.
                        if (!shown || !TextEqualNoCase(shown, name))
                        {
                            model->SetItem(name, i);
                            model->LightsLink();
                        }
                    }
                    else if (item)
                    {
                        // No name means the hand or slot is to be empty, so an item hanging there
                        // is taken off.
                        model->RemoveItem(i);
                        model->LightsLink();
                    }
                }
                catch (const cBackTraceException&)
                {
                    LogPrintf(LOG_CLIENT, "snapshot: entity %d could not hang the model '%s'\n",
                              slot, name ? name : "");
                }
            }
        }
        // Follows the model step of the same item, so the animation reaches the item hung just
        // above.
        if (bits & (UPDATE_ITEM1_ANIM << (2 * i)))
        {
            const uint16_t byte = v.m_itemAnim[i];
            cObjEntityModel* item = model ? model->m_item[i] : nullptr;
            // Bit 0x80 says that an animation is given and the low seven bits are its index: 0x83
            // means index 3. kNoItemAnim is ruled out separately although it may carry that bit.
            if ((byte & 0x80) && byte != kNoItemAnim && item && item->m_model && model->m_model)
            {
                const int index = byte & 0x7F;
                // The item's animation is set on the item and also on the mesh of the model that
                // carries it, at the item's speed, so that both move together.
                if (cAnimSet* set = item->m_model->GetAnimByIndex(index))
                {
                    item->SetAnim(index);
                    if (cMeshModel* root = model->m_model->GetModel())
                        root->SetAnimation(set, 1, 0.0f, item->m_model->GetAnimSpeedByIndex(index));
                }
            }
        }
    }
    // Left until all values are in place: the shadow and Spawn depend on the properties, and Spawn
    // finds the position, angles and model already set.
    if (justSpawned)
    {
        // A character gets its blob shadow, which the entity deletes with itself.
        if (entity->m_properties & kPropShadow)
            if (auto* model = dynamic_cast<cObjEntityModel*>(entity); model && !model->m_shadow)
            {
                model->m_shadow = SNEW cShadow();
                model->m_shadow->Spawn();
            }
        if (entity->m_properties & kPropByClassName)
            entity->Spawn();
        entity->m_nWorldRef = GetWorldRefCount();
    }
    // Keeps the server times of the entity's last two records, the newest in entry 1.
    mirror.m_snapTimes[0] = mirror.m_snapTimes[1];
    mirror.m_snapTimes[1] = m_serverTime;
    // True for the entity whose eyes the player looks through while it stands. The own player seen
    // in third person does not count, nor does a view lowered below 0.8.
    const bool standingView = slot == m_viewEntity &&
                              (!g_camThirdPerson || m_viewEntity != m_playerEntity) &&
                              m_clientData.m_headHeight >= kStandingHeadHeight;
    // Pushed only while the mark is still off, so a slot with two records in one snapshot is
    // listed once.
    if (!standingView && !mirror.m_bRelink)
        m_relinked.push_back(uint16_t(slot));
    mirror.m_bRelink = standingView ? 0 : 1;
    ++m_updatedCount;
    UNGUARD;
}

void cQVClient::ReceiveClientData()
{
    GUARD("cQVClient::ReceiveClientData");
    // Works on a copy of the current data, so fields the message leaves out keep their last
    // values.
    tClientData data = m_clientData;
    const uint8_t bits = ReadClientDataMsg(m_reader, data);
    ApplyWeaponView(bits, data);
    // The stored weapon model and animation are taken from the members as ApplyWeaponView left
    // them, not from the message.
    data.m_weaponModel = m_weaponModel;
    data.m_weaponAnim = m_weaponAnim;
    if ((bits & CLDATA_PLAYER) && (data.m_playerBits & PLDATA_HEALTH))
    {
        // One byte carries two things: the top bit says exhausted, the low seven bits are the
        // health. 0xB2 means exhausted with a health of 50.
        m_bExhausted = (data.m_healthPercent & 0x80) ? 1 : 0;
        m_health = uint8_t(data.m_healthPercent & 0x7F);
    }
    // Stored last, so m_clientData still holds the former values while ApplyWeaponView runs.
    m_clientData = data;
    UNGUARD;
}

void cQVClient::ReceiveObserverData()
{
    GUARD("cQVClient::ReceiveObserverData");
    const uint8_t bits = m_reader.ReadU8(0);
    if (bits & 1)
    {
        // The present position is handed in as the fallback for the read.
        m_observerPos = m_reader.ReadVec3(m_observerPos);
        // The observer's camera starts where the server placed it: left at the origin (in solid
        // on most levels) it showed nothing, and its commands moved the server's viewpoint there.
        m_cameraPos = m_observerPos;
    }
    if (bits & 2)
    {
        m_observerAngles.x = AngleFromWire(m_reader.ReadU16(0));
        m_observerAngles.y = AngleFromWire(m_reader.ReadU16(0));
        m_observerAngles.z = AngleFromWire(m_reader.ReadU16(0));
        // The server's angles replace the local view as well, so the observer looks where the
        // server turned him.
        m_viewAngles = m_observerAngles;
    }
    UNGUARD;
}

void cQVClient::ReceiveRemoveEntity()
{
    GUARD("cQVClient::ReceiveRemoveEntity");
    const uint16_t slot = m_reader.ReadU16(0xFFFF);
    // 0xFFFF names no slot, and a message cut short is ignored, so a broken number cannot mark a
    // wrong entity.
    if (slot == 0xFFFF || !m_reader.LastWhole())
        return;
    // The entity is only marked here, not deleted. Until it is gone, ApplySnapRecord treats it as
    // not matching, so a record that names its class makes a new one.
    if (cObjEntity* entity = GetEntity(slot))
        entity->m_flags |= kEntityFlagRemove;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Interpolation and prediction.

void cQVClient::ClInterpolation()
{
    GUARD("cQVClient::ClInterpolation");
    if (IsLocalLink())
        return;
    // More than a second without a new server time: the entities stay where they were last put.
    if (m_timeSinceServerTime > 1.0f)
        return;
    const float elapsed = m_timeSinceServerTime;
    const float interval = m_serverTimeInterval;
    // The share of the last interval that has passed: 0.05 of 0.1 gives 0.5. It is not held at 1
    // here, so 0.12 gives 1.2 and carries the motion on a little past the newest position.
    const float f = elapsed > 0.0f && interval > 0.0f ? elapsed / interval : 0.0f;
    const bool playing = IsPlaying() != 0;
    for (int i = 0; i < m_nEntities; ++i)
    {
        cObjEntity* e = m_entities[i];
        if (!e)
            continue;
        // The pair is only read here; m_pos and m_angle are worked out from it afresh at each
        // call, so no error builds up from frame to frame.
        const cVector3& latestPos = e->m_interpolatePos[0];
        const cVector3& prevPos = e->m_interpolatePos[1];
        const cVector3& latestAngle = e->m_interpolateAngle[0];
        const cVector3& prevAngle = e->m_interpolateAngle[1];
        // The position, alike for every entity.
        if (f == 0.0f)
            e->m_pos = e->m_bInterpolatePos ? prevPos : latestPos;
        else if (f == 1.0f || !e->m_bInterpolatePos)
            e->m_pos = latestPos;
        else
        {
            // With 2 as the previous and 5 as the newest value, f = 0.5 gives 3.5.
            e->m_pos.Set(prevPos.x + f * (latestPos.x - prevPos.x),
                         prevPos.y + f * (latestPos.y - prevPos.y),
                         prevPos.z + f * (latestPos.z - prevPos.z));
            // Entities that live only on this client have no mirror state of their own, and before
            // the first snapshot the table is empty, hence both tests.
            if (i < int(m_mirrors.size()) && m_mirrors[size_t(i)].m_entity == e)
                m_mirrors[size_t(i)].m_bHasInterpolatedPos = 1;
        }
        // Angles take the short way round: from 350 to 10 at f = 0.5 gives 360, not 180. The
        // result is not wrapped back.
        auto lerp = [f](float from, float to) { return from + f * WrapDifference(to - from); };
        if (i == m_playerEntity && !playing)
        {
            // The own player looks where the prediction says; only its roll follows the server.
            e->m_angle.x = m_predictedAngles.x;
            e->m_angle.y = m_predictedAngles.y;
            e->m_angle.z =
                e->m_bInterpolateAngle ? lerp(prevAngle.z, latestAngle.z) : m_predictedAngles.z;
            continue;
        }
        // While IsPlaying holds, the own player has no prediction to follow, so its angles are
        // blended like the others', even without the flag.
        const bool interpolate = e->m_bInterpolateAngle || (i == m_playerEntity && playing);
        if (f == 0.0f)
            e->m_angle = interpolate ? prevAngle : latestAngle;
        else if (f == 1.0f || !interpolate)
            e->m_angle = latestAngle;
        else
        {
            e->m_angle.Set(lerp(prevAngle.x, latestAngle.x), lerp(prevAngle.y, latestAngle.y),
                           lerp(prevAngle.z, latestAngle.z));
            e->m_bHasInterpolatedAngle = 1;
        }
    }
    UNGUARD;
}

void cQVClient::ResetPredictionStates()
{
    m_prevServerTime = 0;
    m_timeSinceServerTime = 0;
    m_predictedAngles.Set(0, 0, 0);
    // No acknowledgement read as 16 bits can equal -1, so the first snapshot after a reset is not
    // taken for a repeat.
    m_nextSequence = 1;
    m_lastAck = -1;
    m_pendingCommands.Reset();
}

// Starts again from the server's angles at each new acknowledgement and replays the commands it
// has not yet applied, so a wrong prediction is corrected and not carried on.
void cQVClient::ClUpdatePrediction(int ack)
{
    GUARD("cQVClient::ClUpdatePrediction");
    if (ack == m_lastAck)
        return;
    // Noted before the checks below, so the same number is not looked at again even if there was
    // no player yet.
    m_lastAck = ack;
    cObjEntity* player = GetEntity(m_playerEntity);
    if (!player || IsLocalLink())
        return;
    PlayerCommand command;
    // With 5, 6, 7, 8 queued and 6 acknowledged, 5 is dropped, 6 stays at the head, and 7 and 8
    // are replayed. A number that is not in the queue empties it, and the predicted angles stay as
    // they are.
    while (m_pendingCommands.First(command) && command.m_sequence != ack)
        m_pendingCommands.DeQ(command);
    if (m_pendingCommands.IsEmpty())
        return;
    m_predictedAngles = player->m_interpolateAngle[0];
    // The acknowledged command heads the queue; those after it are not yet applied there.
    if (m_pendingCommands.First(command))
        while (m_pendingCommands.Next(command))
            ClPrediction(command.m_pitch, command.m_yaw, command.m_roll);
    player->m_angle = m_predictedAngles;
    UNGUARD;
}

// Adds one command's turn to the predicted angles. The three values are changes in degrees, not
// absolute angles.
void cQVClient::ClPrediction(float pitch, float yaw, float roll)
{
    cVector3& a = m_predictedAngles;
    a.x = WrapAngle(a.x + pitch);
    a.y = WrapAngle(a.y + yaw);
    a.z = WrapAngle(a.z + roll);
    // Keeps the pitch within 89 degrees of level in 0..360 form, where 271 stands for -89: 85 + 10
    // = 95 becomes 89, and 275 - 10 = 265 becomes 271.
    if (a.x > 89.0f && a.x < 180.0f)
        a.x = 89.0f;
    else if (a.x > 180.0f && a.x < 271.0f)
        a.x = 271.0f;
}
