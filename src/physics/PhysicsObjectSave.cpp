// cPhysicsObject: the 868-byte record of one object in a saved game, written and read field by
// field in little-endian order through a file-record struct.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/FileManager.h"
#include "physics/PhysCilinder.h"
#include "physics/PhysObj.h"
#include "physics/PhysParalelipiped.h"
#include "physics/PhysSphere.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsObjectRecord.h"
#include "platform/Path.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
// Little-endian byte order whatever the host.
void PutU32(uint8_t* p, uint32_t v)
{
    // The casts keep the low eight bits of each shifted value, so 868 (0x364) is stored as the hex
    // bytes 64 03 00 00.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t GetU32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before the shift. A plain uint8_t would be promoted to int,
    // and a top byte of 0x80 or more shifted by 24 would run into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutF(uint8_t* p, float f)
{
    uint32_t v;
    // The bits are copied with memcpy because reading a float through a uint32_t pointer would
    // break the aliasing rules.
    memcpy(&v, &f, 4);
    PutU32(p, v);
}

float GetF(const uint8_t* p)
{
    const uint32_t v = GetU32(p);
    float f;
    memcpy(&f, &v, 4);
    return f;
}

// Field offsets of the record.
#define ZR_AT(field) offsetof(tPhysObjectFile, field)

void PutVec(uint8_t* p, const cVector3& v)
{
    PutF(p, v.x);
    PutF(p + 4, v.y);
    PutF(p + 8, v.z);
}

cVector3 GetVec(const uint8_t* p)
{
    return cVector3(GetF(p), GetF(p + 4), GetF(p + 8));
}

void PutMat(uint8_t* p, const cMatrix3& m)
{
    // Element (r, c) lies at byte 4 * (3 * r + c), so row 1, column 2 is at byte 20. GetMat uses
    // the same formula and the two must change together.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            PutF(p + 4 * (3 * r + c), m.m[r][c]);
}

cMatrix3 GetMat(const uint8_t* p)
{
    cMatrix3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = GetF(p + 4 * (3 * r + c));
    return m;
}

// Packs one 28-byte entry with the id at 0, the force at 4 and the point at 16, matching
// tPhysForceFile. GetForceEntry reads the same three offsets.
void PutForce(uint8_t* p, const tPhysForce& f)
{
    PutU32(p, uint32_t(f.m_id));
    PutVec(p + 4, f.m_force);
    PutVec(p + 16, f.m_point);
}

tPhysForce GetForceEntry(const uint8_t* p)
{
    return tPhysForce{int32_t(GetU32(p)), GetVec(p + 4), GetVec(p + 16)};
}

// Every float of the record is finite: a NaN position or force would spread to every body the
// object touches.
bool RecordFloatsFinite(const uint8_t* r)
{
    // Tests the floats in the half-open byte range [from, to). The integer fields have to stay
    // outside the ranges, since a stored -1 has all bits set and would read as a NaN.
    auto finiteRange = [&](size_t from, size_t to)
    {
        for (size_t o = from; o < to; o += 4)
            if (!std::isfinite(GetF(r + o)))
                return false;
        return true;
    };
    if (!finiteRange(ZR_AT(m_invMass), ZR_AT(m_fly)) ||
        !finiteRange(ZR_AT(m_linVel), ZR_AT(m_nPermForces)) ||
        !finiteRange(ZR_AT(m_torque), ZR_AT(m_isPlayer)) ||
        !finiteRange(ZR_AT(m_params), ZR_AT(m_userForceId)))
        return false;
    // The range skips the id that opens each entry: entry 1 of m_permForces starts at 164 + 28 =
    // 192, so bytes 196 to 219 are tested. Slots beyond the stored count are tested too, because
    // ApplyPhysObjectRecord copies the whole table.
    for (int i = 0; i < kPhysMaxPermForces; ++i)
        if (!finiteRange(ZR_AT(m_permForces) + 28 * i + 4, ZR_AT(m_permForces) + 28 * i + 28))
            return false;
    for (int i = 0; i < kPhysMaxInstForces; ++i)
        if (!finiteRange(ZR_AT(m_instForces) + 28 * i + 4, ZR_AT(m_instForces) + 28 * i + 28))
            return false;
    return true;
}

// Accepts -1 besides the slot numbers 0 to kPhysMaxPermForces - 1.
bool ValidForceId(int32_t id)
{
    return id >= -1 && id < kPhysMaxPermForces;
}
} // namespace

// Needs an object with a body, which is used unchecked, and a buffer of at least
// kPhysObjectRecordSize bytes. Values are gathered from the object and from its m_body, and
// neither is changed.
void FillPhysObjectRecord(cPhysicsObject* o, uint8_t* r)
{
    const cPhysObj* b = o->m_body;
    // Clearing first means that a field added to the layout but not yet written below is stored as
    // zeros, not as leftover memory.
    memset(r, 0, kPhysObjectRecordSize);
    PutU32(r + ZR_AT(m_index), uint32_t(b->m_index));
    PutU32(r + ZR_AT(m_kind), uint32_t(o->m_kind));
    PutF(r + ZR_AT(m_invMass), b->m_invMass);
    PutVec(r + ZR_AT(m_pos), b->m_pos);
    PutMat(r + ZR_AT(m_orientation), b->m_orientation);
    PutMat(r + ZR_AT(m_orientation2), b->m_orientation2);
    PutMat(r + ZR_AT(m_inertia), b->m_inertia);
    PutU32(r + ZR_AT(m_fly), uint32_t(o->m_fly));
    PutVec(r + ZR_AT(m_linVel), b->m_linVel);
    PutVec(r + ZR_AT(m_angVel), b->m_angVel);
    PutU32(r + ZR_AT(m_nPermForces), uint32_t(b->m_nPermForces));
    // All slots are written, used or not, which keeps the record at its fixed size.
    // kPhysMaxPermForces has to match the 4 entries of the layout: a fifth would land on
    // m_nInstForces at 276.
    for (int i = 0; i < kPhysMaxPermForces; ++i)
        PutForce(r + ZR_AT(m_permForces) + 28 * i, b->m_permForces[i]);
    PutU32(r + ZR_AT(m_nInstForces), uint32_t(b->m_nInstForces));
    for (int i = 0; i < kPhysMaxInstForces; ++i)
        PutForce(r + ZR_AT(m_instForces) + 28 * i, b->m_instForces[i]);
    PutVec(r + ZR_AT(m_torque), b->m_torque);
    PutU32(r + ZR_AT(m_isPlayer), uint32_t(b->m_isPlayer));
    // These are static members, so each record carries a copy of the same shared values. The
    // position gives the meaning: JumpSpeed, at index 3, goes to byte 744 + 12 = 756.
    const float params[8] = {cPhysicsObject::ForwardSpeed, cPhysicsObject::BackwardSpeed,
                             cPhysicsObject::StrafeSpeed,  cPhysicsObject::JumpSpeed,
                             cPhysicsObject::RunCoef,      cPhysicsObject::StrafeRunCoef,
                             cPhysicsObject::OnAirCoef,    cPhysicsObject::CrouchCoef};
    for (int i = 0; i < 8; ++i)
        PutF(r + ZR_AT(m_params) + 4 * i, params[i]);
    PutMat(r + ZR_AT(m_colModelAxes), b->m_colModelAxes);
    PutVec(r + ZR_AT(m_dimensions), o->m_dimensions);
    PutF(r + ZR_AT(m_restitCoef), b->m_restitCoef);
    PutF(r + ZR_AT(m_frictionCoef), b->m_frictionCoef);
    PutF(r + ZR_AT(m_normalSpinDamp), b->m_normalSpinDamp);
    PutF(r + ZR_AT(m_rollDamp), b->m_rollDamp);
    PutU32(r + ZR_AT(m_userForceId), uint32_t(b->m_userForceId));
    PutU32(r + ZR_AT(m_gravityForceId), uint32_t(b->m_gravityForceId));
    PutU32(r + ZR_AT(m_moverForceId), uint32_t(b->m_moverForceId));
    PutU32(r + ZR_AT(m_active), uint32_t(b->m_active));
    PutU32(r + ZR_AT(m_testColisions), uint32_t(o->m_testColisions));
    PutU32(r + ZR_AT(m_solveColisions), uint32_t(o->m_solveColisions));
    PutU32(r + ZR_AT(m_ignoreColisions), uint32_t(o->m_ignoreColisions));
}

// Only reads the bytes, so a refused record leaves everything as it was. ApplyPhysObjectRecord
// repeats none of these tests and relies on them having passed.
int CheckPhysObjectRecord(const uint8_t* r, int expectedKind)
{
    if (int32_t(GetU32(r + ZR_AT(m_kind))) != expectedKind)
        return 0;
    if (!RecordFloatsFinite(r))
        return 0;
    for (size_t at : {ZR_AT(m_userForceId), ZR_AT(m_gravityForceId), ZR_AT(m_moverForceId)})
        if (!ValidForceId(int32_t(GetU32(r + at))))
            return 0;
    const int32_t nPerm = int32_t(GetU32(r + ZR_AT(m_nPermForces)));
    const int32_t nInst = int32_t(GetU32(r + ZR_AT(m_nInstForces)));
    // The upper bounds are inclusive here, unlike the one for force ids, because a full table is
    // legal.
    if (nPerm < 0 || nPerm > kPhysMaxPermForces || nInst < 0 || nInst > kPhysMaxInstForces)
        return 0;
    // All nine elements have to be zero or more, those off the diagonal included.
    for (int i = 0; i < 9; ++i)
    {
        const float v = GetF(r + ZR_AT(m_inertia) + 4 * size_t(i));
        if (!std::isfinite(v) || v < 0.0f)
            return 0;
    }
    // A mover goes back into the world through its dimensions: they must make a shape.
    if (expectedKind == 2)
    {
        const cVector3 d = GetVec(r + ZR_AT(m_dimensions));
        // Only x has to be above zero: (0.5, 0, 0) passes and (0, 1, 1) is refused.
        if (!(d.x > 0.0f && d.y >= 0.0f && d.z >= 0.0f))
            return 0;
    }
    return 1;
}

int PhysObjectRecordIndex(const uint8_t* r)
{
    return int32_t(GetU32(r + ZR_AT(m_index)));
}

// Copies the plain values first and then does the steps that build on them: the shape's sizes, the
// activation and the inverse inertia.
void ApplyPhysObjectRecord(cPhysicsObject* o, const uint8_t* r)
{
    GUARD("cPhysicsObject::ApplyRecord");
    cPhysObj* b = o->m_body;
    b->m_index = int32_t(GetU32(r + ZR_AT(m_index)));
    o->m_kind = int32_t(GetU32(r + ZR_AT(m_kind)));
    b->m_invMass = GetF(r + ZR_AT(m_invMass));
    b->m_pos = GetVec(r + ZR_AT(m_pos));
    b->m_orientation = GetMat(r + ZR_AT(m_orientation));
    b->m_orientation2 = GetMat(r + ZR_AT(m_orientation2));
    b->m_linVel = GetVec(r + ZR_AT(m_linVel));
    b->m_angVel = GetVec(r + ZR_AT(m_angVel));
    o->m_fly = int32_t(GetU32(r + ZR_AT(m_fly)));
    o->m_dimensions = GetVec(r + ZR_AT(m_dimensions));
    b->m_colModelAxes = GetMat(r + ZR_AT(m_colModelAxes));
    b->m_isPlayer = int32_t(GetU32(r + ZR_AT(m_isPlayer)));
    b->m_restitCoef = GetF(r + ZR_AT(m_restitCoef));
    b->m_frictionCoef = GetF(r + ZR_AT(m_frictionCoef));
    b->m_normalSpinDamp = GetF(r + ZR_AT(m_normalSpinDamp));
    b->m_rollDamp = GetF(r + ZR_AT(m_rollDamp));
    b->m_torque = GetVec(r + ZR_AT(m_torque));
    b->m_userForceId = int32_t(GetU32(r + ZR_AT(m_userForceId)));
    b->m_gravityForceId = int32_t(GetU32(r + ZR_AT(m_gravityForceId)));
    b->m_moverForceId = int32_t(GetU32(r + ZR_AT(m_moverForceId)));
    o->m_testColisions = int32_t(GetU32(r + ZR_AT(m_testColisions)));
    o->m_solveColisions = int32_t(GetU32(r + ZR_AT(m_solveColisions)));
    o->m_ignoreColisions = int32_t(GetU32(r + ZR_AT(m_ignoreColisions)));
    for (int i = 0; i < kPhysMaxPermForces; ++i)
        b->m_permForces[i] = GetForceEntry(r + ZR_AT(m_permForces) + 28 * i);
    for (int i = 0; i < kPhysMaxInstForces; ++i)
        b->m_instForces[i] = GetForceEntry(r + ZR_AT(m_instForces) + 28 * i);
    // The counts, the inertia and the shape's sizes come back too: without them a force added
    // by the owner is restored but never summed, and a loaded crate turns with the inertia of
    // the default 2-unit box.
    b->m_nPermForces = int32_t(GetU32(r + ZR_AT(m_nPermForces)));
    b->m_nInstForces = int32_t(GetU32(r + ZR_AT(m_nInstForces)));
    b->m_inertia = GetMat(r + ZR_AT(m_inertia));
    const cVector3& d = o->m_dimensions;
    // m_kind now holds the record's value, and the casts rely on the body really being of that
    // class. This is why the record's kind must have been compared with the object's beforehand:
    // with a wrong one the sizes would be written into a body of another class.
    switch (o->m_kind)
    {
    case 4:
        static_cast<cPhysParalelipiped*>(b)->m_halfSize = d;
        break;
    case 5:
        // The radius comes from x and half the height from y, so (0.5, 1, 0) gives a cylinder 2
        // units high; z plays no part.
        static_cast<cPhysCilinder*>(b)->m_radius = d.x;
        static_cast<cPhysCilinder*>(b)->m_halfHeight = d.y;
        break;
    case 6:
        static_cast<cPhysSphere*>(b)->m_radius = d.x;
        break;
    default:
        break;
    }
    // The stored flag is not copied into the body. A nonzero one goes through ForceActivateObject,
    // while zero makes no call and leaves the activity of the fresh object alone.
    if (GetU32(r + ZR_AT(m_active)) != 0)
        o->ForceActivateObject();
    // Called once the mass, the orientation and the inertia are in place, so that whatever it
    // derives from them comes from the loaded values.
    b->SetInvInertia();
    o->m_commandApplied = 1;
    UNGUARD;
}

void ApplyPhysObjectRecordSpeeds(const uint8_t* r)
{
    // The order must match the params array in FillPhysObjectRecord. All eight are floats, so a
    // swapped pair would still compile and quietly exchange two values.
    float* params[8] = {&cPhysicsObject::ForwardSpeed, &cPhysicsObject::BackwardSpeed,
                        &cPhysicsObject::StrafeSpeed,  &cPhysicsObject::JumpSpeed,
                        &cPhysicsObject::RunCoef,      &cPhysicsObject::StrafeRunCoef,
                        &cPhysicsObject::OnAirCoef,    &cPhysicsObject::CrouchCoef};
    for (int i = 0; i < 8; ++i)
        *params[i] = GetF(r + ZR_AT(m_params) + 4 * i);
}

#undef ZR_AT

// With a file, the record goes in at the current position and the file stays open for the caller.
// The result is 1 only when the whole record was accepted; a short write gives 0.
int cPhysicsObject::Save(FILE* file)
{
    GUARD("cPhysicsObject::Save");
    uint8_t record[kPhysObjectRecordSize];
    FillPhysObjectRecord(this, record);
    if (file)
        return fwrite(record, kPhysObjectRecordSize, 1, file) == 1;
    // Without a file the record is appended to "save.phy" in the user's writable data folder
    // (never a drive path of another system).
    const std::string folder =
        g_fileManager && g_fileManager->GetUserFolder() && *g_fileManager->GetUserFolder()
            ? std::string(g_fileManager->GetUserFolder())
            : cFileManager::GetDefaultUserFolder();
    // An empty folder would turn the path into "/save.phy", at the root of the file system.
    if (folder.empty())
        return 0;
    // Append mode creates the file if needed and adds to what is there, so three calls add 3 * 868
    // = 2604 bytes. Binary mode keeps newline bytes from being translated on Windows.
    FILE* out = PathOpen((folder + "/save.phy").c_str(), "ab");
    if (!out)
        return 0;
    const int ok = fwrite(record, kPhysObjectRecordSize, 1, out) == 1;
    // fclose stands first in the expression so that the file is closed even after a failed write.
    // Its result counts too, because buffered bytes may only be written out at that point.
    return fclose(out) == 0 && ok;
    UNGUARD;
}

// The record is read and checked in full before the first field changes, so a failure leaves the
// object untouched, though the file position may have moved. m_kind must already be set, as the
// record is compared with it.
int cPhysicsObject::Load(FILE* file)
{
    GUARD("cPhysicsObject::Load");
    uint8_t record[kPhysObjectRecordSize];
    if (!file || fread(record, kPhysObjectRecordSize, 1, file) != 1)
        return 0;
    if (!CheckPhysObjectRecord(record, m_kind))
        return 0;
    ApplyPhysObjectRecord(this, record);
    // When several objects are loaded in turn, the speeds of the last record stay in force.
    ApplyPhysObjectRecordSpeeds(record);
    return 1;
    UNGUARD;
}

// Writes the kind as 4 bytes and then the record, 872 bytes in all. The kind comes first because
// the reader needs it to construct the object that takes the record.
int Save(cPhysicsObject* object, FILE* file)
{
    GUARD("Save");
    if (!object || !file)
        return 0;
    const int kind = object->m_body->m_geometricType;
    // A kind outside 0 to 4 is passed over: nothing is written and the result is still 1.
    if (kind < 0 || kind > 4)
        return 1;
    uint8_t k[4];
    PutU32(k, uint32_t(kind));
    if (fwrite(k, 4, 1, file) != 1)
        return 0;
    return object->Save(file);
    UNGUARD;
}

// Returns a new object that the caller owns, or null when the file is missing, too short or holds
// a record that is refused.
cPhysicsObject* Load(FILE* file)
{
    GUARD("Load");
    uint8_t k[4];
    if (!file || fread(k, 4, 1, file) != 1)
        return nullptr;
    const int kind = int32_t(GetU32(k));
    // Checked before the constructor sees it, since a damaged file can hold any 32-bit value here.
    if (kind < 0 || kind > 4)
        return nullptr;
    cPhysicsObject* object = SNEW cPhysicsObject(kind, 0);
    if (!object->Load(file))
    {
        // The null result gives the caller nothing to free, so the rejected object has to be
        // deleted here.
        SDELETE(object);
        return nullptr;
    }
    return object;
    UNGUARD;
}
