/*
 * Turns snapshot entity records and the per-frame client messages into bytes and back. A record's
 * bits decide which fields are present, and writer and reader test them in the same order, because
 * nothing on the wire marks where a field starts. A field added or moved on one side must
 * therefore change on the other too. The reset functions mark a client's stored values as never
 * sent.
 */
#include "game/SnapshotRecord.h"

#include <cmath>
#include <cstddef>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// The per-client store.

void ResetSnapRecord(tSnapEntityRecord& record)
{
    const float since = record.m_visibleSince;
    // The fill also covers m_pad, which StoreSnapValues never writes, so IsResetSnapRecord can
    // compare straight across it. The counters and the visible time are overwritten as well and
    // must be set afterwards.
    memset(&record, 0xCD, sizeof record);
    record.m_sends = 0;
    record.m_classSent = 0;
    record.m_visibleSince = since;
}

bool IsResetSnapRecord(const tSnapEntityRecord& record)
{
    tSnapEntityRecord reset;
    memset(&reset, 0xCD, sizeof reset);
    // Compares the 44 bytes from m_pos (offset 8) up to m_visibleSince (offset 52). The counters
    // and the time are left out because a reset does not leave the fill in them.
    return memcmp(&record.m_pos, &reset.m_pos,
                  offsetof(tSnapEntityRecord, m_visibleSince) -
                      offsetof(tSnapEntityRecord, m_pos)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Writing a record.

namespace
{
// Appends to a buffer that the caller must have made large enough beforehand. memcpy keeps the
// writes valid when a class name leaves m_at at an odd address; numbers go out in the machine's
// own byte order.
class cRawWriter
{
public:
    explicit cRawWriter(uint8_t* out) : m_out(out), m_at(out) {}
    void U8(uint8_t v) { *m_at++ = v; }
    void U16(uint16_t v)
    {
        memcpy(m_at, &v, 2);
        m_at += 2;
    }
    void F32(float v)
    {
        memcpy(m_at, &v, 4);
        m_at += 4;
    }
    void Vec(const cVector3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Angles(const cVector3& v)
    {
        U16(AngleToWire(v.x));
        U16(AngleToWire(v.y));
        U16(AngleToWire(v.z));
    }
    // Writes at most max characters plus the terminator; a null text becomes a single zero byte.
    // For a class name that is up to 1025 bytes, the size of the reader's m_className.
    void Text(const char* text, int max)
    {
        int n = 0;
        if (text)
            while (n < max && text[n])
                ++n;
        memcpy(m_at, text ? text : "", size_t(n));
        m_at += n;
        *m_at++ = 0;
    }
    int Size() const { return int(m_at - m_out); }

private:
    uint8_t* m_out;
    uint8_t* m_at;
};
} // namespace

// The bits go out as given, so the caller applies WithHighBits first. Position and lights, for
// example, make 0x0181 and a record of 2 + 2 + 12 + 1 = 17 bytes.
int WriteSnapRecord(uint8_t* out, uint16_t slot, uint16_t bits, const char* className,
                    const tSnapValues& v, const tBoneRecord* bones, int boneCount)
{
    cRawWriter w(out);
    w.U16(slot);
    w.U16(bits);
    if (bits & UPDATE_CLASS)
        w.Text(className, kSnapshotClassNameMax);
    if (bits & UPDATE_POSITION)
        w.Vec(v.m_pos);
    if (bits & UPDATE_ANGLE)
        w.Angles(v.m_angle);
    if (bits & UPDATE_MODEL)
    {
        w.U16(v.m_model);
        w.U8(v.m_modelByte);
    }
    if (bits & UPDATE_ANIMATION)
        w.U8(uint8_t(v.m_anim));
    if (bits & UPDATE_PROPERTIES)
        w.U16(v.m_properties);
    if (bits & UPDATE_LIGHTS)
        w.U8(v.m_lights);
    if (bits & UPDATE_BONES)
    {
        // The count byte is written even without bones, since the reader expects it whenever
        // UPDATE_BONES is set. A count of 300 is cut to 255, the most a byte holds.
        const int count = bones && boneCount > 0
                              ? (boneCount > kMaxSnapshotBones ? kMaxSnapshotBones : boneCount)
                              : 0;
        w.U8(uint8_t(count));
        for (int i = 0; i < count; ++i)
        {
            w.Vec(bones[i].m_pos);
            w.Angles(bones[i].m_angles);
        }
    }
    // Each attachment has two neighbouring bits: for i = 2 the shift by 4 turns 0x0400 into 0x4000
    // and 0x0800 into 0x8000.
    for (int i = 0; i < kSnapshotItems; ++i)
    {
        if (bits & (UPDATE_ITEM1_MODEL << (2 * i)))
            w.U16(v.m_itemModel[i]);
        if (bits & (UPDATE_ITEM1_ANIM << (2 * i)))
            w.U8(uint8_t(v.m_itemAnim[i]));
    }
    return w.Size();
}

// ---------------------------------------------------------------------------------------------
// Reading a record.

namespace
{
cVector3 ReadAngles(cGameMsgReader& in, const cVector3& current)
{
    cVector3 out = current;
    // Separate statements fix the order x, y, z; as arguments of one call the reads could run in
    // any order.
    out.x = AngleFromWire(in.ReadU16(0));
    out.y = AngleFromWire(in.ReadU16(0));
    out.z = AngleFromWire(in.ReadU16(0));
    return out;
}
} // namespace

bool ReadSnapRecord(cGameMsgReader& in, tSnapRecordIn& r, tBoneRecord* bones)
{
    r.m_slot = in.ReadU16(kSnapshotEnd);
    if (r.m_slot == kSnapshotEnd)
        return false;
    r.m_bits = in.ReadU16(0);
    r.m_className[0] = 0;
    r.m_boneCount = 0;
    tSnapValues& v = r.m_values;
    // Clears what an earlier record left in r. A field whose bit is clear then holds a default,
    // not the entity's present value, so callers must check m_bits before using it.
    v = tSnapValues();
    const uint16_t bits = r.m_bits;
    if (bits & UPDATE_CLASS)
        in.ReadString(r.m_className, sizeof r.m_className);
    if (bits & UPDATE_POSITION)
        v.m_pos = in.ReadVec3(cVector3(0, 0, 0));
    if (bits & UPDATE_ANGLE)
        v.m_angle = ReadAngles(in, cVector3(0, 0, 0));
    if (bits & UPDATE_MODEL)
    {
        v.m_model = in.ReadU16(kNoModelIndex);
        v.m_modelByte = in.ReadU8(0);
    }
    if (bits & UPDATE_ANIMATION)
        v.m_anim = in.ReadU8(0);
    if (bits & UPDATE_PROPERTIES)
        v.m_properties = in.ReadU16(0);
    if (bits & UPDATE_LIGHTS)
        v.m_lights = in.ReadU8(255);
    if (bits & UPDATE_BONES)
    {
        const int count = in.ReadU8(0);
        for (int i = 0; i < count; ++i)
        {
            tBoneRecord bone;
            bone.m_pos = in.ReadVec3(cVector3(0, 0, 0));
            bone.m_angles = ReadAngles(in, cVector3(0, 0, 0));
            // Stops at the first bone that is cut short: a count of 200 with three whole bones
            // behind it gives m_boneCount 3. With a null array the bones are still consumed and
            // counted.
            if (!in.LastWhole())
                break;
            if (bones)
                bones[r.m_boneCount] = bone;
            ++r.m_boneCount;
        }
    }
    for (int i = 0; i < kSnapshotItems; ++i)
    {
        if (bits & (UPDATE_ITEM1_MODEL << (2 * i)))
            v.m_itemModel[i] = in.ReadU16(kNoModelIndex);
        if (bits & (UPDATE_ITEM1_ANIM << (2 * i)))
            v.m_itemAnim[i] = in.ReadU8(0);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Messages 55 and 15.

void WriteObserverDataMsg(cGameMsgWriter& out, uint8_t bits, const cVector3& pos,
                          const cVector3& angles)
{
    out.WriteU8(SvMsg_ObserverData);
    out.WriteU8(bits);
    if (bits & 1)
        out.WriteVec3(pos);
    if (bits & 2)
    {
        out.WriteU16(AngleToWire(angles.x));
        out.WriteU16(AngleToWire(angles.y));
        out.WriteU16(AngleToWire(angles.z));
    }
}

// The argument picks the outer fields, but those of the player block come from d.m_playerBits, so
// a caller sending CLDATA_PLAYER has to set both.
void WriteClientDataMsg(cGameMsgWriter& out, uint8_t bits, const tClientData& d)
{
    out.WriteU8(SvMsg_ClientData);
    out.WriteU8(bits);
    if (bits & CLDATA_HEAD_HEIGHT)
        out.WriteFloat(d.m_headHeight);
    if (bits & CLDATA_WEAPON_MODEL)
        out.WriteU16(d.m_weaponModel);
    if (bits & CLDATA_WEAPON_ANIM)
        out.WriteU8(d.m_weaponAnim);
    if (bits & CLDATA_PLAYER)
    {
        const uint8_t sub = d.m_playerBits;
        out.WriteU8(sub);
        if (sub & PLDATA_SHOTS)
            out.WriteU16(d.m_shotsLeft);
        if (sub & PLDATA_AMMO_KIND)
            out.WriteU8(d.m_ammoKind);
        if (sub & PLDATA_CLIPS)
            out.WriteU8(d.m_clips);
        if (sub & PLDATA_HEALTH)
            out.WriteU8(d.m_healthPercent);
        if (sub & PLDATA_EYE)
            out.WriteU8(d.m_eyeBits);
        if (sub & PLDATA_BOMB_CLOCK)
            out.WriteFloat(d.m_bombClock);
        if (sub & PLDATA_ARMOR)
            out.WriteU8(d.m_armorType);
        if (sub & PLDATA_SHELL)
            out.WriteU8(d.m_shellKind);
    }
    if (bits & CLDATA_WEAPON_TYPE)
        out.WriteU8(d.m_weaponType);
    if (bits & CLDATA_FIRE_MODE)
        out.WriteU8(d.m_fireMode);
    if (bits & CLDATA_RECOIL)
        out.WriteFloat(d.m_recoil);
    if (bits & CLDATA_ZOOM)
    {
        out.WriteU8(d.m_zoomKind);
        out.WriteFloat(d.m_zoomLevel);
    }
}

// Assigns just the fields the bits name and leaves the rest of d as it was, unlike ReadSnapRecord,
// which starts from defaults. The type byte must already have been read.
uint8_t ReadClientDataMsg(cGameMsgReader& in, tClientData& d)
{
    // A message that ends here names every field, and each reads as its default. The sub-bits then
    // read as 0, so the shots, health and the rest of that block stay untouched.
    const uint8_t bits = in.ReadU8(255);
    if (bits & CLDATA_HEAD_HEIGHT)
        d.m_headHeight = in.ReadFloat(0);
    if (bits & CLDATA_WEAPON_MODEL)
        d.m_weaponModel = in.ReadU16(0xFFFF);
    if (bits & CLDATA_WEAPON_ANIM)
        d.m_weaponAnim = in.ReadU8(255);
    if (bits & CLDATA_PLAYER)
    {
        const uint8_t sub = in.ReadU8(0);
        d.m_playerBits = sub;
        if (sub & PLDATA_SHOTS)
            d.m_shotsLeft = in.ReadU16(0);
        if (sub & PLDATA_AMMO_KIND)
            d.m_ammoKind = in.ReadU8(255);
        if (sub & PLDATA_CLIPS)
            d.m_clips = in.ReadU8(255);
        if (sub & PLDATA_HEALTH)
            d.m_healthPercent = in.ReadU8(255);
        if (sub & PLDATA_EYE)
            d.m_eyeBits = in.ReadU8(255);
        if (sub & PLDATA_BOMB_CLOCK)
            d.m_bombClock = in.ReadFloat(0);
        if (sub & PLDATA_ARMOR)
            d.m_armorType = in.ReadU8(255);
        if (sub & PLDATA_SHELL)
            d.m_shellKind = in.ReadU8(255);
    }
    if (bits & CLDATA_WEAPON_TYPE)
        d.m_weaponType = in.ReadU8(255);
    if (bits & CLDATA_FIRE_MODE)
        d.m_fireMode = in.ReadU8(0);
    if (bits & CLDATA_RECOIL)
        d.m_recoil = in.ReadFloat(0);
    if (bits & CLDATA_ZOOM)
    {
        d.m_zoomKind = in.ReadU8(0);
        d.m_zoomLevel = in.ReadFloat(0);
    }
    // Tells the caller which fields of d are fresh. Without CLDATA_PLAYER in it, d.m_playerBits is
    // still that of an earlier message.
    return bits;
}
