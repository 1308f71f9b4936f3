// The shader model: building limits, blend records, the texture-coordinate transform against
// GLM, the vertex deformation, pass copies and the field names.
#include "render/Pass.h"
#include "render/Shader.h"
#include "render/ShaderFunction.h"
#include "render/ShaderManager.h"
#include "render/TextureDeformation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A shader as the manager makes one: with a function manager.
struct tShaderFixture
{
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
    EXPECT_EQ(s.m_nBackShader, -1);
    EXPECT_EQ(s.m_nBspSource, -1);
    EXPECT_EQ(s.m_nMeshCopy, -1);
    EXPECT_EQ(s.m_nPassLists, 1);
    EXPECT_EQ(s.m_fogColor, 0x00FFFFFFu);
    EXPECT_EQ(s.m_fFogEnd, 1.0f);
    EXPECT_EQ(s.m_nRefCount, 1);
    EXPECT_EQ(s.m_passLocation[3][7].pass, -1);
    EXPECT_EQ(s.m_lightMapStage[2], -1);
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
