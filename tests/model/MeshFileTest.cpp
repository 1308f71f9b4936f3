// Mesh files, the model manager and its clones.
#include "ModelTestSupport.h"
#include "foundation/debug/Memory.h"
#include "model/BlendedMesh.h"
#include "model/BoneLight.h"
#include "model/RigidMesh.h"
#include "render/Shader.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace modeltest;
using namespace modelbuild;

namespace
{
// Compares bits and not values, so 0.0 and -0.0 count as different. The count is in elements, and
// a count of 0 returns before memcmp, which must not be given the null pointers an empty array may
// have.
template <class T> bool SameBytes(const T* a, const T* b, size_t count)
{
    return count == 0 || std::memcmp(a, b, sizeof(T) * count) == 0;
}

// Two trees loaded from the two forms of one file are the same bit for bit.
void ExpectSameTree(cBone* a, cBone* b)
{
    // A failed ASSERT returns from this call only; the call for the parent goes on with the next
    // child. The name is added to the other checks because it is the only clue to the place in the
    // tree.
    ASSERT_STREQ(a->m_name, b->m_name);
    EXPECT_EQ(a->m_kind, b->m_kind) << a->m_name;
    EXPECT_EQ(a->m_bodyPart, b->m_bodyPart) << a->m_name;
    EXPECT_EQ(a->m_flags, b->m_flags) << a->m_name;
    EXPECT_TRUE(SameBytes(&a->m_pos, &b->m_pos, 1)) << a->m_name;
    EXPECT_TRUE(SameBytes(&a->m_initRot, &b->m_initRot, 1)) << a->m_name;
    EXPECT_TRUE(SameBytes(&a->m_scale, &b->m_scale, 1)) << a->m_name;
    EXPECT_TRUE(SameBytes(a->m_box, b->m_box, 8)) << a->m_name;
    EXPECT_TRUE(SameBytes(&a->m_boxMatrix, &b->m_boxMatrix, 1)) << a->m_name;
    EXPECT_EQ(a->m_heightFactor, b->m_heightFactor) << a->m_name;
    // Compares the dynamic types, so a breathing bone or a light that came out as a plain bone in
    // one form is found even when all its fields agree.
    EXPECT_EQ(typeid(*a), typeid(*b)) << a->m_name;
    auto* ma = dynamic_cast<cMeshModel*>(a);
    auto* mb = dynamic_cast<cMeshModel*>(b);
    if (ma && mb)
    {
        // The negations turn the pointers into flags: both nodes must have the mesh or both lack
        // it. This has to stop the call, since the blocks below look at ma's pointer only and then
        // read through mb's as well.
        ASSERT_EQ(!ma->m_rigidMesh, !mb->m_rigidMesh) << a->m_name;
        ASSERT_EQ(!ma->m_blendedMesh, !mb->m_blendedMesh) << a->m_name;
        if (ma->m_rigidMesh)
        {
            const cRigidMesh *ra = ma->m_rigidMesh, *rb = mb->m_rigidMesh;
            // The counts are asserted before the arrays are compared, because SameBytes reads both
            // with the count of the first and would run past a shorter second one.
            ASSERT_EQ(ra->m_vertexCount, rb->m_vertexCount);
            ASSERT_EQ(ra->m_triangleCount, rb->m_triangleCount);
            EXPECT_TRUE(SameBytes(ra->m_vertices, rb->m_vertices, ra->m_vertexCount));
            EXPECT_TRUE(SameBytes(ra->m_indices, rb->m_indices, 3u * ra->m_triangleCount));
        }
        if (ma->m_blendedMesh)
        {
            const cBlendedMesh *ba = ma->m_blendedMesh, *bb = mb->m_blendedMesh;
            ASSERT_EQ(ba->m_vertexCount, bb->m_vertexCount);
            ASSERT_EQ(ba->m_triangleCount, bb->m_triangleCount);
            EXPECT_TRUE(SameBytes(ba->m_vertices, bb->m_vertices, ba->m_vertexCount));
            EXPECT_TRUE(SameBytes(ba->m_weights, bb->m_weights, ba->m_vertexCount));
            EXPECT_TRUE(SameBytes(ba->m_indices, bb->m_indices, 3u * ba->m_triangleCount));
            // The two skeletons point into different trees, so their bones are matched by name,
            // and only the initial matrices are compared bit for bit.
            ASSERT_EQ(ma->m_skeleton->Count(), mb->m_skeleton->Count());
            for (int i = 0; i < ma->m_skeleton->Count(); ++i)
            {
                EXPECT_STREQ((*ma->m_skeleton->Get(i))->m_name, (*mb->m_skeleton->Get(i))->m_name);
                const cMatrix4 ia = ma->m_skeleton->GetInitMat(i), ib = mb->m_skeleton->GetInitMat(i);
                EXPECT_TRUE(SameBytes(&ia, &ib, 1));
            }
        }
    }
    // Needed before the recursion, which uses a's child count to index b's children as well.
    ASSERT_EQ(a->GetChildCount(), b->GetChildCount()) << a->m_name;
    for (int i = 0; i < a->GetChildCount(); ++i)
        ExpectSameTree(a->GetChild(i), b->GetChild(i));
}

// Takes the pointer by value, so the caller's own variable keeps the old address after the call
// and must not be used again. As a function it can also be given the result of a call directly.
void Delete(cBone* bone)
{
    SDELETE(bone);
}
} // namespace

TEST(MeshFile, GoldenBinaryFixture)
{
    // One bone "Gun" of type 4 under World with scale (1, 1, 2), one rigid triangle, shader "gun".
    const unsigned char golden[] = {
        'B', 'i', 'N', 0, 0x01, 0x00,                                 // tag, one bone
        0x05, 'W', 'o', 'r', 'l', 'd', 0x03, 'G', 'u', 'n', 0x04, 0x00, // parent, name, type 4
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // position 1 2 3
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,   // rotation 0 0 0 1
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, // scale 1 1 2
        0x03, 'G', 'u', 'n', 0x01, 0x00, 0x03, 'g', 'u', 'n',        // object on Gun, rigid, "gun"
        0x03, 0x00,                                                   // three vertices
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40,
        0, 0, 0x80, 0x3F, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0x80, 0x3F,
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00};              // one triangle 0 1 2
    // The length is passed explicitly because the bytes contain zeros; a string built from the
    // pointer alone would end after the three letters of the tag.
    const std::string bytes(reinterpret_cast<const char*>(golden), sizeof golden);
    // The writer is checked against the hand-written bytes first, and the same bytes then go to
    // the loader, so the two cannot share a mistake about the layout unnoticed.
    EXPECT_EQ(WriteMeshBinary(GoldenMesh()), bytes) << "the maker writes the same bytes";
    cMeshModel* root = LoadMaster(bytes, "golden.msh");
    ASSERT_EQ(root->GetChildCount(), 1);
    auto* gun = dynamic_cast<cMeshModel*>(root->GetChild(0));
    ASSERT_NE(gun, nullptr);
    EXPECT_STREQ(gun->m_name, "Gun");
    EXPECT_EQ(gun->m_pos.z, 3.0f);
    EXPECT_EQ(gun->m_scale.z, 2.0f);
    EXPECT_STREQ(root->GetFileName(), "golden.msh");
    ASSERT_NE(gun->m_rigidMesh, nullptr);
    EXPECT_EQ(gun->m_rigidMesh->m_vertexCount, 3);
    // The file stores this normal with a z of 2 (the bytes 0, 0, 0, 0x40), so a 1 here can only
    // come from scaling at load.
    EXPECT_EQ(gun->m_rigidMesh->m_vertices[0].nz, 1.0f) << "normals scaled to unit length";
    // The third vertex has a normal of length 0. Dividing by that length would give NaN, so it has
    // to be left as it is.
    EXPECT_EQ(gun->m_rigidMesh->m_vertices[2].nz, 0.0f) << "a zero normal stays zero";
    EXPECT_EQ(gun->m_rigidMesh->m_indices[2], 2);
    // The triangle spans x from 0 to 1. Corner 0 of the box lies at the high end and corner 6 at
    // the low end.
    EXPECT_EQ(gun->m_box[0].x, 1.0f);
    EXPECT_EQ(gun->m_box[6].x, 0.0f);
    // One mesh child: root and child are the identity.
    for (cBone* b : {static_cast<cBone*>(root), static_cast<cBone*>(gun)})
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(b->m_rot.m[r][c], r == c ? 1.0f : 0.0f);
    Delete(root);
}

TEST(MeshFile, BothFormsOfTheCharacterLoadIdentically)
{
    const tMeshFile character = DemoCharacter();
    cMeshModel* binary = LoadMaster(WriteMeshBinary(character));
    cMeshModel* text = LoadMaster(WriteMeshText(character));
    // Once the two trees are known to be equal, the checks below need to look at the binary one
    // only.
    ExpectSameTree(binary, text);
    // The demo character as its files lay it out.
    ASSERT_GE(binary->GetChildCount(), 4);
    EXPECT_STREQ(binary->GetChild(0)->m_name, "Bip01");
    EXPECT_STREQ(binary->GetChild(1)->m_name, "LOD_1");
    // Equal in both forms here, whereas a file of bare bones gives a different factor in each; see
    // EdgeCases.
    EXPECT_FLOAT_EQ(binary->FindBone("Bip01")->m_heightFactor, 0.9f);
    EXPECT_NE(dynamic_cast<cBreathingBone*>(binary->FindBone("Bip01_Spine1")), nullptr);
    auto* lamp = dynamic_cast<cBoneLight*>(binary->FindBone("Lamp01"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->m_lightKind, 1);
    // A node holds one mesh of its own. The second object placed on the helmet goes to a child
    // node named MeshDummy.
    cBone* helmet = binary->FindBone("Helmet");
    ASSERT_EQ(helmet->GetChildCount(), 1);
    EXPECT_STREQ(helmet->GetChild(0)->m_name, "MeshDummy");
    auto* lod1 = dynamic_cast<cMeshModel*>(binary->FindBone("LOD_1"));
    ASSERT_TRUE(lod1 && lod1->m_blendedMesh);
    // The limit tests in HostileFilesRaiseAndLeaveNothing build on this count: with 22 bones, 22
    // is the first index that is out of range.
    EXPECT_EQ(lod1->m_skeleton->Count(), 22);
    EXPECT_GT(lod1->m_blendedMesh->m_vertexCount, 1100);
    EXPECT_LT(lod1->m_blendedMesh->m_vertexCount, 1300);
    EXPECT_EQ(binary->FindBone("Bip01_Head")->m_scale.y, 1.05f);
    for (const char* name : {"Bip01", "Bip01_Pelvis", "Bip01_Neck", "Bip01_Head", "Bip01_L_UpperArm",
                             "Bip01_R_UpperArm", "Bip01_L_Forearm", "Bip01_R_Forearm", "Bip01_L_Hand",
                             "Bip01_R_Hand", "Bip01_L_Thigh", "Bip01_R_Thigh", "Bip01_L_Calf", "Bip01_R_Calf",
                             "Bip01_L_Foot", "Bip01_R_Foot", "Bip01_Ponytail1"})
        EXPECT_NE(binary->FindBone(name), nullptr) << name;
    Delete(binary);
    Delete(text);
}

namespace
{
// The mesh nodes of a loaded model's tree, the root included.
std::vector<cMeshModel*> MeshNodes(cBone* root)
{
    std::vector<cMeshModel*> meshes;
    // An explicit stack takes the place of recursion. It pops the last child first, so the nodes
    // come out root first but with siblings reversed, and callers must not expect file order.
    std::vector<cBone*> pending{root};
    while (!pending.empty())
    {
        cBone* bone = pending.back();
        pending.pop_back();
        for (int i = 0; i < bone->GetChildCount(); ++i)
            pending.push_back(bone->GetChild(i));
        if (auto* model = dynamic_cast<cMeshModel*>(bone))
            meshes.push_back(model);
    }
    return meshes;
}
} // namespace

// Every triangle of every mesh the model maker writes turns its front (the side the renderer
// draws; clockwise on screen) the way its vertex normals point: outward on a closed body, so that
// a body seen from outside shows its near side and a camera inside one sees through it. The
// normals are the maker's own statement of outward; a mesh wound against them is drawn inside out.
TEST(MeshFile, EveryMadeMeshFacesTheWayItsNormalsPoint)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& list :
         {DemoFiles(), CharacterFiles(), WeaponFiles(), ExplosiveFiles(), MenuFiles()})
        files.insert(files.end(), list.begin(), list.end());
    int meshes = 0, triangles = 0;
    for (const auto& [path, bytes] : files)
    {
        // The length is tested first because size() is unsigned: for a path of fewer than four
        // characters the subtraction would wrap round to a huge offset.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".msh") != 0)
            continue;
        cMeshModel* master = LoadMaster(bytes, path.c_str());
        ASSERT_NE(master, nullptr) << path;
        for (cMeshModel* model : MeshNodes(master))
        {
            // Gives rigid and blended meshes one common form for the loop below. It only borrows
            // the master's arrays, so the views must not be used after Delete(master).
            struct tView
            {
                const tMeshVertex* m_vertices;
                const uint16_t* m_indices;
                int m_triangles;
            };
            std::vector<tView> views;
            if (model->m_rigidMesh)
                views.push_back({model->m_rigidMesh->m_vertices, model->m_rigidMesh->m_indices,
                                 int(model->m_rigidMesh->m_triangleCount)});
            if (model->m_blendedMesh)
                views.push_back({model->m_blendedMesh->m_vertices, model->m_blendedMesh->m_indices,
                                 int(model->m_blendedMesh->m_triangleCount)});
            for (const tView& view : views)
            {
                ++meshes;
                int wrong = 0;
                for (int t = 0; t < view.m_triangles; ++t)
                {
                    const tMeshVertex* v[3];
                    for (int k = 0; k < 3; ++k)
                        v[k] = &view.m_vertices[view.m_indices[3 * t + k]];
                    const cVector3 e1(v[1]->x - v[0]->x, v[1]->y - v[0]->y, v[1]->z - v[0]->z);
                    const cVector3 e2(v[2]->x - v[0]->x, v[2]->y - v[0]->y, v[2]->z - v[0]->z);
                    // Perpendicular to the triangle, with a sign set by the order of its corners.
                    // For (0,0,0), (1,0,0), (0,1,0) the edges are x and y and the product is
                    // (0,0,1); with the last two corners swapped it is (0,0,-1).
                    const cVector3 facing = CrossProduct(e1, e2);
                    // The sum is left unscaled, since only the sign of the dot product with it is
                    // used.
                    const cVector3 normal(v[0]->nx + v[1]->nx + v[2]->nx,
                                          v[0]->ny + v[1]->ny + v[2]->ny,
                                          v[0]->nz + v[1]->nz + v[2]->nz);
                    ++triangles;
                    // Zero counts as wrong as well, so a triangle without area, or one whose three
                    // normals cancel out, also fails the test.
                    wrong += DotProduct(facing, normal) <= 0.0f;
                }
                EXPECT_EQ(wrong, 0) << path << ": " << model->m_name << " of " << view.m_triangles;
            }
        }
        Delete(master);
    }
    // Lower bounds keep the test from passing on nothing: with no mesh files in the lists the
    // loops above would run without a single check.
    EXPECT_GE(meshes, 20);
    EXPECT_GT(triangles, 4000);
}

// The two Capture The Flag flags are told apart at a glance: each cloth wears a shader of its
// own that the data's model shaders define, the pole the same one.
TEST(MeshFile, TheTwoFlagsWearTheirTeamsColours)
{
    // Declared before any model is loaded, because the loader looks shader names up here and gives
    // a name it cannot find the default shader. Both flags would then wear the same one.
    cShaderScope shaders;
    std::ifstream in(std::string(ZR_SOURCE_DIR) + "/data/Shaders/models.script");
    std::stringstream script;
    script << in.rdbuf();
    // A script that cannot be opened reads as empty, so this stops the test here and not at a
    // confusing colour mismatch further on.
    ASSERT_FALSE(script.str().empty());
    shaders->ExecuteBuffer(script.str().c_str());
    std::map<std::string, std::vector<std::string>> worn;
    for (const auto& [path, bytes] : CharacterFiles())
    {
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for the path prefix.
        if (path.rfind("Objects/Flags/", 0) != 0 || path.size() < 4 ||
            path.compare(path.size() - 4, 4, ".msh") != 0)
            continue;
        cMeshModel* master = LoadMaster(bytes, path.c_str());
        ASSERT_NE(master, nullptr) << path;
        for (cMeshModel* model : MeshNodes(master))
        {
            // Nodes that carry no mesh, which MeshNodes returns too, have no shader to compare.
            if (!model->m_rigidMesh)
                continue;
            const cShader* shader = shaders->GetShader(model->GetShader());
            ASSERT_NE(shader, nullptr) << path << ": " << model->m_name;
            // Kept in the order of MeshNodes. The comparison by index below works because both
            // flags are built from the same nodes in the same order.
            worn[path].push_back(shader->m_name);
        }
        Delete(master);
    }
    ASSERT_EQ(worn.size(), 2u);
    // The map has exactly two entries at this point, so its first and last are the two flags.
    const std::vector<std::string>& a = worn.begin()->second;
    const std::vector<std::string>& b = worn.rbegin()->second;
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    // True when exactly one of the two pairs matches. If the first parts share a shader, both
    // sides are true only when the second parts differ; if the first parts differ, both are false
    // only when the second parts agree. Two matches or no match at all make the sides unequal.
    EXPECT_EQ(a[0] == b[0], a[1] != b[1]) << "one part shared, the other not";
    EXPECT_NE(a, b);
}

TEST(MeshFile, EdgeCases)
{
    // "BiN" with a non-zero fourth byte is text: here it is a bad token.
    EXPECT_NE(ErrorOf([] { Delete(LoadMaster(std::string("BiN\1", 4))); }).find("not an integer"), std::string::npos);

    // Height factor: text takes Bip01's own y without footsteps, binary keeps 0.
    tMeshFile bip;
    // The second bone gives the root two children. With a single mesh child the root would be
    // reset to the identity, as in the golden fixture, and the half-turn check below could not
    // hold.
    bip.m_bones = {tBoneRecord{"World", "Bip01", 0, {0, 0.8f, 0}, {0, 0, 0, 1}, {1, 1, 1}},
                   tBoneRecord{"World", "Other", 0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    cMeshModel* t = LoadMaster(WriteMeshText(bip));
    cMeshModel* b = LoadMaster(WriteMeshBinary(bip));
    EXPECT_FLOAT_EQ(t->FindBone("Bip01")->m_heightFactor, 0.8f);
    EXPECT_EQ(b->FindBone("Bip01")->m_heightFactor, 0.0f);
    EXPECT_NE(t->m_rot.m[0][0], 1.0f) << "two children: the root keeps its half turn";
    Delete(t);
    Delete(b);

    // Bip01_Spine1 by type: 0 and 3 breathe, 4 carries meshes.
    for (int type : {0, 3, 4})
    {
        // The type decides the class before the name does: type 4 makes a mesh node even of a bone
        // with the breathing bone's name. The kind follows the name in all three cases.
        tMeshFile spine;
        spine.m_bones = {tBoneRecord{"World", "Bip01_Spine1", type, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
        cMeshModel* m = LoadMaster(WriteMeshBinary(spine));
        cBone* s = m->FindBone("Bip01_Spine1");
        EXPECT_EQ(dynamic_cast<cBreathingBone*>(s) != nullptr, type != 4) << type;
        EXPECT_EQ(dynamic_cast<cMeshModel*>(s) != nullptr, type == 4) << type;
        EXPECT_EQ(s->m_kind, BONE_KIND_SPINE1);
        Delete(m);
    }
    // Other types make mesh nodes, 7 a light of kind 2.
    tMeshFile kinds;
    kinds.m_bones = {tBoneRecord{"World", "A", 9, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
                     tBoneRecord{"World", "L", 7, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    cMeshModel* k = LoadMaster(WriteMeshText(kinds));
    EXPECT_NE(dynamic_cast<cMeshModel*>(k->FindBone("A")), nullptr);
    EXPECT_EQ(dynamic_cast<cBoneLight*>(k->FindBone("L"))->m_lightKind, 2);
    Delete(k);
}

TEST(MeshFile, ShadersFallBackAndDummiesHoldTheirOwn)
{
    cShaderScope shaders;
    tMeshFile two;
    two.m_bones = {tBoneRecord{"World", "Node", 4, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
                   tBoneRecord{"World", "Other", 0, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    // Copied and then changed between the two push_backs, so both objects have the same geometry
    // and differ only in their shader.
    tObject quad = DemoProp().m_objects[1];
    quad.m_node = "Node";
    quad.m_shader = "demo_slide";
    // The first object for a node becomes that node's own mesh; the second, with the unknown
    // shader, goes to the dummy child.
    two.m_objects.push_back(quad);
    quad.m_shader = "no_such_shader";
    two.m_objects.push_back(quad);
    cMeshModel* m = LoadMaster(WriteMeshBinary(two));
    auto* node = dynamic_cast<cMeshModel*>(m->FindBone("Node"));
    auto* dummy = dynamic_cast<cMeshModel*>(node->GetChild(0));
    ASSERT_TRUE(node && dummy);
    EXPECT_STREQ(dummy->m_name, "MeshDummy");
    EXPECT_EQ(node->GetShader(), shaders->GetShaderIndex("demo_slide"));
    // An unknown shader name is no error: the mesh gets MeshShader, and it holds a reference to
    // that one like to any other.
    EXPECT_EQ(dummy->GetShader(), shaders->GetShaderIndex("MeshShader"));
    EXPECT_EQ(shaders.Refs(dummy->GetShader()), 1);
    EXPECT_EQ(shaders->GetState(), 0) << "the load session is closed";
    // A rigid mesh on a dummy turns half about y (no record placed it).
    EXPECT_EQ(dummy->m_rot.m[0][0], -1.0f);
    Delete(m);
    // Deleting the tree must give back the references of the node and of its dummy alike.
    EXPECT_EQ(shaders.TotalRefs(), 0);
}

TEST(ModelManagerCache, ClonesMastersAndRemoval)
{
    cFileScope files;
    WriteDemoFiles(files);
    cAnimManagerScope anims;
    cShaderScope shaders;
    // Measured after the file, animation and shader scopes exist and before the manager does, so
    // that the manager's end inside the block has to bring the total back to this figure.
    const int64_t before = GetMemoryStatistics().m_total;
    {
        cModelManagerScope models;
        // The first request loads the master and returns a clone of it; the second only clones.
        // That leaves one master and two clones, and the master itself is not handed out.
        cMeshModel* a = models->GetModel("objects/models/demo/demo.msh");
        cMeshModel* b = models->GetModel("objects/models/demo/demo.msh");
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b);
        EXPECT_EQ(models->GetMasterCount(), 1);
        EXPECT_EQ(models->GetCloneCount(), 2);
        cMeshModel* master = models->FindMaster("objects/models/demo/demo.msh");
        auto* lodA = dynamic_cast<cMeshModel*>(a->FindBone("LOD_1"));
        auto* lodM = dynamic_cast<cMeshModel*>(master->FindBone("LOD_1"));
        EXPECT_EQ(lodA->m_blendedMesh, lodM->m_blendedMesh) << "meshes are shared";
        // One reference from the master and one from each of the two clones.
        EXPECT_EQ(lodA->m_blendedMesh->GetRefCount(), 3);
        EXPECT_NE(lodA->m_skeleton, lodM->m_skeleton);
        // Copying the master's skeleton as it is would leave the clone's skin following the
        // master's bones, so the entries must point into the clone's own tree.
        EXPECT_EQ(*lodA->m_skeleton->Get(3), a->FindBone("Bip01_Spine1")) << "the clone's skeleton is its own";
        EXPECT_STREQ(a->GetFileName(), "objects/models/demo/demo.msh");
        EXPECT_EQ(shaders.Refs(lodA->GetShader()), 9) << "three LOD nodes in the master and two clones";

        cMeshModel* upper = models->GetModel("OBJECTS/MODELS/DEMO/DEMO.MSH");
        EXPECT_EQ(models->GetMasterCount(), 2) << "names that differ in case are two entries";
        EXPECT_EQ(models->GetModel("objects/models/demo/missing.msh"), nullptr);

        models->RemoveClone(a);
        models->RemoveClone(b);
        // The lower-case master has lost both clones and goes. The upper-case one still has a
        // clone out and must stay.
        models->RemoveUnusedModels();
        EXPECT_EQ(models->GetMasterCount(), 1) << "the master whose clone is out stays";
        cBone outsider;
        // A bone the manager did not hand out is refused with an error.
        EXPECT_NE(ErrorOf([&] { models->RemoveClone(&outsider); }).find("cModelManager::RemoveClone Invalid call for model"),
                  std::string::npos);
        // Remove with a clone out: the clone stays valid and no longer keeps a master alive.
        models->Remove("OBJECTS/MODELS/DEMO/DEMO.MSH");
        EXPECT_EQ(models->GetMasterCount(), 0);
        // The master is gone by now. The clone has its own bones, and the meshes it shared with
        // the master are reference counted, so it can still be searched and animated.
        EXPECT_NE(upper->FindBone("Bip01_Head"), nullptr);
        upper->UpdateAnimation(1.0f);
        models->RemoveClone(upper);
        EXPECT_NE(ErrorOf([&] { models->PrecacheModel("objects/models/demo/none.msh"); }).find("Could not precache model"),
                  std::string::npos);
        models->PrecacheModel("objects/weapons/demo/prop.msh");
        // Precaching leaves one clone in the list. The test does not remove it, so the manager has
        // to free it at the end of the block for the totals below to match.
        EXPECT_EQ(models->GetCloneCount(), 1);
    }
    EXPECT_EQ(shaders.TotalRefs(), 0) << "every shader reference given back";
    EXPECT_EQ(GetLiveSkinContexts(), 0);
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
}

TEST(ModelManagerCache, AttachedItemsSurviveEitherOrder)
{
    cFileScope files;
    WriteDemoFiles(files);
    // Order 0 removes the carrier while the item hangs on it; order 1 removes the item first.
    for (int order = 0; order < 2; ++order)
    {
        cModelManagerScope models;
        cMeshModel* carrier = models->GetModel("objects/models/demo/demo.msh");
        cMeshModel* item = models->GetModel("objects/weapons/demo/prop.msh");
        cBone* hand = carrier->FindBone("Bip01_R_Hand");
        hand->AddChild(item);
        cMeshModel* other = models->GetModel("objects/models/demo/demo.msh");
        other->FindBone("Bip01_L_Hand")->AddChild(item); // moved: in one list only
        EXPECT_EQ(hand->GetChildCount(), 0);
        if (order == 0)
        {
            // Removing a carrier lets go of an attached item and does not delete it. The item is a
            // clone with its own entry in the manager, and the next line still has to remove it.
            models->RemoveClone(other);
            EXPECT_EQ(item->m_parent, nullptr);
            models->RemoveClone(item);
        }
        else
        {
            // The other way round, the item has to leave its parent's child list, or the carrier
            // would keep a pointer to a deleted bone.
            models->RemoveClone(item);
            EXPECT_EQ(other->FindBone("Bip01_L_Hand")->GetChildCount(), 0);
            models->RemoveClone(other);
        }
        models->RemoveClone(carrier);
    }
}

TEST(ModelManagerCache, ACloneIsSmallAndThousandsComeBack)
{
    cFileScope files;
    WriteDemoFiles(files);
    cModelManagerScope models;
    // One clone is made and dropped first, so that the master and the lists are already paid for
    // when start is measured and the difference below is the cost of one clone alone.
    models->RemoveClone(models->GetModel("objects/models/demo/demo.msh"));
    const int64_t start = GetMemoryStatistics().m_total;
    cMeshModel* one = models->GetModel("objects/models/demo/demo.msh");
    const int64_t oneClone = GetMemoryStatistics().m_total - start;
    ASSERT_NE(one, nullptr);
    // A clone copies no vertex or index data: each of its mesh nodes holds its master node's
    // meshes, and the whole clone (its bones, names and animation state; some 33 KB for the
    // demo model, a little less where the allocator rounds less) costs less than one copy of
    // the vertex and index bytes it shares (some 70 KB).
    const cMeshModel* master = models->FindMaster("objects/models/demo/demo.msh");
    ASSERT_NE(master, nullptr);
    ASSERT_NE(master, one);
    // Keyed by name, so each mesh node's name has to be unique in the model; a second node of the
    // same name would replace the first here.
    std::map<std::string, const cMeshModel*> masterNodes;
    // The cast is there because MeshNodes takes a non-const tree; the master is only read.
    for (cMeshModel* node : MeshNodes(const_cast<cMeshModel*>(master)))
        masterNodes[node->m_name] = node;
    int64_t shared = 0;
    for (cMeshModel* node : MeshNodes(one))
    {
        SCOPED_TRACE(node->m_name);
        // Checked before the lookup below, because operator[] would add a null entry for a missing
        // name, which would then be read through.
        ASSERT_EQ(masterNodes.count(node->m_name), 1u);
        const cMeshModel* from = masterNodes[node->m_name];
        EXPECT_EQ(node->m_rigidMesh, from->m_rigidMesh);
        EXPECT_EQ(node->m_blendedMesh, from->m_blendedMesh);
        // Each triangle has three 16-bit indices, so 100 triangles count as 600 bytes. The bone
        // weights of a blended mesh are not added, which keeps the sum on the low side.
        if (const cRigidMesh* mesh = node->m_rigidMesh)
            shared += int64_t(mesh->m_vertexCount) * int64_t(sizeof(tMeshVertex)) +
                      int64_t(mesh->m_triangleCount) * 3 * int64_t(sizeof(uint16_t));
        if (const cBlendedMesh* mesh = node->m_blendedMesh)
            shared += int64_t(mesh->m_vertexCount) * int64_t(sizeof(tMeshVertex)) +
                      int64_t(mesh->m_triangleCount) * 3 * int64_t(sizeof(uint16_t));
    }
    EXPECT_LT(oneClone, shared) << shared << " bytes of vertices and indices shared";
    models->RemoveClone(one);
    EXPECT_EQ(GetMemoryStatistics().m_total, start);
    // The clone list keeps the room it grew to; from then on a thousand clones come back whole.
    std::vector<cMeshModel*> clones;
    int64_t warm = 0;
    // The first round lets the list grow to a thousand entries and records the total; the second
    // has to end at the same total, so any loss per clone would show a thousandfold.
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 1000; ++i)
            clones.push_back(models->GetModel("objects/models/demo/demo.msh"));
        for (cMeshModel* c : clones)
            models->RemoveClone(c);
        clones.clear();
        if (round == 0)
            warm = GetMemoryStatistics().m_total;
    }
    EXPECT_EQ(GetMemoryStatistics().m_total, warm);
}

TEST(MeshFile, HostileFilesRaiseAndLeaveNothing)
{
    const tMeshFile character = DemoCharacter();
    const std::string good = WriteMeshBinary(DemoProp());
    const std::string goodText = WriteMeshText(DemoProp());
    // Each case is the file's bytes and a part of the error it must raise. An empty text marks a
    // cut file, for which any error will do, or no error at all if the cut leaves a whole shorter
    // model.
    std::vector<std::pair<std::string, std::string>> cases;
    // Truncated at every record boundary and inside records (a cut right after an object's node
    // name, or before one, is a shorter model; every other cut is an error).
    for (size_t cut = 5; cut < good.size(); cut += 3)
        cases.emplace_back(good.substr(0, cut), "");
    // Position zero, no rotation and unit scale, so that the parent, name or type is the only
    // thing that can be wrong with the record.
    auto bone = [](const std::string& parent, const std::string& name, int type)
    { return tBoneRecord{parent, name, type, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}; };
    tMeshFile m;
    m.m_bones = {bone("Nowhere", "A", 0)};
    cases.emplace_back(WriteMeshText(m), "Could not find bone: Nowhere");
    m.m_bones = {bone("World", "A", 0)};
    // This object is reused and changed from case to case, so each later case inherits the fields
    // set before it.
    tObject rigid = DemoProp().m_objects[1];
    rigid.m_node = "Missing";
    m.m_objects = {rigid};
    cases.emplace_back(WriteMeshBinary(m), "Object Missing doesn't exist!");
    // Type 6 makes a light, which exists as a bone but cannot carry a mesh, so this error differs
    // from the one for a missing node.
    m.m_bones = {bone("World", "Light", 6)};
    rigid.m_node = "Light";
    m.m_objects = {rigid};
    cases.emplace_back(WriteMeshBinary(m), "Object Light is not a mesh node");
    m.m_bones = {bone("World", "N", 4)};
    rigid.m_node = "N";
    rigid.m_meshType = 3;
    m.m_objects = {rigid};
    cases.emplace_back(WriteMeshBinary(m), "Invalid mesh type (3)");
    cases.emplace_back(WriteMeshText(m), "Invalid mesh type: demo_slide");
    // Put back to the valid rigid type; otherwise the load would stop at the mesh type and the bad
    // index would not be reached.
    rigid.m_meshType = 1;
    rigid.m_indices = {0, 1, 9};
    m.m_objects = {rigid};
    cases.emplace_back(WriteMeshBinary(m), "names vertex 9");
    cases.emplace_back(WriteMeshText(m), "names vertex 9");
    // Name length 200 in a bone record, a 300-character text name, 64 characters.
    cases.emplace_back(std::string("BiN\0\1\0\5World\xC8", 13) + std::string(200, 'x'), "not below 128");
    cases.emplace_back("1 World " + std::string(300, 'n') + " 0 0 0 0 0 0 0 1", "longer than 63");
    // Exactly one character over the limit of 63, while the case above is far beyond it.
    cases.emplace_back("1 World " + std::string(64, 'n') + " 0 0 0 0 0 0 0 1", "longer than 63");
    cases.emplace_back("-1", "outside");
    // The header promises two bones but only one record follows, so the reader runs out of text in
    // the middle of the list.
    cases.emplace_back("2 World A 0 0 0 0 0 0 0 1", "truncated");
    cases.emplace_back("1 World A 4 0 0 0 0 0 0 1 1 1 1 A 1 s 5", "truncated");
    // 70000 does not fit the 16-bit count the binary form stores, so the text reader has to refuse
    // it and not cut it down.
    cases.emplace_back("1 World A 4 0 0 0 0 0 0 1 1 1 1 A 1 s 70000", "outside");
    // Depth 10,000.
    std::string deep = "10000\n";
    // Builds one chain: b0 under World, b1 under b0 and so on, each bone one level deeper than the
    // last. The load has to stop at its limit of 256 levels.
    for (int i = 0; i < 10000; ++i)
        deep += (i ? "b" + std::to_string(i - 1) : std::string("World")) + " b" + std::to_string(i) + " 0 0 0 0 0 0 0 1\n";
    cases.emplace_back(deep, "deeper than 256");
    // Skinned blocks: a bone index past the skeleton, 65 bones, a corner past the vertices.
    tObject body = character.m_objects[4];
    tMeshFile skin;
    skin.m_bones = character.m_bones;
    // The skeleton has 22 bones, so its indices run from 0 to 21 and 22 is the first one past the
    // end.
    body.m_weights[3].m_bone1 = 22;
    skin.m_objects = {body};
    cases.emplace_back(WriteMeshBinary(skin), "of a skeleton of 22");
    // Copied afresh from the character, so that the bad bone index of the case before does not
    // raise its error first.
    body = character.m_objects[4];
    // An index equal to the vertex count is the first one past the last vertex.
    body.m_indices[5] = uint16_t(body.m_vertices.size());
    skin.m_objects = {body};
    cases.emplace_back(WriteMeshText(skin), "names vertex");
    cases.emplace_back(WriteMeshBinary(skin), "names vertex");
    body = character.m_objects[4];
    // Pads the skeleton to 65 bones, one over the limit. The two forms word the error differently,
    // hence the two expected texts.
    while (body.m_bones.size() < 65)
        body.m_bones.push_back(bone("Bip01", "Extra" + std::to_string(body.m_bones.size()), 0));
    skin.m_objects = {body};
    cases.emplace_back(WriteMeshBinary(skin), "65 bones, at most 64");
    cases.emplace_back(WriteMeshText(skin), "outside 0..64");

    cShaderScope shaders;
    cFileScope files;
    for (size_t i = 0; i < cases.size(); ++i)
        files.Write("bad/" + std::to_string(i) + ".msh", cases[i].first);
    files.Rescan();
    cModelManagerScope models;
    // Taken after all files are written and the scopes are set up, so that it covers only what the
    // loads themselves allocate.
    const int64_t before = GetMemoryStatistics().m_total;
    int shorter = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::string name = "bad/" + std::to_string(i) + ".msh";
        // Stays null when GetModel raises, because the assignment in the lambda is then not
        // reached.
        cMeshModel* clone = nullptr;
        const std::string log = ErrorOf([&] { clone = models->GetModel(name.c_str()); });
        // Only a cut file may load without an error; a case with an expected text goes on to the
        // checks below even if its log is empty, and fails there.
        if (cases[i].second.empty() && log.empty())
        {
            // A cut at an object boundary: a shorter model.
            ASSERT_NE(clone, nullptr) << i;
            models->RemoveClone(clone);
            // The master has to go as well as the clone, or the counts and the memory total at the
            // end would be off.
            models->Remove(name.c_str());
            ++shorter;
            continue;
        }
        EXPECT_FALSE(log.empty()) << i;
        // Searching for an empty text succeeds at position 0, so the cut files pass this line with
        // any error, while the line above makes sure there was one.
        EXPECT_NE(log.find(cases[i].second), std::string::npos) << i << "\n" << log.substr(0, 400);
        // A failed load must not leave a half-built master under its name, where the next request
        // would find and clone it.
        EXPECT_EQ(models->FindMaster(name.c_str()), nullptr) << i;
        EXPECT_EQ(shaders->GetState(), 0) << "session closed after " << i;
    }
    // At least one cut falls on an object boundary, and only a few can. A loader that accepted
    // truncated records would push the number well over the upper bound.
    EXPECT_GT(shorter, 0);
    EXPECT_LT(shorter, 6);
    EXPECT_EQ(models->GetMasterCount(), 0);
    EXPECT_EQ(shaders.TotalRefs(), 0);
    EXPECT_EQ(GetMemoryStatistics().m_total, before);
    (void)goodText;
}
