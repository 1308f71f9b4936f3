// The explosives' models: the launchers', the throwing and placing weapons' and the detonator's
// first-person and world models, and the models of what they launch (rockets, missiles,
// grenades, charges, the strike marker). Each is a box on one bone with key-frame animations of
// fixed, distinct lengths, so animation-timed steps can be checked against the clock:
//
//   weapon set      idle 2.0  fire 0.6  reload 1.4  activate 0.5  holster 0.45  aim 0.3
//                   unaim 0.35  aiming 1.0  charge 0.55
//   grenade weapons secfire 0.8  hidle 1.6  throw 0.9  throwu 0.95  throwhu 0.85
//   rocket launcher eidle 2.2  eholster 0.4  eactivate 0.65
//   grenade launcher reloadloop 0.7  reloadend 0.75
//   launched        travel 0.25  blow 1.0  noflame 0.15
//
// The charges are 0.1 deep along z, so where a placed charge sits is known.
#include "ModelBuilder.h"

#include <cstdio>

namespace modelbuild
{
namespace
{
struct tAnimLength
{
    const char* m_name;
    uint32_t m_ms;
};

const tAnimLength kWeaponAnims[] = {
    {"idle", 2000}, {"fire", 600},  {"reload", 1400}, {"activate", 500}, {"holster", 450},
    {"aim", 300},   {"unaim", 350}, {"aiming", 1000}, {"charge", 550},
};
const tAnimLength kGrenadeAnims[] = {
    {"secfire", 800}, {"hidle", 1600}, {"throw", 900}, {"throwu", 950}, {"throwhu", 850},
};
const tAnimLength kRocketAnims[] = {{"eidle", 2200}, {"eholster", 400}, {"eactivate", 650}};
const tAnimLength kLauncherAnims[] = {{"reloadloop", 700}, {"reloadend", 750}};
const tAnimLength kLaunchedAnims[] = {{"travel", 250}, {"blow", 1000}, {"noflame", 150}};

// A box of the half extents around a point of the bone (its origin by default), one object.
tMeshFile BoxMesh(const char* bone, const std::string& shader, tVec3 half, tVec3 centre = {0, 0, 0})
{
    tMeshFile mesh;
    mesh.m_bones = {tBoneRecord{"World", bone, 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    tObject o;
    o.m_node = bone;
    o.m_meshType = 1;
    o.m_shader = shader;
    for (int i = 0; i < 8; ++i)
    {
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f,
                    sz = (i & 4) ? 1.0f : -1.0f;
        o.m_vertices.push_back(
            tVertex{{centre.x + sx * half.x, centre.y + sy * half.y, centre.z + sz * half.z},
                    {sx, sy, sz},
                    {sx > 0 ? 1.0f : 0.0f, sy > 0 ? 1.0f : 0.0f}});
    }
    const uint16_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                   {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                   {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        o.m_indices.insert(o.m_indices.end(), {f[0], f[1], f[2]});
    mesh.m_objects.push_back(o);
    return mesh;
}

// A still animation of the bone, `ms` long.
tAnimFile StillAnim(const char* bone, uint32_t ms)
{
    tAnimFile anim;
    tController c;
    c.m_kind = tController::KEYFRAME;
    c.m_keys.m_keyType = "PosRot";
    c.m_keys.m_bone = bone;
    for (uint32_t t : {0u, ms})
    {
        c.m_keys.m_times.push_back(t);
        c.m_keys.m_positions.push_back(tVec3{0, 0, 0});
        c.m_keys.m_rotations.push_back(tQuat{0, 0, 0, 1});
    }
    anim.m_controllers.push_back(c);
    return anim;
}

struct tModelSpec
{
    const char* m_folder; // below objects/weapons/, with its own spelling
    const char* m_file;   // the model script's file name
    tVec3 m_half;
    bool m_hand; // carried in the right hand
    int m_sets;  // bits: 1 weapon, 2 grenade, 4 rocket, 8 launcher, 16 launched
};

const tModelSpec kModels[] = {
    {"RPGL", "st.model", {0.06f, 0.06f, 0.5f}, true, 1 | 4},
    {"RPGL", "rd.model", {0.06f, 0.06f, 0.5f}, true, 1 | 4},
    {"RPGL", "bullet.model", {0.04f, 0.04f, 0.3f}, false, 16},
    {"AALauncher", "bul.model", {0.05f, 0.05f, 0.4f}, false, 16},
    {"aalauncher", "st.model", {0.07f, 0.07f, 0.6f}, true, 1},
    {"aalauncher", "rd.model", {0.07f, 0.07f, 0.6f}, true, 1},
    {"grenadelauncher", "st.model", {0.05f, 0.08f, 0.35f}, true, 1 | 8},
    {"grenadelauncher", "rd.model", {0.05f, 0.08f, 0.35f}, true, 1 | 8},
    {"GrenadeLauncher", "g40.model", {0.02f, 0.02f, 0.04f}, false, 16},
    {"fraggrenade", "fraggren.model", {0.03f, 0.04f, 0.03f}, true, 1 | 2},
    {"fraggrenade", "fraggrenrd.model", {0.03f, 0.04f, 0.03f}, true, 1 | 2},
    {"fraggrenade", "fraggrenbul.model", {0.03f, 0.04f, 0.03f}, false, 16},
    {"smokegrenade", "smokegrenbul.model", {0.03f, 0.05f, 0.03f}, false, 16},
    {"flashgrenade", "flashgrenbul.model", {0.03f, 0.05f, 0.03f}, false, 16},
    {"laserbomb", "laserbomb.model", {0.08f, 0.05f, 0.05f}, true, 1 | 2},
    {"laserbomb", "laserbombrd.model", {0.08f, 0.05f, 0.05f}, true, 1 | 2},
    {"laserbomb", "laserbombbul.model", {0.08f, 0.05f, 0.05f}, false, 16},
    {"radiobomb", "radiobomb.model", {0.08f, 0.05f, 0.05f}, true, 1 | 2},
    {"radiobomb", "radiobombrd.model", {0.08f, 0.05f, 0.05f}, true, 1 | 2},
    {"radiobomb", "radiobombbul.model", {0.08f, 0.05f, 0.05f}, false, 16},
    {"timebomb", "timebombbul.model", {0.08f, 0.05f, 0.05f}, false, 16},
    {"Detonator", "st.model", {0.03f, 0.06f, 0.02f}, true, 1},
    {"Detonator", "rd.model", {0.03f, 0.06f, 0.02f}, true, 1},
    {"laserdesignator", "st.model", {0.06f, 0.05f, 0.12f}, true, 1},
    {"laserdesignator", "rd.model", {0.06f, 0.05f, 0.12f}, true, 1},
    {"laserdesignator", "bul.model", {0.05f, 0.05f, 0.05f}, false, 16},
};

std::string Base(const tModelSpec& m)
{
    std::string file = m.m_file;
    return file.substr(0, file.size() - 6); // without ".model"
}

std::string Folder(const tModelSpec& m)
{
    return std::string("objects/weapons/") + m.m_folder + "/";
}
} // namespace

std::vector<std::pair<std::string, std::string>> ExplosiveFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    // One animation file per folder, name and length, shared by the models of the folder.
    std::vector<std::string> written;
    for (const tModelSpec& m : kModels)
    {
        const std::string folder = Folder(m), base = Base(m);
        const std::string mesh = folder + base + ".msh";
        // A first-person model's origin is the eye: its box is held low and to the right, ahead
        // of it, where the player sees it (around the origin it would lie behind the near plane).
        const bool view =
            m.m_hand && base.size() >= 2 && base.compare(base.size() - 2, 2, "rd") != 0;
        const tVec3 centre = view ? tVec3{0.12f, -0.13f, 0.42f + m.m_half.z} : tVec3{0, 0, 0};
        files.emplace_back(mesh,
                           WriteMeshBinary(BoxMesh("Root", "expl_" + base, m.m_half, centre)));
        std::string script = "-- " + base + " of " + m.m_folder + ": a box on one bone.\n";
        script += "mesh(\"" + mesh + "\")\n";
        if (m.m_hand)
            script += "parent(\"Bip01_R_Hand\")\n";
        const std::pair<int, std::vector<tAnimLength>> sets[] = {
            {1, {std::begin(kWeaponAnims), std::end(kWeaponAnims)}},
            {2, {std::begin(kGrenadeAnims), std::end(kGrenadeAnims)}},
            {4, {std::begin(kRocketAnims), std::end(kRocketAnims)}},
            {8, {std::begin(kLauncherAnims), std::end(kLauncherAnims)}},
            {16, {std::begin(kLaunchedAnims), std::end(kLaunchedAnims)}},
        };
        for (const auto& [bit, anims] : sets)
        {
            if (!(m.m_sets & bit))
                continue;
            for (const tAnimLength& a : anims)
            {
                const std::string path = folder + "anims/" + a.m_name + ".anm";
                bool seen = false;
                for (const std::string& w : written)
                    seen = seen || w == path;
                if (!seen)
                {
                    written.push_back(path);
                    files.emplace_back(path, WriteAnimBinary(StillAnim("Root", a.m_ms)));
                }
                script += "animation(\"" + std::string(a.m_name) + "\", \"" + path +
                          "\", 0, 0, 1.0, NO_LOOP)\n";
            }
        }
        files.emplace_back(folder + m.m_file, script);
    }
    return files;
}
} // namespace modelbuild
