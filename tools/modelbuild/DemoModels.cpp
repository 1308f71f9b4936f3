// The demo character, the prop, their animation sets and model scripts.
#include "ModelBuilder.h"

#include <cmath>
#include <map>

namespace modelbuild
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

struct tBoneDef
{
    const char* m_name;
    const char* m_parent;
    tVec3 m_at; // the rest place in the character's frame (x left, y up, z forward)
    int m_type;
    float m_scale;
};

// The arms hang 6 degrees out from straight down.
constexpr float kArmOutSin = 0.104528463f, kArmOutCos = 0.994521895f;
constexpr float kUpperArm = 0.28f, kForearm = 0.25f, kThigh = 0.42f, kCalf = 0.40f;

// The biped at rest, parents before children: standing, the arms hanging. The hips (the pelvis)
// lie between the thighs, as a ragdoll puts them.
const tBoneDef kBones[] = {
    {"Bip01", "World", {0.0f, 0.9f, 0.0f}, 0, 1.0f},
    {"Bip01_Footsteps", "Bip01", {0.0f, 0.0f, 0.0f}, 0, 1.0f},
    {"Bip01_Pelvis", "Bip01", {0.0f, 0.9f, 0.0f}, 0, 1.0f},
    {"Bip01_Spine", "Bip01_Pelvis", {0.0f, 1.0f, 0.0f}, 0, 1.0f},
    {"Bip01_Spine1", "Bip01_Spine", {0.0f, 1.15f, 0.0f}, 0, 1.0f},
    {"Bip01_Neck", "Bip01_Spine1", {0.0f, 1.4f, 0.0f}, 0, 1.0f},
    {"Bip01_Head", "Bip01_Neck", {0.0f, 1.5f, 0.0f}, 3, 1.05f},
    {"Bip01_Ponytail1", "Bip01_Head", {0.0f, 1.48f, 0.08f}, 0, 1.0f},
    {"Helmet", "Bip01_Head", {0.0f, 1.62f, 0.0f}, 4, 1.0f},
    {"Lamp01", "Bip01_Spine1", {0.0f, 1.25f, 0.15f}, 6, 1.0f},
    {"Bip01_L_Clavicle", "Bip01_Spine1", {0.05f, 1.37f, 0.0f}, 0, 1.0f},
    {"Bip01_L_UpperArm", "Bip01_L_Clavicle", {0.2f, 1.37f, 0.0f}, 0, 1.0f},
    {"Bip01_L_Forearm", "Bip01_L_UpperArm",
     {0.2f + kUpperArm * kArmOutSin, 1.37f - kUpperArm * kArmOutCos, 0.0f}, 0, 1.0f},
    {"Bip01_L_Hand", "Bip01_L_Forearm",
     {0.2f + (kUpperArm + kForearm) * kArmOutSin, 1.37f - (kUpperArm + kForearm) * kArmOutCos, 0.0f}, 0,
     1.0f},
    {"Bip01_R_Clavicle", "Bip01_Spine1", {-0.05f, 1.37f, 0.0f}, 0, 1.0f},
    {"Bip01_R_UpperArm", "Bip01_R_Clavicle", {-0.2f, 1.37f, 0.0f}, 0, 1.0f},
    {"Bip01_R_Forearm", "Bip01_R_UpperArm",
     {-0.2f - kUpperArm * kArmOutSin, 1.37f - kUpperArm * kArmOutCos, 0.0f}, 0, 1.0f},
    {"Bip01_R_Hand", "Bip01_R_Forearm",
     {-0.2f - (kUpperArm + kForearm) * kArmOutSin, 1.37f - (kUpperArm + kForearm) * kArmOutCos, 0.0f}, 0,
     1.0f},
    {"Bip01_L_Thigh", "Bip01_Pelvis", {0.1f, 0.9f, 0.0f}, 0, 1.0f},
    {"Bip01_L_Calf", "Bip01_L_Thigh", {0.1f, 0.9f - kThigh, 0.0f}, 0, 1.0f},
    {"Bip01_L_Foot", "Bip01_L_Calf", {0.1f, 0.9f - kThigh - kCalf, 0.0f}, 0, 1.0f},
    {"Bip01_L_Toe0", "Bip01_L_Foot", {0.1f, 0.03f, 0.1f}, 0, 1.0f},
    {"Bip01_R_Thigh", "Bip01_Pelvis", {-0.1f, 0.9f, 0.0f}, 0, 1.0f},
    {"Bip01_R_Calf", "Bip01_R_Thigh", {-0.1f, 0.9f - kThigh, 0.0f}, 0, 1.0f},
    {"Bip01_R_Foot", "Bip01_R_Calf", {-0.1f, 0.9f - kThigh - kCalf, 0.0f}, 0, 1.0f},
    {"Bip01_R_Toe0", "Bip01_R_Foot", {-0.1f, 0.03f, 0.1f}, 0, 1.0f},
    {"LOD_1", "World", {0.0f, 0.0f, 0.0f}, 4, 1.0f},
    {"LOD_2", "World", {0.0f, 0.0f, 0.0f}, 4, 1.0f},
    {"LOD_3", "World", {0.0f, 0.0f, 0.0f}, 4, 1.0f},
};

const tBoneDef* FindDef(const std::string& name)
{
    for (const tBoneDef& d : kBones)
        if (name == d.m_name)
            return &d;
    return nullptr;
}

tVec3 Add(const tVec3& a, const tVec3& b) { return tVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
tVec3 Sub(const tVec3& a, const tVec3& b) { return tVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
tVec3 Scale(const tVec3& a, float s) { return tVec3{a.x * s, a.y * s, a.z * s}; }
float Dot(const tVec3& a, const tVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
tVec3 Cross(const tVec3& a, const tVec3& b)
{
    return tVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
tVec3 Normal(const tVec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? tVec3{v.x / l, v.y / l, v.z / l} : v;
}

// A rotation as its three rows (the turned x, y and z axes), for row vectors as the engine
// keeps bone transforms: v' = v * M, and a child's world rotation is its local one times its
// parent's.
struct tRows
{
    tVec3 r[3];
};
const tRows kNoTurn{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

tVec3 Apply(const tVec3& v, const tRows& m)
{
    return Add(Add(Scale(m.r[0], v.x), Scale(m.r[1], v.y)), Scale(m.r[2], v.z));
}
tRows Times(const tRows& a, const tRows& b)
{
    return tRows{{Apply(a.r[0], b), Apply(a.r[1], b), Apply(a.r[2], b)}};
}
tRows Transposed(const tRows& m)
{
    return tRows{{{m.r[0].x, m.r[1].x, m.r[2].x}, {m.r[0].y, m.r[1].y, m.r[2].y}, {m.r[0].z, m.r[1].z, m.r[2].z}}};
}
// The rows the engine makes of a quaternion.
tRows RowsOf(const tQuat& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, xy = q.x * q.y, xz = q.x * q.z;
    const float yz = q.y * q.z, xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    return tRows{{{1 - 2 * (yy + zz), 2 * (xy + zw), 2 * (xz - yw)},
                  {2 * (xy - zw), 1 - 2 * (xx + zz), 2 * (yz + xw)},
                  {2 * (xz + yw), 2 * (yz - xw), 1 - 2 * (xx + yy)}}};
}
// The unit quaternion of the rows (the inverse of RowsOf), w kept positive.
tQuat QuatOf(const tRows& m)
{
    const float m00 = m.r[0].x, m01 = m.r[0].y, m02 = m.r[0].z, m10 = m.r[1].x, m11 = m.r[1].y;
    const float m12 = m.r[1].z, m20 = m.r[2].x, m21 = m.r[2].y, m22 = m.r[2].z;
    const float trace = m00 + m11 + m22;
    tQuat q;
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m12 - m21) / s, (m20 - m02) / s, (m01 - m10) / s, 0.25f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m20 + m02) / s, (m12 - m21) / s};
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m20 - m02) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m20 + m02) / s, (m12 + m21) / s, 0.25f * s, (m01 - m10) / s};
    }
    if (q.w < 0.0f)
        q = {-q.x, -q.y, -q.z, -q.w};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return tQuat{q.x / l, q.y / l, q.z / l, q.w / l};
}

// The frames a ragdoll gives the bones it drives, from the joints (as it places its particles):
// a limb's x runs along it to the next joint; the hips' x runs up to the neck and their y across
// from the right shoulder to the left; the head's x runs up from the neck.
struct tTorsoAxes
{
    tVec3 up, side, t;
};
tTorsoAxes TorsoAxes(const tVec3& neck, const tVec3& leftHip, const tVec3& rightHip,
                     const tVec3& leftShoulder, const tVec3& rightShoulder)
{
    tTorsoAxes a;
    a.up = Normal(Sub(neck, Scale(Add(leftHip, rightHip), 0.5f)));
    a.side = Normal(Sub(leftShoulder, rightShoulder));
    a.t = Cross(a.up, a.side);
    return a;
}
tRows PelvisRows(const tTorsoAxes& a) { return tRows{{a.up, a.side, a.t}}; }
tRows UpperArmRows(const tVec3& shoulder, const tVec3& elbow, const tTorsoAxes& a, bool left)
{
    const tVec3 x = Normal(Sub(elbow, shoulder));
    const tVec3 y = Normal(left ? Cross(a.side, x) : Cross(x, a.side));
    return tRows{{x, y, Normal(Cross(x, y))}};
}
tRows ThighRows(const tVec3& hip, const tVec3& knee, const tTorsoAxes& a)
{
    const tVec3 x = Normal(Sub(knee, hip));
    const tVec3 y = Normal(Cross(a.t, x));
    return tRows{{x, y, Normal(Cross(x, y))}};
}
// The lower limb from its upper one's z.
tRows LowerRows(const tVec3& joint, const tVec3& end, const tRows& upper)
{
    const tVec3 x = Normal(Sub(end, joint));
    const tVec3 y = Normal(Cross(upper.r[2], x));
    return tRows{{x, y, Normal(Cross(x, y))}};
}
tRows HeadRows(const tVec3& neck, const tVec3& head, const tTorsoAxes& a)
{
    const tVec3 u = Normal(Sub(head, neck));
    const tVec3 w = Normal(Cross(u, a.side));
    return tRows{{u, Normal(Cross(w, u)), w}};
}

// Joints placed and the world frames of every bone for one pose, in the character's frame with
// Bip01 at the origin and unturned.
struct tPosed
{
    std::map<std::string, tVec3> at;
    std::map<std::string, tRows> frame;
};

tVec3 Rest(const char* bone) { return Sub(FindDef(bone)->m_at, FindDef("Bip01")->m_at); }

// Two bones from root towards target with the middle joint bent towards the pole: the middle
// joint, and the end (the target, pulled in or out to what the bones reach).
void Reach(const tVec3& root, const tVec3& target, float upper, float lower, const tVec3& pole,
           tVec3* middle, tVec3* end)
{
    tVec3 d = Sub(target, root);
    float length = std::sqrt(Dot(d, d));
    const tVec3 u = length > 1e-6f ? Scale(d, 1.0f / length) : tVec3{0, -1, 0};
    if (length >= upper + lower)
    {
        // Out of reach: straight towards it.
        *middle = Add(root, Scale(u, upper));
        *end = Add(root, Scale(u, upper + lower));
        return;
    }
    length = std::fmax(length, std::fabs(upper - lower) + 1e-3f);
    tVec3 bend = Sub(pole, Scale(u, Dot(pole, u)));
    if (Dot(bend, bend) < 1e-10f)
        bend = std::fabs(u.z) < 0.9f ? Cross(u, tVec3{0, 0, 1}) : Cross(u, tVec3{1, 0, 0});
    bend = Normal(bend);
    const float c = (upper * upper + length * length - lower * lower) / (2.0f * upper * length);
    const float s = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
    *middle = Add(root, Add(Scale(u, upper * c), Scale(bend, upper * s)));
    *end = Add(root, Scale(u, length));
}

const char* const kTorsoBones[] = {"Bip01_Pelvis", "Bip01_Spine", "Bip01_Spine1", "Bip01_Neck",
                                   "Bip01_Head", "Bip01_Ponytail1", "Helmet", "Lamp01",
                                   "Bip01_L_Clavicle", "Bip01_R_Clavicle", "Bip01_L_UpperArm",
                                   "Bip01_R_UpperArm", "Bip01_L_Thigh", "Bip01_R_Thigh"};

tPosed Place(const tBipedPose& pose)
{
    tPosed p;
    const tRows torso = RowsOf(pose.m_torso);
    p.frame["Bip01"] = kNoTurn;
    p.at["Bip01"] = tVec3{0, 0, 0};
    p.frame["Bip01_Footsteps"] = kNoTurn;
    p.at["Bip01_Footsteps"] = Rest("Bip01_Footsteps");
    for (const char* bone : kTorsoBones)
        p.at[bone] = Apply(Rest(bone), torso);
    const tTorsoAxes axes = TorsoAxes(p.at["Bip01_Neck"], p.at["Bip01_L_Thigh"], p.at["Bip01_R_Thigh"],
                                      p.at["Bip01_L_UpperArm"], p.at["Bip01_R_UpperArm"]);
    for (const char* bone : {"Bip01_Spine", "Bip01_Spine1", "Bip01_Neck", "Bip01_Ponytail1", "Helmet",
                             "Lamp01", "Bip01_L_Clavicle", "Bip01_R_Clavicle"})
        p.frame[bone] = torso;
    p.frame["Bip01_Pelvis"] = PelvisRows(axes);
    p.frame["Bip01_Head"] = HeadRows(p.at["Bip01_Neck"], p.at["Bip01_Head"], axes);
    for (int side = 0; side < 2; ++side)
    {
        const std::string s = side == 0 ? "Bip01_L_" : "Bip01_R_";
        tVec3 elbow, wrist, knee, ankle;
        Reach(p.at[s + "UpperArm"], pose.m_wrist[side], kUpperArm, kForearm, pose.m_elbowPole[side],
              &elbow, &wrist);
        Reach(p.at[s + "Thigh"], pose.m_ankle[side], kThigh, kCalf, pose.m_kneePole[side], &knee, &ankle);
        p.at[s + "Forearm"] = elbow;
        p.at[s + "Hand"] = wrist;
        p.at[s + "Calf"] = knee;
        p.at[s + "Foot"] = ankle;
        const tRows upper = UpperArmRows(p.at[s + "UpperArm"], elbow, axes, side == 0);
        const tRows fore = LowerRows(elbow, wrist, upper);
        const tRows thigh = ThighRows(p.at[s + "Thigh"], knee, axes);
        const tRows calf = LowerRows(knee, ankle, thigh);
        p.frame[s + "UpperArm"] = upper;
        p.frame[s + "Forearm"] = fore;
        p.frame[s + "Thigh"] = thigh;
        p.frame[s + "Calf"] = calf;
        // Hands and feet: level with the torso and the ground when asked, else as at rest on
        // their limbs.
        p.frame[s + "Hand"] = pose.m_handsLevel ? torso : fore;
        p.frame[s + "Foot"] = pose.m_feetFlat ? kNoTurn : calf;
        p.frame[s + "Toe0"] = p.frame[s + "Foot"];
        p.at[s + "Toe0"] = Add(ankle, Apply(Sub(Rest((s + "Toe0").c_str()), Rest((s + "Foot").c_str())),
                                            p.frame[s + "Foot"]));
    }
    return p;
}

// The rest pose's frames and places, made once.
const tPosed& RestPlaced()
{
    static const tPosed rest = Place(RestPose());
    return rest;
}

// Hands and feet at rest follow their limbs' frames less the limbs' rest turn, so that whatever
// hangs on them (a weapon in the right hand) keeps the character's frame at rest.
tRows RestFrame(const std::string& bone)
{
    const tPosed& rest = RestPlaced();
    if (bone == "LOD_1" || bone == "LOD_2" || bone == "LOD_3")
        return kNoTurn;
    const auto it = rest.frame.find(bone);
    return it != rest.frame.end() ? it->second : kNoTurn;
}

// A bone's local place and turn from its own and its parent's world ones (the parent World:
// none, the half turn being the engine's).
tBoneRecord Record(const tBoneDef& d)
{
    tBoneRecord r;
    r.m_parent = d.m_parent;
    r.m_name = d.m_name;
    r.m_type = d.m_type;
    const tBoneDef* parent = FindDef(d.m_parent);
    const tRows own = RestFrame(d.m_name);
    const tRows up = parent ? RestFrame(parent->m_name) : kNoTurn;
    const tVec3 from = parent ? parent->m_at : tVec3{0, 0, 0};
    r.m_pos = Apply(Sub(d.m_at, from), Transposed(up));
    r.m_rot = QuatOf(Times(own, Transposed(up)));
    r.m_scale = tVec3{d.m_scale, d.m_scale, d.m_scale};
    return r;
}

// Bind-space position of a bone: its rest place turned by World's half turn.
tVec3 BindPosition(const std::string& name)
{
    const tVec3 at = FindDef(name)->m_at;
    return tVec3{-at.x, at.y, -at.z};
}

// A direction of the character's frame turned into bind space.
tVec3 BindDirection(const tVec3& local)
{
    return tVec3{-local.x, local.y, -local.z};
}

struct tSegment
{
    const char* m_bone;
    const char* m_end;   // the bone the tube reaches, or null for a leaf
    tVec3 m_leafOffset;  // offset of a leaf tube's end, in the character's frame
    float m_radius;
};

const tSegment kSegments[] = {
    {"Bip01_Pelvis", "Bip01_Spine", {0, 0, 0}, 0.12f},
    {"Bip01_Spine", "Bip01_Spine1", {0, 0, 0}, 0.13f},
    {"Bip01_Spine1", "Bip01_Neck", {0, 0, 0}, 0.15f},
    {"Bip01_Neck", "Bip01_Head", {0, 0, 0}, 0.05f},
    {"Bip01_Head", nullptr, {0, 0.25f, 0}, 0.1f},
    {"Bip01_L_Clavicle", "Bip01_L_UpperArm", {0, 0, 0}, 0.05f},
    {"Bip01_L_UpperArm", "Bip01_L_Forearm", {0, 0, 0}, 0.05f},
    {"Bip01_L_Forearm", "Bip01_L_Hand", {0, 0, 0}, 0.045f},
    {"Bip01_L_Hand", nullptr, {0.1f * kArmOutSin, -0.1f * kArmOutCos, 0}, 0.04f},
    {"Bip01_R_Clavicle", "Bip01_R_UpperArm", {0, 0, 0}, 0.05f},
    {"Bip01_R_UpperArm", "Bip01_R_Forearm", {0, 0, 0}, 0.05f},
    {"Bip01_R_Forearm", "Bip01_R_Hand", {0, 0, 0}, 0.045f},
    {"Bip01_R_Hand", nullptr, {-0.1f * kArmOutSin, -0.1f * kArmOutCos, 0}, 0.04f},
    {"Bip01_L_Thigh", "Bip01_L_Calf", {0, 0, 0}, 0.07f},
    {"Bip01_L_Calf", "Bip01_L_Foot", {0, 0, 0}, 0.06f},
    {"Bip01_L_Foot", "Bip01_L_Toe0", {0, 0, 0}, 0.05f},
    {"Bip01_L_Toe0", nullptr, {0, 0, 0.08f}, 0.04f},
    {"Bip01_R_Thigh", "Bip01_R_Calf", {0, 0, 0}, 0.07f},
    {"Bip01_R_Calf", "Bip01_R_Foot", {0, 0, 0}, 0.06f},
    {"Bip01_R_Foot", "Bip01_R_Toe0", {0, 0, 0}, 0.05f},
    {"Bip01_R_Toe0", nullptr, {0, 0, 0.08f}, 0.04f},
};

int SkeletonIndex(const std::string& name)
{
    const auto& bones = DemoSkeletonBones();
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i] == name)
            return int(i);
    return -1;
}


// The skinned body with the given tube resolution. eyes receives the eye vertices of the head.
tObject Body(const char* node, const std::string& shader, int sides, int rings, std::vector<uint16_t>* eyes)
{
    tObject o;
    o.m_node = node;
    o.m_meshType = 2;
    o.m_shader = shader;
    for (const std::string& name : DemoSkeletonBones())
        o.m_bones.push_back(Record(*FindDef(name)));
    for (const tSegment& seg : kSegments)
    {
        const int bone = SkeletonIndex(seg.m_bone);
        const int parent = SkeletonIndex(FindDef(seg.m_bone)->m_parent);
        const tVec3 start = BindPosition(seg.m_bone);
        tVec3 end;
        if (seg.m_end)
            end = BindPosition(seg.m_end);
        else
        {
            const tVec3 d = BindDirection(seg.m_leafOffset);
            end = tVec3{start.x + d.x, start.y + d.y, start.z + d.z};
        }
        const tVec3 axis = Normal(Sub(end, start));
        const std::string name = seg.m_bone;
        const bool bare = name == "Bip01_Head" || name == "Bip01_L_Hand" || name == "Bip01_R_Hand";
        const tVec3 ref = std::fabs(axis.z) > 0.9f ? tVec3{1, 0, 0} : tVec3{0, 0, 1};
        const tVec3 u = Normal(Cross(axis, ref));
        const tVec3 v = Cross(axis, u);
        const int base = int(o.m_vertices.size());
        for (int r = 0; r < rings; ++r)
        {
            const float t = rings > 1 ? float(r) / float(rings - 1) : 0.0f;
            // Near the joint with the parent the skin is shared; along the bone it is the bone's.
            // The hips' tube is all the pelvis's: Bip01 stays where the body stood when a
            // ragdoll takes the pelvis, and a share of it would pull the hips up there.
            const float weight = t < 0.25f && parent != 0 ? 0.5f + 2.0f * t : 1.0f;
            for (int s = 0; s < sides; ++s)
            {
                const double angle = 2.0 * kPi * s / sides;
                const float c = float(std::cos(angle)), sn = float(std::sin(angle));
                const tVec3 n{c * u.x + sn * v.x, c * u.y + sn * v.y, c * u.z + sn * v.z};
                tVertex vertex;
                vertex.m_pos[0] = start.x + (end.x - start.x) * t + seg.m_radius * n.x;
                vertex.m_pos[1] = start.y + (end.y - start.y) * t + seg.m_radius * n.y;
                vertex.m_pos[2] = start.z + (end.z - start.z) * t + seg.m_radius * n.z;
                vertex.m_normal[0] = n.x;
                vertex.m_normal[1] = n.y;
                vertex.m_normal[2] = n.z;
                // The skin's texture: fatigues in its left half, bare skin in the quarter at
                // u 0.5 .. 0.75, v 0.5 .. 1 for the head and the hands (a tube's seam runs back
                // across its own part only).
                const float around = float(s) / float(sides);
                vertex.m_uv[0] = bare ? 0.5f + 0.25f * around : 0.5f * around;
                vertex.m_uv[1] = bare ? 0.5f + 0.5f * t : t;
                o.m_vertices.push_back(vertex);
                o.m_weights.push_back(tWeight{weight, uint16_t(bone), uint16_t(parent)});
            }
        }
        for (int r = 0; r + 1 < rings; ++r)
        {
            for (int s = 0; s < sides; ++s)
            {
                const int a = base + r * sides + s, b = base + r * sides + (s + 1) % sides;
                const int c = a + sides, d = b + sides;
                // Wound so that the front faces outward, along the normals: clockwise seen from
                // outside, as the renderer draws front faces.
                o.m_indices.insert(o.m_indices.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
                o.m_indices.insert(o.m_indices.end(), {uint16_t(b), uint16_t(d), uint16_t(c)});
            }
        }
        if (!seg.m_end)
        {
            // The cap of a leaf follows the leaf exactly: weight 0 of the parent, all of the leaf.
            const tVec3 tip{end.x + axis.x * seg.m_radius, end.y + axis.y * seg.m_radius,
                            end.z + axis.z * seg.m_radius};
            tVertex cap{{tip.x, tip.y, tip.z}, {axis.x, axis.y, axis.z}, {bare ? 0.625f : 0.25f, bare ? 0.75f : 0.5f}};
            const int capIndex = int(o.m_vertices.size());
            o.m_vertices.push_back(cap);
            o.m_weights.push_back(tWeight{0.0f, uint16_t(parent), uint16_t(bone)});
            const int last = base + (rings - 1) * sides;
            for (int s = 0; s < sides; ++s)
                o.m_indices.insert(
                    o.m_indices.end(),
                    {uint16_t(last + s), uint16_t(last + (s + 1) % sides), uint16_t(capIndex)});
        }
        if (eyes && std::string(seg.m_bone) == "Bip01_Head" && rings >= 3 && sides >= 4)
        {
            const int ring = base + (rings - 2) * sides;
            for (int s : {1, 2, sides - 2, sides - 1})
                eyes->push_back(uint16_t(ring + s));
        }
    }
    return o;
}

tObject Box(const char* node, const std::string& shader, tVec3 half, tVec3 centre)
{
    tObject o;
    o.m_node = node;
    o.m_meshType = 1;
    o.m_shader = shader;
    for (int i = 0; i < 8; ++i)
    {
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        tVertex v{{centre.x + sx * half.x, centre.y + sy * half.y, centre.z + sz * half.z},
                  {sx, sy, sz}, // scaled to unit length by the loader
                  {sx > 0 ? 1.0f : 0.0f, sy > 0 ? 1.0f : 0.0f}};
        o.m_vertices.push_back(v);
    }
    const uint16_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        o.m_indices.insert(o.m_indices.end(), {f[0], f[1], f[2]});
    return o;
}

tObject Quad(const char* node, const std::string& shader, float half, tVec3 centre)
{
    tObject o;
    o.m_node = node;
    o.m_meshType = 1;
    o.m_shader = shader;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners)
        o.m_vertices.push_back(tVertex{{centre.x + c[0] * half, centre.y + c[1] * half, centre.z},
                                       {0.0f, 0.0f, 1.0f},
                                       {(c[0] + 1) / 2, (c[1] + 1) / 2}});
    o.m_indices = {0, 1, 2, 0, 2, 3};
    return o;
}

tQuat AxisAngle(float x, float y, float z, double degrees)
{
    const double half = degrees * kPi / 360.0;
    const float s = float(std::sin(half));
    return tQuat{x * s, y * s, z * s, float(std::cos(half))};
}

// The turn b in the frame a leaves (the Hamilton product a b).
tQuat After(const tQuat& a, const tQuat& b)
{
    return tQuat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

tController Keys(const std::string& type, const std::string& bone)
{
    tController c;
    c.m_kind = tController::KEYFRAME;
    c.m_keys.m_keyType = type;
    c.m_keys.m_bone = bone;
    return c;
}

tVec3 Offset(const std::string& bone)
{
    return Record(*FindDef(bone)).m_pos;
}
} // namespace

tBipedPose RestPose()
{
    tBipedPose pose;
    for (int side = 0; side < 2; ++side)
    {
        const char* s = side == 0 ? "Bip01_L_" : "Bip01_R_";
        pose.m_ankle[side] = Rest((std::string(s) + "Foot").c_str());
        pose.m_wrist[side] = Rest((std::string(s) + "Hand").c_str());
        pose.m_kneePole[side] = tVec3{0, 0, 1};
        pose.m_elbowPole[side] = tVec3{0, 0, -1};
    }
    return pose;
}

tBipedPose HoldPose()
{
    tBipedPose pose = RestPose();
    // The right hand on the grip before the right hip, the left under the fore-end further out;
    // the elbows down and out.
    pose.m_wrist[0] = tVec3{0.03f, 0.17f, 0.38f};
    pose.m_wrist[1] = tVec3{-0.1f, 0.12f, 0.22f};
    pose.m_elbowPole[0] = tVec3{1.0f, -1.0f, -0.5f};
    pose.m_elbowPole[1] = tVec3{-1.0f, -1.0f, -0.5f};
    return pose;
}

const std::vector<std::string>& PosedBones()
{
    static const std::vector<std::string> bones = {
        "Bip01_Pelvis",   "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand", "Bip01_R_UpperArm",
        "Bip01_R_Forearm", "Bip01_R_Hand",    "Bip01_L_Thigh",   "Bip01_L_Calf", "Bip01_L_Foot",
        "Bip01_R_Thigh",  "Bip01_R_Calf",     "Bip01_R_Foot"};
    return bones;
}

std::vector<tQuat> PoseTurns(const tBipedPose& pose)
{
    const tPosed p = Place(pose);
    std::vector<tQuat> turns;
    for (const std::string& bone : PosedBones())
    {
        const tRows& own = p.frame.at(bone);
        const tRows& parent = p.frame.at(FindDef(bone)->m_parent);
        turns.push_back(QuatOf(Times(own, Transposed(parent))));
    }
    return turns;
}

tQuat BoneTurn(const tBipedPose& pose, const std::string& bone)
{
    const tPosed p = Place(pose);
    return QuatOf(Times(p.frame.at(bone), Transposed(p.frame.at(FindDef(bone)->m_parent))));
}

tQuat AxisTurn(float x, float y, float z, double degrees)
{
    const double half = degrees * kPi / 360.0;
    const float s = float(std::sin(half));
    return tQuat{x * s, y * s, z * s, float(std::cos(half))};
}

tAnimFile PoseAnimation(const std::vector<uint32_t>& times, const std::vector<tVec3>& roots,
                        const std::vector<tQuat>& rootTurns, const std::vector<tBipedPose>& poses)
{
    tAnimFile anim;
    tController root;
    root.m_kind = tController::KEYFRAME;
    root.m_keys.m_keyType = "PosRot";
    root.m_keys.m_bone = "Bip01";
    std::vector<tController> tracks;
    for (const std::string& bone : PosedBones())
    {
        tController c;
        c.m_kind = tController::KEYFRAME;
        c.m_keys.m_keyType = "Rot";
        c.m_keys.m_bone = bone;
        tracks.push_back(c);
    }
    for (size_t k = 0; k < times.size(); ++k)
    {
        root.m_keys.m_times.push_back(times[k]);
        root.m_keys.m_positions.push_back(roots[k]);
        root.m_keys.m_rotations.push_back(rootTurns[k]);
        const std::vector<tQuat> turns = PoseTurns(poses[k]);
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            tracks[t].m_keys.m_times.push_back(times[k]);
            tracks[t].m_keys.m_rotations.push_back(turns[t]);
        }
    }
    anim.m_controllers.push_back(root);
    for (const tController& t : tracks)
        anim.m_controllers.push_back(t);
    return anim;
}

const std::vector<std::string>& DemoSkeletonBones()
{
    static const std::vector<std::string> bones = {
        "Bip01",            "Bip01_Pelvis",     "Bip01_Spine",     "Bip01_Spine1",    "Bip01_Neck",
        "Bip01_Head",       "Bip01_L_Clavicle", "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand",
        "Bip01_R_Clavicle", "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand",    "Bip01_L_Thigh",
        "Bip01_L_Calf",     "Bip01_L_Foot",     "Bip01_L_Toe0",    "Bip01_R_Thigh",   "Bip01_R_Calf",
        "Bip01_R_Foot",     "Bip01_R_Toe0"};
    return bones;
}

tMeshFile DemoCharacter(const std::string& suffix, int lod1Sides, int lod1Rings)
{
    tMeshFile mesh;
    for (const tBoneDef& d : kBones)
        mesh.m_bones.push_back(Record(d));
    mesh.m_objects.push_back(Box("Helmet", "demo_helmet" + suffix, tVec3{0.11f, 0.06f, 0.11f}, tVec3{0, 0, 0}));
    // The visor before the face: a rigid mesh is kept in the bind space, whose forward is -z.
    tObject visor = Quad("Helmet", "demo_visor" + suffix, 0.05f, tVec3{0.0f, -0.03f, 0.12f});
    for (tVertex& v : visor.m_vertices)
    {
        v.m_pos[0] = -v.m_pos[0], v.m_pos[2] = -v.m_pos[2];
        v.m_normal[0] = -v.m_normal[0], v.m_normal[2] = -v.m_normal[2];
    }
    mesh.m_objects.push_back(visor);
    mesh.m_objects.push_back(Body("LOD_1", "demo_skin" + suffix, lod1Sides, lod1Rings, nullptr));
    mesh.m_objects.push_back(Body("LOD_2", "demo_skin" + suffix, 6, 3, nullptr));
    mesh.m_objects.push_back(Body("LOD_3", "demo_skin" + suffix, 3, 2, nullptr));
    return mesh;
}

std::vector<uint16_t> DemoEyeVertices()
{
    std::vector<uint16_t> eyes;
    Body("LOD_1", "", 8, 7, &eyes);
    return eyes;
}

tMeshFile DemoProp()
{
    tMeshFile mesh;
    tBoneRecord prop{"World", "Prop", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
    tBoneRecord slide{"Prop", "Slide", 4, {0.0f, 0.05f, 0.0f}, {0, 0, 0, 1}, {1, 1, 1}};
    tBoneRecord flash{"Prop", "Flash", 4, {0.3f, 0.05f, 0.0f}, {0, 0, 0, 1}, {1, 1, 1}};
    // Where spent cases leave the weapon: the first-person view starts the shells there.
    tBoneRecord exhaust{"Prop", "ChamberExhaust", 4, {0.12f, 0.04f, 0.0f}, {0, 0, 0, 1}, {1, 1, 1}};
    mesh.m_bones = {prop, slide, flash, exhaust};
    mesh.m_objects.push_back(Box("Prop", "demo_prop", tVec3{0.15f, 0.05f, 0.025f}, tVec3{0.1f, 0, 0}));
    mesh.m_objects.push_back(Quad("Slide", "demo_slide", 0.03f, tVec3{0, 0, 0.03f}));
    mesh.m_objects.push_back(Quad("Flash", "demo_flash", 0.05f, tVec3{0, 0, 0}));
    return mesh;
}

// A spent cartridge case: World -> "Cylinder01", an eight-sided tube 2 cm long, 4.5 mm across,
// along its local z.
tMeshFile DemoShell()
{
    tMeshFile mesh;
    mesh.m_bones = {tBoneRecord{"World", "Cylinder01", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    tObject o;
    o.m_node = "Cylinder01";
    o.m_meshType = 1;
    o.m_shader = "fx_shell";
    const int sides = 8;
    const float radius = 0.00225f, half = 0.01f;
    for (int i = 0; i < sides; ++i)
    {
        const double a = 2.0 * kPi * i / sides;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        for (int end = 0; end < 2; ++end)
            o.m_vertices.push_back(tVertex{{radius * c, radius * s, end ? half : -half},
                                           {c, s, 0.0f},
                                           {float(i) / sides, float(end)}});
    }
    for (int i = 0; i < sides; ++i)
    {
        const uint16_t a = uint16_t(2 * i), b = uint16_t(2 * ((i + 1) % sides));
        o.m_indices.insert(o.m_indices.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
    }
    mesh.m_objects.push_back(o);
    return mesh;
}

// A chunk of debris for the geometry effects: World -> "Chunk01", a box 10 x 6 x 4 cm.
tMeshFile DemoChunk()
{
    tMeshFile mesh;
    mesh.m_bones = {tBoneRecord{"World", "Chunk01", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    mesh.m_objects.push_back(Box("Chunk01", "fx_chunk", tVec3{0.05f, 0.03f, 0.02f}, tVec3{0, 0, 0}));
    return mesh;
}

tMeshFile GoldenMesh()
{
    tMeshFile mesh;
    mesh.m_bones.push_back(tBoneRecord{"World", "Gun", 4, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 2.0f}});
    tObject tri;
    tri.m_node = "Gun";
    tri.m_meshType = 1;
    tri.m_shader = "gun";
    tri.m_vertices = {tVertex{{0, 0, 0}, {0, 0, 2}, {0, 0}}, tVertex{{1, 0, 0}, {0, 0, 2}, {1, 0}},
                      tVertex{{0, 1, 0}, {0, 0, 0}, {0, 1}}};
    tri.m_indices = {0, 1, 2};
    mesh.m_objects.push_back(tri);
    return mesh;
}

tAnimFile DemoWalk()
{
    return BipedMove(BIPED_STEPS, 960, 25.0f, 0.0f, true, 24);
}

tAnimFile DemoIdle()
{
    return BipedMove(BIPED_BREATH, 2000, 2.5f, 0.0f, true, 20);
}

tAnimFile DemoWave()
{
    tAnimFile anim;
    const char* chain[] = {"Bip01_R_Clavicle", "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand"};
    for (int b = 0; b < 4; ++b)
    {
        tController c = Keys("PosRot", chain[b]);
        for (int k = 0; k <= 12; ++k)
        {
            const double f = k / 12.0;
            c.m_keys.m_times.push_back(uint32_t(k) * 100);
            c.m_keys.m_positions.push_back(Offset(chain[b]));
            const double raise = std::sin(kPi * f);
            const double angle = b == 1 ? -80.0 * raise : b == 2 ? 30.0 * std::sin(4.0 * kPi * f) * raise : 5.0 * raise;
            // A turn of the bone's own frame after its rest turn.
            const tQuat delta = b == 2 ? AxisAngle(0, 1, 0, angle) : AxisAngle(0, 0, 1, angle);
            c.m_keys.m_rotations.push_back(After(Record(*FindDef(chain[b])).m_rot, delta));
        }
        anim.m_controllers.push_back(c);
    }
    tController helmet = Keys("RotVis", "Helmet");
    for (int k = 0; k <= 12; ++k)
    {
        helmet.m_keys.m_times.push_back(uint32_t(k) * 100);
        helmet.m_keys.m_rotations.push_back(Record(*FindDef("Helmet")).m_rot);
        // Hidden in the middle of the wave.
        helmet.m_keys.m_visibility.push_back(k >= 4 && k < 8 ? 0 : -1);
    }
    anim.m_controllers.push_back(helmet);
    return anim;
}

tAnimFile DemoTalk()
{
    tAnimFile anim;
    tController c;
    c.m_kind = tController::LIPSYNC;
    c.m_lips.m_bone = "Bip01_Ponytail1";
    for (int k = 0; k <= 20; ++k)
    {
        c.m_lips.m_times.push_back(uint32_t(k) * 100);
        c.m_lips.m_values.push_back(uint8_t(k % 7));
    }
    anim.m_controllers.push_back(c);
    return anim;
}

// The chest lamp's steady state: a warm omni light reaching 2.5 units. Its controller writes
// these single keys and then lets go, so the lamp keeps them; no position channel, so the lamp
// bone stays where the mesh puts it.
tController DemoLampSteady()
{
    tController c;
    c.m_kind = tController::LIGHT;
    c.m_light.m_bone = "Lamp01";
    c.m_light.m_duration = 100;
    c.m_light.m_channels = {
        {"Color", 3, {1.0f, 0.9f, 0.8f}}, {"Intens", 1, {1.0f}}, {"Falloff", 1, {45.0f}},
        {"Hotspot", 1, {30.0f}},          {"Radius", 1, {2.5f}},
    };
    return c;
}

// Every character blinks on its first frame and every few seconds after, so the blink also
// switches the chest lamp on: the lamp of any demo character lights what is in front of it.
tAnimFile DemoBlink()
{
    tAnimFile anim;
    tController c;
    c.m_kind = tController::TEXTURE;
    c.m_texture.m_name = "LOD_1";
    c.m_texture.m_vertices = DemoEyeVertices();
    for (int k = 0; k < 5; ++k)
    {
        c.m_texture.m_times.push_back(uint32_t(k) * 75);
        std::vector<float> coords;
        for (size_t v = 0; v < c.m_texture.m_vertices.size(); ++v)
        {
            coords.push_back(0.75f + 0.0625f * float(v));
            coords.push_back(0.125f * float(k));
        }
        c.m_texture.m_coords.push_back(coords);
    }
    anim.m_controllers.push_back(c);
    anim.m_controllers.push_back(DemoLampSteady());
    return anim;
}

tAnimFile DemoLamp()
{
    tAnimFile anim;
    tController c;
    c.m_kind = tController::LIGHT;
    c.m_light.m_bone = "Lamp01";
    c.m_light.m_duration = 2000;
    c.m_light.m_channels = {
        {"Color", 3, {1.0f, 0.9f, 0.8f, 1.0f, 0.5f, 0.25f, 1.0f, 0.9f, 0.8f}},
        {"Intens", 1, {0.0f, 1.0f, 0.0f}},
        {"Falloff", 1, {45.0f}},
        {"Hotspot", 1, {30.0f}},
        {"Radius", 1, {2.5f}},
        {"PosRot", 7, {0.0f, 0.1f, 0.15f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.12f, 0.15f, 0.0f, 0.0f, 0.0871557f, 0.9961947f}},
    };
    anim.m_controllers.push_back(c);
    return anim;
}

tAnimFile DemoFire()
{
    tAnimFile anim;
    tController slide = Keys("PosRot", "Slide");
    tController flash = Keys("PosVis", "Flash");
    for (int k = 0; k <= 5; ++k)
    {
        const uint32_t ms = uint32_t(k) * 40;
        slide.m_keys.m_times.push_back(ms);
        slide.m_keys.m_positions.push_back(tVec3{0.0f, 0.05f, float(-0.04 * std::sin(kPi * k / 5.0))});
        slide.m_keys.m_rotations.push_back(tQuat{0, 0, 0, 1});
        flash.m_keys.m_times.push_back(ms);
        flash.m_keys.m_positions.push_back(tVec3{0.3f, 0.05f, 0.0f});
        flash.m_keys.m_visibility.push_back(k == 0 ? -1 : 0);
    }
    anim.m_controllers.push_back(slide);
    anim.m_controllers.push_back(flash);
    return anim;
}

std::vector<tAnimForms> DemoAnimations()
{
    const std::pair<const char*, tAnimFile (*)()> sets[] = {
        {"objects/models/demo/walk.anm", DemoWalk},   {"objects/models/demo/idle.anm", DemoIdle},
        {"objects/models/demo/wave.anm", DemoWave},   {"objects/models/demo/talk.anm", DemoTalk},
        {"objects/models/demo/blink.anm", DemoBlink}, {"objects/models/demo/lamp.anm", DemoLamp},
        {"objects/weapons/demo/fire.anm", DemoFire},
    };
    std::vector<tAnimForms> out;
    for (const auto& s : sets)
    {
        const tAnimFile anim = s.second();
        out.push_back(tAnimForms{s.first, WriteAnimBinary(anim), WriteAnimText(anim)});
    }
    return out;
}

// The demo level's rooms are 5.12 m wide, 7.68 m apart (map units x 0.01); the first room spans
// 0 .. 5.12 in x and z.
tCameraTrack DemoFlyTrack()
{
    tCameraTrack track;
    track.m_eye.m_keyType = "Pos";
    track.m_eye.m_bone = "eye";
    track.m_target.m_keyType = "Pos";
    track.m_target.m_bone = "target";
    // 2 m a second from the middle of the first room to the middle of the last of the row, with a
    // slow sway across the corridor line; the target runs 3 m ahead, a little lower.
    const int keys = 35;
    for (int k = 0; k < keys; ++k)
    {
        const float x = 2.56f + 2.0f * 0.5f * float(k);
        const float sway = 0.4f * std::sin(float(k) * 0.35f);
        track.m_eye.m_times.push_back(uint32_t(500 * k));
        track.m_eye.m_positions.push_back(tVec3{x, 1.0f, 2.56f + sway});
        track.m_target.m_times.push_back(uint32_t(500 * k));
        track.m_target.m_positions.push_back(tVec3{x + 3.0f, 0.8f, 2.56f - sway * 0.5f});
    }
    return track;
}

tCameraTrack DemoOrbitTrack()
{
    tCameraTrack track;
    track.m_eye.m_keyType = "Pos";
    track.m_eye.m_bone = "eye";
    track.m_target.m_keyType = "Pos";
    track.m_target.m_bone = "target";
    // One turn in 8 s at 1.8 m from the middle, 1.4 m high, looking at the middle at 0.5 m.
    const int keys = 17;
    for (int k = 0; k < keys; ++k)
    {
        const float a = float(k) * 6.2831853f / float(keys - 1);
        track.m_eye.m_times.push_back(uint32_t(500 * k));
        track.m_eye.m_positions.push_back(
            tVec3{2.56f + 1.8f * std::cos(a), 1.4f, 2.56f + 1.8f * std::sin(a)});
        track.m_target.m_times.push_back(uint32_t(500 * k));
        track.m_target.m_positions.push_back(tVec3{2.56f, 0.5f, 2.56f});
    }
    return track;
}

std::vector<std::pair<std::string, std::string>> DemoFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("objects/models/demo/demo.msh", WriteMeshBinary(DemoCharacter()));
    files.emplace_back("objects/models/demo/demo_b.msh", WriteMeshText(DemoCharacter("_b")));
    files.emplace_back("objects/weapons/demo/prop.msh", WriteMeshBinary(DemoProp()));
    files.emplace_back("objects/weapons/cell0.obj", WriteMeshBinary(DemoShell()));
    files.emplace_back("objects/fx/chunk.msh", WriteMeshText(DemoChunk()));
    files.emplace_back("objects/models/demo/model.model",
                       "-- The demo character: its mesh by skin, its animations from anims.model.\n"
                       "model(\"demo\")\n"
                       "if skin == 1 then\n"
                       "    mesh(\"objects/models/demo/demo_b.msh\")\n"
                       "else\n"
                       "    mesh(\"objects/models/demo/demo.msh\")\n"
                       "end\n"
                       "LoadScript(\"objects/models/demo/anims.model\")\n");
    files.emplace_back("objects/models/demo/anims.model",
                       "-- name, file, blend, second blend, speed, loop\n"
                       "animation(\"walk\", \"objects/models/demo/walk.anm\", 0.2, 0.2, 1.0, LOOP)\n"
                       "animation(\"idle\", \"objects/models/demo/idle.anm\", 0.4, 0.4, 1.0, LOOP)\n"
                       "animation(\"wave\", \"objects/models/demo/wave.anm\", 0.3, 0.3, 1.0, NO_LOOP)\n"
                       "animation(\"talk\", \"objects/models/demo/talk.anm\", 0, 0, 1.0, LOOP)\n"
                       "animation(\"blink\", \"objects/models/demo/blink.anm\", 0, 0, 1.0, NO_LOOP)\n"
                       "animation(\"lamp\", \"objects/models/demo/lamp.anm\", 0, 0, 1.0, NO_LOOP)\n");
    files.emplace_back("objects/weapons/demo/rd.model",
                       "-- The demo prop carried in the right hand.\n"
                       "mesh(\"objects/weapons/demo/prop.msh\")\n"
                       "parent(\"Bip01_R_Hand\")\n"
                       "set(\"item angle\", \"0 90 0\")\n"
                       "set(\"item offset\", \"0.05 0 0.02\")\n"
                       "animation(\"fire\", \"objects/weapons/demo/fire.anm\", 0, 0, 1.0, NO_LOOP)\n");
    for (const tAnimForms& a : DemoAnimations())
    {
        files.emplace_back(a.m_path, a.m_binary);
        // The text twin of each set lies beside it, under text/.
        const size_t slash = a.m_path.rfind('/');
        files.emplace_back(a.m_path.substr(0, slash) + "/text" + a.m_path.substr(slash), a.m_text);
    }
    // The camera tracks of the demo level (the menu's fly-through).
    const tCameraTrack fly = DemoFlyTrack(), orbit = DemoOrbitTrack();
    files.emplace_back("Anims/demo_fly.anm", WriteCameraTrackText(fly.m_eye, fly.m_target));
    files.emplace_back("Anims/demo_fly_bin.anm", WriteCameraTrackBinary(fly.m_eye, fly.m_target));
    files.emplace_back("Anims/demo_orbit.anm", WriteCameraTrackText(orbit.m_eye, orbit.m_target));
    return files;
}
} // namespace modelbuild
