#include "BipedSkeleton.h"

#include "foundation/debug/Memory.h"
#include "model/BlendedMesh.h"
#include "model/Bone.h"

#include <cstring>
#include <vector>

namespace phystest
{
namespace
{
struct tBoneDef
{
    const char* m_name;
    const char* m_parent;
    cVector3 m_rest; // world position at rest, "Bip01" at its offset
};

// Left is +x; the figure faces -z with its arms hanging a little out from its sides (arms
// along the shoulder line would give the written arm bones no frame).
const tBoneDef kBones[] = {
    {"Bip01", "World", {0.0f, 0.95f, 0.0f}},
    {"Bip01_Pelvis", "Bip01", {0.0f, 0.95f, 0.0f}},
    {"Bip01_Spine", "Bip01_Pelvis", {0.0f, 1.05f, 0.0f}},
    {"Bip01_Neck", "Bip01_Spine", {0.0f, 1.5f, 0.0f}},
    {"Bip01_Head", "Bip01_Neck", {0.0f, 1.62f, 0.0f}},
    {"Bip01_HeadNub", "Bip01_Head", {0.0f, 1.8f, 0.0f}},
    {"Bip01_L_Clavicle", "Bip01_Spine", {0.05f, 1.45f, 0.0f}},
    {"Bip01_L_UpperArm", "Bip01_L_Clavicle", {0.2f, 1.45f, 0.0f}},
    {"Bip01_L_Forearm", "Bip01_L_UpperArm", {0.3f, 1.2f, 0.0f}},
    {"Bip01_L_Hand", "Bip01_L_Forearm", {0.38f, 0.96f, 0.0f}},
    {"Bip01_R_Clavicle", "Bip01_Spine", {-0.05f, 1.45f, 0.0f}},
    {"Bip01_R_UpperArm", "Bip01_R_Clavicle", {-0.2f, 1.45f, 0.0f}},
    {"Bip01_R_Forearm", "Bip01_R_UpperArm", {-0.3f, 1.2f, 0.0f}},
    {"Bip01_R_Hand", "Bip01_R_Forearm", {-0.38f, 0.96f, 0.0f}},
    {"Bip01_L_Thigh", "Bip01_Pelvis", {0.1f, 0.9f, 0.0f}},
    {"Bip01_L_Calf", "Bip01_L_Thigh", {0.1f, 0.5f, 0.0f}},
    {"Bip01_L_Foot", "Bip01_L_Calf", {0.1f, 0.1f, 0.0f}},
    {"Bip01_L_Toe0", "Bip01_L_Foot", {0.1f, 0.05f, -0.1f}},
    {"Bip01_R_Thigh", "Bip01_Pelvis", {-0.1f, 0.9f, 0.0f}},
    {"Bip01_R_Calf", "Bip01_R_Thigh", {-0.1f, 0.5f, 0.0f}},
    {"Bip01_R_Foot", "Bip01_R_Calf", {-0.1f, 0.1f, 0.0f}},
    {"Bip01_R_Toe0", "Bip01_R_Foot", {-0.1f, 0.05f, -0.1f}},
};

const tBoneDef* Find(const char* name)
{
    for (const tBoneDef& d : kBones)
        if (strcmp(d.m_name, name) == 0)
            return &d;
    return nullptr;
}

// The figure stands on y = 0 whatever the root's offset; only "Bip01" itself moves.
cVector3 Rest(const tBoneDef& d, const cVector3& rootOffset)
{
    return strcmp(d.m_name, "Bip01") == 0 ? rootOffset : d.m_rest;
}
} // namespace

cVector3 BipedRestPosition(const char* name)
{
    const tBoneDef* d = Find(name);
    return d ? d->m_rest : g_vectorZero;
}

cBone* BuildBiped(const tBipedOptions& options)
{
    static constexpr const char* kTraceName = "BuildBiped";
    cBone* world = SNEW cBone;
    world->SetName("World");
    world->SetInitRot(g_quaternionIdentity);
    std::vector<cBone*> made;
    for (const tBoneDef& d : kBones)
    {
        if (options.m_without == d.m_name)
            continue;
        cBone* parent = strcmp(d.m_parent, "World") == 0 ? world : world->FindBone(d.m_parent);
        if (!parent)
            continue; // under a bone left out
        cBone* b = SNEW cBone;
        b->SetName(d.m_name);
        b->SetInitRot(g_quaternionIdentity);
        const tBoneDef* p = Find(d.m_parent);
        const cVector3 parentRest = p ? Rest(*p, options.m_rootOffset) : g_vectorZero;
        b->SetPos(VectorSubtract(Rest(d, options.m_rootOffset), parentRest));
        parent->AddChild(b);
        made.push_back(b);
    }
    // Every bone in a skeleton: their skin offsets are the inverses of the rest transforms.
    cSkeleton* skeleton = SNEW cSkeleton(int(made.size()) + 2);
    for (cBone* b : made)
        skeleton->AddBone(b);
    SDELETE(skeleton);
    return world;
}
} // namespace phystest
