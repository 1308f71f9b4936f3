// The weapons' models: one small mesh per kind (pistol, machine pistol, rifle, marksman rifle,
// shotgun, knife, empty hands, ammunition box), built of blocks in the kind's shape (receiver,
// barrel, magazine, grip, stock, sights) on a root bone "Weapon", with the muzzle "Flame" at the
// barrel's tip and the port "ChamberExhaust" at fixed offsets; the weapons' animation sets (each
// of its own length, playing on the weapon's root and on the holder's "Bip01_Neck" and
// "Bip01_Head", the neck's progress driving the weapon); and the two model scripts of every
// weapon folder.
#include "ModelBuilder.h"

#include <algorithm>
#include <cmath>

namespace modelbuild
{
namespace
{
// One block of a weapon, in the weapon's own frame: x forward along the barrel, y up, z to the
// side, the holding hand's grip at the origin. Metal parts take the kind's own shader, the
// furniture (grips, stocks, guards) the polymer or wood one.
enum ePartStuff
{
    STUFF_METAL,
    STUFF_POLYMER,
    STUFF_WOOD
};

struct tPart
{
    tVec3 m_min, m_max;
    ePartStuff m_stuff;
};

struct tKind
{
    const char* m_name;
    std::vector<tPart> m_parts;
    tVec3 m_flame;  // the muzzle's offset from the root: the barrel's tip
    tVec3 m_port;   // the shell port's offset
    bool m_firearm; // has the muzzle and port bones
    float m_reach = 0.0f; // how much farther ahead of the eye than a long gun it is held
};

constexpr ePartStuff M = STUFF_METAL, P = STUFF_POLYMER, W = STUFF_WOOD;

const std::vector<tKind>& Kinds()
{
    static const std::vector<tKind> kinds = {
        {"pistol",
         {{{-0.02f, 0.0f, -0.014f}, {0.19f, 0.05f, 0.014f}, M},      // slide
          {{0.19f, 0.02f, -0.006f}, {0.2f, 0.04f, 0.006f}, M},       // muzzle
          {{-0.01f, -0.012f, -0.013f}, {0.15f, 0.0f, 0.013f}, M},    // frame
          {{-0.035f, -0.11f, -0.015f}, {0.02f, -0.012f, 0.015f}, P}, // grip
          {{0.02f, -0.04f, -0.004f}, {0.065f, -0.012f, 0.004f}, M}}, // trigger guard
         {0.20f, 0.03f, 0.0f},
         {0.05f, 0.05f, 0.0f},
         true,
         0.12f},
        {"smg",
         {{{-0.08f, 0.0f, -0.022f}, {0.26f, 0.07f, 0.022f}, M},    // receiver
          {{0.26f, 0.03f, -0.009f}, {0.4f, 0.05f, 0.009f}, M},     // barrel
          {{0.14f, -0.012f, -0.025f}, {0.28f, 0.045f, 0.025f}, P}, // hand guard
          {{0.06f, -0.17f, -0.012f}, {0.1f, 0.0f, 0.012f}, M},     // magazine
          {{-0.035f, -0.1f, -0.016f}, {0.02f, 0.0f, 0.016f}, P},   // grip
          {{-0.3f, 0.005f, -0.018f}, {-0.08f, 0.045f, 0.018f}, P}, // stock
          {{-0.06f, 0.07f, -0.008f}, {-0.03f, 0.09f, 0.008f}, M}}, // rear sight
         {0.40f, 0.04f, 0.0f},
         {0.08f, 0.06f, 0.0f},
         true},
        {"rifle",
         {{{-0.1f, 0.02f, -0.022f}, {0.3f, 0.08f, 0.022f}, M},     // upper receiver
          {{-0.06f, -0.01f, -0.02f}, {0.2f, 0.02f, 0.02f}, M},     // lower receiver
          {{0.3f, 0.015f, -0.027f}, {0.58f, 0.075f, 0.027f}, P},   // hand guard
          {{0.58f, 0.04f, -0.009f}, {0.8f, 0.06f, 0.009f}, M},     // barrel
          {{0.54f, 0.075f, -0.006f}, {0.57f, 0.115f, 0.006f}, M},  // front sight
          {{-0.06f, 0.08f, -0.01f}, {0.1f, 0.11f, 0.01f}, M},      // carry handle
          {{0.08f, -0.19f, -0.014f}, {0.15f, -0.01f, 0.014f}, M},  // magazine
          {{-0.04f, -0.11f, -0.016f}, {0.01f, -0.01f, 0.016f}, P}, // grip
          {{-0.4f, -0.04f, -0.02f}, {-0.1f, 0.07f, 0.02f}, P}},    // stock
         {0.80f, 0.05f, 0.0f},
         {0.12f, 0.06f, 0.0f},
         true},
        {"marksman",
         {{{-0.1f, 0.0f, -0.024f}, {0.35f, 0.08f, 0.024f}, M},     // receiver
          {{0.35f, 0.0f, -0.026f}, {0.7f, 0.06f, 0.026f}, W},      // fore stock
          {{0.7f, 0.04f, -0.01f}, {1.0f, 0.06f, 0.01f}, M},        // barrel
          {{-0.02f, 0.1f, -0.022f}, {0.3f, 0.15f, 0.022f}, M},     // scope
          {{0.02f, 0.08f, -0.008f}, {0.05f, 0.1f, 0.008f}, M},     // rear mount
          {{0.22f, 0.08f, -0.008f}, {0.25f, 0.1f, 0.008f}, M},     // front mount
          {{0.1f, -0.08f, -0.014f}, {0.16f, 0.0f, 0.014f}, M},     // magazine
          {{-0.1f, -0.09f, -0.018f}, {0.0f, 0.02f, 0.018f}, W},    // wrist
          {{-0.45f, -0.07f, -0.022f}, {-0.1f, 0.07f, 0.022f}, W}}, // butt stock
         {1.00f, 0.05f, 0.0f},
         {0.15f, 0.06f, 0.0f},
         true},
        {"shotgun",
         {{{-0.08f, -0.01f, -0.022f}, {0.22f, 0.07f, 0.022f}, M}, // receiver
          {{0.22f, 0.03f, -0.011f}, {0.9f, 0.05f, 0.011f}, M},    // barrel
          {{0.22f, 0.0f, -0.01f}, {0.78f, 0.025f, 0.01f}, M},     // magazine tube
          {{0.4f, -0.015f, -0.025f}, {0.62f, 0.035f, 0.025f}, W}, // pump
          {{-0.08f, -0.06f, -0.018f}, {0.0f, 0.03f, 0.018f}, W},  // wrist
          {{-0.4f, -0.08f, -0.02f}, {-0.08f, 0.06f, 0.02f}, W}},  // butt stock
         {0.90f, 0.04f, 0.0f},
         {0.14f, 0.05f, 0.0f},
         true},
        {"knife",
         {{{-0.02f, -0.012f, -0.012f}, {0.09f, 0.012f, 0.012f}, P}, // handle
          {{0.09f, -0.02f, -0.014f}, {0.1f, 0.025f, 0.014f}, P},    // guard
          {{0.1f, -0.01f, -0.002f}, {0.24f, 0.02f, 0.002f}, M}},    // blade
         {0.24f, 0.0f, 0.0f},
         {0.0f, 0.0f, 0.0f},
         false},
        // Two fists, the left one a shoulder's width from the right (the weapon frame's +z); in
        // a character's hand nothing is held, the character's own hand is seen.
        {"hands",
         {{{0.0f, -0.04f, -0.04f}, {0.09f, 0.04f, 0.04f}, M},
          {{0.0f, -0.04f, 0.22f}, {0.09f, 0.04f, 0.3f}, M}},
         {0, 0, 0},
         {0, 0, 0},
         false},
        {"ammo", {{{0.0f, -0.05f, -0.07f}, {0.2f, 0.05f, 0.07f}, M}}, {0, 0, 0}, {0, 0, 0}, false},
    };
    return kinds;
}

std::string PartShader(const tKind& k, ePartStuff stuff)
{
    switch (stuff)
    {
    case STUFF_POLYMER:
        return "weapon_polymer";
    case STUFF_WOOD:
        return "weapon_wood";
    case STUFF_METAL:
    default:
        return std::string("weapon_") + k.m_name;
    }
}

// The bone a stuff's blocks hang on: a second object on one node would hang on a dummy node
// turned half about y, so the furniture has bones of its own on the root, whose swing moves them
// along.
const char* PartNode(ePartStuff stuff)
{
    return stuff == STUFF_POLYMER ? "Weapon_Polymer"
           : stuff == STUFF_WOOD  ? "Weapon_Wood"
                                  : "Weapon";
}

// The root bone and the furniture's bones of a weapon.
void WeaponBones(const tKind& k, tMeshFile& mesh)
{
    mesh.m_bones.push_back(tBoneRecord{"World", "Weapon", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    for (ePartStuff stuff : {STUFF_POLYMER, STUFF_WOOD})
        if (std::any_of(k.m_parts.begin(), k.m_parts.end(),
                        [&](const tPart& p) { return p.m_stuff == stuff; }))
            mesh.m_bones.push_back(
                tBoneRecord{"Weapon", PartNode(stuff), 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
}

// A weapon's blocks as one object per shader, every face with a normal of its own so that the
// sides shade apart; place() takes a point or a direction of the weapon's frame to the mesh's.
template <typename tPlace> std::vector<tObject> WeaponObjects(const tKind& k, tPlace place)
{
    std::vector<tObject> objects;
    for (const tPart& part : k.m_parts)
    {
        const std::string shader = PartShader(k, part.m_stuff);
        auto same = std::find_if(objects.begin(), objects.end(),
                                 [&](const tObject& o) { return o.m_shader == shader; });
        if (same == objects.end())
        {
            objects.push_back(tObject{});
            same = objects.end() - 1;
            same->m_node = PartNode(part.m_stuff);
            same->m_meshType = 1;
            same->m_shader = shader;
        }
        const float lo[3] = {part.m_min.x, part.m_min.y, part.m_min.z};
        const float hi[3] = {part.m_max.x, part.m_max.y, part.m_max.z};
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side)
            {
                // The face's four corners, counter-clockwise seen from outside.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const float sign = side ? 1.0f : -1.0f;
                const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                const uint16_t base = uint16_t(same->m_vertices.size());
                for (int c = 0; c < 4; ++c)
                {
                    // A face on the low side runs its corners the other way round.
                    const int cu = order[side ? c : (4 - c) % 4][0];
                    const int cv = order[side ? c : (4 - c) % 4][1];
                    float p[3], n[3] = {0, 0, 0};
                    p[axis] = side ? hi[axis] : lo[axis];
                    p[u] = cu ? hi[u] : lo[u];
                    p[v] = cv ? hi[v] : lo[v];
                    n[axis] = sign;
                    const tVec3 at = place(tVec3{p[0], p[1], p[2]}, true);
                    const tVec3 dir = place(tVec3{n[0], n[1], n[2]}, false);
                    same->m_vertices.push_back(
                        tVertex{{at.x, at.y, at.z}, {dir.x, dir.y, dir.z}, {float(cu), float(cv)}});
                }
                same->m_indices.insert(same->m_indices.end(),
                                       {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                        uint16_t(base + 2), uint16_t(base + 3)});
            }
    }
    return objects;
}

// The held mesh lies along +z, the forward of the hand that holds it: the weapon's +x turned to
// +z.
tVec3 Held(const tVec3& v) { return tVec3{-v.z, v.y, v.x}; }

tMeshFile WeaponMesh(const tKind& k)
{
    tMeshFile mesh;
    WeaponBones(k, mesh);
    if (k.m_firearm)
    {
        mesh.m_bones.push_back(
            tBoneRecord{"Weapon", "Flame", 4, Held(k.m_flame), {0, 0, 0, 1}, {1, 1, 1}});
        mesh.m_bones.push_back(
            tBoneRecord{"Weapon", "ChamberExhaust", 4, Held(k.m_port), {0, 0, 0, 1}, {1, 1, 1}});
    }
    if (std::string(k.m_name) != "hands")
        mesh.m_objects = WeaponObjects(k, [](const tVec3& v, bool) { return Held(v); });
    return mesh;
}

// The first-person mesh of a kind: the weapon pointing along the view (+z), its grip held low
// and to the right of the eye, which is the model's origin, and its stock running back past the
// eye; the muzzle and the port move with it.
constexpr tVec3 kViewGrip = {0.13f, -0.15f, 0.3f};

// A point or a direction of the weapon's frame in the first-person mesh.
tVec3 ViewPoint(const tKind& k, const tVec3& v, bool point)
{
    const tVec3 turned = Held(v);
    if (!point)
        return turned;
    return tVec3{kViewGrip.x + turned.x, kViewGrip.y + turned.y,
                 kViewGrip.z + k.m_reach + turned.z};
}

tMeshFile WeaponViewMesh(const tKind& k)
{
    tMeshFile mesh;
    WeaponBones(k, mesh);
    if (k.m_firearm)
    {
        // The port opens on the right side of the receiver, the weapon frame's -z.
        float right = 0.0f;
        for (const tPart& p : k.m_parts)
            if (p.m_min.x <= k.m_port.x && p.m_max.x >= k.m_port.x)
                right = std::min(right, p.m_min.z);
        mesh.m_bones.push_back(tBoneRecord{
            "Weapon", "Flame", 4, ViewPoint(k, k.m_flame, true), {0, 0, 0, 1}, {1, 1, 1}});
        mesh.m_bones.push_back(tBoneRecord{"Weapon",
                                           "ChamberExhaust",
                                           4,
                                           ViewPoint(k, {k.m_port.x, k.m_port.y, right}, true),
                                           {0, 0, 0, 1},
                                           {1, 1, 1}});
    }
    mesh.m_objects =
        WeaponObjects(k, [&](const tVec3& v, bool point) { return ViewPoint(k, v, point); });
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
    for (const tKind& k : Kinds())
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
