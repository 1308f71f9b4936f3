#pragma once
// The 868-byte record of one physics object in a saved game: every number little-endian, ints
// 32-bit, floats 32-bit IEEE, vectors three floats, matrices nine floats row by row, no padding.
// The struct gives the layout (its offsets); the bytes are written and read field by field.

#include <cstddef>
#include <cstdint>

class cPhysicsObject;

struct tPhysForceFile
{
    int32_t m_id;
    float m_force[3];
    float m_point[3];
};
static_assert(sizeof(tPhysForceFile) == 28, "a force entry is 28 bytes");

struct tPhysObjectFile
{
    int32_t m_index;
    int32_t m_kind;
    float m_invMass;
    float m_pos[3];
    float m_orientation[9];
    float m_orientation2[9];
    float m_inertia[9];
    int32_t m_fly;
    float m_linVel[3];
    float m_angVel[3];
    int32_t m_nPermForces;
    tPhysForceFile m_permForces[4];
    int32_t m_nInstForces;
    tPhysForceFile m_instForces[16];
    float m_torque[3];
    int32_t m_isPlayer;
    float m_params[8]; // ForwardSpeed, BackwardSpeed, StrafeSpeed, JumpSpeed, RunCoef,
                       // StrafeRunCoef, OnAirCoef, CrouchCoef
    float m_colModelAxes[9];
    float m_dimensions[3];
    float m_restitCoef;
    float m_frictionCoef;
    float m_normalSpinDamp;
    float m_rollDamp;
    int32_t m_userForceId;
    int32_t m_gravityForceId;
    int32_t m_moverForceId;
    int32_t m_active;
    int32_t m_testColisions;
    int32_t m_solveColisions;
    int32_t m_ignoreColisions;
};
inline constexpr size_t kPhysObjectRecordSize = 868;
static_assert(sizeof(tPhysObjectFile) == kPhysObjectRecordSize, "the object record is 868 bytes");
static_assert(offsetof(tPhysObjectFile, m_kind) == 4 && offsetof(tPhysObjectFile, m_invMass) == 8 &&
                  offsetof(tPhysObjectFile, m_pos) == 12 &&
                  offsetof(tPhysObjectFile, m_orientation) == 24 &&
                  offsetof(tPhysObjectFile, m_orientation2) == 60 &&
                  offsetof(tPhysObjectFile, m_inertia) == 96 &&
                  offsetof(tPhysObjectFile, m_fly) == 132 &&
                  offsetof(tPhysObjectFile, m_linVel) == 136 &&
                  offsetof(tPhysObjectFile, m_angVel) == 148,
              "record offsets, first part");
static_assert(offsetof(tPhysObjectFile, m_nPermForces) == 160 &&
                  offsetof(tPhysObjectFile, m_permForces) == 164 &&
                  offsetof(tPhysObjectFile, m_nInstForces) == 276 &&
                  offsetof(tPhysObjectFile, m_instForces) == 280 &&
                  offsetof(tPhysObjectFile, m_torque) == 728 &&
                  offsetof(tPhysObjectFile, m_isPlayer) == 740 &&
                  offsetof(tPhysObjectFile, m_params) == 744 &&
                  offsetof(tPhysObjectFile, m_colModelAxes) == 776 &&
                  offsetof(tPhysObjectFile, m_dimensions) == 812,
              "record offsets, middle");
static_assert(offsetof(tPhysObjectFile, m_restitCoef) == 824 &&
                  offsetof(tPhysObjectFile, m_frictionCoef) == 828 &&
                  offsetof(tPhysObjectFile, m_normalSpinDamp) == 832 &&
                  offsetof(tPhysObjectFile, m_rollDamp) == 836 &&
                  offsetof(tPhysObjectFile, m_userForceId) == 840 &&
                  offsetof(tPhysObjectFile, m_gravityForceId) == 844 &&
                  offsetof(tPhysObjectFile, m_moverForceId) == 848 &&
                  offsetof(tPhysObjectFile, m_active) == 852 &&
                  offsetof(tPhysObjectFile, m_testColisions) == 856 &&
                  offsetof(tPhysObjectFile, m_solveColisions) == 860 &&
                  offsetof(tPhysObjectFile, m_ignoreColisions) == 864,
              "record offsets, last part");

// The record of an object, in file bytes.
void FillPhysObjectRecord(cPhysicsObject* object, uint8_t* record);
// 1 when the record may be applied to a fresh object of the kind: the same kind, finite floats,
// force ids within the table, and for a mover dimensions that make a shape.
int CheckPhysObjectRecord(const uint8_t* record, int expectedKind);
// The slot the object had (offset 0).
int PhysObjectRecordIndex(const uint8_t* record);
// Applies a checked record to a fresh object of its kind: the object's own fields only.
void ApplyPhysObjectRecord(cPhysicsObject* object, const uint8_t* record);
// Sets the movement speeds every object shares (ForwardSpeed and its siblings) from a checked
// record; a reader applies them only once whatever holds the record has been accepted.
void ApplyPhysObjectRecordSpeeds(const uint8_t* record);
