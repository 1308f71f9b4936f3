#pragma once
// A lamp model for the model-light tests and benchmark: omni bone lights of the given names in a
// row a unit over the root, and the values that light them.
#include "ModelBuilder.h"
#include "ModelTestSupport.h"
#include "model/BoneLight.h"

#include <string>
#include <vector>

namespace objtest
{
// Writes "objects/test/<name>.msh" and "objects/test/<name>.model" into the files.
inline void WriteLampModel(modeltest::cFileScope& files, const std::string& name,
                           const std::vector<std::string>& lights)
{
    modelbuild::tMeshFile mesh;
    mesh.m_bones.push_back({"World", "Root", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    for (size_t i = 0; i < lights.size(); ++i)
        mesh.m_bones.push_back(
            {"Root", lights[i], 6, {0.1f * float(i), 1.0f, 0.0f}, {0, 0, 0, 1}, {1, 1, 1}});
    files.Write("objects/test/" + name + ".msh", modelbuild::WriteMeshBinary(mesh));
    files.Write("objects/test/" + name + ".model", "mesh(\"objects/test/" + name + ".msh\")\n");
    files.Rescan();
}

// A lit lamp: intensity 1, colour (1, 0.5, 0.25), cone 10 / 25 degrees, radius 2, attenuation
// from 3 and near attenuation 0.03 to 0.5.
inline void LightUp(cBoneLight* b)
{
    b->m_intensity = 1.0f;
    b->m_color.Set(1.0f, 0.5f, 0.25f);
    b->m_hotspot = 10.0f;
    b->m_falloff = 25.0f;
    b->m_radius = 2.0f;
    b->m_attenStart = 3.0f;
    b->m_nearAttenStart = 0.03f;
    b->m_nearAttenEnd = 0.5f;
}
} // namespace objtest
