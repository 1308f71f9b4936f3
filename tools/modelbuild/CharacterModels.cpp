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

// How a body animation moves the demo skeleton.
enum eMoveKind
{
    MOVE_STEPS,  // legs and arms swing (walks, runs, strafes)
    MOVE_BREATH, // the upper body sways (idles)
    MOVE_JUMP,   // the legs bend and stretch, the feet keyed too (the jump is timed by the foot)
    MOVE_FALL,   // the body falls and comes to rest (deaths)
};

struct tMoveDef
{
    const char* m_name;
    eMoveKind m_kind;
    int m_lengthMs; // last key time
    float m_amount; // swing in degrees, or the turn of a fall
    float m_height; // the hip's height over the rest pose (crouched moves lower it)
    int m_loop;
};

// The move table's animations the demo needs ("idle" and "walk" are the demo's own).
const tMoveDef kMoves[] = {
    {"walk_back", MOVE_STEPS, 960, -25, 0.0f, 1},
    {"run", MOVE_STEPS, 640, 40, 0.02f, 1},
    {"run_back", MOVE_STEPS, 640, -35, 0.02f, 1},
    {"strafe_left", MOVE_STEPS, 960, 15, 0.0f, 1},
    {"strafe_right", MOVE_STEPS, 960, -15, 0.0f, 1},
    {"run_strafe_left", MOVE_STEPS, 640, 25, 0.02f, 1},
    {"run_strafe_right", MOVE_STEPS, 640, -25, 0.02f, 1},
    {"idle_crouch", MOVE_BREATH, 2000, 2, -0.35f, 1},
    {"walk_crouch", MOVE_STEPS, 1200, 20, -0.35f, 1},
    {"walk_back_crouch", MOVE_STEPS, 1200, -20, -0.35f, 1},
    {"run_crouch", MOVE_STEPS, 800, 30, -0.3f, 1},
    {"run_back_crouch", MOVE_STEPS, 800, -30, -0.3f, 1},
    {"strafe_left_crouch", MOVE_STEPS, 1200, 12, -0.35f, 1},
    {"strafe_right_crouch", MOVE_STEPS, 1200, -12, -0.35f, 1},
    {"run_strafe_left_crouch", MOVE_STEPS, 800, 20, -0.3f, 1},
    {"run_strafe_right_crouch", MOVE_STEPS, 800, -20, -0.3f, 1},
    {"idle_unarmed", MOVE_BREATH, 2000, 3, 0.0f, 1},
    {"walk_unarmed", MOVE_STEPS, 960, 28, 0.0f, 1},
    {"run_unarmed", MOVE_STEPS, 640, 45, 0.02f, 1},
    {"walk_back_unarmed", MOVE_STEPS, 960, -28, 0.0f, 1},
    {"run_back_unarmed", MOVE_STEPS, 640, -40, 0.02f, 1},
    {"jump_prepare", MOVE_JUMP, 200, 30, -0.15f, 0},
    {"jump_up", MOVE_JUMP, 300, -10, 0.05f, 0},
    {"jump_pose", MOVE_JUMP, 400, 20, 0.0f, 0},
    {"jump_landed", MOVE_JUMP, 200, 35, -0.2f, 0},
    {"death_head", MOVE_FALL, 1000, -90, -0.8f, 0},
    {"death_left_arm", MOVE_FALL, 1000, 80, -0.8f, 0},
    {"death_right_arm", MOVE_FALL, 1000, -80, -0.8f, 0},
    {"death_left_leg", MOVE_FALL, 1200, 85, -0.8f, 0},
    {"death_right_leg", MOVE_FALL, 1200, -85, -0.8f, 0},
    {"death_torso", MOVE_FALL, 1000, 90, -0.8f, 0},
    {"death_ref", MOVE_FALL, 800, 90, -0.8f, 0},
};

tAnimFile MakeMove(const tMoveDef& m)
{
    tAnimFile anim;
    const int keys = 8;
    tController hip = Track("PosRot", "Bip01");
    const char* limbs[] = {"Bip01_L_Thigh",    "Bip01_R_Thigh",    "Bip01_L_Calf", "Bip01_R_Calf",
                           "Bip01_L_UpperArm", "Bip01_R_UpperArm", "Bip01_Spine"};
    std::vector<tController> tracks;
    for (const char* bone : limbs)
        tracks.push_back(Track("Rot", bone));
    if (m.m_kind == MOVE_JUMP)
    {
        tracks.push_back(Track("Rot", "Bip01_L_Foot"));
        tracks.push_back(Track("Rot", "Bip01_R_Foot"));
    }
    for (int k = 0; k <= keys; ++k)
    {
        const uint32_t ms = uint32_t(m.m_lengthMs * k / keys);
        const double phase = 2.0 * kPi * k / keys;
        const double along = double(k) / keys;
        hip.m_keys.m_times.push_back(ms);
        float height = 0.9f + m.m_height;
        tQuat hipTurn{0, 0, 0, 1};
        if (m.m_kind == MOVE_FALL)
        {
            height = float(0.9 + m.m_height * along);
            hipTurn = Turn(1, 0, 0, m.m_amount * along);
        }
        hip.m_keys.m_positions.push_back(tVec3{0.0f, height, 0.0f});
        hip.m_keys.m_rotations.push_back(hipTurn);
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            double degrees = 0.0;
            switch (m.m_kind)
            {
            case MOVE_STEPS:
                degrees = m.m_amount * std::sin(phase + (t % 2 ? kPi : 0.0));
                break;
            case MOVE_BREATH:
                degrees = t == tracks.size() - 1 ? m.m_amount * std::sin(phase) : 0.0;
                break;
            case MOVE_JUMP:
                degrees = m.m_amount * std::sin(kPi * along) * (t < 4 ? 1.0 : 0.5);
                break;
            case MOVE_FALL:
                degrees = 0.3 * m.m_amount * along * (t % 2 ? -1.0 : 1.0);
                break;
            }
            tracks[t].m_keys.m_times.push_back(ms);
            tracks[t].m_keys.m_rotations.push_back(Turn(1, 0, 0, degrees));
        }
    }
    anim.m_controllers.push_back(hip);
    for (const tController& t : tracks)
        anim.m_controllers.push_back(t);
    return anim;
}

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

tMeshFile FlagMesh()
{
    tMeshFile mesh;
    mesh.m_bones.push_back(tBoneRecord{"World", "Flag", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    mesh.m_objects.push_back(
        Box("Flag", "demo_prop", tVec3{0.01f, 0.6f, 0.01f}, tVec3{0, 0.6f, 0}));
    mesh.m_objects.push_back(
        Box("Flag", "demo_prop", tVec3{0.2f, 0.12f, 0.005f}, tVec3{0.2f, 1.05f, 0}));
    return mesh;
}
} // namespace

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
        files.emplace_back(path, WriteAnimBinary(MakeMove(m)));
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
    files.emplace_back("Objects/Flags/flag.msh", WriteMeshBinary(FlagMesh()));
    for (const char* team : {"usss", "terro"})
        files.emplace_back(std::string("Objects/Flags/flag_") + team + ".model",
                           "mesh(\"Objects/Flags/flag.msh\")\n"
                           "parent(\"Bip01_Spine1\")\n"
                           "set(\"item angle\", \"0 0 0\")\n"
                           "set(\"item offset\", \"0 0.1 -0.15\")\n");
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
