// cQVServer's per-frame message of each playing client: the frame's broadcast messages, the
// pause when it changed, the player's data for the head-up display (15) when it changed, the
// view entity (14) when it changed, and the snapshot (13): the last command's sequence and one
// record per potentially visible mirrored entity that changed since it was last sent to that
// client, delta-coded against what the client's entity records hold.
//
// Promises:
// - The message stays below 0x8000 bytes: the records go in slot order while they fit (room is
//   kept for the terminator); a record that does not fit is not written and changes nothing in
//   the client's records, so it goes out in a later frame.
// - A record's new values are stored only when the record went into the message.
// - On a connection through a socket (from another machine, or from this one over 127.0.0.1),
//   every visible entity's record is reset at least once a second, round robin by slot, so what
//   a lost message carried is sent again.
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "fx/GameSettings.h"
#include "game/World.h"
#include "game/server/QVServer.h"
#include "model/ModelData.h"
#include "net/LanDriver.h"
#include "net/LocalDriver.h"
#include "objects/ai/ObjBot.h"
#include "objects/character/Character.h"
#include "objects/character/Player.h"
#include "objects/weapon/EntityWeapon.h"
#include "world/bsp/BspTree.h"
#include "world/bsp/BspTreeServerLinks.h"

#include <cmath>
#include <cstring>

tSnapshotCounters g_snapCounters;

namespace
{
// Refresh: every slot within this many seconds, a little under one so that the last slot of a
// round comes within the second.
constexpr float kRefreshRound = 0.95f;
// The refresh rounds that repeat a removal while the client is heard (each of those sends is
// lost only with the link's loss rate).
constexpr uint8_t kRemovalRepeats = 5;
// A client heard within this many seconds of game time counts as reached by a repeat.
constexpr float kHeardWithin = 0.3f;
// The per-frame message's snapshot header (type, sequence) and terminator.
constexpr int kSnapshotHead = 3;
constexpr int kSnapshotTail = 2;

// Whether the entity's class is the given one or derives from it: by the registry's parents.
bool IsKindOf(cObjEntity* entity, const cEntityReplicator* base)
{
    if (!entity)
        return false;
    for (const cEntityReplicator* r = entity->GetReplicator(); r; r = r->m_parent)
        if (r == base)
            return true;
    return false;
}

// As IsKindOf, answered once per class id: the snapshot asks it of every entity every frame.
bool IsSentModelEntity(cObjEntity* entity)
{
    static std::vector<int8_t> known;
    const cEntityReplicator* r = entity->GetReplicator();
    const int id = r ? r->m_classId : -1;
    if (id < 0)
        return IsKindOf(entity, &cObjEntityModel::s_replicator);
    if (size_t(id) >= known.size())
        known.resize(size_t(id) + 1, -1);
    if (known[size_t(id)] < 0)
        known[size_t(id)] = IsKindOf(entity, &cObjEntityModel::s_replicator) ? 1 : 0;
    return known[size_t(id)] == 1;
}

// The animation byte of an attachment: its current animation index with bit 7 set in the frame
// in which it started, 255 for none.
uint8_t AttachmentAnimByte(const cObjEntityModel* item)
{
    return item->m_animIndex < 0 ? kNoItemAnim : uint8_t(item->m_animIndex);
}

void TakeValues(cObjEntity* entity, tSnapValues& v)
{
    v.m_pos = entity->m_pos;
    v.m_angle = entity->m_angle;
    v.m_properties = entity->m_properties;
    v.m_lights = entity->m_reserved7;
    v.m_model = kNoModelIndex;
    v.m_modelByte = 0;
    v.m_anim = 0xFFFF;
    for (int i = 0; i < kSnapshotItems; ++i)
    {
        v.m_itemModel[i] = kNoModelIndex;
        v.m_itemAnim[i] = kNoItemAnim;
    }
    if (!(entity->m_properties & (kPropHasModel | kPropAnimated)) || !IsSentModelEntity(entity))
        return;
    cObjEntityModel* model = static_cast<cObjEntityModel*>(entity);
    v.m_model = uint16_t(model->GetSvModelIndex());
    v.m_modelByte = model->m_modelByte;
    v.m_anim = model->m_model ? uint16_t(model->m_model->GetCurrentAnim()) : uint16_t(0xFFFF);
    for (int i = 0; i < kSnapshotItems; ++i)
        if (const cObjEntityModel* item = model->m_item[i])
        {
            v.m_itemModel[i] = uint16_t(const_cast<cObjEntityModel*>(item)->GetSvModelIndex());
            v.m_itemAnim[i] = AttachmentAnimByte(item);
        }
}

// Whether the client's record of a plain entity (no model, animation or bones) that it has in
// view already holds every value the entity has and its class: the record would be empty. What
// DiffSnapValues compares for such an entity, read from the entity itself.
bool SentAsItIs(const cObjEntity* entity, const tSnapEntityRecord& record)
{
    const uint16_t properties = entity->m_properties;
    return record.m_sends > 0 && !(properties & (kPropHasModel | kPropAnimated | kPropBonesSent)) &&
           (record.m_classSent || !(properties & kPropByClassName)) &&
           record.m_properties == properties && record.m_lights == entity->m_reserved7 &&
           snapdetail::SameBits(record.m_pos, entity->m_pos) &&
           !snapdetail::AngleMoved(record.m_angle.x, entity->m_angle.x) &&
           !snapdetail::AngleMoved(record.m_angle.y, entity->m_angle.y) &&
           !snapdetail::AngleMoved(record.m_angle.z, entity->m_angle.z);
}

bool LeafVisible(const uint8_t* row, int leaf)
{
    return leaf >= 0 && (row[leaf >> 3] & (1 << (leaf & 7)));
}

// Whether one of the leaves (each within the level's leaf count) is in the row.
bool AnyLeafVisible(const uint8_t* row, const int32_t* leaves, int count)
{
    for (int i = 0; i < count; ++i)
        if (LeafVisible(row, leaves[i]))
            return true;
    return false;
}

// Whether nothing sent to the client can be lost: the in-process loopback, or no channel at all.
// A socket loses datagrams even on 127.0.0.1: a guest on the same machine that draws slower than
// the server sends overflows its receive buffer (hundreds a minute with sixteen bots), and
// without the refresh a lost record left its entity without a model for good.
bool IsLocal(cQVServer& server, int clientId)
{
    if (server.m_localAsRemote)
        return false;
    cNetClientInfo* record = server.GetClientById(clientId);
    return !record || !record->m_channel ||
           dynamic_cast<cLocalDataChannel*>(record->m_channel) != nullptr;
}
} // namespace

void ResetSnapshotCounters()
{
    g_snapCounters = tSnapshotCounters();
}

int cQVServer::SvGetModelIndex(const char* fileName)
{
    if (!fileName || !m_modelNames)
        return kNoModelIndex;
    return FindModelNameIndex(m_modelNames, m_modelNameCount, fileName);
}

void cQVServer::PrepareSnapshots(float frameTime)
{
    ++m_snapFrame;
    m_snapFrameTime = frameTime;
    if (int(m_snapSlots.size()) < cObjManager::kSlots)
        m_snapSlots.resize(cObjManager::kSlots);
    // The clients whose per-frame message will carry a snapshot. Only the walk depends on it,
    // never the bytes: a client more than counted takes the shared list.
    m_snapWriters = 0;
    for (int n = 0, count = GetClientCount(); n < count; ++n)
        if (const ClientInfo* info = GetClientInfo(GetClientId(n)))
            m_snapWriters +=
                !info->m_bBot && info->m_state == ClientInfo_GameStarted && info->m_viewMode != 2;
}

void cQVServer::PrepareSnapCandidates(const cBspTree* tree)
{
    GUARD("cQVServer::PrepareSnapCandidates");
    // Every client of a frame walks the same entities and the same links, so they are looked up
    // once: what a client's records need of an entity is then one dense entry, not the entity
    // and its link chain. Nothing relinks between the clients' snapshots of a frame; a bot's
    // spawn among them, which may, starts the list again, as does any change of the table.
    const int count = m_nEntities;
    if (m_snapCandidatesReady && m_snapCandidatesFrame == m_snapFrame &&
        int(m_snapTable.size()) == count &&
        (count == 0 ||
         memcmp(m_snapTable.data(), m_entities, sizeof(cObjEntity*) * size_t(count)) == 0))
        return;
    if (m_snapCandidatesFrame == m_snapFrame)
        m_snapUnsettledFrame = m_snapFrame;
    m_snapCandidatesReady = true;
    m_snapCandidatesFrame = m_snapFrame;
    m_snapTable.assign(m_entities, m_entities + count);
    m_snapCandidates.clear();
    m_snapLeaves.clear();
    for (int slot = 0; slot < count; ++slot)
    {
        cObjEntity* entity = m_entities[slot];
        if (!entity || !(entity->m_properties & kPropMirrored))
            continue;
        tSnapCandidate candidate;
        candidate.m_entity = entity;
        candidate.m_slot = slot;
        candidate.m_firstLeaf = int32_t(m_snapLeaves.size());
        int leaf = -1;
        for (int link = FirstServerLeaf(*tree, entity, &leaf); link != -1;
             link = tree->NextServerLeafOf(link, &leaf))
            if (leaf >= 0 && leaf < tree->m_leafCount)
                m_snapLeaves.push_back(leaf);
        candidate.m_leafCount = int32_t(m_snapLeaves.size()) - candidate.m_firstLeaf;
        m_snapCandidates.push_back(candidate);
    }
    UNGUARD;
}

void cQVServer::ClearAttachmentAnimBits()
{
    GUARD("cQVServer::ClearAttachmentAnimBits");
    const uint16_t wanted = kPropMirrored | kPropHasModel | kPropAnimated;
    for (int i = 0; i < m_nEntities; ++i)
    {
        cObjEntity* entity = m_entities[i];
        if (!entity || (entity->m_properties & wanted) != wanted || !IsSentModelEntity(entity))
            continue;
        cObjEntityModel* model = static_cast<cObjEntityModel*>(entity);
        for (cObjEntityModel* item : model->m_item)
            if (item && item->m_animIndex >= 0)
                item->m_animIndex &= ~0x80;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The player's data (message 15).

namespace
{
// Fills the data of the character and its weapon in hand; the bits of what differs from what the
// client got last, which becomes what it has.
uint8_t ClientDataDiff(cQVServer& server, ClientInfo& info, cObjCharacter* player, tClientData& d)
{
    uint8_t bits = 0;
    uint8_t sub = 0;
    d.m_headHeight = player->GetHeadHeight();
    if (d.m_headHeight != info.m_headHeight)
    {
        bits |= CLDATA_HEAD_HEIGHT;
        info.m_headHeight = d.m_headHeight;
    }
    cObjEntityWeapon* weapon = player->GetHandWeapon();
    d.m_weaponModel =
        uint16_t(weapon ? server.SvGetModelIndex(player->GetGunModel()) : kNoModelIndex);
    if (d.m_weaponModel != info.m_weaponModel)
    {
        bits |= CLDATA_WEAPON_MODEL;
        info.m_weaponModel = d.m_weaponModel;
    }
    d.m_weaponAnim = weapon ? AttachmentAnimByte(weapon) : 255;
    if (d.m_weaponAnim != info.m_weaponAnim)
    {
        bits |= CLDATA_WEAPON_ANIM;
        info.m_weaponAnim = d.m_weaponAnim;
    }
    // The rounds, their kind and the fire mode are those of the primary fire (flag 1); a weapon
    // without a secondary fire answers nothing for flag 0.
    d.m_shotsLeft = uint16_t(weapon ? weapon->GetClipAmmo(1) : 0);
    if (d.m_shotsLeft != info.m_shotsLeft)
    {
        sub |= PLDATA_SHOTS;
        info.m_shotsLeft = d.m_shotsLeft;
    }
    d.m_ammoKind = uint8_t(weapon ? weapon->GetAmmoType(1) : 0);
    if (d.m_ammoKind != info.m_ammoKind)
    {
        sub |= PLDATA_AMMO_KIND;
        info.m_ammoKind = d.m_ammoKind;
    }
    // The magazines in reserve: the carried rounds outside the weapon, whole clips of them.
    int clips = 0;
    if (weapon)
    {
        const int size = weapon->GetClipSize(1);
        clips = size > 0 ? weapon->GetAmmoCount(1) / size : 0;
    }
    d.m_clips = uint8_t(clips < 0 ? 0 : clips > 255 ? 255 : clips);
    if (d.m_clips != info.m_clips)
    {
        sub |= PLDATA_CLIPS;
        info.m_clips = d.m_clips;
    }
    int percent = 0;
    if (player->m_baseHealth > 0)
        percent = int(std::ceil(player->m_health * 100.0f / player->m_baseHealth));
    percent = percent < 0 ? 0 : percent > 127 ? 127 : percent;
    d.m_healthPercent = uint8_t(percent | (player->m_bTired ? 0x80 : 0));
    if (d.m_healthPercent != info.m_healthPercent)
    {
        sub |= PLDATA_HEALTH;
        info.m_healthPercent = d.m_healthPercent;
    }
    d.m_eyeBits = player->m_nHudItems;
    if (d.m_eyeBits != info.m_eyeBits)
    {
        sub |= PLDATA_EYE;
        info.m_eyeBits = d.m_eyeBits;
    }
    d.m_bombClock = player->GetTimeBombTimer();
    if (d.m_bombClock != info.m_bombClock)
    {
        sub |= PLDATA_BOMB_CLOCK;
        info.m_bombClock = d.m_bombClock;
    }
    d.m_armorType = uint8_t(player->GetArmor());
    if (d.m_armorType != info.m_armorType)
    {
        sub |= PLDATA_ARMOR;
        info.m_armorType = d.m_armorType;
    }
    d.m_shellKind = uint8_t(weapon && weapon->m_pri ? weapon->m_pri->m_shellEjection : 0);
    if (d.m_shellKind != info.m_shellKind)
    {
        sub |= PLDATA_SHELL;
        info.m_shellKind = d.m_shellKind;
    }
    if (sub)
        bits |= CLDATA_PLAYER;
    d.m_playerBits = sub;

    d.m_weaponType = uint8_t(weapon ? weapon->m_ID : 0xFF);
    if (int32_t(d.m_weaponType) != info.m_weaponType)
    {
        bits |= CLDATA_WEAPON_TYPE;
        info.m_weaponType = d.m_weaponType;
    }
    // Without a weapon the fire mode, the recoil and the zoom stay as the client has them.
    if (weapon)
    {
        d.m_fireMode = uint8_t(weapon->GetFireMode(1));
        if (int32_t(d.m_fireMode) != info.m_fireMode)
        {
            bits |= CLDATA_FIRE_MODE;
            info.m_fireMode = d.m_fireMode;
        }
        d.m_recoil = weapon->m_recAngle;
        if (std::fabs(d.m_recoil - info.m_recoil) > 0.01f)
        {
            bits |= CLDATA_RECOIL;
            info.m_recoil = d.m_recoil;
        }
        d.m_zoomKind = weapon->nZoomMode;
        d.m_zoomLevel = weapon->fZoomFactor;
        if (d.m_zoomKind != info.m_zoomKind || d.m_zoomLevel != info.m_zoomLevel)
        {
            bits |= CLDATA_ZOOM;
            info.m_zoomKind = d.m_zoomKind;
            info.m_zoomLevel = d.m_zoomLevel;
        }
    }
    return bits;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The per-frame message.

void cQVServer::SendClientMessages(int clientIndex)
{
    GUARD("cQVServer::SendClientMessages");
    const int clientId = GetClientId(clientIndex);
    ClientInfo* info = GetClientInfo(clientId);
    if (!info)
        return;
    if (info->m_bBot)
    {
        cObjEntity* bot = GetEntity(info->m_playerEntity);
        if (bot && bot->IsEntityKindOf("obj_Bot") && static_cast<cObjBot*>(bot)->IsReadyToRespawn() &&
            CanRespawnClient(clientIndex))
        {
            SpawnBot(clientIndex);
            // The spawn may make, remove or move entities: the next snapshot looks them up anew.
            m_snapCandidatesReady = false;
        }
        return;
    }
    if (info->m_state != ClientInfo_GameStarted || info->m_viewMode == 2)
        return;
    SendGameScores(clientIndex);
    // The steps above send messages of their own and may change the table.
    info = GetClientInfo(clientId);
    if (!info)
        return;
    FinishJoinTeam(clientIndex);
    info = GetClientInfo(clientId);
    if (!info || info->m_state != ClientInfo_GameStarted || info->m_viewMode == 2)
        return;
    // A dead player who pressed fire comes back once the respawn delay has passed. A press
    // inside the delay is dropped: he presses again when he may come back.
    if (cObjPlayer* player = AsPlayer(GetEntity(info->m_playerEntity)))
        if (player->m_bNeedRespawn && !player->m_bHasRespawned)
        {
            player->m_bNeedRespawn = 0;
            if (CanRespawnClient(clientIndex))
            {
                player->m_bHasRespawned = 1;
                SpawnClient(clientIndex);
                m_snapCandidatesReady = false;
                info = GetClientInfo(clientId);
                if (!info || info->m_state != ClientInfo_GameStarted || info->m_viewMode == 2)
                    return;
            }
        }

    StartMessage(0);
    cGameMsgWriter out(m_message);
    out.WriteBytes(m_broadcast.GetBuffer(), m_broadcast.GetLength());
    if (info->m_lastPause != m_bPaused)
    {
        info->m_lastPause = m_bPaused;
        WritePauseMsg(out, uint8_t(m_bPaused));
    }
    if (m_bPaused && m_gameKind == 1)
    {
        if (m_message.GetLength() < kGameMsgSizeLimit)
            EndMessage(clientId, kGameMsgUnreliable, 1);
        else
            ++g_snapCounters.m_oversize;
        return;
    }
    if (info->m_viewMode == 1)
        if (cObjEntity* entity = GetEntity(info->m_playerEntity))
            if (IsKindOf(entity, &cObjCharacter::s_replicator))
            {
                tClientData data;
                const uint8_t bits =
                    ClientDataDiff(*this, *info, static_cast<cObjCharacter*>(entity), data);
                if (bits)
                    WriteClientDataMsg(out, bits, data);
            }
    if (info->m_viewEntity != info->m_lastViewEntity)
    {
        info->m_lastViewEntity = info->m_viewEntity;
        WriteEntitySlotMsg(out, SvMsg_ViewEntity, info->m_viewEntity);
    }
    if (m_message.GetLength() + kSnapshotHead + kSnapshotTail > kMaxGameMessage)
    {
        // The frame's broadcast alone fills the message: no snapshot this frame.
        ++g_snapCounters.m_noRoom;
        if (m_message.GetLength() < kGameMsgSizeLimit)
            EndMessage(clientId, kGameMsgUnreliable, 1);
        else
            ++g_snapCounters.m_oversize;
        return;
    }
    out.WriteU8(SvMsg_Snapshot);
    out.WriteU16(uint16_t(info->m_lastCommand.m_sequence));
    WriteSnapshotRecords(clientId, *info);
    out.WriteU16(kSnapshotEnd);
    // The refresh's repeated removals, as far as the message has room.
    for (const uint16_t slot : m_snapRemovals)
    {
        if (m_message.GetLength() + 3 > kMaxGameMessage)
        {
            if (info->m_removalRepeats[slot] < kRemovalRepeats)
                ++info->m_removalRepeats[slot];
            continue;
        }
        WriteRemoveEntityMsg(out, slot);
    }
    m_snapRemovals.clear();
    EndMessage(clientId, kGameMsgUnreliable, 1);
    UNGUARD;
}

// One client's snapshot as its records are written: what every entity's record needs.
struct cQVServer::tSnapWrite
{
    cQVServer& m_server;
    ClientInfo& m_info;
    const uint8_t* m_row; // the visibility row of the viewpoint's leaf
    int m_refreshFrom;    // this frame's share of the refresh of lost updates
    int m_refreshCount;
    bool m_settled; // the records match the values of the last frame
    int m_ragdolls;
    int m_messageLength;
    int m_staged = 0;
    bool m_deferred = false;

    // An entity in view: its visible time when it enters, and the refresh of its record.
    void InView(tSnapEntityRecord& record, int slot)
    {
        if (record.m_sends == 0)
            record.m_visibleSince = m_server.m_gameTime;
        if (m_refreshCount > 0 &&
            uint32_t(slot - m_refreshFrom + cObjManager::kSlots) % cObjManager::kSlots <
                uint32_t(m_refreshCount))
        {
            // The class goes again too: its record may have been the one lost, and nothing
            // tells the server that it arrived (the client keeps an entity of the same class).
            ResetSnapRecord(record);
            ++g_snapCounters.m_refreshed;
        }
    }

    // The entity's record against what the client holds, staged when anything differs. The class
    // name is the entity's own unless given; unchanged says that the values are those of the
    // last frame.
    [[gnu::always_inline]] void Record(cObjEntity* entity, int slot, tSnapEntityRecord& record,
                                       const tSnapValues& values, const char* className,
                                       bool unchanged)
    {
        // A record that matched the entity's values of the last frame, which are its values now,
        // has nothing of them to send: the comparison is skipped.
        uint16_t bits = m_settled && record.m_sends > 0 && unchanged
                            ? uint16_t(0)
                            : DiffSnapValues(record, values);
        const bool sendClass = !record.m_classSent && (values.m_properties & kPropByClassName);
        if (sendClass)
            bits |= UPDATE_CLASS;
        int boneCount = 0;
        bool deadBones = false;
        if ((values.m_properties & kPropBonesSent) && entity->GetBonesCount() > 0)
            boneCount = entity->GetBonesCount();
        else if (record.m_sends == 0 && entity->m_bDead && m_ragdolls &&
                 entity->GetDeadBonesCount() > 0)
        {
            boneCount = entity->GetDeadBonesCount();
            deadBones = true;
        }
        if (boneCount > 0)
            bits |= UPDATE_BONES;
        bits = WithHighBits(bits);
        if (bits == 0)
        {
            ++record.m_sends;
            return;
        }
        const tBoneRecord* bones = nullptr;
        if (boneCount > 0)
        {
            std::vector<tBoneRecord>& scratch = m_server.m_boneScratch;
            if (boneCount > kMaxSnapshotBones)
                boneCount = kMaxSnapshotBones;
            if (int(scratch.size()) < boneCount)
                scratch.resize(size_t(boneCount));
            const int filled = deadBones ? entity->GetDeadBones(scratch.data(), boneCount)
                                         : entity->GetBones(scratch.data(), boneCount);
            bones = filled ? scratch.data() : nullptr;
            if (!filled)
                boneCount = 0;
        }
        // The class name is read only when it goes out.
        if (!className && (bits & UPDATE_CLASS))
            className = entity->GetReplicator()->m_scriptName;
        const int size = WriteSnapRecord(m_server.m_recordScratch.data() + m_staged, uint16_t(slot),
                                         bits, className, values, bones, boneCount);
        if (m_messageLength + m_staged + size + kSnapshotTail > kMaxGameMessage)
        {
            // Not this frame: the record stays as it was and goes out later.
            ++g_snapCounters.m_deferred;
            m_deferred = true;
            return;
        }
        m_staged += size;
        StoreSnapValues(record, values, bits);
        if (sendClass)
            record.m_classSent = 1;
        m_info.m_removalRepeats[slot] = kRemovalRepeats;
        ++record.m_sends;
        ++g_snapCounters.m_records;
    }
};

void cQVServer::WriteSnapshotRecords(int clientId, ClientInfo& info)
{
    GUARD("cQVServer::WriteSnapshotRecords");
    // The viewpoint and its leaf's visibility row.
    cVector3 viewpoint;
    bool haveViewpoint = false;
    if (info.m_viewMode == 0)
    {
        viewpoint = info.m_observerPos;
        haveViewpoint = true;
    }
    else if (cObjEntity* view = GetEntity(info.m_viewEntity))
    {
        view->GetGunPos(viewpoint);
        haveViewpoint = true;
    }
    if (!haveViewpoint || !g_world || !std::isfinite(viewpoint.x) || !std::isfinite(viewpoint.y) ||
        !std::isfinite(viewpoint.z))
        return;
    const int leaf = g_world->GetLeaf(viewpoint, 0);
    if (leaf < 0 || leaf >= g_world->m_leafCount)
        return;
    const uint8_t* row = g_world->GetVisRow(leaf);
    if (!row)
        return;

    if (int(m_snapSlots.size()) < cObjManager::kSlots)
        m_snapSlots.resize(cObjManager::kSlots);
    // The records are staged one after another and go into the message in one write; the
    // stage holds what fits the message and one record more.
    if (m_recordScratch.size() < size_t(kMaxGameMessage + kMaxSnapRecordBytes))
        m_recordScratch.resize(size_t(kMaxGameMessage + kMaxSnapRecordBytes));

    // The refresh of lost updates: this frame's share of the slots, round robin.
    int refreshFrom = 0;
    int refreshCount = 0;
    if (!IsLocal(*this, clientId))
    {
        info.m_refreshCarry += m_snapFrameTime * float(cObjManager::kSlots) / kRefreshRound;
        refreshCount = int(info.m_refreshCarry);
        info.m_refreshCarry -= float(refreshCount);
        if (refreshCount > cObjManager::kSlots)
            refreshCount = cObjManager::kSlots;
        refreshFrom = info.m_refreshSlot;
        info.m_refreshSlot = (refreshFrom + refreshCount) % cObjManager::kSlots;
    }
    // The removals the refresh repeats: slots this client was sent an entity in that are empty
    // now (or hold one it is not sent). A repeat counts only while the client is heard, so an
    // outage does not use them up.
    m_snapRemovals.clear();
    if (refreshCount > 0)
    {
        const bool heard = m_gameTime - info.m_heardTime < kHeardWithin;
        for (int n = 0; n < refreshCount; ++n)
        {
            const int slot = (refreshFrom + n) % cObjManager::kSlots;
            uint8_t& repeats = info.m_removalRepeats[slot];
            if (repeats == 0)
                continue;
            const cObjEntity* entity = slot < m_nEntities ? m_entities[slot] : nullptr;
            if (entity && (entity->m_properties & kPropMirrored))
                continue;
            m_snapRemovals.push_back(uint16_t(slot));
            if (heard)
                --repeats;
        }
    }

    // Whether the records this client's last snapshot left match the values of the last frame.
    const bool settled = info.m_snapSyncFrame != 0 && info.m_snapSyncFrame + 1 == m_snapFrame &&
                         m_snapUnsettledFrame + 1 != m_snapFrame;
    tSnapWrite w{*this,
                 info,
                 row,
                 refreshFrom,
                 refreshCount,
                 settled,
                 g_gameSettings.ragdollDeaths,
                 m_message.GetLength()};
    // One client this frame: nothing is kept for others (unless a client before it in this frame
    // made the list already).
    if (m_snapWriters <= 1 && !(m_snapCandidatesReady && m_snapCandidatesFrame == m_snapFrame &&
                                int(m_snapTable.size()) == m_nEntities))
        WriteSnapDirect(w);
    else
        WriteSnapCandidates(w);
    if (w.m_staged > 0)
        m_message.Write(m_recordScratch.data(), w.m_staged);
    info.m_snapSyncFrame = w.m_deferred ? 0 : m_snapFrame;
    UNGUARD;
}

void cQVServer::WriteSnapCandidates(tSnapWrite& w)
{
    PrepareSnapCandidates(g_world);
    ClientInfo& info = w.m_info;
    const int32_t* leaves = m_snapLeaves.data();
    for (tSnapCandidate& candidate : m_snapCandidates)
    {
        cObjEntity* entity = candidate.m_entity;
        const int slot = candidate.m_slot;
        tSnapEntityRecord& record = info.m_entityRecords[slot];
        if (slot != info.m_viewEntity &&
            !AnyLeafVisible(w.m_row, leaves + candidate.m_firstLeaf, candidate.m_leafCount))
        {
            record.m_sends = 0;
            continue;
        }
        w.InView(record, slot);

        // The entity's values of this frame, taken once for every client.
        if (!candidate.m_values)
        {
            tSnapSlotValues& cached = m_snapSlots[size_t(slot)];
            const bool same = cached.m_entity == entity && cached.m_serial == entity->m_serial;
            if (cached.m_frame != m_snapFrame || !same)
            {
                tSnapValues now;
                TakeValues(entity, now);
                cached.m_unchanged = same && cached.m_frame + 1 == m_snapFrame &&
                                     SameSnapValues(cached.m_values, now);
                cached.m_entity = entity;
                cached.m_serial = entity->m_serial;
                cached.m_frame = m_snapFrame;
                cached.m_className = entity->GetReplicator()->m_scriptName;
                cached.m_values = now;
            }
            candidate.m_values = &cached;
        }
        const tSnapSlotValues& cached = *candidate.m_values;
        w.Record(entity, slot, record, cached.m_values, cached.m_className, cached.m_unchanged);
    }
}

void cQVServer::WriteSnapDirect(tSnapWrite& w)
{
    // The same entities, links and values as the candidates' list, taken as they are met.
    const cBspTree* tree = g_world;
    const int leafCount = tree->m_leafCount;
    const uint8_t* row = w.m_row;
    ClientInfo& info = w.m_info;
    const int viewEntity = info.m_viewEntity;
    for (int slot = 0; slot < m_nEntities; ++slot)
    {
        cObjEntity* entity = m_entities[slot];
        if (!entity || !(entity->m_properties & kPropMirrored))
            continue;
        tSnapEntityRecord& record = info.m_entityRecords[slot];
        bool visible = slot == viewEntity;
        int leaf = -1;
        for (int link = FirstServerLeaf(*tree, entity, &leaf); link != -1 && !visible;
             link = tree->NextServerLeafOf(link, &leaf))
            visible = leaf < leafCount && LeafVisible(row, leaf);
        if (!visible)
        {
            record.m_sends = 0;
            continue;
        }
        w.InView(record, slot);
        if (SentAsItIs(entity, record))
        {
            ++record.m_sends;
            continue;
        }
        tSnapValues values;
        TakeValues(entity, values);
        w.Record(entity, slot, record, values, nullptr, false);
    }
}
