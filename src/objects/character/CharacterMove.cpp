// The character's movement: the movement frame, the directional and point-list movements, stop,
// lean, look and face, the jump phases with the landing sound, crouching, and the body
// animation of each move id.
#include "foundation/debug/Guard.h"
#include "foundation/io/FrameTime.h"
#include "model/Bone.h"
#include "model/MeshModel.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/ObjectVars.h"
#include "objects/character/CharacterInternal.h"
#include "physics/PhysObj.h"
#include "physics/PhysicsObject.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspTree.h"

#include <cmath>

namespace
{
// Move ids 1 to 80: the standing and the crouched animation (ids 1 to 9 have both).
const char* const kMoveNames[81][2] = {
    {nullptr, nullptr},
    {"idle", "idle_crouch"},
    {"walk", "walk_crouch"},
    {"walk_back", "walk_back_crouch"},
    {"run", "run_crouch"},
    {"run_back", "run_back_crouch"},
    {"strafe_left", "strafe_left_crouch"},
    {"strafe_right", "strafe_right_crouch"},
    {"run_strafe_left", "run_strafe_left_crouch"},
    {"run_strafe_right", "run_strafe_right_crouch"},
    {nullptr, nullptr},
    {"idle_unarmed", nullptr},
    {"walk_unarmed", nullptr},
    {"run_unarmed", nullptr},
    {"walk_back_unarmed", nullptr},
    {"run_back_unarmed", nullptr},
    {"idle_1", nullptr},
    {"idle_2", nullptr},
    {"idle_3", nullptr},
    {"idle_4", nullptr},
    {"idle_5", nullptr},
    {"idle_6", nullptr},
    {"idle_7", nullptr},
    {"idle_8", nullptr},
    {"idle_9", nullptr},
    {"idle_10", nullptr},
    {"fright_0", nullptr},
    {"fright_1", nullptr},
    {"fright_2", nullptr},
    {"fright_3", nullptr},
    {"fright_4", nullptr},
    {"fright_5", nullptr},
    {"fright_6", nullptr},
    {"fright_7", nullptr},
    {"fright_8", nullptr},
    {"fright_9", nullptr},
    {"fright_10", nullptr},
    {"fright_11", nullptr},
    {"conversation_1", nullptr},
    {"conversation_2", nullptr},
    {"conversation_3", nullptr},
    {"conversation_4", nullptr},
    {"conversation_5", nullptr},
    {"conversation_6", nullptr},
    {"conversation_7", nullptr},
    {"jump_prepare", nullptr},
    {"jump_up", nullptr},
    {"jump_pose", nullptr},
    {"jump_landed", nullptr},
    {"left_arm", nullptr},
    {"right_arm", nullptr},
    {"left_forearm", nullptr},
    {"right_forearm", nullptr},
    {"left_leg", nullptr},
    {"right_leg", nullptr},
    {"left_thigh", nullptr},
    {"right_thigh", nullptr},
    {"shoot_torso", nullptr},
    {"left_arm_loop", nullptr},
    {"right_arm_loop", nullptr},
    {"left_forearm_loop", nullptr},
    {"right_forearm_loop", nullptr},
    {"left_leg_loop", nullptr},
    {"right_leg_loop", nullptr},
    {"left_thigh_loop", nullptr},
    {"right_thigh_loop", nullptr},
    {"torso_loop", nullptr},
    {"death_head", nullptr},
    {"death_left_arm", nullptr},
    {"death_right_arm", nullptr},
    {"death_left_leg", nullptr},
    {"death_right_leg", nullptr},
    {"death_torso", nullptr},
    {"death_ref", nullptr},
    {"fright_12", nullptr},
    {"fright_13", nullptr},
    {"fright_14", nullptr},
    {"fright_15", nullptr},
    {"custom_1", nullptr},
    {"custom_2", nullptr},
    {"custom_3", nullptr},
};

// The unarmed ids of moves 1 to 5.
const int kUnarmedMove[6] = {0, 11, 12, 14, 13, 15};

// Crouch, SetMove and the name table all work on plain integer ids, so idle has to be the same
// number in the class and in the list below.
static_assert(cObjCharacter::kIdleMove == 1, "the stop's move is the idle move");

// Each value is a row index into kMoveNames, so moving a table row means changing the id here, and
// in kUnarmedMove too when an unarmed row moves.
enum
{
    MOVE_IDLE = 1,
    MOVE_WALK = 2,
    MOVE_WALK_BACK = 3,
    MOVE_RUN = 4,
    MOVE_RUN_BACK = 5,
    MOVE_STRAFE_LEFT = 6,
    MOVE_STRAFE_RIGHT = 7,
    MOVE_RUN_STRAFE_LEFT = 8,
    MOVE_RUN_STRAFE_RIGHT = 9,
    MOVE_JUMP_PREPARE = 45,
    MOVE_JUMP_UP = 46,
    MOVE_JUMP_POSE = 47,
};

float Clamp(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

// The rotation of a movement frame with the full pitch, yaw and roll (fly mode and ladders).
void FlyFrame(float pitchDeg, float yawDeg, float rollDeg, cMatrix3& f)
{
    // Angles arrive in degrees. With pitch and roll at zero the result equals the flat yaw frame
    // that AdjustMovementFrame builds, so switching between the two does not turn the axes.
    const float p = pitchDeg * kDegreesToRadians, y = yawDeg * kDegreesToRadians,
                r = rollDeg * kDegreesToRadians;
    const float sp = sinf(p), cp = cosf(p), sy = sinf(y), cy = cosf(y), sr = sinf(r), cr = cosf(r);
    f.m[0][0] = cr * cy + sr * sy * sp;
    f.m[0][1] = sr * cp;
    f.m[0][2] = sr * cy * sp - cr * sy;
    f.m[1][0] = cr * sy * sp - sr * cy;
    f.m[1][1] = cr * cp;
    f.m[1][2] = cr * cy * sp + sr * sy;
    // The third row is the forward direction. Roll does not enter it, so leaning does not change
    // the heading, and a positive pitch gives a negative y: 30 degrees of pitch at yaw 0 gives
    // about (0, -0.5, 0.87).
    f.m[2][0] = sy * cp;
    f.m[2][1] = -sp;
    f.m[2][2] = cy * cp;
}

cVector3 ForwardRow(const cMatrix3& f)
{
    return cVector3(f.m[2][0], f.m[2][1], f.m[2][2]);
}

// The shader of a model's first node that carries a mesh, depth first.
int FirstMeshShader(cBone* bone)
{
    if (!bone)
        return -1;
    // A mesh node without a mesh, or with a negative shader, does not end the search; its children
    // are still visited.
    if (cMeshModel* mesh = dynamic_cast<cMeshModel*>(bone))
        if (mesh->HasMesh() && mesh->GetShader() >= 0)
            return mesh->GetShader();
    for (int i = 0; i < bone->GetChildCount(); ++i)
    {
        const int shader = FirstMeshShader(bone->GetChild(i));
        if (shader >= 0)
            return shader;
    }
    return -1;
}
} // namespace

// Returns null for ids outside 1 to 80 and for the empty row 10, and SetMove relies on that null
// to report failure. The keep bit is masked off first, so an id gives the same name with or
// without it.
const char* GetMoveAnimationName(int moveId, int crouched)
{
    moveId &= ~kMoveIdKeepBit;
    if (moveId < 1 || moveId > 80)
        return nullptr;
    // From row 10 on the crouched column is null, so a crouched character falls back to the
    // standing animation for those ids instead of getting no name.
    if (crouched && moveId <= 9)
        return kMoveNames[moveId][1];
    return kMoveNames[moveId][0];
}

// Maps a surface type to a slot from 0 to 5, which PlayLandingSound uses as an index into
// m_landSoundIndex. Type 0, the answer GetHitSurfaceType gives when it finds no surface, falls to
// the default and gives slot 1.
int GetLandingSoundSlot(int surfaceType)
{
    switch (surfaceType)
    {
    case 1:
        return 5;
    case 2:
    case 3:
    case 8:
    case 10:
    case 12:
        return 0;
    case 4:
    case 9:
        return 4;
    case 13:
        return 3;
    case 16:
        return 2;
    default:
        return 1;
    }
}

// Finds the surface type under a ray hit. World and brush hits are read from the tree's own
// tables, while entity hits trace the ray a second time against the model. For that second trace
// start and dir must be the ones that produced the hit. Returns 0 when no surface can be
// determined.
int GetHitSurfaceType(const tRayHit& hit, const cVector3& start, const cVector3& dir, float)
{
    GUARD("GetHitSurfaceType");
    cBspTree* tree = g_world;
    if ((hit.m_kind == BSP_HIT_WORLD || hit.m_kind == BSP_HIT_BRUSH) && tree)
    {
        // Both the surface index and the shader index taken from it are range checked before use,
        // so a hit without a valid surface ends as type 0.
        if (hit.m_surface < 0 || hit.m_surface >= tree->m_surfaceCount)
            return 0;
        const int shader = tree->m_surfaces[hit.m_surface].m_shader;
        if (shader < 0 || shader >= tree->m_shaderCount)
            return 0;
        // The surface holds an index into the tree's own shader list; the entry's m_index is the
        // number that GetShaderSurfaceType takes.
        return GetShaderSurfaceType(tree->m_shaders[shader].m_index);
    }
    if (hit.m_kind != BSP_HIT_ENTITY || !hit.m_entity || !(hit.m_entity->m_properties & 0x2))
        return 0;
    // The world's rays find an entity by its box: one whose model did not load (a server's name,
    // a level's) has no surface to tell.
    cObjEntityModel* entity = dynamic_cast<cObjEntityModel*>(hit.m_entity);
    if (!entity || !entity->m_model)
        return 0;
    tRayHit first{}, second{};
    int thickness = 0, part = 0, side = -1, brush = -1;
    cVector3 normal;
    // The first hit only told which entity was struck. This trace supplies the brush and side
    // needed below, and a ray that passed through the box but misses the model ends as type 0.
    if (!entity->RayHit(start, dir, &first, &second, &thickness, &part, &normal, &side, &brush))
        return 0;
    int shader = -1;
    if (cBspModel* model = entity->m_model->GetBspModel())
    {
        // Brush and side start at -1, so if the trace leaves them unset these checks fail and the
        // shader stays -1.
        if (brush >= 0 && brush < model->m_brushCount && side >= 0 &&
            side < model->m_brushes[brush].m_sideCount)
            shader = model->m_brushes[brush].m_sides[side].m_shader;
    }
    else
        shader = FirstMeshShader(entity->m_model->GetModel());
    ASSERT(shader >= -1);
    return GetShaderSurfaceType(shader);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The movement frame and the movements.

void cObjCharacter::SetWalkMode(int mode)
{
    m_nWalkMode = mode;
}

// Takes a reference, so the frame is filled in every case; callers use it even when they need only
// the side effects.
void cObjCharacter::AdjustPlayerAngle(cMatrix3& frame)
{
    AdjustMovementFrame(&frame);
}

// The frame's side effects (fly mode and the ladder's), and the frame itself unless frame is
// null and the plain yaw frame would be made: a body that walks point lists has no use for it.
void cObjCharacter::AdjustMovementFrame(cMatrix3* frameOut)
{
    GUARD("cObjCharacter::AdjustPlayerAngle");
    // Gives the reference below something to bind to when the caller passes null, since the fly
    // and ladder branches write a frame regardless.
    cMatrix3 flyFrame;
    cMatrix3& frame = frameOut ? *frameOut : flyFrame;
    // Fly mode is tested before the ladder, so a flying character on a ladder keeps its walk mode
    // and its ladder flag.
    if (m_bFly)
    {
        if (m_physModel)
            m_physModel->Fly(1);
        FlyFrame(Clamp(m_angle.x, -89.0f, 89.0f), m_angle.y, m_angle.z, frame);
        return;
    }
    if (m_bOnLadder)
    {
        if (m_physModel)
            m_physModel->Fly(1);
        // The pitch is tilted up by 30 degrees so that looking straight ahead climbs: pitch 0
        // becomes -30, and the forward row's y becomes sin 30 = 0.5. Looking down by more than 30
        // degrees turns the movement downwards.
        float p = Clamp(m_angle.x - 30.0f, -89.0f, 89.0f);
        // Near a pitch of 30 the tilt would cancel out and leave a level direction. Values between
        // -1 and 1 become 1, so the forward row keeps a small downward part.
        if (fabsf(p) < 1.0f)
            p = 1.0f;
        FlyFrame(p, m_angle.y, m_angle.z, frame);
        // Forward, Backward and the strafes build the frame before they read m_nWalkMode, so this
        // forces walking speed in the same call. Reading the mode earlier would let a running
        // character run on the ladder.
        SetWalkMode(WALK_MODE_WALK);
        // Clearing the flag takes effect on the next call; this one has already filled the ladder
        // frame.
        if (m_fLadderTimer > 0.06f)
            m_bOnLadder = 0;
        return;
    }
    // Leaves fly mode once neither flying nor the ladder applies, and calls Fly only when the
    // state really changes.
    if (m_physModel && m_physModel->m_fly)
        m_physModel->Fly(0);
    if (!frameOut)
        return;
    // Pitch and roll are left out, so forward stays level however far the character looks up or
    // down. Yaw 0 faces +z and yaw 90 faces +x.
    const float y = m_angle.y * kDegreesToRadians;
    const float sy = sinf(y), cy = cosf(y);
    frame.m[0][0] = cy, frame.m[0][1] = 0.0f, frame.m[0][2] = -sy;
    frame.m[1][0] = 0.0f, frame.m[1][1] = 1.0f, frame.m[1][2] = 0.0f;
    frame.m[2][0] = sy, frame.m[2][1] = 0.0f, frame.m[2][2] = cy;
    UNGUARD;
}

namespace
{
// The forward animation: walk, or the run that matches the strafe in progress.
int ForwardMove(int mode, int flags)
{
    // Walking ignores the strafe flags. When running, left is tested first and wins if both flags
    // are set.
    if (mode == WALK_MODE_WALK)
        return MOVE_WALK;
    if (flags & WALK_STRAFE_LEFT)
        return MOVE_RUN_STRAFE_LEFT;
    if (flags & WALK_STRAFE_RIGHT)
        return MOVE_RUN_STRAFE_RIGHT;
    return MOVE_RUN;
}
} // namespace

// Moves forward along a list of points. The call is ignored for an empty list, when the character
// can't move, or while the backward flag is set, because forward and backward exclude each other.
void cObjCharacter::Forward1(const cVector3* points, int count)
{
    GUARD("cObjCharacter::Forward1");
    if (!points || count <= 0 || !CanMove() || (m_nWalkFlags & WALK_BACKWARD))
        return;
    if (m_physModel)
    {
        if (m_nWalkMode == WALK_MODE_WALK)
            USER_WALK_FORWARD_TO(m_physModel, points, count);
        else if (m_nWalkMode == WALK_MODE_RUN)
            USER_RUN_FORWARD_TO(m_physModel, points, count);
    }
    // The old flag is kept before it is set so that the animation is chosen only at the start of
    // the movement. Later calls leave alone what a strafe has selected since.
    const bool wasMoving = m_nWalkFlags & WALK_FORWARD;
    m_nWalkFlags |= WALK_FORWARD;
    if (!(m_nWalkFlags & WALK_JUMPING) && !wasMoving &&
        (m_nWalkMode == WALK_MODE_WALK || m_nWalkMode == WALK_MODE_RUN))
        SetMove(ForwardMove(m_nWalkMode, m_nWalkFlags));
    UNGUARD;
}

// The directional form of Forward1. A path driven body gets no order here, but the frame's side
// effects, the flag and the animation still apply.
void cObjCharacter::Forward()
{
    GUARD("cObjCharacter::Forward");
    if (!CanMove() || (m_nWalkFlags & WALK_BACKWARD))
        return;
    // Only a body steered by direction takes the frame's forward row.
    const bool steered = m_physModel && !m_bPathDriven;
    cMatrix3 frame;
    AdjustMovementFrame(steered ? &frame : nullptr);
    if (steered && (m_nWalkMode == WALK_MODE_WALK || m_nWalkMode == WALK_MODE_RUN))
    {
        const cVector3 dir = ForwardRow(frame);
        // The direction is a fixed vector taken from the current angles, so each call ends the
        // former order and issues a new one to follow a turn.
        USER_STOP(m_physModel);
        if (m_nWalkMode == WALK_MODE_WALK)
            USER_WALK_FORWARD(m_physModel, &dir);
        else
            USER_RUN_FORWARD(m_physModel, &dir);
    }
    const bool wasMoving = m_nWalkFlags & WALK_FORWARD;
    m_nWalkFlags |= WALK_FORWARD;
    // During a jump UpdateJump owns the animation. The flag is set all the same, and the landing
    // reads it to choose the move to resume.
    if (!(m_nWalkFlags & WALK_JUMPING) && !wasMoving &&
        (m_nWalkMode == WALK_MODE_WALK || m_nWalkMode == WALK_MODE_RUN))
        SetMove(ForwardMove(m_nWalkMode, m_nWalkFlags));
    UNGUARD;
}

// Mirrors Forward1 with the opposite exclusion. SetMove is called every time, not just at the
// start, and returns early when the move is already current.
void cObjCharacter::Backward1(const cVector3* points, int count)
{
    GUARD("cObjCharacter::Backward1");
    if (!points || count <= 0 || !CanMove() || (m_nWalkFlags & WALK_FORWARD))
        return;
    if (m_physModel)
    {
        if (m_nWalkMode == WALK_MODE_WALK)
            USER_WALK_BACKWARD_TO(m_physModel, points, count);
        else
            USER_RUN_BACKWARD_TO(m_physModel, points, count);
    }
    m_nWalkFlags |= WALK_BACKWARD;
    if (!(m_nWalkFlags & WALK_JUMPING))
    {
        if (m_nWalkMode == WALK_MODE_WALK)
            SetMove(MOVE_WALK_BACK);
        else if (m_nWalkMode == WALK_MODE_RUN)
            SetMove(MOVE_RUN_BACK);
    }
    UNGUARD;
}

void cObjCharacter::Backward()
{
    GUARD("cObjCharacter::Backward");
    if (!CanMove() || (m_nWalkFlags & WALK_FORWARD))
        return;
    cMatrix3 frame;
    // Called before the path driven test because its fly and ladder effects are needed for those
    // characters too.
    AdjustPlayerAngle(frame);
    const cVector3 dir = ForwardRow(frame);
    if (m_physModel && !m_bPathDriven)
    {
        USER_STOP(m_physModel);
        // The backward order receives the forward row unnegated; the reversal belongs to the
        // order, so dir must not be flipped here.
        if (m_nWalkMode == WALK_MODE_WALK)
            USER_WALK_BACKWARD(m_physModel, &dir);
        else
            USER_RUN_BACKWARD(m_physModel, &dir);
    }
    m_nWalkFlags |= WALK_BACKWARD;
    if (!(m_nWalkFlags & WALK_JUMPING))
    {
        if (m_nWalkMode == WALK_MODE_WALK)
            SetMove(MOVE_WALK_BACK);
        else if (m_nWalkMode == WALK_MODE_RUN)
            SetMove(MOVE_RUN_BACK);
    }
    UNGUARD;
}

namespace
{
// The strafe animation: a walking strafe keeps the walk of a forward or backward movement unless
// crouched; a running strafe always shows its run.
void StrafeMove(cObjCharacter& c, int walkMove, int runMove)
{
    // The jump phases keep control of the animation until the landing clears this flag.
    if (c.m_nWalkFlags & WALK_JUMPING)
        return;
    if (c.m_nWalkMode == WALK_MODE_WALK)
    {
        // Example: strafing while walking forward upright keeps "walk", while the same input
        // crouched switches to "strafe_left_crouch" or its right counterpart.
        if ((c.m_nWalkFlags & (WALK_FORWARD | WALK_BACKWARD)) && !c.m_bCrouch)
            return;
        c.SetMove(walkMove);
    }
    else if (c.m_nWalkMode == WALK_MODE_RUN)
        c.SetMove(runMove);
}
} // namespace

// Unlike forward and backward, a strafe has no opposite flag to test, so it can join either of
// them.
void cObjCharacter::StrafeLeft1(const cVector3* points, int count)
{
    GUARD("cObjCharacter::StrafeLeft1");
    if (!points || count <= 0 || !CanMove())
        return;
    if (m_physModel)
    {
        if (m_nWalkMode == WALK_MODE_WALK)
            USER_WALK_STRAFE_LEFT_TO(m_physModel, points, count);
        else if (m_nWalkMode == WALK_MODE_RUN)
            USER_RUN_STRAFE_LEFT_TO(m_physModel, points, count);
        m_nWalkFlags |= WALK_STRAFE_LEFT;
    }
    StrafeMove(*this, MOVE_STRAFE_LEFT, MOVE_RUN_STRAFE_LEFT);
    UNGUARD;
}

void cObjCharacter::StrafeLeft()
{
    GUARD("cObjCharacter::StrafeLeft");
    if (!CanMove())
        return;
    cMatrix3 frame;
    AdjustPlayerAngle(frame);
    // Left and right strafes both pass the forward row, not a sideways vector; which order is
    // called decides the side.
    const cVector3 dir = ForwardRow(frame);
    if (m_physModel && !m_bPathDriven)
    {
        // The mode is read after the frame is built, because a ladder may just have changed it to
        // walking.
        if (m_nWalkMode == WALK_MODE_WALK || m_nWalkMode == WALK_MODE_RUN)
        {
            USER_STOP(m_physModel);
            if (m_nWalkMode == WALK_MODE_WALK)
                USER_WALK_STRAFE_LEFT(m_physModel, &dir);
            else
                USER_RUN_STRAFE_LEFT(m_physModel, &dir);
        }
    }
    // The flag shows the strafe also where the body follows point lists only (the AIs).
    m_nWalkFlags |= WALK_STRAFE_LEFT;
    StrafeMove(*this, MOVE_STRAFE_LEFT, MOVE_RUN_STRAFE_LEFT);
    UNGUARD;
}

void cObjCharacter::StrafeRight1(const cVector3* points, int count)
{
    GUARD("cObjCharacter::StrafeRight1");
    if (!points || count <= 0 || !CanMove())
        return;
    if (m_physModel)
    {
        if (m_nWalkMode == WALK_MODE_WALK)
            USER_WALK_STRAFE_RIGHT_TO(m_physModel, points, count);
        else if (m_nWalkMode == WALK_MODE_RUN)
            USER_RUN_STRAFE_RIGHT_TO(m_physModel, points, count);
        m_nWalkFlags |= WALK_STRAFE_RIGHT;
    }
    StrafeMove(*this, MOVE_STRAFE_RIGHT, MOVE_RUN_STRAFE_RIGHT);
    UNGUARD;
}

void cObjCharacter::StrafeRight()
{
    GUARD("cObjCharacter::StrafeRight");
    if (!CanMove())
        return;
    cMatrix3 frame;
    AdjustPlayerAngle(frame);
    const cVector3 dir = ForwardRow(frame);
    // Same order as in StrafeLeft: build the frame, stop the old order, then issue the new one.
    if (m_physModel && !m_bPathDriven)
    {
        if (m_nWalkMode == WALK_MODE_WALK || m_nWalkMode == WALK_MODE_RUN)
        {
            USER_STOP(m_physModel);
            if (m_nWalkMode == WALK_MODE_WALK)
                USER_WALK_STRAFE_RIGHT(m_physModel, &dir);
            else
                USER_RUN_STRAFE_RIGHT(m_physModel, &dir);
        }
    }
    // The flag shows the strafe also where the body follows point lists only (the AIs).
    m_nWalkFlags |= WALK_STRAFE_RIGHT;
    StrafeMove(*this, MOVE_STRAFE_RIGHT, MOVE_RUN_STRAFE_RIGHT);
    UNGUARD;
}

// Changes the roll by a step scaled with the frame time: kind 1 towards the positive limit, kind 2
// towards the negative one, kind 3 back to upright. Other kinds do nothing.
void cObjCharacter::Lean(int kind)
{
    GUARD("cObjCharacter::Lean");
    if (!CanMove())
        return;
    const float step = s_leanSpeed * float(g_frameTime);
    float& roll = m_angle.z;
    switch (kind)
    {
    case 1:
        roll += step;
        if (roll > s_leanLimit)
            roll = s_leanLimit;
        break;
    case 2:
        roll -= step;
        if (roll < -s_leanLimit)
            roll = -s_leanLimit;
        break;
    case 3:
        // The last step is cut to land on exactly 0. With a step of 2, a roll of 5 becomes 3, and
        // a roll of 1.5 becomes 0 instead of swinging to -0.5.
        if (roll > 0.0f)
            roll = roll > step ? roll - step : 0.0f;
        else if (roll < 0.0f)
            roll = -roll > step ? roll + step : 0.0f;
        break;
    default:
        break;
    }
    UNGUARD;
}

// Aims from the gun position rather than from m_pos, so the angles fit the line from the gun to
// the point. It also ends any lean by zeroing the roll.
void cObjCharacter::LookAt(const cVector3& point)
{
    GUARD("cObjCharacter::LookAt");
    cVector3 gun;
    GetGunPos(gun);
    cVector3 d = VectorSubtract(point, gun);
    d.Normalize();
    const float h = sqrtf(d.x * d.x + d.z * d.z);
    // Positive pitch looks down, hence the minus sign: a point as far above as it is ahead gives
    // -45.
    m_angle.x = atan2f(-d.y, h) * kRadiansToDegrees;
    m_angle.y = atan2f(d.x, d.z) * kRadiansToDegrees;
    m_angle.z = 0.0f;
    UNGUARD;
}

// Turns only the yaw, measured from m_pos, and leaves pitch and roll as they are. Dropping y keeps
// the height difference out of it.
void cObjCharacter::FaceAt(const cVector3& point)
{
    GUARD("cObjCharacter::FaceAt");
    cVector3 d = VectorSubtract(point, m_pos);
    d.y = 0.0f;
    d.Normalize();
    m_angle.y = float(atan2(double(d.x), double(d.z)) * 57.29577791868205);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Jumping.

void cObjCharacter::Jump()
{
    GUARD("cObjCharacter::Jump");
    // A second jump is refused until the landing clears the flag, and a jump needs the same
    // headroom as standing up.
    if ((m_nWalkFlags & WALK_JUMPING) || !CanStandUp())
        return;
    // Phase 1 waits for the next UpdateJump, phase 2 plays the upward animation, and phase 3 holds
    // the pose until the body comes to rest.
    m_jumpState = 1;
    m_nWalkFlags |= WALK_JUMPING;
    // A model without the foot bone times the jump by its root.
    m_jumpBone = GetBone("Bip01_L_Foot");
    if (!m_jumpBone && m_model)
        m_jumpBone = m_model->GetModel();
    SetMove(MOVE_JUMP_PREPARE);
    UNGUARD;
}

void cObjCharacter::UpdateJump()
{
    GUARD("cObjCharacter::UpdateJump");
    // The bone is found again: the model may have changed since the jump began.
    m_jumpBone = GetBone("Bip01_L_Foot");
    if (!m_jumpBone && m_model)
        m_jumpBone = m_model->GetModel();
    // Only phase 2 tests the progress. With no bone to time it the animation counts as finished,
    // so the jump can't hang in that phase.
    const float progress = m_jumpBone ? m_jumpBone->GetAnimationStatus() : 1.0f;
    switch (m_jumpState)
    {
    case 1:
    {
        m_jumpState = 2;
        cMatrix3 frame;
        AdjustPlayerAngle(frame);
        // The jump follows the facing direction, which is level unless the character flies or is
        // on a ladder.
        const cVector3 dir = ForwardRow(frame);
        SetMove(MOVE_JUMP_UP);
        USER_JUMP(m_physModel, &dir);
        break;
    }
    case 2:
        if (progress >= 1.0f)
        {
            m_jumpState = 3;
            SetMove(MOVE_JUMP_POSE);
        }
        break;
    case 3:
        // Landing is decided by the physics body reporting a stop, not by the animation, so the
        // pose lasts as long as the fall does.
        if (m_physModel->m_body && m_physModel->m_body->TestStop())
        {
            // With the flag cleared, the movement methods may choose animations again and Jump
            // accepts a new call.
            m_nWalkFlags &= ~WALK_JUMPING;
            USER_STOP(m_physModel);
            // Resumes the movement whose flag is still set: forward in run mode gives MOVE_RUN.
            // SetMove then swaps in the unarmed version if needed.
            int move = MOVE_IDLE;
            if (m_nWalkFlags & WALK_FORWARD)
                move = m_nWalkMode == WALK_MODE_WALK
                           ? MOVE_WALK
                           : (m_nWalkMode == WALK_MODE_RUN ? MOVE_RUN : MOVE_IDLE);
            else if (m_nWalkFlags & WALK_BACKWARD)
                move = m_nWalkMode == WALK_MODE_WALK
                           ? MOVE_WALK_BACK
                           : (m_nWalkMode == WALK_MODE_RUN ? MOVE_RUN_BACK : MOVE_IDLE);
            SetMove(move);
            PlayLandingSound();
        }
        break;
    default:
        break;
    }
    UNGUARD;
}

// Returns the slot for the surface below, or -1 in water, without a world, or when nothing lies
// within 2 units under the gun position. The slot is returned even when there is no server to send
// the sound.
int cObjCharacter::PlayLandingSound()
{
    GUARD("cObjCharacter::PlayLandingSound");
    if (m_bInWater || !g_world)
        return -1;
    cVector3 gun;
    GetGunPos(gun);
    const cVector3 down(0.0f, -1.0f, 0.0f);
    tRayHit hit{};
    if (g_world->RayHit(gun, down, 2.0f, &hit, 0x635) != 1)
        return -1;
    const int slot = GetLandingSoundSlot(GetHitSurfaceType(hit, gun, down, 2.0f));
    if (cEntityServer* server = EntityServerOf(this))
    {
        const float distance = VectorSubtract(hit.m_point, gun).Length();
        // The offset places the sound relative to m_pos by the measured drop: a distance of 1.6
        // puts it 0.6 below. That is the height of the hit when the gun is 1 unit above m_pos.
        server->SvSendPlaySound(m_landSoundIndex[slot], m_id,
                                VectorAdd(m_pos, cVector3(0.0f, 1.0f - distance, 0.0f)), 201, 0, 3);
    }
    return slot;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Stance and body animation.

int cObjCharacter::CanStandUp()
{
    GUARD("cObjCharacter::CanStandUp");
    if (!g_world)
        return 1;
    tRayHit hit{};
    // The ray starts 0.5 above m_pos and runs 1.2 upwards, so it looks for obstacles up to 1.7
    // above m_pos. A hit means no room; without a world there is always room.
    return g_world->RayHit(VectorAdd(m_pos, cVector3(0.0f, 0.5f, 0.0f)), cVector3(0.0f, 1.0f, 0.0f),
                           1.2f, &hit, 0x43D) == 1
               ? 0
               : 1;
    UNGUARD;
}

// Changes stance, resizing the body if there is one. Returns the stance when nothing was asked to
// change, otherwise SetMove's result, so callers should read m_bCrouch to learn the new stance.
int cObjCharacter::Crouch(int crouch)
{
    GUARD("cObjCharacter::Crouch");
    crouch = crouch ? 1 : 0;
    if (crouch == m_bCrouch)
        return crouch;
    cPhysicsObject* body = m_physModel;
    if (crouch)
    {
        if (body)
        {
            body->SetDimensions1(0.3f, 0.6f, 0.3f);
            // The body moves down by 0.25, the same amount its second dimension loses (0.85 to
            // 0.6). Standing up reverses both; if the numbers differed, each crouch and rise would
            // shift the character.
            body->SetPosition(VectorSubtract(body->m_body->m_pos, cVector3(0.0f, 0.25f, 0.0f)));
            USER_STOP(body);
            USER_CROUCH(body);
        }
    }
    else if (body)
    {
        // Room is tested before the body grows. If something is overhead the request turns back
        // into a crouch and the body is left untouched.
        if (CanStandUp())
        {
            body->SetDimensions1(0.3f, 0.85f, 0.3f);
            body->SetPosition(VectorAdd(body->m_body->m_pos, cVector3(0.0f, 0.25f, 0.0f)));
            USER_STOP(body);
            USER_STAND_UP(body);
        }
        else
            crouch = 1;
    }
    m_bCrouch = crouch;
    // The id is the same as before, so SetMove acts only because m_bCrouch already differs from
    // m_bPrevCrouch. Updating m_bPrevCrouch first would make it return early and leave the old
    // stance's animation playing.
    const int result = SetMove(m_moveState);
    m_bPrevCrouch = m_bCrouch;
    return result;
    UNGUARD;
}

// Picks the animation for a move id from the weapon state and the stance. Returns 1 if that move
// is already current, 0 if the id has no name, otherwise SetAnim's result.
int cObjCharacter::SetMove(int moveId)
{
    GUARD("cObjCharacter::SetMove");
    const int armed = HasWeaponArmed();
    if (armed && !m_bPrevWeaponActive)
        m_bPrevWeaponActive = 1;
    // Only an upright character without a weapon gets the unarmed ids; a crouched one keeps ids 1
    // to 5, which have crouched animations. Example: id 4 (run) becomes 13, and the keep bit is
    // carried over.
    if (!armed && !m_bCrouch)
    {
        m_bPrevWeaponActive = 0;
        const int base = moveId & ~kMoveIdKeepBit;
        if (base >= 1 && base <= 5)
            moveId = (moveId & kMoveIdKeepBit) | kUnarmedMove[base];
    }
    // Compared after the unarmed swap, because m_moveState holds the swapped id. Otherwise a
    // repeated call with id 2 would not match the stored 12 and would set the animation again.
    if (moveId == m_moveState && m_bPrevCrouch == m_bCrouch)
        return 1;
    // While SetAnim runs the stored id lacks the keep bit; the full id is stored afterwards. If
    // there is no name, this id stays stored although no animation was set.
    m_moveState = moveId & ~kMoveIdKeepBit;
    const char* name = GetMoveAnimationName(moveId, m_bCrouch);
    if (!name)
        return 0;
    const int result = SetAnim(name);
    m_moveState = moveId;
    return result;
    UNGUARD;
}
