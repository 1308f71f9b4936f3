#pragma once
// The entity records of the snapshot message (13) and what the server keeps per client and per
// entity slot to send only what changed: the update bits, the record's values, the store of the
// values last sent, and the one writer and the one reader of a record's fields.
//
// A record is: u16 slot (0xFFFF ends the snapshot), u16 bits, then the fields its bits name in
// this order: class name (string), position (3 floats), angles (3 u16), model (u16 index, u8
// byte), animation (u8), properties (u16), lights (u8), bones (u8 count, then per bone 3 floats
// and 3 u16 angles), then per attachment i = 0, 1, 2 its model (u16) and its animation byte (u8).
//
// The reader is outside input's: it never reads past the message, reads a missing field as its
// default, and consumes every field of a record whatever becomes of the record.

#include "foundation/math/Vector3.h"
#include "game/GameProtocol.h"
#include "game/WorldLists.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Update bits of a record.
enum eSnapshotUpdate : uint16_t
{
    UPDATE_POSITION = 0x0001,
    UPDATE_ANGLE = 0x0002,
    UPDATE_MODEL = 0x0004,
    UPDATE_ANIMATION = 0x0008,
    UPDATE_PROPERTIES = 0x0010,
    UPDATE_BONES = 0x0020,
    UPDATE_CLASS = 0x0040,
    UPDATE_HIGHBITS = 0x0080, // set whenever a bit above 0x00FF is
    UPDATE_LIGHTS = 0x0100,
    UPDATE_ITEM1_MODEL = 0x0400,
    UPDATE_ITEM1_ANIM = 0x0800,
    UPDATE_ITEM2_MODEL = 0x1000,
    UPDATE_ITEM2_ANIM = 0x2000,
    UPDATE_ITEM3_MODEL = 0x4000,
    UPDATE_ITEM3_ANIM = 0x8000,
};

// The slot that ends a snapshot.
inline constexpr uint16_t kSnapshotEnd = 0xFFFF;
// Entity records kept per client (the entity table's slots stay below 1024).
inline constexpr int kSnapshotRecordSlots = 2048;
// The attachments a record carries.
inline constexpr int kSnapshotItems = 3;
// A record's bone count is a byte.
inline constexpr int kMaxSnapshotBones = 255;
// The longest class name the reader keeps.
inline constexpr int kSnapshotClassNameMax = 1024;
// "No animation" of an attachment (kNoModelIndex is "no model").
inline constexpr uint8_t kNoItemAnim = 255;

// The properties (m_properties) the snapshots read.
inline constexpr uint16_t kPropHasModel = 0x0002;
inline constexpr uint16_t kPropAnimated = 0x0004; // animated, with attachments
inline constexpr uint16_t kPropMirrored = 0x0010;
inline constexpr uint16_t kPropShadow = 0x0040;
inline constexpr uint16_t kPropBonesSent = 0x0800;
inline constexpr uint16_t kPropByClassName = 0x1000;

// One bone of a record as the entities give and take it: position, then three angles in
// degrees.
struct tBoneRecord
{
    cVector3 m_pos;
    cVector3 m_angles;
};
static_assert(sizeof(tBoneRecord) == 24, "a bone record is 24 bytes");

// The values of one entity that a record carries (the class name and the bones aside).
struct tSnapValues
{
    cVector3 m_pos{0, 0, 0};
    cVector3 m_angle{0, 0, 0};
    uint16_t m_model = kNoModelIndex;
    uint8_t m_modelByte = 0; // travels with the model index, never compared
    uint16_t m_anim = 0;
    uint16_t m_properties = 0;
    uint8_t m_lights = 255;
    uint16_t m_itemModel[kSnapshotItems] = {kNoModelIndex, kNoModelIndex, kNoModelIndex};
    uint16_t m_itemAnim[kSnapshotItems] = {kNoItemAnim, kNoItemAnim, kNoItemAnim};
};

// What the server last sent of one entity to one client. A reset record has its counters 0 and
// every value byte 0xCD, which no real value equals, so the next record carries every field.
struct tSnapEntityRecord
{
    int32_t m_sends;     // frames sent since the entity entered the visible set; 0 outside it
    int32_t m_classSent; // 1 once the class name went out
    cVector3 m_pos;
    cVector3 m_angle;
    uint16_t m_model;
    uint16_t m_anim;
    uint16_t m_properties;
    uint8_t m_lights;
    uint8_t m_pad;
    uint16_t m_itemModel[kSnapshotItems];
    uint16_t m_itemAnim[kSnapshotItems];
    // The game time at which the entity last entered the client's visible set.
    float m_visibleSince;
};
static_assert(sizeof(tSnapEntityRecord) == 56, "the per-client entity record stays small");

// The server's values of one entity slot in the current frame, taken once for every client.
class cObjEntity;
struct tSnapSlotValues
{
    const cObjEntity* m_entity = nullptr;
    int32_t m_serial = -1;
    uint32_t m_frame = 0;
    const char* m_className = nullptr;
    tSnapValues m_values;
    // The values equal those the same entity had in the previous frame (see SameSnapValues).
    bool m_unchanged = false;
};

// One mirrored entity of the current frame as every client's snapshot walks it: the entity, its
// slot, where its server leaves stand in the frame's leaf list (those within the level's leaf
// count), and its values once a client has seen it this frame.
struct tSnapCandidate
{
    cObjEntity* m_entity = nullptr;
    tSnapSlotValues* m_values = nullptr;
    int32_t m_slot = 0;
    int32_t m_firstLeaf = 0;
    int32_t m_leafCount = 0;
};

// What the snapshots dropped, deferred or refreshed, both ends (tests and the info dumps).
struct tSnapshotCounters
{
    int m_records = 0;        // server: records written
    int m_deferred = 0;       // server: records that did not fit, sent later
    int m_refreshed = 0;      // server: records reset by the refresh of lost updates
    int m_noRoom = 0;         // server: frames whose broadcast left no room for a snapshot
    int m_oversize = 0;       // server: per-frame messages too long to send at all
    int m_badSlots = 0;       // client: records for a slot outside the table, dropped
    int m_unknownClasses = 0; // client: records whose class could not be made, dropped
    int m_badModels = 0;      // client: model indices outside the model-name table
    int m_badCommands = 0;    // server: commands with a position that is not finite
};
extern tSnapshotCounters g_snapCounters;
void ResetSnapshotCounters();

// Resets a record as for an entity the client has never seen: the value bytes 0xCD, both
// counters 0. The visible time is kept.
void ResetSnapRecord(tSnapEntityRecord& record);
// The record's values as they were reset (0xCD everywhere): a value an entity never has.
bool IsResetSnapRecord(const tSnapEntityRecord& record);

namespace snapdetail
{
// Bit-exact comparison: a reset record's 0xCD pattern is a NaN, which no compare of floats
// would find different.
inline bool SameBits(const cVector3& a, const cVector3& b)
{
    return memcmp(&a, &b, sizeof(cVector3)) == 0;
}

inline bool AngleMoved(float stored, float now)
{
    // A stored NaN (a reset record) always differs.
    return !(std::fabs(now - stored) < 0.01f);
}
} // namespace snapdetail

// Compares the entity's values with the record and returns the update bits for the fields that
// differ (position exactly, angles by 0.01 or more; the model only with kPropHasModel, the
// animation and the attachments only with kPropAnimated), storing nothing. The class, bones and
// high bits are the caller's.
// Inline: the snapshots ask it of every visible entity for every client every frame.
inline uint16_t DiffSnapValues(const tSnapEntityRecord& record, const tSnapValues& v)
{
    uint16_t bits = 0;
    if (!snapdetail::SameBits(record.m_pos, v.m_pos))
        bits |= UPDATE_POSITION;
    if (snapdetail::AngleMoved(record.m_angle.x, v.m_angle.x) ||
        snapdetail::AngleMoved(record.m_angle.y, v.m_angle.y) ||
        snapdetail::AngleMoved(record.m_angle.z, v.m_angle.z))
        bits |= UPDATE_ANGLE;
    if ((v.m_properties & kPropHasModel) && record.m_model != v.m_model)
        bits |= UPDATE_MODEL;
    if (v.m_properties & kPropAnimated)
    {
        if (record.m_anim != v.m_anim)
            bits |= UPDATE_ANIMATION;
        for (int i = 0; i < kSnapshotItems; ++i)
        {
            if (record.m_itemModel[i] != v.m_itemModel[i])
                bits |= uint16_t(UPDATE_ITEM1_MODEL << (2 * i));
            if (record.m_itemAnim[i] != v.m_itemAnim[i])
                bits |= uint16_t(UPDATE_ITEM1_ANIM << (2 * i));
        }
    }
    if (record.m_properties != v.m_properties)
        bits |= UPDATE_PROPERTIES;
    if (record.m_lights != v.m_lights)
        bits |= UPDATE_LIGHTS;
    return bits;
}

// Whether every field DiffSnapValues compares is the same, bit for bit, with angles that are
// finite: a record that matched the first values (DiffSnapValues gave nothing or stored what it
// gave) then matches the second. A non-finite angle never compares as unmoved, so it never
// counts as the same.
inline bool SameSnapValues(const tSnapValues& a, const tSnapValues& b)
{
    if (!snapdetail::SameBits(a.m_pos, b.m_pos) || !snapdetail::SameBits(a.m_angle, b.m_angle) ||
        !std::isfinite(a.m_angle.x) || !std::isfinite(a.m_angle.y) || !std::isfinite(a.m_angle.z) ||
        a.m_model != b.m_model || a.m_anim != b.m_anim || a.m_properties != b.m_properties ||
        a.m_lights != b.m_lights)
        return false;
    for (int i = 0; i < kSnapshotItems; ++i)
        if (a.m_itemModel[i] != b.m_itemModel[i] || a.m_itemAnim[i] != b.m_itemAnim[i])
            return false;
    return true;
}

// Stores the fields the bits name into the record.
inline void StoreSnapValues(tSnapEntityRecord& record, const tSnapValues& v, uint16_t bits)
{
    if (bits & UPDATE_POSITION)
        record.m_pos = v.m_pos;
    if (bits & UPDATE_ANGLE)
        record.m_angle = v.m_angle;
    if (bits & UPDATE_MODEL)
        record.m_model = v.m_model;
    if (bits & UPDATE_ANIMATION)
        record.m_anim = v.m_anim;
    if (bits & UPDATE_PROPERTIES)
        record.m_properties = v.m_properties;
    if (bits & UPDATE_LIGHTS)
        record.m_lights = v.m_lights;
    for (int i = 0; i < kSnapshotItems; ++i)
    {
        if (bits & (UPDATE_ITEM1_MODEL << (2 * i)))
            record.m_itemModel[i] = v.m_itemModel[i];
        if (bits & (UPDATE_ITEM1_ANIM << (2 * i)))
            record.m_itemAnim[i] = v.m_itemAnim[i];
    }
}

// The bits with UPDATE_HIGHBITS set when any bit above 0xFF is.
inline uint16_t WithHighBits(uint16_t bits)
{
    return (bits & 0xFF00) ? uint16_t(bits | UPDATE_HIGHBITS) : uint16_t(bits & ~UPDATE_HIGHBITS);
}

// The largest record: slot, bits, the longest class name the reader keeps, every value field
// and 255 bones.
inline constexpr int kMaxSnapRecordBytes =
    4 + kSnapshotClassNameMax + 1 + 12 + 6 + 3 + 1 + 2 + 1 + 1 + kMaxSnapshotBones * 18 + 9;

// Writes one record (slot, bits and the fields the bits name) into out, which holds at least
// kMaxSnapRecordBytes; the number of bytes written. A class name longer than the reader keeps
// is cut. With UPDATE_BONES, boneCount bones follow (0 to 255).
int WriteSnapRecord(uint8_t* out, uint16_t slot, uint16_t bits, const char* className,
                    const tSnapValues& values, const tBoneRecord* bones, int boneCount);

// One record as read.
struct tSnapRecordIn
{
    uint16_t m_slot = kSnapshotEnd;
    uint16_t m_bits = 0;
    char m_className[kSnapshotClassNameMax + 1] = {};
    tSnapValues m_values;
    int m_boneCount = 0;
};

// Reads the slot; at the terminator (or a slot that is not all there) returns false and reads
// nothing more. Else reads the bits and every field they name into the record and the bones into
// the scratch array (kMaxSnapshotBones records). Missing fields read as the handlers' defaults:
// bits 0, model 0xFFFF and byte 0, animation 0, properties 0, lights 255, bone count 0, an
// attachment model 0xFFFF and its byte 0.
bool ReadSnapRecord(cGameMsgReader& reader, tSnapRecordIn& record, tBoneRecord* bones);

// ---- the other messages of the per-frame family ----

// 55: the observer's bits (1 position, 2 angles) and the present fields.
void WriteObserverDataMsg(cGameMsgWriter& out, uint8_t bits, const cVector3& pos,
                          const cVector3& angles);

// 15: the client data of the player; every field as the bits name it.
struct tClientData
{
    float m_headHeight = 0;
    uint16_t m_weaponModel = kNoModelIndex;
    uint8_t m_weaponAnim = 255;
    uint8_t m_playerBits = 0; // the player block's sub-bits
    uint16_t m_shotsLeft = 0;
    uint8_t m_ammoKind = 0;
    uint8_t m_clips = 0;
    uint8_t m_healthPercent = 0; // bit 7: exhausted
    uint8_t m_eyeBits = 0;
    float m_bombClock = -1;
    uint8_t m_armorType = 0;
    uint8_t m_shellKind = 0;
    uint8_t m_weaponType = 0xFF;
    uint8_t m_fireMode = 0;
    float m_recoil = 0;
    uint8_t m_zoomKind = 0;
    float m_zoomLevel = 0;
};
// Bits of message 15 and of its player block.
enum eClientDataBits : uint8_t
{
    CLDATA_HEAD_HEIGHT = 0x01,
    CLDATA_WEAPON_MODEL = 0x02,
    CLDATA_WEAPON_ANIM = 0x04,
    CLDATA_PLAYER = 0x08,
    CLDATA_WEAPON_TYPE = 0x10,
    CLDATA_FIRE_MODE = 0x20,
    CLDATA_RECOIL = 0x40,
    CLDATA_ZOOM = 0x80,
};
enum ePlayerDataBits : uint8_t
{
    PLDATA_SHOTS = 0x01,
    PLDATA_AMMO_KIND = 0x02,
    PLDATA_CLIPS = 0x04,
    PLDATA_HEALTH = 0x08,
    PLDATA_EYE = 0x10,
    PLDATA_BOMB_CLOCK = 0x20,
    PLDATA_ARMOR = 0x40,
    PLDATA_SHELL = 0x80,
};
void WriteClientDataMsg(cGameMsgWriter& out, uint8_t bits, const tClientData& data);
// Reads the bits (255 when short) and the present fields after the type byte; a field that is
// not there reads as 0 for every float, the shots, the sub-bits, the fire mode and the zoom kind,
// 0xFFFF for the weapon model, 255 for the other bytes. Returns the bits.
uint8_t ReadClientDataMsg(cGameMsgReader& in, tClientData& data);
