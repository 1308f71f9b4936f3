#include "model/Bone.h"

#include "foundation/console/ConsoleEntries.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "model/AnimControl.h"
#include "model/AnimManager.h"
#include "render/Render.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

int rDrawSkel = 0;
int rDrawBound = 0;
int rDrawAxis = 0;
int rDrawModel = 1;
int rMaxLodLevel = 0;
int rMinLodLevel = 5;
int rDrawTotalAABB = 0;

void RegisterModelConsoleVariables(cConsoleEntries& console)
{
    GUARD("RegisterModelConsoleVariables");
    console.AddVariable("rDrawSkel", &rDrawSkel, CONSOLE_INT);
    console.AddVariable("rDrawBound", &rDrawBound, CONSOLE_INT);
    console.AddVariable("rDrawAxis", &rDrawAxis, CONSOLE_INT);
    console.AddVariable("rDrawModel", &rDrawModel, CONSOLE_INT);
    console.AddVariable("rMaxLodLevel", &rMaxLodLevel, CONSOLE_INT);
    console.AddVariable("rMinLodLevel", &rMinLodLevel, CONSOLE_INT);
    console.AddVariable("rDrawTotalAABB", &rDrawTotalAABB, CONSOLE_INT);
    UNGUARD;
}

namespace
{
// The half turn about y of a new bone: the rotation the constructor builds.
constexpr tQuaternion kHalfTurnY = {0.0f, 1.0f, 0.0f, 0.0f};

// Nesting of CopyTo calls that are copying children (main thread only).
int s_copyingChildren = 0;

// The last layout stamp handed out; 64 bits never wrap in a run.
uint64_t s_lastLayout = 0;

struct tCopyingChildren
{
    tCopyingChildren() { ++s_copyingChildren; }
    ~tCopyingChildren() { --s_copyingChildren; }
    tCopyingChildren(const tCopyingChildren&) = delete;
    tCopyingChildren& operator=(const tCopyingChildren&) = delete;
};

struct tNameCode
{
    const char* m_name;
    int16_t m_code;
};

constexpr tNameCode kBodyParts[] = {
    {"Bip01_Neck", 1},        {"Bip01_Head", 1},        {"Bip01_Pelvis", 4},
    {"Bip01_Spine", 4},       {"Bip01_Spine1", 4},      {"Bip01_L_Clavicle", 5},
    {"Bip01_L_UpperArm", 5},  {"Bip01_L_Forearm", 6},   {"Bip01_L_Hand", 6},
    {"Bip01_L_Finger0", 6},   {"Bip01_L_Finger1", 6},   {"Bip01_R_Clavicle", 7},
    {"Bip01_R_UpperArm", 7},  {"Bip01_R_Forearm", 8},   {"Bip01_R_Hand", 8},
    {"Bip01_R_Finger0", 8},   {"Bip01_R_Finger1", 8},   {"Bip01_L_Calf", 9},
    {"Bip01_L_Toe0", 9},      {"Bip01_L_Thigh", 10},    {"Bip01_R_Calf", 11},
    {"Bip01_R_Toe0", 11},     {"Bip01_R_Thigh", 12},
};
} // namespace

void MakeBoxCorners(const cVector3& lo, const cVector3& hi, cVector3* c)
{
    c[0].Set(hi.x, hi.y, hi.z);
    c[1].Set(lo.x, hi.y, hi.z);
    c[2].Set(lo.x, hi.y, lo.z);
    c[3].Set(hi.x, hi.y, lo.z);
    c[4].Set(hi.x, lo.y, hi.z);
    c[5].Set(lo.x, lo.y, hi.z);
    c[6].Set(lo.x, lo.y, lo.z);
    c[7].Set(hi.x, lo.y, lo.z);
}

cBone::cBone() : m_children(0, 16)
{
    std::memset(m_name, 0, sizeof m_name);
    m_kind = BONE_KIND_PLAIN;
    m_bodyPart = 0;
    m_flags = BONE_VISIBLE;
    m_pos = g_vectorZero;
    m_scale.Set(1.0f, 1.0f, 1.0f);
    // The design leaves it unset; the half turn is what such a node shows, so a controller
    // with positions only keeps showing it.
    m_initRot = kHalfTurnY;
    m_initPos = g_vectorZero;
    m_startTime = 0.0f;
    m_control = nullptr;
    m_parent = nullptr;
    m_heightFactor = 0.0f;
    m_speed = 1.0f;
    m_lastUpdateTime = -1.0f;
    m_tmTime = -1.0f;
    m_tm = g_identity44;
    QuaternionToMatrix(kHalfTurnY, m_rot);
    m_extraRot = g_identity44;
    for (cVector3& corner : m_box)
        corner = g_vectorZero;
    m_boxMatrix = g_identity44;
    m_boxTime = -1.0f;
    for (cVector3& corner : m_worldBox)
        corner = g_vectorZero;
    m_boundsTime = -1.0f;
    m_bounds = tAABB{g_vectorZero, g_vectorZero};
    m_animLength = 0.0f;
    m_layout = ++s_lastLayout;
}

void cBone::LayoutChanged()
{
    // A copy's top may name itself as its parent (see CopyTo): the walk stops there.
    cBone* bone = this;
    for (;;)
    {
        bone->PlacementWritten();
        bone->m_layout = ++s_lastLayout;
        bone->m_placesLayout = 0;
        if (!bone->m_parent || bone->m_parent == bone)
            break;
        bone = bone->m_parent;
    }
}

cBone::~cBone()
{
    GUARD("cBone::~cBone");
    PlacementWritten();
    for (int i = 0; i < m_children.Count(); ++i)
    {
        cBone* child = *m_children.Get(i);
        SDELETE(child);
    }
    m_children.Reset();
    AnimReleaseControl(m_control);
    if (m_places)
        SFREE(m_places);
    UNGUARD;
}

namespace
{
int CountPlaces(const cBone* bone)
{
    int count = 1;
    for (int i = 0; i < bone->GetChildCount(); ++i)
        count += CountPlaces(bone->GetChild(i));
    return count;
}

// The bones in FindBone's order, and beside them the place of each one's parent in the walk.
void FillPlaces(cBone* bone, int parent, cBone** places, int* parents, int& at)
{
    const int own = at++;
    places[own] = bone;
    parents[own] = parent;
    for (int i = 0; i < bone->GetChildCount(); ++i)
        FillPlaces(bone->GetChild(i), own, places, parents, at);
}

// The list's block: the bones, then the parents' places, then one float per place for the
// length pass.
size_t PlacesBlockSize(int count)
{
    return size_t(count) * (sizeof(cBone*) + sizeof(int) + sizeof(float));
}
int* PlaceParents(cBone** places, int count)
{
    return reinterpret_cast<int*>(places + count);
}
float* PlaceScratch(cBone** places, int count)
{
    return reinterpret_cast<float*>(PlaceParents(places, count) + count);
}
} // namespace

cBone* const* cBone::GetPlaces(int& count)
{
    GUARD("cBone::GetPlaces");
    if (m_placesLayout != m_layout)
    {
        // Trees change shape seldom (a weapon taken into a hand): the list is made to measure.
        const int needed = CountPlaces(this);
        if (needed != m_placeCount)
        {
            if (m_places)
                SFREE(m_places);
            m_places = nullptr;
            m_placeCount = 0;
            m_places = static_cast<cBone**>(SMALLOC(PlacesBlockSize(needed)));
            m_placeCount = needed;
        }
        int at = 0;
        FillPlaces(this, -1, m_places, PlaceParents(m_places, needed), at);
        m_placesLayout = m_layout;
        m_names = 0;
    }
    count = m_placeCount;
    return m_places;
    UNGUARD;
}

namespace
{
// The names stamps handed out, by the names they stand for. A stamp is never handed out twice,
// so forgetting the table (it is kept small) only costs the sets a new look-up.
std::unordered_map<std::string, uint64_t>& NameLayouts()
{
    static std::unordered_map<std::string, uint64_t> table;
    return table;
}
uint64_t s_lastNameLayout = 0;
constexpr size_t kMaxNameLayouts = 4096;
} // namespace

uint64_t cBone::GetNameLayout()
{
    GUARD("cBone::GetNameLayout");
    int count = 0;
    cBone* const* places = GetPlaces(count);
    if (m_names == 0)
    {
        // Each name with its terminator: names hold no zero byte, so the key says where each ends.
        std::string key;
        for (int p = 0; p < count; ++p)
            key.append(places[p]->m_name, std::strlen(places[p]->m_name) + 1);
        std::unordered_map<std::string, uint64_t>& table = NameLayouts();
        auto found = table.find(key);
        if (found == table.end())
        {
            if (table.size() >= kMaxNameLayouts)
                table.clear();
            found = table.emplace(std::move(key), ++s_lastNameLayout).first;
        }
        m_names = found->second;
    }
    return m_names;
    UNGUARD;
}

void cBone::SetName(const char* name)
{
    std::memset(m_name, 0, sizeof m_name);
    if (name)
    {
        size_t length = std::strlen(name);
        if (length > kNameSize - 1)
            length = kNameSize - 1;
        std::memcpy(m_name, name, length);
    }
    LayoutChanged();
}

// ---------------------------------------------------------------------------------------------
// Tree

void cBone::AddChild(cBone* bone)
{
    GUARD("cBone::AddChild");
    if (!bone)
        return;
    // A bone is never in two child lists: a weapon's tree moved from one hand to another, or a
    // clone attached under a carrier, leaves its old list first.
    if (cBone* old = bone->m_parent)
    {
        for (int i = 0; i < old->m_children.Count(); ++i)
        {
            if (*old->m_children.Get(i) == bone)
            {
                old->m_children.Remove(i);
                break;
            }
        }
        old->LayoutChanged();
    }
    m_children.Add(bone);
    bone->m_parent = this;
    // A subtree with cached poses keeps its marks reachable from the new root.
    if (bone->m_poseCached)
        MarkPoseCached();
    LayoutChanged();
    UNGUARD;
}

cBone* cBone::FindBone(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(m_name, name) == 0)
        return this;
    for (int i = 0; i < m_children.Count(); ++i)
    {
        if (cBone* found = (*m_children.Get(i))->FindBone(name))
            return found;
    }
    return nullptr;
}

cBone* cBone::GetRoot()
{
    cBone* bone = this;
    while (bone->m_parent)
        bone = bone->m_parent;
    return bone;
}

void cBone::UnlinkFromParent()
{
    GUARD("cBone::UnlinkFromParent");
    if (!m_parent)
        return;
    for (int i = 0; i < m_parent->m_children.Count(); ++i)
    {
        if (*m_parent->m_children.Get(i) == this)
        {
            m_parent->m_children.Remove(i);
            break;
        }
    }
    m_parent->LayoutChanged();
    m_parent = nullptr;
    UNGUARD;
}

void cBone::InvalidateTM()
{
    if (!m_poseCached)
        return;
    m_poseCached = 0;
    m_tmTime = -1.0f;
    m_boxTime = -1.0f;
    m_boundsTime = -1.0f;
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->InvalidateTM();
}

// ---------------------------------------------------------------------------------------------
// Pose

cMatrix4* cBone::GetTM(float time)
{
    if (time == m_tmTime)
        return &m_tm;
    m_tmTime = time;
    MarkPoseCached();
    if (m_kind == BONE_KIND_SPINE1)
        MultiplyMatrices(m_rot, m_extraRot, m_tm);
    else
        m_tm = m_rot;
    m_tm.m[3][0] = m_pos.x;
    m_tm.m[3][1] = m_pos.y;
    m_tm.m[3][2] = m_pos.z;
    m_tm.m[3][3] = 1.0f;
    if (m_parent && !(m_flags & BONE_EXTERNAL))
        MultiplyMatrices(m_tm, *m_parent->GetTM(time), m_tm);
    for (int axis = 0; axis < 3; ++axis)
    {
        const float s = m_scale[axis];
        if (s != 1.0f)
        {
            m_tm.m[0][axis] *= s;
            m_tm.m[1][axis] *= s;
            m_tm.m[2][axis] *= s;
        }
    }
    return &m_tm;
}

void cBone::SetPos(const cVector3& position)
{
    PlacementWritten();
    InvalidateTM();
    m_pos = position;
    if (!m_control)
        m_initPos = position;
}

void cBone::SetTM(const cMatrix4& transform)
{
    PlacementWritten();
    InvalidateTM();
    m_pos = transform.GetTranslation();
    for (int r = 0; r < 3; ++r)
    {
        m_rot.m[r][0] = transform.m[r][0];
        m_rot.m[r][1] = transform.m[r][1];
        m_rot.m[r][2] = transform.m[r][2];
        m_rot.m[r][3] = 0.0f;
    }
}

void cBone::SetRot(const cMatrix3& rotation)
{
    PlacementWritten();
    InvalidateTM();
    cMatrix4& target = m_kind == BONE_KIND_SPINE1 ? m_extraRot : m_rot;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            target.m[r][c] = rotation.m[r][c];
        target.m[r][3] = 0.0f;
    }
    target.m[3][0] = target.m[3][1] = target.m[3][2] = 0.0f;
    target.m[3][3] = 1.0f;
}

void cBone::SetInitRot(const tQuaternion& rotation)
{
    PlacementWritten();
    InvalidateTM();
    QuaternionToMatrix(rotation, m_rot);
    m_initRot = rotation;
}

// ---------------------------------------------------------------------------------------------
// Animation

void cBone::EvaluateControl(cAnimControl* control, float localTime)
{
    PlacementWritten();
    cVector3 position = m_initPos;
    tQuaternion rotation = m_initRot;
    // The controller may replace or clear m_control (a blender at its end, a light at its end).
    control->Transform(localTime, position, rotation, this);
    QuaternionToMatrix(rotation, m_rot);
    if (m_heightFactor > 0.0f)
        position.y *= m_heightFactor;
    m_pos = position;
}

void cBone::SetControl(float speed, float startTime, cAnimControl* control, int loop, float blendTime)
{
    GUARD("cBone::SetControl");
    const int newType = control ? control->GetControlType() : ANIMCTRL_BASE;
    if (control && newType != ANIMCTRL_TEXTURE)
        m_flags |= BONE_VISIBLE;
    m_lastUpdateTime = -1.0f;
    m_tmTime = -1.0f;
    m_boxTime = -1.0f;
    m_boundsTime = -1.0f;
    m_speed = speed;
    if (loop)
        m_flags |= BONE_LOOP;
    else
        m_flags &= uint16_t(~BONE_LOOP);

    const bool unblended = newType == ANIMCTRL_TEXTURE || newType == ANIMCTRL_LIPSYNC || newType == ANIMCTRL_LIGHT;
    cAnimControl* current = m_control;
    if (current && current->GetControlType() == ANIMCTRL_BLENDER)
    {
        cAnimBlender* blender = static_cast<cAnimBlender*>(current);
        if (control != blender->m_new)
        {
            // The blend under way restarts from where it was heading.
            cAnimControl* heading = blender->m_new;
            const float oldStart = m_startTime;
            AnimReleaseControl(m_control);
            if (unblended || !control)
                m_control = control;
            else
                m_control = AnimCreateBlender(blendTime / speed, oldStart, heading, startTime, control);
            m_startTime = startTime;
        }
    }
    else if (!current || !(blendTime > 0.0f) || !control || unblended)
    {
        // The replaced controller still belongs to its animation set: nothing to give back.
        m_control = control;
        m_startTime = startTime;
    }
    else
    {
        m_control = AnimCreateBlender(blendTime / speed, m_startTime, current, startTime, control);
        m_startTime = startTime;
    }

    m_lastUpdateTime = startTime;
    if (!m_control || (m_flags & BONE_EXTERNAL))
        return;
    EvaluateControl(m_control, 0.0f);
    UNGUARD;
}

void cBone::UpdateAnimation(float time)
{
    GUARD("cBone::UpdateAnimation");
    if (time == m_lastUpdateTime)
        return;
    m_lastUpdateTime = time;
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->UpdateAnimation(time);
    if (!m_control || (m_flags & BONE_EXTERNAL))
        return;
    const float local = (time - m_startTime) * m_speed;
    m_tmTime = -1.0f;
    m_boxTime = -1.0f;
    m_boundsTime = -1.0f;
    if (!(m_flags & BONE_LOOP) && m_control->GetControlType() != ANIMCTRL_LIGHT &&
        local >= m_control->GetLength())
    {
        // A finished animation that does not loop keeps its last pose.
        AnimReleaseControl(m_control);
        return;
    }
    EvaluateControl(m_control, local);
    UNGUARD;
}

void cBone::SetAnimation(cAnimSet* set, int loop, float blendTime, float speed)
{
    GUARD("cBone::SetAnimation");
    SetAnimationAtTime(GetGlobalTime(), set, loop, blendTime, speed);
    UNGUARD;
}

void cBone::SetAnimationAtTime(float startTime, cAnimSet* set, int loop, float blendTime, float speed)
{
    GUARD("cBone::SetAnimationAtTime");
    m_speed = speed;
    if (set)
        set->ApplyTo(speed, startTime, this, loop, blendTime);
    UNGUARD;
}

void cBone::SetSmoothLegAnimation(cAnimSet* set, int loop, float blendTime, float speed)
{
    GUARD("cBone::SetSmoothLegAnimation");
    m_speed = speed;
    const float length = m_animLength;
    const float status = GetAnimationStatus();
    if (set)
        set->ApplyTo(speed, GetGlobalTime() - status * length, this, loop, blendTime);
    UNGUARD;
}

void cBone::SetAnimationSpeed(float speed)
{
    m_speed = speed;
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->SetAnimationSpeed(speed);
}

void cBone::CalcAnimationLength()
{
    GUARD("cBone::CalcAnimationLength");
    // The list by place from its end: each bone comes after its parent there, so a bone's
    // children are done before it, without a call per bone (every animation start does this).
    // Each bone hands its length up to its parent's place instead of the parent reading its
    // children's list. A length is +0 or above and never NaN (the larger of the bone's own and
    // its longest child's, which starts at +0), so the longest child is the same whatever order
    // the children come in.
    int count = 0;
    cBone* const* places = GetPlaces(count);
    const int* parents = PlaceParents(m_places, count);
    float* longest = PlaceScratch(m_places, count);
    for (int p = 0; p < count; ++p)
        longest[p] = 0.0f;
    for (int p = count - 1; p >= 0; --p)
    {
        if (p >= 4)
            __builtin_prefetch(places[p - 4]);
        cBone* bone = places[p];
        const float own = bone->m_control ? bone->m_control->GetLength() / bone->m_speed : 0.0f;
        const float length = own > longest[p] ? own : longest[p];
        bone->m_animLength = length;
        if (p > 0 && length > longest[parents[p]])
            longest[parents[p]] = length;
    }
    UNGUARD;
}

float cBone::GetAnimationStatusWalk()
{
    GUARD("cBone::GetAnimationStatusWalk");
    float status = 1e8f;
    if (m_control && m_control->GetControlType() != ANIMCTRL_TEXTURE && !(m_animLength < 0.0001f))
        status = (GetGlobalTime() - m_startTime) / m_animLength;
    for (int i = 0; i < m_children.Count(); ++i)
    {
        const float child = (*m_children.Get(i))->GetAnimationStatusWalk();
        if (child < status)
            status = child;
    }
    return status;
    UNGUARD;
}

float cBone::GetAnimationStatus()
{
    GUARD("cBone::GetAnimationStatus");
    // The walk answers the first smallest value of its bones in FindBone's order (a bone without
    // a playing controller counts 1e8): the list by place gives the same without a call per
    // bone. A value that is not a number hides its whole subtree from the walk: then the walk.
    int count = 0;
    cBone* const* places = GetPlaces(count);
    const float now = GetGlobalTime();
    float status = 0.0f;
    for (int p = 0; p < count; ++p)
    {
        const cBone* bone = places[p];
        float own = 1e8f;
        if (bone->m_control && bone->m_control->GetControlType() != ANIMCTRL_TEXTURE &&
            !(bone->m_animLength < 0.0001f))
        {
            own = (now - bone->m_startTime) / bone->m_animLength;
            if (std::isnan(own))
                return GetAnimationStatusWalk();
        }
        if (p == 0 || own < status)
            status = own;
    }
    return status;
    UNGUARD;
}

void cBone::FinishAnimation()
{
    GUARD("cBone::FinishAnimation");
    if (m_control && !(m_flags & BONE_EXTERNAL))
    {
        m_tmTime = -1.0f;
        m_boxTime = -1.0f;
        m_boundsTime = -1.0f;
        EvaluateControl(m_control, 0.95f * m_control->GetLength());
        AnimReleaseControl(m_control);
    }
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->FinishAnimation();
    UNGUARD;
}

void cBone::StopAnimation()
{
    GUARD("cBone::StopAnimation");
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->StopAnimation();
    UpdateAnimation(GetGlobalTime());
    AnimReleaseControl(m_control);
    UNGUARD;
}

void cBone::EnableBreathing(int on)
{
    if (on)
        m_flags |= BONE_BREATHING;
    else
        m_flags &= uint16_t(~BONE_BREATHING);
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->EnableBreathing(on);
}

// ---------------------------------------------------------------------------------------------
// Boxes

namespace
{
// 1 unless the local box is MakeBoxCorners' (edges along the axes from corner 0, corner 6
// opposite) and the transform keeps its edges at right angles within rounding.
uint8_t BoxSheared(const cVector3* box, const cMatrix4& world)
{
    const cVector3 ex = VectorSubtract(box[0], box[1]), ey = VectorSubtract(box[0], box[4]),
                   ez = VectorSubtract(box[0], box[3]);
    if (ex.y != 0.0f || ex.z != 0.0f || ey.x != 0.0f || ey.z != 0.0f || ez.x != 0.0f ||
        ez.y != 0.0f || box[6].x != box[1].x || box[6].y != box[4].y || box[6].z != box[3].z)
        return 1;
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
        {
            const cVector3 a(world.m[i][0], world.m[i][1], world.m[i][2]);
            const cVector3 b(world.m[j][0], world.m[j][1], world.m[j][2]);
            const float d = DotProduct(a, b);
            // Within a ten-thousandth of a right angle (breathing's scale and its inverse leave
            // about 1e-7); a NaN counts as sheared.
            if (!(d * d <= 1e-8f * DotProduct(a, a) * DotProduct(b, b)))
                return 1;
        }
    return 0;
}
} // namespace

void cBone::GetOOBB(cVector3* out)
{
    GUARD("cBone::GetOOBB");
    const float now = GetGlobalTime();
    if (m_boxTime != now || m_boxDiagonalOnly)
    {
        m_boxTime = now;
        m_boxDiagonalOnly = 0;
        MarkPoseCached();
        cMatrix4 world;
        MultiplyMatrices(m_boxMatrix, *GetTM(now), world);
        for (int i = 0; i < 8; ++i)
            TransformPoint(m_box[i], world, m_worldBox[i]);
        m_boxSheared = BoxSheared(m_box, world);
    }
    for (int i = 0; i < 8; ++i)
        out[i] = m_worldBox[i];
    UNGUARD;
}

void cBone::GetOOBBDiagonal(cVector3& corner0, cVector3& corner6)
{
    const float now = GetGlobalTime();
    if (m_boxTime != now)
    {
        // Whatever resets m_boxTime drops this half-filled box too.
        m_boxTime = now;
        m_boxDiagonalOnly = 1;
        MarkPoseCached();
        cMatrix4 world;
        MultiplyMatrices(m_boxMatrix, *GetTM(now), world);
        TransformPoint(m_box[0], world, m_worldBox[0]);
        TransformPoint(m_box[6], world, m_worldBox[6]);
        m_boxSheared = BoxSheared(m_box, world);
    }
    corner0 = m_worldBox[0];
    corner6 = m_worldBox[6];
}

void cBone::GetAABB(tAABB& out)
{
    GUARD("cBone::GetAABB");
    const float now = GetGlobalTime();
    if (m_boundsTime != now)
    {
        m_boundsTime = now;
        MarkPoseCached();
        cVector3 corners[8];
        GetOOBB(corners);
        m_bounds.m_min = corners[0];
        m_bounds.m_max = corners[0];
        for (int i = 1; i < 8; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                if (corners[i][axis] < m_bounds.m_min[axis])
                    m_bounds.m_min[axis] = corners[i][axis];
                if (corners[i][axis] > m_bounds.m_max[axis])
                    m_bounds.m_max[axis] = corners[i][axis];
            }
        }
    }
    out = m_bounds;
    UNGUARD;
}

void cBone::SetAABB(const tAABB& box)
{
    MakeBoxCorners(box.m_min, box.m_max, m_box);
}

void cBone::SetOOBB(const cVector3* corners)
{
    for (int i = 0; i < 8; ++i)
        m_box[i] = corners[i];
}

void cBone::GetTotalAABB(tAABB& out)
{
    GUARD("cBone::GetTotalAABB");
    if (m_boundsTime != GetGlobalTime())
    {
        tAABB own;
        GetAABB(own);
        for (int i = 0; i < m_children.Count(); ++i)
            (*m_children.Get(i))->HelperGetTotalAABB(m_bounds);
    }
    out = m_bounds;
    UNGUARD;
}

void cBone::HelperGetTotalAABB(tAABB& box)
{
    GUARD("cBone::HelperGetTotalAABB");
    if (m_flags & BONE_VISIBLE)
    {
        tAABB own;
        GetAABB(own);
        if (std::fabs(own.m_max.x - own.m_min.x) > 0.001f)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                if (own.m_min[axis] < box.m_min[axis])
                    box.m_min[axis] = own.m_min[axis];
                if (own.m_max[axis] > box.m_max[axis])
                    box.m_max[axis] = own.m_max[axis];
            }
        }
    }
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->HelperGetTotalAABB(box);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Cloning and classification

cBone* cBone::Clone(cBone* newRoot)
{
    GUARD("cBone::Clone");
    cBone* bone = SNEW cBone();
    try
    {
        CopyTo(bone, newRoot ? newRoot : bone);
    }
    catch (...)
    {
        SDELETE(bone);
        throw;
    }
    return bone;
    UNGUARD;
}

void cBone::CopyTo(cBone* target, cBone* newRoot)
{
    GUARD("cBone::CopyTo");
    // A target without children ends with the same names in the same order as this subtree.
    const bool sameLayout = target->m_children.Count() == 0;
    std::memcpy(target->m_name, m_name, sizeof m_name);
    target->m_startTime = m_startTime;
    if (m_control && m_control->GetControlType() == ANIMCTRL_BLENDER)
    {
        // A blender lives on one bone at a time (it goes back to the pool when it ends): the
        // copy gets its own, set up the same way.
        const cAnimBlender* blender = static_cast<const cAnimBlender*>(m_control);
        target->m_control = AnimCreateBlender(blender->m_blendTime, blender->m_oldStart, blender->m_old,
                                              blender->m_newStart, blender->m_new);
    }
    else
    {
        target->m_control = m_control;
    }
    target->PlacementWritten();
    target->m_rot = m_rot;
    target->m_pos = m_pos;
    target->m_initPos = m_initPos;
    target->m_scale = m_scale;
    target->m_heightFactor = m_heightFactor;
    target->m_bodyPart = m_bodyPart;
    target->m_kind = m_kind;
    target->m_initRot = m_initRot;
    for (int i = 0; i < 8; ++i)
        target->m_box[i] = m_box[i];
    // A child's copy gets its parent from the AddChild below, which replaces whatever the name
    // look-up found: the walk of the new tree is only worth it for the top of a copy.
    if (s_copyingChildren)
        target->m_parent = nullptr;
    else
        target->m_parent = (m_parent && newRoot) ? newRoot->FindBone(m_parent->m_name) : nullptr;
    const tCopyingChildren copying;
    for (int i = 0; i < m_children.Count(); ++i)
        target->AddChild((*m_children.Get(i))->Clone(newRoot));
    if (sameLayout)
    {
        // The name written above may have changed what the target's ancestors hold.
        if (target->m_parent && target->m_parent != target)
            target->m_parent->LayoutChanged();
        target->m_layout = m_layout;
        // The target's own list was made of its own bones under another stamp.
        target->m_placesLayout = 0;
    }
    else
    {
        target->LayoutChanged();
    }
    UNGUARD;
}

void cBone::CopyModelData(cBone* newRoot)
{
    GUARD("cBone::CopyModelData");
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->CopyModelData(newRoot);
    UNGUARD;
}

void cBone::CalcBoneCode()
{
    m_bodyPart = 4;
    for (const tNameCode& entry : kBodyParts)
    {
        if (std::strcmp(m_name, entry.m_name) == 0)
        {
            m_bodyPart = entry.m_code;
            break;
        }
    }
    if (std::strcmp(m_name, "World") == 0)
        m_kind = BONE_KIND_WORLD;
    else if (std::strcmp(m_name, "Bip01_Spine1") == 0)
        m_kind = BONE_KIND_SPINE1;
    else if (std::strcmp(m_name, "Bip01") == 0)
        m_kind = BONE_KIND_BIP01;
    else if (std::strcmp(m_name, "Bip01_Ponytail1") == 0)
        m_kind = BONE_KIND_PONYTAIL;
    else if (std::strncmp(m_name, "LOD", 3) == 0)
        m_kind = BONE_KIND_LOD;
    else
        m_kind = BONE_KIND_PLAIN;
}

void cBone::Dump(int indent)
{
    // Nothing calls it and it prints nothing; the walk stays for a debugger's breakpoint.
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->Dump(indent + 2);
}

// ---------------------------------------------------------------------------------------------
// The passes the base only hands down

void cBone::DrawShadow(int shader)
{
    GUARD("cBone::DrawShadow");
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->DrawShadow(shader);
    UNGUARD;
}

int cBone::HasMesh()
{
    return 0;
}

cBone* cBone::RayHitBone(const cVector3& origin, const cVector3& direction, cVector3& hitPoint,
                         cVector3* localPoint)
{
    GUARD("cBone::RayHitBone");
    for (int i = 0; i < m_children.Count(); ++i)
    {
        if (cBone* hit = (*m_children.Get(i))->RayHitBone(origin, direction, hitPoint, localPoint))
            return hit;
    }
    return nullptr;
    UNGUARD;
}

int cBone::GetBlend()
{
    GUARD("cBone::GetBlend");
    int blend = 0;
    for (int i = 0; i < m_children.Count(); ++i)
        blend |= (*m_children.Get(i))->GetBlend();
    return blend;
    UNGUARD;
}

void cBone::GatherLights(cList<cBoneLight*>& lights)
{
    GUARD("cBone::GatherLights");
    for (int i = 0; i < m_children.Count(); ++i)
        (*m_children.Get(i))->GatherLights(lights);
    UNGUARD;
}

void cBone::DrawModel()
{
    GUARD("cBone::DrawModel");
    if (m_flags & BONE_VISIBLE)
    {
        for (int i = 0; i < m_children.Count(); ++i)
            (*m_children.Get(i))->DrawModel();
    }
    if (!render)
        return;
    if (rDrawBound)
    {
        tAABB box;
        GetAABB(box);
        MyDrawBox(box);
    }
    const float now = GetGlobalTime();
    if (rDrawSkel && m_parent && m_parent->m_parent && m_parent->m_parent->m_parent)
    {
        const cVector3 own = GetTM(now)->GetTranslation();
        const cVector3 parent = m_parent->GetTM(now)->GetTranslation();
        render->DrawLine3D(own, parent, 0xFFAAFFAAu);
    }
    if (rDrawAxis)
    {
        const cMatrix4* tm = GetTM(now);
        const cVector3 origin = tm->GetTranslation();
        render->DrawDart(origin, tm->GetRow(0), 0xFFFF0000u, 0.9f);
        render->DrawDart(origin, tm->GetRow(1), 0xFF00FF00u, 0.9f);
        render->DrawDart(origin, tm->GetRow(2), 0xFF0000FFu, 0.9f);
    }
    UNGUARD;
}

void MyDrawBox(const cVector3* c)
{
    GUARD("MyDrawBox");
    if (!render)
        return;
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges)
        render->DrawLine3D(c[edge[0]], c[edge[1]], 0xFFFFFFFFu);
    UNGUARD;
}

void MyDrawBox(const tAABB& box)
{
    cVector3 lo = box.m_min, hi = box.m_max;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (lo[axis] > hi[axis])
        {
            const float t = lo[axis];
            lo[axis] = hi[axis];
            hi[axis] = t;
        }
    }
    cVector3 corners[8];
    MakeBoxCorners(lo, hi, corners);
    MyDrawBox(corners);
}

// ---------------------------------------------------------------------------------------------
// Name index

namespace
{
const cBoneNameIndex* s_currentIndex = nullptr;

uint32_t NameHash(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

int CountBones(const cBone* bone)
{
    int count = 1;
    for (int i = 0; i < bone->GetChildCount(); ++i)
        count += CountBones(bone->GetChild(i));
    return count;
}
} // namespace

cBoneNameIndex::cBoneNameIndex(cBone* root) : m_root(root), m_slots(nullptr), m_mask(0)
{
    GUARD("cBoneNameIndex::cBoneNameIndex");
    if (!root)
        return;
    uint32_t size = 16;
    const uint32_t bones = uint32_t(CountBones(root));
    while (size < 2 * bones)
        size *= 2;
    m_slots = static_cast<tSlot*>(SMALLOC(sizeof(tSlot) * size));
    for (uint32_t i = 0; i < size; ++i)
        m_slots[i] = tSlot{nullptr, 0};
    m_mask = size - 1;
    Insert(root);
    UNGUARD;
}

cBoneNameIndex::~cBoneNameIndex()
{
    if (m_slots)
        SFREE(m_slots);
}

// FindBone's order: the bone, then each child's subtree in turn; the first of a name stays.
void cBoneNameIndex::Insert(cBone* bone)
{
    const uint32_t hash = NameHash(bone->m_name);
    for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask)
    {
        tSlot& slot = m_slots[i];
        if (!slot.m_bone)
        {
            slot = tSlot{bone, hash};
            break;
        }
        if (slot.m_hash == hash && std::strcmp(slot.m_bone->m_name, bone->m_name) == 0)
            break;
    }
    for (int i = 0; i < bone->GetChildCount(); ++i)
        Insert(bone->GetChild(i));
}

cBone* cBoneNameIndex::Find(const char* name) const
{
    if (!name || !m_slots)
        return nullptr;
    const uint32_t hash = NameHash(name);
    for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask)
    {
        const tSlot& slot = m_slots[i];
        if (!slot.m_bone)
            return nullptr;
        if (slot.m_hash == hash && std::strcmp(slot.m_bone->m_name, name) == 0)
            return slot.m_bone;
    }
}

cBoneNameIndex::cScope::cScope(const cBoneNameIndex* index) : m_saved(s_currentIndex)
{
    s_currentIndex = index;
}

cBoneNameIndex::cScope::~cScope()
{
    s_currentIndex = m_saved;
}

cBone* FindBoneIndexed(cBone* root, const char* name)
{
    if (!root)
        return nullptr;
    if (s_currentIndex && s_currentIndex->Root() == root)
        return s_currentIndex->Find(name);
    return root->FindBone(name);
}
