// The front end's models: the insignia of the main menu and the single-player screen.
#include "ModelBuilder.h"

#include <cmath>

namespace modelbuild
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// A flat-shaded prism along z from z0 (back) to z1 (front) over a closed outline in the xy plane
// (counter-clockwise seen from the front): the front cap as a fan from the outline's centre, the
// back cap the other way round, and one quad per edge with its own normal.
tObject Prism(const char* node, const std::string& shader,
              const std::vector<std::pair<float, float>>& outline, float z0, float z1,
              float uvScale)
{
    tObject o;
    o.m_node = node;
    o.m_meshType = 1;
    o.m_shader = shader;
    const size_t n = outline.size();
    auto uv = [&](float x, float y) {
        return std::pair<float, float>{0.5f + x * uvScale, 0.5f - y * uvScale};
    };
    for (int cap = 0; cap < 2; ++cap)
    {
        const float z = cap == 0 ? z1 : z0, nz = cap == 0 ? 1.0f : -1.0f;
        const uint16_t centre = uint16_t(o.m_vertices.size());
        o.m_vertices.push_back(tVertex{{0.0f, 0.0f, z}, {0.0f, 0.0f, nz}, {0.5f, 0.5f}});
        for (const auto& [x, y] : outline)
        {
            const auto [u, v] = uv(x, y);
            o.m_vertices.push_back(tVertex{{x, y, z}, {0.0f, 0.0f, nz}, {u, v}});
        }
        for (size_t i = 0; i < n; ++i)
        {
            const uint16_t a = uint16_t(centre + 1 + i), b = uint16_t(centre + 1 + (i + 1) % n);
            if (cap == 0)
                o.m_indices.insert(o.m_indices.end(), {centre, a, b});
            else
                o.m_indices.insert(o.m_indices.end(), {centre, b, a});
        }
    }
    for (size_t i = 0; i < n; ++i)
    {
        const auto [x0, y0] = outline[i];
        const auto [x1, y1] = outline[(i + 1) % n];
        float nx = y1 - y0, ny = x0 - x1;
        const float length = std::sqrt(nx * nx + ny * ny);
        nx /= length;
        ny /= length;
        const uint16_t base = uint16_t(o.m_vertices.size());
        o.m_vertices.push_back(tVertex{{x0, y0, z0}, {nx, ny, 0.0f}, {0.0f, 1.0f}});
        o.m_vertices.push_back(tVertex{{x1, y1, z0}, {nx, ny, 0.0f}, {1.0f, 1.0f}});
        o.m_vertices.push_back(tVertex{{x1, y1, z1}, {nx, ny, 0.0f}, {1.0f, 0.0f}});
        o.m_vertices.push_back(tVertex{{x0, y0, z1}, {nx, ny, 0.0f}, {0.0f, 0.0f}});
        o.m_indices.insert(o.m_indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                               uint16_t(base + 2), uint16_t(base + 3)});
    }
    return o;
}

// A regular polygon of the radius, its first corner at the angle (degrees from +x).
std::vector<std::pair<float, float>> Polygon(int sides, float radius, double startDegrees)
{
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < sides; ++i)
    {
        const double a = (startDegrees + 360.0 * i / sides) * kPi / 180.0;
        out.emplace_back(float(radius * std::cos(a)), float(radius * std::sin(a)));
    }
    return out;
}

// A five-pointed star, one point straight up.
std::vector<std::pair<float, float>> Star(float outer, float inner)
{
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < 10; ++i)
    {
        const double a = (90.0 + 36.0 * i) * kPi / 180.0;
        const float r = i % 2 ? inner : outer;
        out.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)));
    }
    return out;
}
} // namespace

tMeshFile MenuInsignia()
{
    // Both faces alike, so the badge reads the same from either side as it turns: the inner
    // plate and the star pass through the back plate and stand out on both sides.
    tMeshFile mesh;
    mesh.m_bones = {tBoneRecord{"World", "Badge", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    mesh.m_objects.push_back(
        Prism("Badge", "menu_insignia_plate", Polygon(8, 0.7f, 22.5), -0.03f, 0.03f, 0.7f));
    mesh.m_objects.push_back(
        Prism("Badge", "menu_insignia_inner", Polygon(20, 0.56f, 90.0), -0.06f, 0.06f, 0.85f));
    mesh.m_objects.push_back(
        Prism("Badge", "menu_insignia_star", Star(0.44f, 0.18f), -0.1f, 0.1f, 1.1f));
    return mesh;
}

tAnimFile MenuInsigniaIdle()
{
    // One whole turn about the vertical axis in twelve seconds, a key every quarter.
    tAnimFile anim;
    tController c;
    c.m_kind = tController::KEYFRAME;
    c.m_keys.m_keyType = "Rot";
    c.m_keys.m_bone = "Badge";
    for (int k = 0; k <= 4; ++k)
    {
        const double half = 90.0 * k * kPi / 360.0;
        c.m_keys.m_times.push_back(uint32_t(k) * 3000);
        c.m_keys.m_rotations.push_back(
            tQuat{0.0f, float(std::sin(half)), 0.0f, float(std::cos(half))});
    }
    anim.m_controllers.push_back(c);
    return anim;
}

std::vector<std::pair<std::string, std::string>> MenuFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("objects/menu/insigna/insignia.msh", WriteMeshBinary(MenuInsignia()));
    files.emplace_back("objects/menu/insigna/menu_idle.anm", WriteAnimBinary(MenuInsigniaIdle()));
    files.emplace_back(
        "objects/menu/insigna/model.model",
        "-- The menu insignia: a badge of two plates and a star, turning slowly.\n"
        "mesh(\"objects/menu/insigna/insignia.msh\")\n"
        "animation(\"menu_idle\", \"objects/menu/insigna/menu_idle.anm\", 0, 0, 1.0, LOOP)\n");
    return files;
}
} // namespace modelbuild
