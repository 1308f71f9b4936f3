// The weapons' models: one small mesh per kind (pistol, machine pistol, rifle, marksman rifle,
// shotgun, knife, empty hands, ammunition box) with a root bone "Weapon", the muzzle "Flame" and
// the port "ChamberExhaust" at fixed offsets, the weapons' animation sets (each of its own
// length, playing on the weapon's root and on the holder's "Bip01_Neck" and "Bip01_Head", the
// neck's progress driving the weapon), and the two model scripts of every weapon folder.
#include "ModelBuilder.h"

#include <algorithm>
#include <cmath>

namespace modelbuild
{
namespace
{
struct tKind
{
    const char* m_name;
    tVec3 m_half;   // the box's half size
    tVec3 m_flame;  // the muzzle's offset from the root
    tVec3 m_port;   // the shell port's offset
    bool m_firearm; // has the muzzle and port bones
};

const tKind kKinds[] = {
    {"pistol", {0.10f, 0.06f, 0.02f}, {0.20f, 0.03f, 0.0f}, {0.05f, 0.05f, 0.0f}, true},
    {"smg", {0.20f, 0.08f, 0.03f}, {0.40f, 0.04f, 0.0f}, {0.08f, 0.06f, 0.0f}, true},
    {"rifle", {0.40f, 0.08f, 0.03f}, {0.80f, 0.05f, 0.0f}, {0.12f, 0.06f, 0.0f}, true},
    {"marksman", {0.50f, 0.09f, 0.03f}, {1.00f, 0.05f, 0.0f}, {0.15f, 0.06f, 0.0f}, true},
    {"shotgun", {0.45f, 0.07f, 0.03f}, {0.90f, 0.04f, 0.0f}, {0.14f, 0.05f, 0.0f}, true},
    {"knife", {0.12f, 0.02f, 0.01f}, {0.24f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
    {"hands", {0.05f, 0.05f, 0.05f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
    {"ammo", {0.10f, 0.05f, 0.07f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
};

tObject WeaponBox(const std::string& shader, tVec3 h)
{
    tObject o;
    o.m_node = "Weapon";
    o.m_meshType = 1;
    o.m_shader = shader;
    for (int i = 0; i < 8; ++i)
    {
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f,
                    sz = (i & 4) ? 1.0f : -1.0f;
        o.m_vertices.push_back(tVertex{{h.x + sx * h.x, sy * h.y, sz * h.z},
                                       {sx, sy, sz},
                                       {sx > 0 ? 1.0f : 0.0f, sy > 0 ? 1.0f : 0.0f}});
    }
    const uint16_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                   {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                   {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        o.m_indices.insert(o.m_indices.end(), {f[0], f[1], f[2]});
    return o;
}

// The held mesh lies along +z, the forward of the hand that holds it: the box's +x turned to +z.
tVec3 Held(const tVec3& v) { return tVec3{-v.z, v.y, v.x}; }

tMeshFile WeaponMesh(const tKind& k)
{
    tMeshFile mesh;
    mesh.m_bones.push_back(tBoneRecord{"World", "Weapon", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    if (k.m_firearm)
    {
        mesh.m_bones.push_back(
            tBoneRecord{"Weapon", "Flame", 4, Held(k.m_flame), {0, 0, 0, 1}, {1, 1, 1}});
        mesh.m_bones.push_back(
            tBoneRecord{"Weapon", "ChamberExhaust", 4, Held(k.m_port), {0, 0, 0, 1}, {1, 1, 1}});
    }
    tObject box = WeaponBox(std::string("weapon_") + k.m_name, k.m_half);
    for (tVertex& v : box.m_vertices)
    {
        const tVec3 at = Held(tVec3{v.m_pos[0], v.m_pos[1], v.m_pos[2]});
        const tVec3 n = Held(tVec3{v.m_normal[0], v.m_normal[1], v.m_normal[2]});
        v.m_pos[0] = at.x, v.m_pos[1] = at.y, v.m_pos[2] = at.z;
        v.m_normal[0] = n.x, v.m_normal[1] = n.y, v.m_normal[2] = n.z;
    }
    mesh.m_objects.push_back(box);
    return mesh;
}

// The first-person mesh of a kind: the same box turned to point along the view (+z), held low
// and to the right of the eye, which is the model's origin; the muzzle and the port move with it.
constexpr tVec3 kViewGrip = {0.12f, -0.12f, 0.3f};

tMeshFile WeaponViewMesh(const tKind& k)
{
    tMeshFile mesh;
    mesh.m_bones.push_back(tBoneRecord{"World", "Weapon", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    const float length = 2.0f * k.m_half.x;
    const float width = std::max(k.m_half.z, 0.015f), height = 0.5f * k.m_half.y;
    if (k.m_firearm)
    {
        const tVec3 flame = {kViewGrip.x, kViewGrip.y + k.m_flame.y, kViewGrip.z + k.m_flame.x};
        const tVec3 port = {kViewGrip.x + width, kViewGrip.y + k.m_port.y,
                            kViewGrip.z + k.m_port.x};
        mesh.m_bones.push_back(tBoneRecord{"Weapon", "Flame", 4, flame, {0, 0, 0, 1}, {1, 1, 1}});
        mesh.m_bones.push_back(
            tBoneRecord{"Weapon", "ChamberExhaust", 4, port, {0, 0, 0, 1}, {1, 1, 1}});
    }
    tObject o;
    o.m_node = "Weapon";
    o.m_meshType = 1;
    o.m_shader = std::string("weapon_") + k.m_name;
    for (int i = 0; i < 8; ++i)
    {
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f,
                    sz = (i & 4) ? 1.0f : -1.0f;
        o.m_vertices.push_back(tVertex{{kViewGrip.x + sx * width, kViewGrip.y + sy * height,
                                        kViewGrip.z + 0.5f * length * (1.0f + sz)},
                                       {sx, sy, sz},
                                       {sz > 0 ? 1.0f : 0.0f, sy > 0 ? 1.0f : 0.0f}});
    }
    o.m_indices = WeaponBox(o.m_shader, k.m_half).m_indices;
    mesh.m_objects.push_back(o);
    return mesh;
}

// One set: the weapon's root swings a little, the holder's neck holds still; both tracks run
// the set's whole length, so either bone's progress tells where the action stands. The holder's
// arms and hands hold the weapon down before the hips throughout: a shot kicks the right hand
// back and up, a reload takes the left hand down to the magazine and back, a draw or a holster
// brings the hands from or to hanging.
tAnimFile WeaponAnimation(const tWeaponAnim& set)
{
    tAnimFile anim;
    tController root;
    root.m_kind = tController::KEYFRAME;
    root.m_keys.m_keyType = "Rot";
    root.m_keys.m_bone = "Weapon";
    tController neck = root;
    neck.m_keys.m_bone = "Bip01_Neck";
    // The arms' bones among the posed ones.
    std::vector<size_t> arms;
    const std::vector<std::string>& posed = PosedBones();
    for (size_t i = 0; i < posed.size(); ++i)
        if (posed[i].find("Arm") != std::string::npos || posed[i].find("Hand") != std::string::npos)
            arms.push_back(i);
    std::vector<tController> tracks;
    for (size_t i : arms)
    {
        tController c = root;
        c.m_keys.m_bone = posed[i];
        tracks.push_back(c);
    }
    const std::string name = set.m_name;
    const bool fire = name.find("fire") != std::string::npos;
    const bool reload = name.find("reload") != std::string::npos;
    const bool draw = name == "activate" || name == "eactivate" || name == "activatearm";
    const bool stow = name == "holster" || name == "drop";
    const tBipedPose rest = RestPose(), hold = HoldPose();
    const tQuat neckTurn = BoneTurn(hold, "Bip01_Neck");
    for (int k = 0; k <= 4; ++k)
    {
        const uint32_t ms = uint32_t(set.m_lengthMs * k / 4);
        const float a = 0.05f * float(std::sin(3.14159265 * k / 4.0));
        root.m_keys.m_times.push_back(ms);
        root.m_keys.m_rotations.push_back(tQuat{0.0f, 0.0f, std::sin(a), std::cos(a)});
        neck.m_keys.m_times.push_back(ms);
        neck.m_keys.m_rotations.push_back(neckTurn);
        tBipedPose pose = hold;
        const float bump = float(std::sin(3.14159265 * k / 4.0));
        if (fire && k == 1)
        {
            pose.m_wrist[1].z -= 0.03f;
            pose.m_wrist[1].y += 0.02f;
            pose.m_wrist[0].z -= 0.03f;
        }
        if (reload)
        {
            pose.m_wrist[0].y -= 0.15f * bump;
            pose.m_wrist[0].z -= 0.12f * bump;
        }
        const float hanging = draw ? 1.0f - float(k) / 4.0f : stow ? float(k) / 4.0f : 0.0f;
        for (int side = 0; side < 2; ++side)
        {
            tVec3& w = pose.m_wrist[side];
            const tVec3& r = rest.m_wrist[side];
            w = tVec3{w.x + (r.x - w.x) * hanging, w.y + (r.y - w.y) * hanging, w.z + (r.z - w.z) * hanging};
        }
        const std::vector<tQuat> turns = PoseTurns(pose);
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            tracks[t].m_keys.m_times.push_back(ms);
            tracks[t].m_keys.m_rotations.push_back(turns[arms[t]]);
        }
    }
    // The head holds still with the neck: the neck's progress is that of its whole subtree, and a
    // head left playing the character's idle (2 s) would stretch every action to its length.
    // Its key is its own turn from the neck in the held pose (the head's frame is not the neck's).
    tController head = neck;
    head.m_keys.m_bone = "Bip01_Head";
    head.m_keys.m_rotations.assign(head.m_keys.m_times.size(), BoneTurn(hold, "Bip01_Head"));
    anim.m_controllers.push_back(root);
    anim.m_controllers.push_back(neck);
    for (const tController& t : tracks)
        anim.m_controllers.push_back(t);
    anim.m_controllers.push_back(head);
    return anim;
}

std::string ModelScript(const std::string& mesh, bool hand)
{
    std::string s = "mesh(\"" + mesh + "\")\n";
    if (hand)
        s += "parent(\"Bip01_R_Hand\")\nset(\"item angle\", \"0 0 0\")\n"
             "set(\"item offset\", \"0.05 0 0.02\")\n";
    s += "LoadScript(\"objects/weapons/anims/anims.model\")\n";
    return s;
}
} // namespace

const std::vector<tWeaponAnim>& WeaponAnimations()
{
    static const std::vector<tWeaponAnim> anims = {
        {"idle", 1000, true},      {"activate", 600, false},      {"activatearm", 700, false},
        {"holster", 500, false},   {"fire", 300, false},          {"sfire", 250, false},
        {"aim", 400, false},       {"unaim", 350, false},         {"aiming", 900, true},
        {"reload", 1500, false},   {"reloadcharge", 1800, false}, {"arm", 650, false},
        {"drop", 200, false},      {"esfire", 320, false},        {"eidle", 1100, true},
        {"eactivate", 620, false}, {"reloadarm", 1900, false},    {"reloadloop", 450, false},
        {"reloadend", 550, false}, {"reloadendarm", 750, false},  {"fire1", 310, false},
        {"fire2", 330, false},     {"fire3", 340, false},         {"fire4", 360, false},
        {"sfire1", 260, false},    {"sfireout", 480, false},      {"fireS", 380, false},
    };
    return anims;
}

std::vector<std::pair<std::string, std::string>> WeaponFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    std::string script =
        "-- The weapons' animation sets: name, file, blend, second blend, speed, loop\n";
    for (const tWeaponAnim& a : WeaponAnimations())
    {
        const std::string path = std::string("objects/weapons/anims/") + a.m_name + ".anm";
        files.emplace_back(path, WriteAnimBinary(WeaponAnimation(a)));
        script += std::string("animation(\"") + a.m_name + "\", \"" + path + "\", 0, 0, 1.0, " +
                  (a.m_loop ? "LOOP" : "NO_LOOP") + ")\n";
    }
    files.emplace_back("objects/weapons/anims/anims.model", script);
    for (const tKind& k : kKinds)
    {
        files.emplace_back(std::string("objects/weapons/meshes/") + k.m_name + ".msh",
                           WriteMeshBinary(WeaponMesh(k)));
        files.emplace_back(std::string("objects/weapons/meshes/") + k.m_name + "_view.msh",
                           WriteMeshBinary(WeaponViewMesh(k)));
    }
    const struct
    {
        const char* m_folder;
        const char* m_kind;
    } kFolders[] = {{"P357", "pistol"},  {"M9", "pistol"},    {"MP_5C", "smg"},
                    {"MP_5S", "smg"},    {"M10", "smg"},      {"uzi", "smg"},
                    {"M47AR", "rifle"},  {"m4", "rifle"},     {"UDR", "rifle"},
                    {"M25", "marksman"}, {"M590", "shotgun"}, {"M870", "shotgun"},
                    {"knife", "knife"}};
    for (const auto& f : kFolders)
    {
        const std::string mesh = std::string("objects/weapons/meshes/") + f.m_kind;
        const std::string folder = std::string("objects/weapons/") + f.m_folder + "/";
        files.emplace_back(folder + "st.model", ModelScript(mesh + "_view.msh", false));
        files.emplace_back(folder + "rd.model", ModelScript(mesh + ".msh", true));
    }
    files.emplace_back("objects/weapons/none/none.model",
                       ModelScript("objects/weapons/meshes/hands_view.msh", false));
    files.emplace_back("objects/weapons/none/nonerd.model",
                       ModelScript("objects/weapons/meshes/hands.msh", true));
    for (const char* pack :
         {"ammo76251", "ammo55645", "ammo12Gau", "ammo76239", "ammo919", "ammo357", "ammoMissile",
          "ammoGrenade", "ammoExplo", "ammo40mmG", "ammo"})
        files.emplace_back(std::string("objects/weapons/") + pack + "/ammo.model",
                           "mesh(\"objects/weapons/meshes/ammo.msh\")\n");
    return files;
}
} // namespace modelbuild
