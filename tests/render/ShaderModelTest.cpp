// The shader model: building limits, blend records, the texture-coordinate transform against
// GLM, the vertex deformation, pass copies and the field names.
#include "render/Pass.h"
#include "render/Shader.h"
#include "render/ShaderFunction.h"
#include "render/ShaderManager.h"
#include "render/TextureDeformation.h"

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/matrix_transform_2d.hpp>

#include <cmath>
#include <cstring>

namespace
{
// A shader as the manager makes one: with a function manager.
struct tShaderFixture
{
    // Declared as a member so that it outlives the shader: the destructor body deletes the shader
    // first and members are destroyed afterwards, so function pointers held by passes, blends and
    // deformations still point at live functions while the shader goes away.
    cShaderFunctionManager functions;
    cShader* shader;
    tShaderFixture()
    {
        shader = new cShader();
        shader->SetShaderFunctionManager(&functions);
        shader->SetName("test");
    }
    ~tShaderFixture() { delete shader; }
};
}

TEST(ShaderModel, NewShaderHasTheDocumentedDefaults)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    EXPECT_STREQ(s.m_name, "test");
    EXPECT_EQ(s.m_nType, SHADER_BSP);
    EXPECT_EQ(s.m_nCull, SHADER_CCW);
    EXPECT_EQ(s.m_nZBufferFunction, SHADER_LESSEQUAL);
    // In the index fields -1 stands for none, because 0 is a usable index. The light-map and
    // pass-location tables checked further down start out the same way.
    EXPECT_EQ(s.m_nBackShader, -1);
    EXPECT_EQ(s.m_nBspSource, -1);
    EXPECT_EQ(s.m_nMeshCopy, -1);
    EXPECT_EQ(s.m_nPassLists, 1);
    EXPECT_EQ(s.m_fogColor, 0x00FFFFFFu);
    EXPECT_EQ(s.m_fFogEnd, 1.0f);
    EXPECT_EQ(s.m_nRefCount, 1);
    // One entry away from the start of the table, so an initialisation that set just the first
    // element would be noticed.
    EXPECT_EQ(s.m_passLocation[3][7].pass, -1);
    EXPECT_EQ(s.m_lightMapStage[2], -1);
    // The order matters: AddStage works on the current pass, which AddPass creates, and both
    // getters below need the objects these two calls make.
    ASSERT_EQ(s.AddPass(), 1);
    ASSERT_EQ(s.AddStage(), 1);
    const tShaderStage& stage = *s.GetCurrentStage();
    EXPECT_EQ(stage.addressMode, SHADER_WRAP);
    EXPECT_EQ(stage.operation, SHADER_MODULATE);
    EXPECT_EQ(stage.scriptPass, -1);
    EXPECT_EQ(stage.animPeriod, 1.0f);
    const cPass& pass = *s.GetCurrentPass();
    EXPECT_EQ(pass.m_diffuse[0], 1.0f);
    EXPECT_EQ(pass.m_fShines, 1.0f);
    EXPECT_EQ(pass.m_functionManager, &f.functions);
    EXPECT_LT(sizeof(cShader) + sizeof(cPass), 4096u);
}

// Each limit is tested the same way: fill up to the maximum, see the next call return 0, then
// check that the count or record is what it was before the refused call.
TEST(ShaderModel, LimitsRefuseAndChangeNothing)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    for (int i = 0; i < SHADER_MAX_PASSES; ++i)
        ASSERT_EQ(s.AddPass(), 1);
    EXPECT_EQ(s.AddPass(), 0);
    EXPECT_EQ(s.m_nPasses[0], SHADER_MAX_PASSES);

    // The stages go to the current pass, so this loop fills one pass and leaves the others empty.
    // The stage limit is counted per pass.
    for (int i = 0; i < SHADER_MAX_STAGES; ++i)
        ASSERT_EQ(s.AddStage(), 1);
    EXPECT_EQ(s.AddStage(), 0);
    EXPECT_EQ(s.GetCurrentPass()->m_nStages, SHADER_MAX_STAGES);

    for (int i = 0; i < SHADER_MAX_DEFORMATIONS; ++i)
        ASSERT_EQ(s.AddTextureDeformation(SHADER_TEXTURE_ROTATE), 1);
    // The refused call asks for a scale while the slots hold rotations. If it had overwritten the
    // last slot before refusing, the type check on slot 3 would find a scale.
    EXPECT_EQ(s.AddTextureDeformation(SHADER_TEXTURE_SCALE), 0);
    EXPECT_EQ(s.GetCurrentStage()->nDeformations, SHADER_MAX_DEFORMATIONS);
    EXPECT_EQ(s.GetCurrentStage()->deformation[3]->m_nType, SHADER_TEXTURE_ROTATE);

    ASSERT_EQ(s.AddVertexDeformation(), 1);
    // The pointer is kept to show that a second AddVertexDeformation neither replaces nor
    // reallocates the record, which would lose the functions and operations already attached to
    // it.
    tVertexDeformation* def = s.m_vertexDef;
    EXPECT_EQ(s.AddVertexDeformation(), 0);
    EXPECT_EQ(s.m_vertexDef, def);
    const float time[2] = {1, 0};
    for (int i = 0; i < SHADER_MAX_COMPONENT_FUNCS; ++i)
        ASSERT_EQ(s.AddVertexDefFunc(SHADER_COMPONENT_Y, SHADER_FUNC_TIME, time, 2), 1);
    EXPECT_EQ(s.AddVertexDefFunc(SHADER_COMPONENT_Y, SHADER_FUNC_TIME, time, 2), 0);
    EXPECT_EQ(def->nFuncs[SHADER_COMPONENT_Y], SHADER_MAX_COMPONENT_FUNCS);
    // Requests with the same kind and parameters share one function object, which counts its
    // users. The count equals the number of accepted calls, so the refused call took no reference;
    // a leaked one would show here as one too many.
    EXPECT_EQ(f.functions.m_functions[0]->m_nRefCount, SHADER_MAX_COMPONENT_FUNCS);
    // Operations have a limit of their own, separate from that of the functions they combine.
    for (int i = 0; i < SHADER_MAX_COMPONENT_OPS; ++i)
        ASSERT_EQ(s.AddVertexDefOp(SHADER_COMPONENT_Y, 4), 1);
    EXPECT_EQ(s.AddVertexDefOp(SHADER_COMPONENT_Y, 4), 0);
    EXPECT_EQ(def->nOps[SHADER_COMPONENT_Y], SHADER_MAX_COMPONENT_OPS);
    // Components outside 0..3 are refused.
    EXPECT_EQ(s.AddVertexDefFunc(4, SHADER_FUNC_TIME, time, 2), 0);
    // Together with the component 4 above this tests both ends of the range; a check of the upper
    // end alone would index before the array.
    EXPECT_EQ(s.AddVertexDefOp(-1, 4), 0);

    // A component with a function refuses a second one; an unknown kind makes none.
    EXPECT_EQ(s.SetDiffuseFunc(1, SHADER_FUNC_TIME, time, 2), 1);
    EXPECT_EQ(s.SetDiffuseFunc(1, SHADER_FUNC_TIME, time, 2), 0);
    // The slot has to stay null after an unknown kind, since a later call treats a filled slot as
    // taken and refuses.
    EXPECT_EQ(s.SetSpecularFunc(0, 99, time, 2), 0);
    EXPECT_EQ(s.GetCurrentPass()->m_specularFunc[0], nullptr);
    // The colour components here run from 0 to 2, so 3 is the first index out of range, unlike
    // vertex deformation, where 3 is the normal.
    EXPECT_EQ(s.SetEmissiveFunc(3, SHADER_FUNC_TIME, time, 2), 0);
}

TEST(ShaderModel, BlendRecords)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    EXPECT_EQ(s.SetAlphaCompRirar(10), 0); // no blend yet
    // No pass exists yet, so this is the blend of the shader itself. AddOp, used further down,
    // fills the separate blend of the current pass.
    ASSERT_EQ(s.AddBlend(SHADER_ALPHABLEND), 1);
    EXPECT_EQ(s.m_blend->flags, SHADER_BLEND);
    EXPECT_EQ(s.m_blend->srcCoef, SHADER_SRCALPHA);
    EXPECT_EQ(s.m_blend->destCoef, SHADER_INVSRCALPHA);
    EXPECT_EQ(s.m_blend->alphaRirar, 128);
    // A second AddBlend must keep the existing record, not just an equal one: the alpha value and
    // alpha function set below live in it.
    tBlend* first = s.m_blend;
    EXPECT_EQ(s.AddBlend(SHADER_ALPHATEST), 0);
    EXPECT_EQ(s.m_blend, first);
    EXPECT_EQ(s.SetAlphaCompRirar(200), 1);
    EXPECT_EQ(s.m_blend->alphaRirar, 200);
    const float sin[4] = {128, 100, 1, 0};
    EXPECT_EQ(s.SetAlphaCompFunc(SHADER_FUNC_SIN, sin, 4), 1);
    EXPECT_EQ(s.SetAlphaCompFunc(SHADER_FUNC_SIN, sin, 4), 0);

    // Each row gives an operation, the factors AddOp stores for it and the operation BlendToOp
    // reads back. With source and destination both 0.5, modulate gives 0.5 * 0 + 0.5 * 0.5 = 0.25,
    // while the detail operation adds two such products and gives 0.5. The unknown operation 99
    // falls back to the alpha-blend factors, so it reads back as SHADER_ALPHABLEND and not as 99.
    struct Row
    {
        int operation, src, dest, back;
    } rows[] = {
        {SHADER_ADD, SHADER_ONE, SHADER_ONE, SHADER_ADD},
        {SHADER_MODULATE, SHADER_ZERO, SHADER_SRCCOLOR, SHADER_MODULATE},
        {SHADER_DETAILOP, SHADER_DESTCOLOR, SHADER_SRCCOLOR, SHADER_DETAILOP},
        {SHADER_ALPHABLEND, SHADER_SRCALPHA, SHADER_INVSRCALPHA, SHADER_ALPHABLEND},
        {99, SHADER_SRCALPHA, SHADER_INVSRCALPHA, SHADER_ALPHABLEND},
    };
    for (const Row& row : rows)
    {
        // A pass holds one blend and refuses another, so every row needs a fresh pass.
        ASSERT_EQ(s.AddPass(), 1);
        EXPECT_EQ(s.GetCurrentPass()->m_blend, nullptr);
        ASSERT_EQ(s.AddOp(row.operation), 1);
        const tBlend* b = s.GetCurrentPass()->m_blend;
        EXPECT_EQ(b->flags, SHADER_BLEND);
        EXPECT_EQ(b->alphaRirar, 128);
        EXPECT_EQ(b->srcCoef, row.src) << row.operation;
        EXPECT_EQ(b->destCoef, row.dest) << row.operation;
        EXPECT_EQ(cShader::BlendToOp(b), row.back);
        EXPECT_EQ(s.AddOp(SHADER_ADD), 0);
        EXPECT_EQ(s.GetCurrentPass()->m_blend, b);
    }
    // One and zero simply replace the destination, and no operation has that pair, so the answer
    // is -1, the same as for a null blend.
    tBlend odd;
    odd.srcCoef = SHADER_ONE;
    odd.destCoef = SHADER_ZERO;
    EXPECT_EQ(cShader::BlendToOp(&odd), -1);
    EXPECT_EQ(cShader::BlendToOp(nullptr), -1);
}

TEST(ShaderModel, BlendClass)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    s.AddPass();
    s.AddStage();
    s.AddOp(SHADER_ALPHABLEND);
    EXPECT_EQ(s.GetBlend(), 0); // not optimised
    // Set by hand to reach the classification without running the optimiser. GetBlend works from
    // the current fields at each call, so the changes below take effect without another step.
    s.m_bOptimised = 1;
    EXPECT_EQ(s.GetBlend(), SHADER_BLEND | 0x4); // unlit: translucent
    s.SetLightType(SHADER_VERTEX_LIGHT);
    // Lit and alpha-blended with no stage taking alpha from a texture: opaque.
    EXPECT_EQ(s.GetBlend(), SHADER_BLEND);
    // Only the factors change; the pass stays lit. The opaque answer above depends on the blend
    // using source alpha, and with one and one the pass counts as translucent again.
    s.GetCurrentPass()->m_blend->srcCoef = SHADER_ONE;
    s.GetCurrentPass()->m_blend->destCoef = SHADER_ONE;
    EXPECT_EQ(s.GetBlend(), SHADER_BLEND | 0x4); // no alpha in the blend
}

TEST(ShaderModel, RenderTargetNamesAndVoidTexturesNeedTheTextureManager)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    s.AddPass();
    s.AddStage();
    // No texture manager: nothing can be made, nothing is stored.
    EXPECT_EQ(s.ParseAndAddTexture("*128,64"), -1);
    EXPECT_EQ(s.AddTexture("Textures\\wall.tga", 0, 1.0f), 0);
    EXPECT_EQ(s.VoidTexture(4, 4), 0);
    // The failed calls must leave the stage without a half-added texture and must not leave the
    // no-mipmap flag behind on the shader.
    EXPECT_EQ(s.GetCurrentStage()->nTextures, 0);
    EXPECT_EQ(s.m_nFlags & SHADER_FLAG_NOMIPMAP, 0);
}

namespace
{
// Apply works on the matrix it is given, so starting from the identity isolates one deformation,
// while keeping the matrix between calls accumulates several.
void Identity(float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

// The same transform as GLM composes it, for column vectors: about the centre.
glm::mat3 Oracle(const cTextureDeformation& d)
{
    // For scale and rotation the first two parameters are the centre. Translation uses the same
    // two slots as its offset, so its case ignores this value.
    const glm::vec2 centre(d.m_param[0], d.m_param[1]);
    const glm::mat3 I(1.0f);
    switch (d.m_nType)
    {
    case SHADER_TEXTURE_TRANSLATE:
        return glm::translate(I, glm::vec2(d.m_param[0], d.m_param[1]));
    case SHADER_TEXTURE_SCALE:
        // Read from right to left: move the centre to the origin, scale, move back. With centre
        // 0.5 and scale 2, u = 1 becomes 0.5, then 1, then 1.5.
        return glm::translate(I, centre) * glm::scale(I, glm::vec2(d.m_param[2], d.m_param[3])) *
               glm::translate(I, -centre);
    default:
        // The angle parameter is in degrees, whereas GLM rotates by radians.
        return glm::translate(I, centre) * glm::rotate(I, glm::radians(d.m_param[2])) * glm::translate(I, -centre);
    }
}
}

// The two sides store their matrices differently. The engine's is used with row vectors, so the
// offset sits in row 2 and u and v multiply rows 0 and 1; GLM's multiplies column vectors. Results
// are therefore compared point by point, not element by element.
TEST(ShaderModel, TextureDeformationAgreesWithGlm)
{
    struct Case
    {
        int type;
        float p[4];
    } cases[] = {
        {SHADER_TEXTURE_TRANSLATE, {0.25f, -3.5f, 0, 0}},
        {SHADER_TEXTURE_SCALE, {0.5f, 0.5f, 2.0f, 0.25f}},
        {SHADER_TEXTURE_SCALE, {0.1f, 0.7f, -1.0f, 3.0f}},
        {SHADER_TEXTURE_ROTATE, {0.5f, 0.5f, 30.0f, 0}},
        {SHADER_TEXTURE_ROTATE, {-2.0f, 1.0f, 275.0f, 0}},
    };
    // Each alone, then all of them in order on one matrix.
    glm::mat3 chain(1.0f);
    float m[4][4];
    // Set once before the loop, since this matrix has to carry the deformations of all earlier
    // cases; the one named single starts afresh for every case.
    Identity(m);
    for (const Case& c : cases)
    {
        cTextureDeformation d(c.type);
        for (int i = 0; i < 4; ++i)
            d.m_param[i] = c.p[i];
        float single[4][4];
        Identity(single);
        d.Apply(single);
        d.Apply(m);
        const glm::mat3 g = Oracle(d);
        // For column vectors the newest transform goes on the left so that it acts last. That
        // matches Apply, which adds its deformation after those already in the matrix.
        chain = g * chain;
        // Steps of 0.5 are exact in binary floating point, so the loop really reaches 1.0 and
        // covers five values per axis, negative coordinates included.
        for (float u = -1.0f; u <= 1.0f; u += 0.5f)
            for (float v = -1.0f; v <= 1.0f; v += 0.5f)
            {
                const glm::vec3 want = g * glm::vec3(u, v, 1.0f);
                EXPECT_NEAR(u * single[0][0] + v * single[1][0] + single[2][0], want.x, 1e-5) << c.type;
                EXPECT_NEAR(u * single[0][1] + v * single[1][1] + single[2][1], want.y, 1e-5) << c.type;
                const glm::vec3 all = chain * glm::vec3(u, v, 1.0f);
                // The tolerance is wider than for a single deformation because rounding errors
                // build up along the chain.
                EXPECT_NEAR(u * m[0][0] + v * m[1][0] + m[2][0], all.x, 1e-4);
                EXPECT_NEAR(u * m[0][1] + v * m[1][1] + m[2][1], all.y, 1e-4);
            }
        // The elements outside the 2-D affine part stay.
        EXPECT_EQ(single[3][3], 1.0f);
        EXPECT_EQ(single[2][2], 1.0f);
        EXPECT_EQ(single[0][2], 0.0f);
    }

    // The centre of a rotation stays where it is, whatever the angle.
    for (float angle : {0.0f, 45.0f, 90.0f, 123.0f, -200.0f})
    {
        cTextureDeformation d(SHADER_TEXTURE_ROTATE);
        d.m_param[0] = d.m_param[1] = 0.5f;
        d.m_param[2] = angle;
        // The matrix still holds the chain from above, or the previous angle, and must be reset
        // before each use.
        Identity(m);
        d.Apply(m);
        EXPECT_NEAR(0.5f * m[0][0] + 0.5f * m[1][0] + m[2][0], 0.5f, 1e-6);
        EXPECT_NEAR(0.5f * m[0][1] + 0.5f * m[1][1] + m[2][1], 0.5f, 1e-6);
    }

    // The translation wraps at 128 repeats.
    cTextureDeformation far(SHADER_TEXTURE_TRANSLATE);
    // 130 - 128 = 2, so the offset stored in row 2 is 2. Whole repeats make no visible difference
    // on a wrapped texture.
    far.m_param[0] = 130.0f;
    Identity(m);
    far.Apply(m);
    EXPECT_FLOAT_EQ(m[2][0], 2.0f);
    EXPECT_FLOAT_EQ(m[2][1], 0.0f);
}

TEST(ShaderModel, TextureDeformationTakesItsFunctionsValues)
{
    // Declared before the deformation, hence destroyed after it, so the functions the deformation
    // refers to stay valid for its whole life.
    cShaderFunctionManager functions;
    // A time function yields first parameter * time + second parameter: at 0.5 this is 10 * 0.5 +
    // 0 = 5. A first parameter of 0 makes it a constant, which later tests use.
    const float time[2] = {10, 0};
    cTextureDeformation d(SHADER_TEXTURE_TRANSLATE);
    d.m_paramFunc[1] = functions.AddFunction(SHADER_FUNC_TIME, time, 2);
    d.m_paramFunc[2] = functions.AddFunction(SHADER_FUNC_TIME, time, 2); // unused by translate
    // Must come before Apply, which copies the functions' evaluated values into the parameters.
    // Parameter 2 stays 0 although it has a function, because translation uses just the first two.
    functions.EvaluateTimeFunction(0.5f);
    float m[4][4];
    Identity(m);
    d.Apply(m);
    EXPECT_FLOAT_EQ(d.m_param[1], 5.0f);
    EXPECT_FLOAT_EQ(d.m_param[2], 0.0f);
    EXPECT_FLOAT_EQ(m[2][1], 5.0f);

    // The copy gets its own parameter values but shares the function objects, adding a reference
    // for each slot. Both slots here hold the same function, so its count goes from 2 to 4.
    cTextureDeformation* copy = d.Duplicate();
    EXPECT_EQ(copy->m_paramFunc[1], d.m_paramFunc[1]);
    EXPECT_EQ(d.m_paramFunc[1]->m_nRefCount, 4); // two users, two copies
    EXPECT_EQ(copy->m_param[1], 5.0f);
    delete copy;
}

namespace
{
// The flush vertex: position, normal, texture, light-map coordinates.
struct tVertex40
{
    float x, y, z, nx, ny, nz, u, v, lu, lv;
};
// The calls to Deform pass 40 as the stride of positions, texture coordinates and normals alike.
// Ten floats of four bytes give that size, and padding or a new member would make the strides
// wrong.
static_assert(sizeof(tVertex40) == 40);
}

TEST(ShaderModel, DeformMovesVerticesByComponentsAndNormal)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    tVertex40 vertex = {1, 1, 1, 0, 1, 0, 0.5f, 0.5f, 0, 0};
    tVertex40 original = vertex;
    s.Deform(&vertex.x, 40, &vertex.u, 40, &vertex.nx, 40, 1);
    EXPECT_EQ(memcmp(&vertex, &original, sizeof vertex), 0); // no deformation: unchanged

    ASSERT_EQ(s.AddVertexDeformation(), 1);
    // Both have a zero rate, so they stay at 2 and 0.5 whatever the time is.
    const float two[2] = {0, 2}, half[2] = {0, 0.5f};
    ASSERT_EQ(s.AddVertexDefFunc(SHADER_COMPONENT_Y, SHADER_FUNC_TIME, two, 2), 1);
    ASSERT_EQ(s.AddVertexDefFunc(SHADER_COMPONENT_NORMAL, SHADER_FUNC_TIME, half, 2), 1);
    f.functions.EvaluateTimeFunction(3.0f);
    s.Deform(&vertex.x, 40, &vertex.u, 40, &vertex.nx, 40, 1);
    EXPECT_FLOAT_EQ(vertex.x, 1.0f);
    // The start value 1, plus 2 from the Y component, plus 0.5 along the normal (0, 1, 0), makes
    // 3.5. X and Z stay because the normal has no part in those directions.
    EXPECT_FLOAT_EQ(vertex.y, 3.5f);
    EXPECT_FLOAT_EQ(vertex.z, 1.0f);
    // Texture coordinates are input for functions that depend on them; Deform leaves them alone.
    EXPECT_EQ(vertex.u, 0.5f);

    // Folding: X = 3 * wave(position), operation 4 multiplies; Z = 1 + u-distance (adds).
    tShaderFixture g;
    cShader& t = *g.shader;
    t.AddVertexDeformation();
    const float three[2] = {0, 3};
    const float wave[6] = {1, 4, 1, 0, 0, 0};
    const float one[2] = {0, 1};
    const float distU[5] = {1, 0, 0, 1, 1};
    t.AddVertexDefFunc(SHADER_COMPONENT_X, SHADER_FUNC_TIME, three, 2);
    t.AddVertexDefFunc(SHADER_COMPONENT_X, SHADER_FUNC_WAVE, wave, 6);
    // This joins the component's second function to its first. Z gets no operation, so its two
    // functions are added.
    t.AddVertexDefOp(SHADER_COMPONENT_X, 4);
    t.AddVertexDefFunc(SHADER_COMPONENT_Z, SHADER_FUNC_TIME, one, 2);
    t.AddVertexDefFunc(SHADER_COMPONENT_Z, SHADER_FUNC_DISTUV, distU, 5);
    // The wave also depends on each vertex's position, so Deform has to evaluate it per vertex,
    // using the time set here.
    g.functions.EvaluateTimeFunction(0.25f);
    tVertex40 vertices[3] = {{0, 0, 0, 0, 0, 1, 0.25f, 0, 0, 0},
                             {1, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0},
                             {2.5f, 7, 0, 0, 0, 1, 2.0f, 0, 0, 0}};
    // Deform writes in place, and the expected values need the positions from before the move.
    tVertex40 before[3];
    memcpy(before, vertices, sizeof vertices);
    t.Deform(&vertices[0].x, 40, &vertices[0].u, 40, &vertices[0].nx, 40, 3);
    for (int i = 0; i < 3; ++i)
    {
        // The wave has length 4 along x. At x = 0 it is sin(0.3927) = 0.3827, which moves the
        // vertex by 1.148; at x = 1 it is -0.9239, so x ends near -1.772. The third vertex has y =
        // 7 to show that y plays no part in this wave.
        const double w = sin((0.25 - before[i].x) * (6.283185307179586 / 4));
        EXPECT_NEAR(vertices[i].x, before[i].x + 3 * w, 1e-5) << i;
        EXPECT_EQ(vertices[i].y, before[i].y);
        // The vertices start at z = 0, so the results are 1.25, 1.5 and 3.
        EXPECT_NEAR(vertices[i].z, 1 + fabs(before[i].u), 1e-6) << i;
    }
}

TEST(ShaderModel, PassDuplicateAndDeleteKeepFunctionCounts)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    s.AddPass();
    s.AddStage();
    const float sin[4] = {0, 1, 2, 0}, time[2] = {1, 0};
    s.SetDiffuseFunc(2, SHADER_FUNC_SIN, sin, 4);
    s.SetSpecularFunc(0, SHADER_FUNC_TIME, time, 2);
    s.SetEmissiveFunc(1, SHADER_FUNC_TIME, time, 2);
    s.SetShinesFunc(SHADER_FUNC_SIN, sin, 4);
    s.AddTextureDeformation(SHADER_TEXTURE_SCALE);
    s.SetTextureDefParamFunc(3, SHADER_FUNC_SIN, sin, 4);
    s.SetTextureDefRirar(0, 0.5f);
    s.AddOp(SHADER_ADD);
    // AddFunction returns the shared time function with a reference taken, which the blend now
    // owns. AddOp has to run first, because it creates the blend.
    s.GetCurrentPass()->m_blend->alphaFunc = f.functions.AddFunction(SHADER_FUNC_TIME, time, 2);

    auto counts = [&]()
    {
        std::vector<int> c;
        for (int i = 0; i < f.functions.m_nFunctions; ++i)
            c.push_back(f.functions.m_functions[i]->m_nRefCount);
        return c;
    };
    const std::vector<int> before = counts();
    // The sine function serves a diffuse component, the shininess and a texture parameter; the
    // time function serves a specular and an emissive component and the blend's alpha. Hence three
    // users each, in order of creation.
    EXPECT_EQ(before, (std::vector<int>{3, 3}));

    cPass* copy = s.GetCurrentPass()->Duplicate();
    EXPECT_EQ(counts(), (std::vector<int>{6, 6}));
    EXPECT_EQ(copy->m_nStages, 1);
    // The blend and the deformations belong to one pass and are copied as new objects. Functions
    // are shared, which is why their counts double while the number of functions stays at two.
    EXPECT_NE(copy->m_stage[0].deformation[0], s.GetCurrentStage()->deformation[0]);
    EXPECT_EQ(copy->m_stage[0].deformation[0]->m_param[0], 0.5f);
    EXPECT_NE(copy->m_blend, s.GetCurrentPass()->m_blend);
    EXPECT_EQ(copy->m_blend->srcCoef, SHADER_ONE);
    // Delete gives back the references and the owned parts, then delete frees the pass itself. The
    // counts returning to 3 and 3 shows that the original's references were not touched.
    copy->Delete();
    delete copy;
    EXPECT_EQ(counts(), before);
}

TEST(ShaderModel, PassMergeFoldsAFollowingPassIntoAStage)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    for (int i = 0; i < 4; ++i)
    {
        s.AddPass();
        s.AddStage();
    }
    cPass* base = s.m_pass[0][0];
    cPass* plain = s.m_pass[0][1];
    cPass* add = s.m_pass[0][2];
    cPass* detail = s.m_pass[0][3];
    add->m_blend = new tBlend{SHADER_BLEND, SHADER_ONE, SHADER_ONE, 128, nullptr};
    // The factors are the other way round from those AddOp stores, but the sum is still twice
    // source times destination, so Add recognises the detail operation in this order too.
    detail->m_blend = new tBlend{SHADER_BLEND, SHADER_SRCCOLOR, SHADER_DESTCOLOR, 128, nullptr};
    add->m_stage[0].texture[0] = 42;
    add->m_stage[0].nTextures = 1;

    EXPECT_EQ(base->Add(plain, 2, 0), 0); // no blend on the following pass
    // The base has one stage and the limit is 2, so there is room; the refusal comes from the last
    // argument, the device's operation bits. The same pass is accepted below once 0x10 is set.
    EXPECT_EQ(base->Add(detail, 2, 0), 0); // modulate twice needs the device's bit
    EXPECT_EQ(base->Add(add, 1, 0), 0);    // no free stage
    EXPECT_EQ(base->m_nStages, 1);
    ASSERT_EQ(base->Add(add, 2, 0), 1);
    EXPECT_EQ(base->m_nStages, 2);
    // The new stage's operation is derived from the blend of the merged pass: what was drawn as a
    // second pass and added becomes an add between stages.
    EXPECT_EQ(base->m_stage[1].operation, SHADER_ADD);
    EXPECT_EQ(base->m_stage[1].texture[0], 42);
    EXPECT_EQ(base->Add(detail, 3, 0x10), 1);
    EXPECT_EQ(base->m_stage[2].operation, SHADER_DETAILOP);

    // A lit following pass brings its lighting; stage 0 without the diffuse bit trades places
    // with the new stage.
    tShaderFixture g;
    cShader& t = *g.shader;
    t.AddPass();
    t.AddStage();
    t.GetCurrentStage()->texture[0] = 1;
    t.AddPass();
    t.AddStage();
    t.GetCurrentStage()->texture[0] = 2;
    t.SetLightType(SHADER_VERTEX_LIGHT);
    const float sin[4] = {0, 1, 2, 0};
    t.SetDiffuseFunc(1, SHADER_FUNC_SIN, sin, 4);
    t.AddOp(SHADER_MODULATE);
    cPass* first = t.m_pass[0][0];
    cPass* lit = t.m_pass[0][1];
    // Kept to check that the merge hands over this very object and that its count stays at 1 to
    // the end.
    cShaderFunction* red = lit->m_diffuseFunc[1];
    ASSERT_EQ(first->Add(lit, 8, 0), 1);
    EXPECT_EQ(first->m_nLightType, SHADER_VERTEX_LIGHT);
    EXPECT_EQ(first->m_diffuseFunc[1], red);
    // The lit pass's texture 2 is now in front and the original texture 1 follows with the
    // modulate operation. A product is the same in either order, so the swap keeps the colour.
    EXPECT_EQ(first->m_stage[0].texture[0], 2);
    EXPECT_EQ(first->m_stage[1].texture[0], 1);
    EXPECT_EQ(first->m_stage[1].operation, SHADER_MODULATE);
    // The merged pass is discarded without Delete: its references moved.
    t.m_pass[0][1] = nullptr;
    // Clearing the slot and the count keeps the shader from deleting the pass a second time, and
    // lets the next AddPass use slot 1 again.
    t.m_nPasses[0] = 1;
    // The blend is still owned by the merged pass and has to be freed separately. A full Delete
    // would also release the diffuse function, which the first pass now holds.
    lit->DeleteBlend();
    delete lit;
    EXPECT_EQ(red->m_nRefCount, 1);
    // A second lit pass cannot join a lit one.
    t.AddPass();
    t.AddStage();
    t.SetLightType(SHADER_VERTEX_COLOR);
    t.AddOp(SHADER_ADD);
    EXPECT_EQ(first->Add(t.m_pass[0][1], 8, 0), 0);
}

TEST(ShaderModel, FieldNamesAndRanges)
{
    struct Case
    {
        // Bit-field kinds write a space after every name they list, and unknown bits are left out
        // of the text but make the value invalid: 0x180 reads as no flags and still fails the
        // check. Kinds with a single value give the bare name, or an empty string when out of
        // range. Kinds -1 and 14 lie just outside the known kinds.
        int kind, value;
        const char* text;
        int valid;
    } cases[] = {
        {SHADER_FIELD_FLAGS, 0, "No Flags", 1},
        {SHADER_FIELD_FLAGS, 0x21, "SHADER_FLAG_LINE SHADER_FLAG_LIGHTMAP ", 1},
        {SHADER_FIELD_FLAGS, 0x180, "No Flags", 0},
        {SHADER_FIELD_FLAGS, 0x7F,
         "SHADER_FLAG_LINE SHADER_FLAG_NOMIPMAP SHADER_FLAG_MIRROR SHADER_FLAG_ZWRITEDISABLE "
         "SHADER_FLAG_FOGDISABLE SHADER_FLAG_LIGHTMAP SHADER_FLAG_POLYGONOFFSET ", 1},
        {SHADER_FIELD_BUFFER_TYPE, 2, "SHADER_FX", 1},
        {SHADER_FIELD_BUFFER_TYPE, 3, "", 0},
        {SHADER_FIELD_CULL, 1, "SHADER_NONE", 1},
        {SHADER_FIELD_CULL, 0, "", 0},
        {SHADER_FIELD_COMPARE, 8, "SHADER_ALWAYS", 1},
        {SHADER_FIELD_COMPARE, 9, "", 0},
        {SHADER_FIELD_LIGHT_TYPE, 3, "SHADER_VERTEX_COLOR", 1},
        {SHADER_FIELD_ANIM_MODE, 1, "SHADER_ANIM_TEXTURE_MIRROR", 1},
        {SHADER_FIELD_ANIM_MODE, 2, "", 0},
        {SHADER_FIELD_MAPPING, 3, "SHADER_PLANAR_ENV", 1},
        {SHADER_FIELD_MAPPING, 4, "", 0},
        {SHADER_FIELD_DEFORMATION, 4, "SHADER_TEXTURE_TRANSLATE", 1},
        {SHADER_FIELD_DEFORMATION, 3, "", 0},
        {SHADER_FIELD_STAGE_USAGE, 0, "No Stage Usage", 1},
        {SHADER_FIELD_STAGE_USAGE, 3, "SHADER_STAGE_DIFFUSE SHADER_STAGE_TEXTURE ", 1},
        {SHADER_FIELD_ADDRESS, 2, "SHADER_MIRROR", 1},
        {SHADER_FIELD_OPERATION, 14, "SHADER_ALPHABLEND", 1},
        {SHADER_FIELD_OPERATION, 6, "", 0},
        {SHADER_FIELD_BLEND_FLAGS, 0, "No Blend", 1},
        {SHADER_FIELD_BLEND_FLAGS, 2, "SHADER_BLEND ", 1},
        {SHADER_FIELD_BLEND_FLAGS, 4, "No Blend", 0},
        {SHADER_FIELD_BLEND_FACTOR, 10, "SHADER_INVDESTCOLOR", 1},
        {SHADER_FIELD_BLEND_FACTOR, 7, "", 0},
        {SHADER_FIELD_COMPONENT, 3, "SHADER_COMPONENT_NORMAL", 1},
        {SHADER_FIELD_COMPONENT, 4, "", 0},
        {14, 0, "", 0},
        {-1, 0, "", 0},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand so that an empty result has to be written by the call; a buffer left
        // untouched would fail the comparison.
        char text[512] = "garbage";
        cShader::GetFieldString(c.kind, c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.kind << " " << c.value;
        EXPECT_EQ(cShader::CheckFieldRirar(c.kind, c.value) != 0, c.valid != 0) << c.kind << " " << c.value;
    }
    // Room for four characters and the terminator, so the name is cut to its first four letters
    // and the string still ends inside the buffer.
    char tiny[5];
    cShader::GetFieldString(SHADER_FIELD_BUFFER_TYPE, 1, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "SHAD");
}

TEST(ShaderModel, ReportNamesEveryPart)
{
    tShaderFixture f;
    cShader& s = *f.shader;
    s.AddPass();
    s.AddStage();
    s.SetLightType(SHADER_CUSTOM);
    const float sin[4] = {0, 1, 2, 0};
    s.SetDiffuseFunc(1, SHADER_FUNC_SIN, sin, 4);
    s.AddTextureDeformation(SHADER_TEXTURE_TRANSLATE);
    // Just the first parameter is set. The report prints the two that translation uses, so the
    // second appears as zero.
    s.SetTextureDefRirar(0, 0.25f);
    s.AddOp(SHADER_ADD);
    std::string text;
    s.Report("        ", text);
    // The first argument of Report is the indentation, so the eight spaces have to appear directly
    // before the shader's line. The searches do not depend on the order of the parts.
    EXPECT_NE(text.find("        Shader 'test'"), std::string::npos) << text;
    EXPECT_NE(text.find("SHADER_CUSTOM"), std::string::npos);
    EXPECT_NE(text.find("Sin (0.000000, 1.000000, 2.000000, 0.000000)"), std::string::npos);
    EXPECT_NE(text.find("Translate (0.250000, 0.000000)"), std::string::npos);
    EXPECT_NE(text.find("SHADER_ONE / SHADER_ONE"), std::string::npos);
}
