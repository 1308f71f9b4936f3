// The characters' data: the body animations of the move table on the demo skeleton, the model
// script of every row of the character model table (each the demo mesh with those animations),
// the capture-the-flag flags, the prop of the non-human actor and the animated camera rig.
#include "ModelBuilder.h"

#include <cmath>
#include <cstdio>

namespace modelbuild
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

tQuat Turn(float x, float y, float z, double degrees)
{
    const double half = degrees * kPi / 360.0;
    const float s = float(std::sin(half));
    return tQuat{x * s, y * s, z * s, float(std::cos(half))};
}

tController Track(const std::string& type, const std::string& bone)
{
    tController c;
    c.m_kind = tController::KEYFRAME;
    c.m_keys.m_keyType = type;
    c.m_keys.m_bone = bone;
    return c;
}

// A box of half sizes h around a centre on a node, rigid.
tObject Box(const std::string& node, const std::string& shader, tVec3 h, tVec3 c)
{
    tObject o;
    o.m_node = node;
    o.m_meshType = 1;
    o.m_shader = shader;
    const float sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
    const float sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
    const float sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        o.m_vertices.push_back(tVertex{{c.x + sx[i] * h.x, c.y + sy[i] * h.y, c.z + sz[i] * h.z},
                                       {sx[i], sy[i], sz[i]},
                                       {sx[i] > 0 ? 1.0f : 0.0f, sy[i] > 0 ? 1.0f : 0.0f}});
    const uint16_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    o.m_indices.assign(faces, faces + 36);
    return o;
}

struct tMoveDef
{
    const char* m_name;
    eBipedMove m_kind;
    int m_lengthMs; // last key time
    float m_amount; // stride or sway in degrees, or the turn of a fall
    float m_height; // the hip's height over the rest pose (crouched moves lower it)
    int m_loop;
    bool m_armed;
};

// The move table's animations the demo needs ("idle" and "walk" are the demo's own).
const tMoveDef kMoves[] = {
    {"walk_back", BIPED_STEPS, 960, -25, 0.0f, 1, true},
    {"run", BIPED_STEPS, 640, 40, 0.02f, 1, true},
    {"run_back", BIPED_STEPS, 640, -35, 0.02f, 1, true},
    {"strafe_left", BIPED_STRAFE, 960, 15, 0.0f, 1, true},
    {"strafe_right", BIPED_STRAFE, 960, -15, 0.0f, 1, true},
    {"run_strafe_left", BIPED_STRAFE, 640, 25, 0.02f, 1, true},
    {"run_strafe_right", BIPED_STRAFE, 640, -25, 0.02f, 1, true},
    {"idle_crouch", BIPED_BREATH, 2000, 2, -0.35f, 1, true},
    {"walk_crouch", BIPED_STEPS, 1200, 20, -0.35f, 1, true},
    {"walk_back_crouch", BIPED_STEPS, 1200, -20, -0.35f, 1, true},
    {"run_crouch", BIPED_STEPS, 800, 30, -0.3f, 1, true},
    {"run_back_crouch", BIPED_STEPS, 800, -30, -0.3f, 1, true},
    {"strafe_left_crouch", BIPED_STRAFE, 1200, 12, -0.35f, 1, true},
    {"strafe_right_crouch", BIPED_STRAFE, 1200, -12, -0.35f, 1, true},
    {"run_strafe_left_crouch", BIPED_STRAFE, 800, 20, -0.3f, 1, true},
    {"run_strafe_right_crouch", BIPED_STRAFE, 800, -20, -0.3f, 1, true},
    {"idle_unarmed", BIPED_BREATH, 2000, 3, 0.0f, 1, false},
    {"walk_unarmed", BIPED_STEPS, 960, 28, 0.0f, 1, false},
    {"run_unarmed", BIPED_STEPS, 640, 45, 0.02f, 1, false},
    {"walk_back_unarmed", BIPED_STEPS, 960, -28, 0.0f, 1, false},
    {"run_back_unarmed", BIPED_STEPS, 640, -40, 0.02f, 1, false},
    {"jump_prepare", BIPED_JUMP, 200, 30, -0.15f, 0, true},
    {"jump_up", BIPED_JUMP, 300, -10, 0.05f, 0, true},
    {"jump_pose", BIPED_JUMP, 400, 20, 0.0f, 0, true},
    {"jump_landed", BIPED_JUMP, 200, 35, -0.2f, 0, true},
    {"death_head", BIPED_FALL, 1000, -90, 0.0f, 0, true},
    {"death_left_arm", BIPED_FALL, 1000, 80, 0.0f, 0, true},
    {"death_right_arm", BIPED_FALL, 1000, -80, 0.0f, 0, true},
    {"death_left_leg", BIPED_FALL, 1200, 85, 0.0f, 0, true},
    {"death_right_leg", BIPED_FALL, 1200, -85, 0.0f, 0, true},
    {"death_torso", BIPED_FALL, 1000, 90, 0.0f, 0, true},
    {"death_ref", BIPED_FALL, 800, 90, 0.0f, 0, true},
    // The hit moves of the AIs' pain reaction, each with the loop it holds afterwards.
    {"shoot_torso", BIPED_BREATH, 400, 12, -0.05f, 0, true},
    {"left_arm", BIPED_BREATH, 400, 10, 0.0f, 0, true},
    {"left_forearm", BIPED_BREATH, 400, 8, 0.0f, 0, true},
    {"right_arm", BIPED_BREATH, 400, -10, 0.0f, 0, true},
    {"right_forearm", BIPED_BREATH, 400, -8, 0.0f, 0, true},
    {"left_leg", BIPED_BREATH, 400, 9, -0.08f, 0, true},
    {"left_thigh", BIPED_BREATH, 400, 11, -0.1f, 0, true},
    {"right_leg", BIPED_BREATH, 400, -9, -0.08f, 0, true},
    {"right_thigh", BIPED_BREATH, 400, -11, -0.1f, 0, true},
    {"torso_loop", BIPED_BREATH, 600, 5, -0.05f, 1, true},
    {"left_arm_loop", BIPED_BREATH, 600, 4, 0.0f, 1, true},
    {"left_forearm_loop", BIPED_BREATH, 600, 3, 0.0f, 1, true},
    {"right_arm_loop", BIPED_BREATH, 600, -4, 0.0f, 1, true},
    {"right_forearm_loop", BIPED_BREATH, 600, -3, 0.0f, 1, true},
    {"left_leg_loop", BIPED_BREATH, 600, 4, -0.08f, 1, true},
    {"left_thigh_loop", BIPED_BREATH, 600, 5, -0.1f, 1, true},
    {"right_leg_loop", BIPED_BREATH, 600, -4, -0.08f, 1, true},
    {"right_thigh_loop", BIPED_BREATH, 600, -5, -0.1f, 1, true},
    // The staged greeting of the demo's actor.
    {"greet", BIPED_BREATH, 1200, 15, 0.0f, 0, false},
    // The AI's one-shot sets: idles between hint nodes, frights, and the hint nodes' talk. Each
    // differs from its neighbours in length and sway, so a glance tells which one plays.
    {"idle_1", BIPED_BREATH, 1600, 4, 0.0f, 0, false},
    {"idle_2", BIPED_BREATH, 1800, 6, 0.0f, 0, false},
    {"idle_3", BIPED_BREATH, 2000, 8, 0.0f, 0, false},
    {"idle_4", BIPED_BREATH, 2200, 10, 0.0f, 0, false},
    {"idle_5", BIPED_BREATH, 2400, 12, 0.0f, 0, false},
    {"idle_6", BIPED_BREATH, 1600, -4, 0.0f, 0, false},
    {"idle_7", BIPED_BREATH, 1800, -6, 0.0f, 0, false},
    {"idle_8", BIPED_BREATH, 2000, -8, 0.0f, 0, false},
    {"idle_9", BIPED_BREATH, 2200, -10, 0.0f, 0, false},
    {"idle_10", BIPED_BREATH, 2400, -12, 0.0f, 0, false},
    {"fright_0", BIPED_BREATH, 1000, 15, -0.2f, 0, false},
    {"fright_1", BIPED_BREATH, 1100, 18, -0.25f, 0, false},
    {"fright_2", BIPED_BREATH, 1200, 21, -0.3f, 0, false},
    {"fright_3", BIPED_BREATH, 1300, 24, -0.35f, 0, false},
    {"fright_4", BIPED_BREATH, 1000, -15, -0.2f, 0, false},
    {"fright_5", BIPED_BREATH, 1100, -18, -0.25f, 0, false},
    {"fright_6", BIPED_BREATH, 1200, -21, -0.3f, 0, false},
    {"fright_7", BIPED_BREATH, 1300, -24, -0.35f, 0, false},
    {"fright_8", BIPED_JUMP, 800, 25, -0.15f, 0, false},
    {"fright_9", BIPED_JUMP, 900, 30, -0.2f, 0, false},
    {"fright_10", BIPED_JUMP, 1000, 35, -0.25f, 0, false},
    {"fright_11", BIPED_JUMP, 1100, 40, -0.3f, 0, false},
    {"fright_12", BIPED_BREATH, 1400, 27, -0.4f, 0, false},
    {"fright_13", BIPED_BREATH, 1400, -27, -0.4f, 0, false},
    {"fright_14", BIPED_JUMP, 1200, 45, -0.35f, 0, false},
    {"fright_15", BIPED_JUMP, 1300, 50, -0.4f, 0, false},
    {"conversation_1", BIPED_BREATH, 2500, 5, 0.0f, 0, false},
    {"conversation_2", BIPED_BREATH, 2700, 7, 0.0f, 0, false},
    {"conversation_3", BIPED_BREATH, 2900, 9, 0.0f, 0, false},
    {"conversation_4", BIPED_BREATH, 2500, -5, 0.0f, 0, false},
    {"conversation_5", BIPED_BREATH, 2700, -7, 0.0f, 0, false},
    {"conversation_6", BIPED_BREATH, 2900, -9, 0.0f, 0, false},
    {"conversation_7", BIPED_BREATH, 3100, 11, 0.0f, 0, false},
};

// The rig of the cut-scene camera: "Camera01" flies along +x at 1 unit a second, 1.5 high,
// rolling to 20 degrees; "Camera01.Target" runs 3 units ahead of it, 1 unit high.
tMeshFile CameraRig(bool withTarget)
{
    tMeshFile mesh;
    mesh.m_bones.push_back(
        tBoneRecord{"World", "Camera01", 4, {0, 1.5f, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    if (withTarget)
        mesh.m_bones.push_back(
            tBoneRecord{"World", "Camera01.Target", 4, {3.0f, 1.0f, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    mesh.m_objects.push_back(
        Box("Camera01", "demo_prop", tVec3{0.05f, 0.05f, 0.1f}, tVec3{0, 0, 0}));
    return mesh;
}

tAnimFile CameraFly(bool withTarget)
{
    tAnimFile anim;
    tController eye = Track("PosRot", "Camera01");
    tController target = Track("PosRot", "Camera01.Target");
    for (int k = 0; k <= 8; ++k)
    {
        const uint32_t ms = uint32_t(k) * 500;
        const float x = 0.5f * float(k);
        eye.m_keys.m_times.push_back(ms);
        eye.m_keys.m_positions.push_back(tVec3{x, 1.5f, 0.0f});
        const tQuat yaw = Turn(0, 1, 0, 90.0);
        const tQuat roll = Turn(0, 0, 1, 2.5 * k);
        // The roll turns about the view axis first; the quarter turn then faces it along +x.
        eye.m_keys.m_rotations.push_back(
            tQuat{yaw.w * roll.x + yaw.x * roll.w + yaw.y * roll.z - yaw.z * roll.y,
                  yaw.w * roll.y - yaw.x * roll.z + yaw.y * roll.w + yaw.z * roll.x,
                  yaw.w * roll.z + yaw.x * roll.y - yaw.y * roll.x + yaw.z * roll.w,
                  yaw.w * roll.w - yaw.x * roll.x - yaw.y * roll.y - yaw.z * roll.z});
        target.m_keys.m_times.push_back(ms);
        target.m_keys.m_positions.push_back(tVec3{x + 3.0f, 1.0f, 0.0f});
        target.m_keys.m_rotations.push_back(tQuat{0, 0, 0, 1});
    }
    anim.m_controllers.push_back(eye);
    if (withTarget)
        anim.m_controllers.push_back(target);
    return anim;
}

// The cloth in its team's colour (the head-up display's), so that the two flags are told apart.
tMeshFile FlagMesh(const char* cloth)
{
    tMeshFile mesh;
    mesh.m_bones.push_back(tBoneRecord{"World", "Flag", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    mesh.m_objects.push_back(
        Box("Flag", "demo_prop", tVec3{0.01f, 0.6f, 0.01f}, tVec3{0, 0.6f, 0}));
    mesh.m_objects.push_back(Box("Flag", cloth, tVec3{0.2f, 0.12f, 0.005f}, tVec3{0.2f, 1.05f, 0}));
    return mesh;
}
} // namespace

tAnimFile BipedMove(eBipedMove kind, int lengthMs, float amount, float height, bool armed, int keys)
{
    std::vector<uint32_t> times;
    std::vector<tVec3> roots;
    std::vector<tQuat> turns;
    std::vector<tBipedPose> poses;
    const tBipedPose rest = RestPose(), hold = HoldPose();
    const tBipedPose carry = armed ? hold : rest;
    // The ankles' rest height over the ground, and Bip01's.
    const float ankle = 0.08f, hips = 0.9f;
    for (int k = 0; k <= keys; ++k)
    {
        const double along = double(k) / keys;
        const double phase = 2.0 * kPi * along;
        tBipedPose pose = carry;
        tVec3 root{0.0f, hips + height, 0.0f};
        tQuat turn{0, 0, 0, 1};
        switch (kind)
        {
        case BIPED_STEPS:
        case BIPED_STRAFE:
        {
            // Each foot swings fore and aft (or to the side) through half a stride, lifted while
            // it comes forward; the hips bob twice a cycle.
            const float reach = 0.3f * amount / 25.0f, lift = 0.1f * std::fabs(amount) / 25.0f;
            root.y += float(0.02 * std::sin(2.0 * phase));
            for (int side = 0; side < 2; ++side)
            {
                const double p = phase + (side ? kPi : 0.0);
                const float swing = float(reach * std::sin(p));
                const float up = float(lift * std::fmax(0.0, std::cos(p)));
                tVec3 a = rest.m_ankle[side];
                a.y = ankle + up - root.y;
                if (kind == BIPED_STEPS)
                    a.z += swing;
                else
                    a.x += swing * 0.6f;
                pose.m_ankle[side] = a;
                if (!armed)
                {
                    // Hanging arms swing against the legs.
                    pose.m_wrist[side].z -= float(0.6 * swing);
                    pose.m_wrist[side].y += float(0.05 * std::fabs(std::sin(p)));
                }
            }
            // Leaning into a run, and a crouch's stoop.
            const double lean = (std::fabs(amount) > 26.0f ? 8.0 : 3.0) + (height < -0.1f ? 15.0 : 0.0);
            pose.m_torso = AxisTurn(1, 0, 0, lean);
            turn = AxisTurn(0, 1, 0, 3.0 * std::sin(phase));
            break;
        }
        case BIPED_BREATH:
        {
            for (int side = 0; side < 2; ++side)
            {
                pose.m_ankle[side].y = ankle - root.y;
                if (height < -0.1f)
                    pose.m_ankle[side].z += side ? -0.15f : 0.2f; // one foot forward, kneeling
            }
            pose.m_torso = AxisTurn(1, 0, 0, (height < -0.1f ? 12.0 : 0.0) + amount * std::sin(phase));
            break;
        }
        case BIPED_JUMP:
        {
            // The hips dip or rise by the height and the feet come up by the amount, most half
            // way through.
            const float tuck = float(0.004 * amount * std::sin(kPi * along));
            root.y = hips + float(height * std::sin(kPi * along));
            for (int side = 0; side < 2; ++side)
                pose.m_ankle[side].y = ankle - root.y + std::fmax(0.0f, tuck);
            pose.m_torso = AxisTurn(1, 0, 0, 0.2 * amount * std::sin(kPi * along));
            break;
        }
        case BIPED_FALL:
        {
            // Over by the amount about the left-right axis, the hips down to lying height; the
            // weapon let go, the arms and legs loose.
            const double f = along * along * (3.0 - 2.0 * along);
            turn = AxisTurn(1, 0, 0, amount * f);
            root.y = float(hips + (0.14 - hips) * f);
            for (int side = 0; side < 2; ++side)
            {
                const float out = side ? -1.0f : 1.0f;
                const tVec3 open{rest.m_wrist[side].x + out * 0.2f, rest.m_wrist[side].y + 0.1f,
                                 rest.m_wrist[side].z};
                pose.m_wrist[side] = tVec3{carry.m_wrist[side].x + float((open.x - carry.m_wrist[side].x) * f),
                                           carry.m_wrist[side].y + float((open.y - carry.m_wrist[side].y) * f),
                                           carry.m_wrist[side].z + float((open.z - carry.m_wrist[side].z) * f)};
                pose.m_ankle[side].x += float(out * 0.08 * f);
            }
            pose.m_feetFlat = f < 0.5;
            pose.m_handsLevel = f < 0.5;
            break;
        }
        }
        times.push_back(uint32_t(lengthMs * k / keys));
        roots.push_back(root);
        turns.push_back(turn);
        poses.push_back(pose);
    }
    return PoseAnimation(times, roots, turns, poses);
}

std::vector<std::string> CharacterModelFolders()
{
    // The table's rows: males m001 to m083, females f001 to f030, males m084 to m098.
    std::vector<std::string> folders;
    int male = 0, female = 0;
    for (int row = 0; row < 128; ++row)
    {
        char name[8];
        const bool isFemale = row >= 83 && row <= 112;
        snprintf(name, sizeof name, isFemale ? "f%03d" : "m%03d", isFemale ? ++female : ++male);
        folders.push_back(name);
    }
    return folders;
}

std::vector<std::pair<std::string, std::string>> CharacterFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    std::string moves = "-- The body animations of the characters on the demo skeleton.\n"
                        "LoadScript(\"objects/models/demo/anims.model\")\n";
    for (const tMoveDef& m : kMoves)
    {
        const std::string path = std::string("objects/models/demo/moves/") + m.m_name + ".anm";
        files.emplace_back(path, WriteAnimBinary(BipedMove(m.m_kind, m.m_lengthMs, m.m_amount,
                                                           m.m_height, m.m_armed, 8)));
        moves += std::string("animation(\"") + m.m_name + "\", \"" + path + "\", 0.1, 0.1, 1.0, " +
                 (m.m_loop ? "LOOP" : "NO_LOOP") + ")\n";
    }
    files.emplace_back("objects/models/demo/moves.model", moves);
    const std::vector<std::string> folders = CharacterModelFolders();
    for (size_t row = 0; row < folders.size(); ++row)
    {
        const bool female = folders[row][0] == 'f';
        files.emplace_back("objects/models/" + folders[row] + "/model.model",
                           std::string("mesh(\"objects/models/demo/") +
                               (female ? "demo_b.msh" : "demo.msh") +
                               "\")\nLoadScript(\"objects/models/demo/moves.model\")\n");
    }
    // The flags worn by their carriers, on the back.
    for (const char* team : {"usss", "terro"})
    {
        const std::string base = std::string("Objects/Flags/flag_") + team;
        files.emplace_back(base + ".msh", WriteMeshBinary(FlagMesh(team[0] == 'u' ? "flag_specops"
                                                                                  : "flag_tango")));
        files.emplace_back(base + ".model", "mesh(\"" + base +
                                                ".msh\")\n"
                                                "parent(\"Bip01_Spine1\")\n"
                                                "set(\"item angle\", \"0 0 0\")\n"
                                                "set(\"item offset\", \"0 0.1 -0.15\")\n");
    }
    // The non-human actor's prop: the demo prop with an "idle".
    files.emplace_back("objects/models/prop/prop.model",
                       "mesh(\"objects/weapons/demo/prop.msh\")\n"
                       "animation(\"idle\", \"objects/weapons/demo/fire.anm\", 0, 0, 1.0, LOOP)\n");
    // The cut-scene camera rigs, with and without a target bone.
    for (const bool withTarget : {true, false})
    {
        const std::string base =
            withTarget ? "objects/models/camera/rig" : "objects/models/camera/rig_free";
        files.emplace_back(base + ".msh", WriteMeshBinary(CameraRig(withTarget)));
        files.emplace_back(base + ".anm", WriteAnimBinary(CameraFly(withTarget)));
        files.emplace_back(base + ".model", "mesh(\"" + base + ".msh\")\nanimation(\"fly\", \"" +
                                                base + ".anm\", 0, 0, 1.0, NO_LOOP)\n");
    }
    return files;
}
} // namespace modelbuild
