// Fuzz target: animation files of both forms and every controller kind. Any bytes must load or
// fail through the error report, never crash, hang or leak; a set that loads must evaluate at
// any time on a bone light, apply to a tree and be released.
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/file/MemFile.h"
#include "model/AnimManager.h"
#include "model/BoneLight.h"
#include "model/TextureAnim.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cAnimManager manager;
    animManager = &manager;
    uint8_t* block = static_cast<uint8_t*>(SMALLOC(size + 1));
    if (size)
        std::memcpy(block, data, size);
    cMemFile file;
    file.OpenBlock(block, uint32_t(size));
    cAnimSet* set = nullptr;
    try
    {
        set = cAnimSet::Load(&file, "fuzz.anm");
    }
    catch (const cBackTraceException&)
    {
        return 0;
    }
    try
    {
        cBoneLight root;
        root.SetName("World");
        const float times[] = {0.0f, 0.04f, 0.5f, 1.0f, 2.0f, 123.4f, -0.5f, 1e9f, -3e38f,
                               std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
        tMeshVertex vertices[64] = {};
        for (int i = 0; i < set->Count(); ++i)
        {
            cAnimControl* control = *set->Get(i);
            control->GetLength();
            for (float t : times)
            {
                cVector3 p{0, 0, 0};
                tQuaternion q{0, 0, 0, 1};
                root.m_control = control;
                control->Transform(t, p, q, &root);
                control->Transform(t, p, q, nullptr);
                if (control->GetControlType() == ANIMCTRL_TEXTURE)
                    static_cast<cTextureAnim*>(control)->Transform(t, vertices, 64);
            }
            root.m_control = nullptr;
            cBone* bone = SNEW cBone();
            bone->SetName(control->GetName());
            root.AddChild(bone);
        }
        set->ApplyTo(1.0f, 0.0f, &root, 1, 0.3f);
        root.UpdateAnimation(0.7f);
        set->ApplyTo(2.0f, 0.5f, &root, 0, 0.3f);
        root.UpdateAnimation(1.1f);
        root.UpdateAnimation(50.0f);
        root.StopAnimation();
    }
    catch (const cBackTraceException&)
    {
    }
    SDELETE(set);
    return 0;
}
