#pragma once
// The model maker: mesh files, animation sets and model scripts of the demo data, written in
// either form from plain descriptions. It knows the file layouts only, not the engine, so that
// the engine's readers are checked against an independent writer.
//
// Output is byte-identical on every run: fixed formulas, no random numbers, and text floats
// printed with "%.9g" in the "C" locale, which reads back to the same bits as the binary form.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace modelbuild
{
struct tVec3
{
    float x, y, z;
};

struct tQuat
{
    float x, y, z, w;
};

// One bone record of a mesh file or of a skinned block; the scale is written for types 3 and 4
// (mesh file) or above 2 (skinned block).
struct tBoneRecord
{
    std::string m_parent;
    std::string m_name;
    int m_type = 0;
    tVec3 m_pos{0, 0, 0};
    tQuat m_rot{0, 0, 0, 1};
    tVec3 m_scale{1, 1, 1};
};

struct tVertex
{
    float m_pos[3];
    float m_normal[3];
    float m_uv[2];
};

struct tWeight
{
    float m_weight;
    uint16_t m_bone0, m_bone1;
};

// One object record: a rigid (type 1) or skinned (type 2) mesh on a node.
struct tObject
{
    std::string m_node;
    int m_meshType = 1;
    std::string m_shader;
    std::vector<tBoneRecord> m_bones; // skinned only
    std::vector<tWeight> m_weights;   // skinned only
    std::vector<tVertex> m_vertices;
    std::vector<uint16_t> m_indices;
};

struct tMeshFile
{
    std::vector<tBoneRecord> m_bones;
    std::vector<tObject> m_objects;
};

std::string WriteMeshBinary(const tMeshFile& mesh);
std::string WriteMeshText(const tMeshFile& mesh);

// --- animation sets ---
struct tKeyFrameTrack
{
    std::string m_keyType; // "Pos", "Rot", "PosRot", optionally followed by "Vis"
    std::string m_bone;
    std::vector<uint32_t> m_times;
    std::vector<tVec3> m_positions;
    std::vector<tQuat> m_rotations;
    std::vector<int16_t> m_visibility;
};

struct tLightChannel
{
    std::string m_name;
    int m_floatsPerKey;
    std::vector<float> m_values;
};

struct tLightTrack
{
    std::string m_bone;
    int32_t m_duration;
    std::vector<tLightChannel> m_channels;
};

struct tLipSyncTrack
{
    std::string m_bone;
    std::vector<uint32_t> m_times;
    std::vector<uint8_t> m_values;
};

struct tTextureTrack
{
    std::string m_name;
    std::vector<uint16_t> m_vertices;
    std::vector<uint32_t> m_times;
    std::vector<std::vector<float>> m_coords; // per key: (u, v) per vertex
};

struct tController
{
    enum eKind
    {
        KEYFRAME,
        LIGHT,
        LIPSYNC,
        TEXTURE
    } m_kind;
    tKeyFrameTrack m_keys;
    tLightTrack m_light;
    tLipSyncTrack m_lips;
    tTextureTrack m_texture;
};

struct tAnimFile
{
    std::vector<tController> m_controllers;
};

std::string WriteAnimBinary(const tAnimFile& anim);
std::string WriteAnimText(const tAnimFile& anim);

// --- camera tracks: two key-frame blocks, the eye's and the target's, without a count or type
// names; the binary form starts with "BiN" and a zero byte ---
std::string WriteCameraTrackBinary(const tKeyFrameTrack& eye, const tKeyFrameTrack& target);
std::string WriteCameraTrackText(const tKeyFrameTrack& eye, const tKeyFrameTrack& target);
struct tCameraTrack
{
    tKeyFrameTrack m_eye;
    tKeyFrameTrack m_target;
};
// The demo level's fly-through: along the first row of rooms at 1 m height (world units, metres),
// keys every 500 ms; and a circle around the first room, looking at its middle.
tCameraTrack DemoFlyTrack();
tCameraTrack DemoOrbitTrack();

// --- the demo data ---
// The demo character: World -> "Bip01" (biped bones, a breathing chest, a jaw, a helmet with
// two rigid objects, a light), "LOD_1", "LOD_2", "LOD_3" with the skinned body: tubes around the
// bones, about 1,200, 400 and 120 vertices. LOD_1 has lod1Sides vertices around and lod1Rings
// rings along each bone; 24 and 40 make the benchmark character of about 20,000 vertices.
// At rest it stands with its arms hanging, and the bones a ragdoll drives have the frames the
// ragdoll gives them: a limb's x runs along the limb to the next joint, the pelvis's x up to the
// neck and its y across to the left shoulder, the head's x up from the neck (the limbs' y and z
// as the ragdoll works them out), so a ragdoll taking over the standing body moves no vertex.
// Every other bone keeps the character's frame at rest (x to its left, y up, z forward).
tMeshFile DemoCharacter(const std::string& shaderSuffix = "", int lod1Sides = 8, int lod1Rings = 7);
// LOD_1 vertices at the eyes (the blink animation's vertices).
std::vector<uint16_t> DemoEyeVertices();
// The skeleton order of the skinned blocks (bone 0 gets no box).
const std::vector<std::string>& DemoSkeletonBones();

// A pose of the demo biped in its own frame (x left, y up, z forward) with Bip01 at the origin,
// unturned: the torso's turn about the hips, and for the left [0] and right [1] limbs the places
// the ankles and wrists reach for and the ways the knees and elbows bend. The limbs' frames are
// the ragdoll's; hands stay level with the torso (holding a weapon) or follow the forearms, feet
// stay flat or follow the calves.
struct tBipedPose
{
    tQuat m_torso{0, 0, 0, 1};
    tVec3 m_ankle[2]{};
    tVec3 m_wrist[2]{};
    tVec3 m_kneePole[2]{};
    tVec3 m_elbowPole[2]{};
    bool m_handsLevel = true;
    bool m_feetFlat = true;
};
// Standing, the arms hanging: the rest pose.
tBipedPose RestPose();
// Standing, the arms down holding a rifle before the hips, its muzzle forward.
tBipedPose HoldPose();
// The bones a pose turns, and their local turns for the pose in that order.
const std::vector<std::string>& PosedBones();
std::vector<tQuat> PoseTurns(const tBipedPose& pose);
// The local turn of any bone of the skeleton (from its parent) in the pose.
tQuat BoneTurn(const tBipedPose& pose, const std::string& bone);
// A turn of the degrees about the axis.
tQuat AxisTurn(float x, float y, float z, double degrees);
// How a body animation moves the biped.
enum eBipedMove
{
    BIPED_STEPS,  // steps forward (amount > 0) or back, legs and arms in turn
    BIPED_STRAFE, // steps to the left (amount > 0) or right
    BIPED_BREATH, // standing or crouched, the upper body swaying by the amount in degrees
    BIPED_JUMP,   // the legs bend by the amount and stretch
    BIPED_FALL,   // the body falls over by the amount in degrees and comes to rest on the ground
};
// One body animation of keys + 1 evenly spaced keys over the length: the hips the height over
// rest (crouched moves lower them), the arms down holding the weapon when armed, else hanging
// (and swinging with the steps).
tAnimFile BipedMove(eBipedMove kind, int lengthMs, float amount, float height, bool armed, int keys);
// An animation set of poses: at each time Bip01's place (under World) and turn, and the posed
// bones' turns.
tAnimFile PoseAnimation(const std::vector<uint32_t>& times, const std::vector<tVec3>& roots,
                        const std::vector<tQuat>& rootTurns, const std::vector<tBipedPose>& poses);
// The rigid prop: World -> "Prop" (a box) -> "Slide", "Flash" (a quad each).
tMeshFile DemoProp();
tAnimFile DemoWalk();
tAnimFile DemoIdle();
tAnimFile DemoWave();
tAnimFile DemoTalk();
tAnimFile DemoBlink();
tAnimFile DemoLamp();
tAnimFile DemoFire();
// One bone and one rigid triangle: the golden file of the loader tests.
tMeshFile GoldenMesh();
// The ejected shell ("Objects\Weapons\cell0.obj"): World -> "Cylinder01", shader "fx_shell".
tMeshFile DemoShell();
// A piece of debris for geometry effects ("Objects\Fx\chunk.msh"): World -> "Chunk01",
// shader "fx_chunk".
tMeshFile DemoChunk();

// Every demo file: (path below the data folder, bytes).
std::vector<std::pair<std::string, std::string>> DemoFiles();
// Every animation set of the demo in both forms: (path, binary bytes, text bytes).
struct tAnimForms
{
    std::string m_path;
    std::string m_binary;
    std::string m_text;
};
std::vector<tAnimForms> DemoAnimations();

// --- the characters' data ---
// The folder names of the 128 rows of the character model table, in row order.
std::vector<std::string> CharacterModelFolders();
// The move table's body animations ("objects/models/demo/moves.model" with its sets), one model
// script per table row (the demo mesh, the second skin for female rows), the two capture-the-flag
// flags, the non-human actor's prop and the cut-scene camera rigs: (path, bytes).
std::vector<std::pair<std::string, std::string>> CharacterFiles();

// --- the weapons' data ---
// The weapons' animation sets, each of its own length (milliseconds), for the tests to reach
// exact progress points.
struct tWeaponAnim
{
    const char* m_name;
    int m_lengthMs;
    bool m_loop;
};
const std::vector<tWeaponAnim>& WeaponAnimations();
// Every weapon and ammunition pack model, their meshes and animation sets: (path, bytes).
std::vector<std::pair<std::string, std::string>> WeaponFiles();

// The explosives' weapons and what they launch (ExplosiveModels.cpp).
std::vector<std::pair<std::string, std::string>> ExplosiveFiles();
} // namespace modelbuild
