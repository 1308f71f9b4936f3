// What the shaders ask of the texture manager, seen through a recording texture manager:
// texture names and render-target names, blank light maps, the 32-texture limit, references
// taken and given back by pass copies, sessions, the blend class's alpha test, the base
// texture, and the load budget kept across a rebuild.
#include "ShaderTestSupport.h"

#include "render/ShaderFunction.h"
#include "render/TextureManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace shadertest;

namespace
{
// Slots by name with reference counts; render targets and light maps get slots of their own.
class cRecordingTextures : public cTextureManager
{
public:
    // A slot stays in m_textures after its count falls to 0, so slot numbers remain valid and a
    // test can still read the final count.
    struct tTexture
    {
        std::string m_name;
        int m_references = 0;
        // 255 for both means wholly opaque. The blend test lowers them by hand to stand in for a
        // texture with real alpha.
        int m_minAlpha = 255, m_maxAlpha = 255;
    };

    void BeginTextureLoad() override { ++m_begins; }
    // The comma operator counts the call and then answers 1, the success value.
    int EndTextureLoad() override { return ++m_ends, 1; }
    void SetLoadMemoryAmount(uint32_t amount) override { m_amount = amount; }
    uint32_t GetLoadMemoryAmount() override { return m_amount; }
    // Any name containing "missing" fails with -1. A name that still has references shares its
    // slot, compared case-sensitively; one whose count reached 0 gets a new slot instead of being
    // revived.
    int LoadTexture(const char* name) override
    {
        if (std::string(name).find("missing") != std::string::npos)
            return -1;
        for (size_t i = 0; i < m_textures.size(); ++i)
            if (m_textures[i].m_references > 0 && m_textures[i].m_name == name)
                return ++m_textures[i].m_references, int(i);
        return Make(name);
    }
    int CreateRenderIn2Texture(int width, int height, int depth16) override
    {
        m_targets.push_back({width, height, depth16});
        return Make("*Renderin2Texture");
    }
    // Only the size and the first and last texels are kept, enough to tell whether a uniform fill
    // reached both ends. The last is read at width * height - 1, so the caller must pass a full,
    // non-empty buffer.
    int LoadLightMap(const uint32_t* texels, int width, int height) override
    {
        m_lightMaps.push_back({width, height, int(texels[0]), int(texels[width * height - 1])});
        return Make("*LightMap");
    }
    // at() throws on a slot outside the list, so a shader that passes on a failed load's -1 makes
    // the test fail instead of corrupting memory.
    int Duplicate(int slot) override { return ++m_textures.at(size_t(slot)).m_references, slot; }
    // The count is not stopped at 0: a reference given back twice goes negative and pulls the
    // total of References() down.
    void Delete(int slot) override { --m_textures.at(size_t(slot)).m_references; }
    void GetAlphaMinMax(int slot, int* minimum, int* maximum) override
    {
        *minimum = m_textures.at(size_t(slot)).m_minAlpha;
        *maximum = m_textures.at(size_t(slot)).m_maxAlpha;
    }
    // The pointer leads into the stored string and holds only until another slot is made, since
    // growing the vector may move the names.
    const char* GetTextureName(int slot) override { return m_textures.at(size_t(slot)).m_name.c_str(); }
    void SetType(int&, int) override {}
    void SetClamp(int&) override {}
    void SetDetail(int&) override {}
    void SetMipMap(int&) override {}
    void SetNoResize(int&) override {}
    IDirect3DTexture8* GetDXTexture(int) override { return nullptr; }
    void PreReset() override { ++m_preResets; }
    void Reset() override { ++m_resets; }
    void Report() override { ++m_reports; }

    int References() const
    {
        int total = 0;
        for (const tTexture& t : m_textures)
            total += t.m_references;
        return total;
    }

    std::vector<tTexture> m_textures;
    // A target is stored as width, height, depth request; a light map as width, height, first
    // texel, last texel.
    std::vector<std::vector<int>> m_targets, m_lightMaps;
    int m_begins = 0, m_ends = 0, m_preResets = 0, m_resets = 0, m_reports = 0;
    uint32_t m_amount = 0;

private:
    // The new slot starts with one reference, which belongs to the caller, as with a load that
    // found no slot to share.
    int Make(const std::string& name)
    {
        m_textures.push_back(tTexture{name, 1});
        return int(m_textures.size()) - 1;
    }
};

// The recording manager installed for a test.
class ShaderTextures : public testing::Test
{
protected:
    void SetUp() override
    {
        // The global is swapped for the whole test body. Shaders local to a test are destroyed
        // before TearDown puts the old manager back, so their Delete calls still reach the
        // recording one.
        m_saved = textureManager;
        textureManager = &m_textures;
    }
    void TearDown() override { textureManager = m_saved; }

    cRecordingTextures m_textures;
    cTextureManager* m_saved = nullptr;
};

// A plain shader with one stage to add textures to.
struct tStageShader
{
    // Declared before the shader, which is given its address, so that it is destroyed after the
    // shader.
    cShaderFunctionManager functions;
    cShader shader;
    tStageShader()
    {
        shader.SetShaderFunctionManager(&functions);
        shader.AddPass();
        shader.AddStage();
    }
};
}

// A side that is absent or not a number stays at 32: "*64" gives 64 by 32, and "*abc,48" gives 32
// by 48. A number too large for an int stops at 2147483647, and the depth request is recognised in
// either case.
TEST_F(ShaderTextures, RenderTargetNames)
{
    struct Case
    {
        std::string name;
        std::vector<int> target; // width, height, depth request
    } cases[] = {
        {"*", {32, 32, 0}},
        {"*128,64", {128, 64, 0}},
        {"*(256,256,Z16)", {256, 256, 1}},
        {"*512,256,z16", {512, 256, 1}},
        {"*64", {64, 32, 0}},
        {"* 64 64 cucu", {64, 64, 0}},
        {"*abc,48", {32, 48, 0}},
        {"*99999999999,1", {2147483647, 1, 0}},
    };
    tStageShader s;
    for (const Case& c : cases)
    {
        // Emptied for each name, so that a size of 1 proves this name made exactly one target.
        m_textures.m_targets.clear();
        EXPECT_GE(s.shader.ParseAndAddTexture(c.name.c_str()), 0) << c.name;
        ASSERT_EQ(m_textures.m_targets.size(), 1u) << c.name;
        EXPECT_EQ(m_textures.m_targets[0], c.target) << c.name;
    }
    // A name of more than 1000 characters is cut there, with a line in the log.
    cLogCapture log;
    m_textures.m_targets.clear();
    // The '*' and 998 spaces fill 999 characters, so '7' is the 1000th and the last one kept. ",9"
    // is lost, and the height falls back to 32.
    const std::string longName = "*" + std::string(998, ' ') + "7,9";
    s.shader.ParseAndAddTexture(longName.c_str());
    EXPECT_TRUE(log.Contains("Texture name exceed 1000 \n"));
    ASSERT_EQ(m_textures.m_targets.size(), 1u);
    EXPECT_EQ(m_textures.m_targets[0], (std::vector<int>{7, 32, 0}));
    // A name without '*' is a file.
    EXPECT_GE(s.shader.ParseAndAddTexture("Textures\\wall.tga"), 0);
    EXPECT_EQ(m_textures.m_textures.back().m_name, "Textures\\wall.tga");
}

TEST_F(ShaderTextures, ThirtyTwoTexturesAStage)
{
    tStageShader s;
    for (int i = 0; i < SHADER_MAX_TEXTURES; ++i)
        ASSERT_EQ(s.shader.AddTexture(("t" + std::to_string(i)).c_str(), SHADER_ANIM_TEXTURE_MIRROR, 0.5f), 1) << i;
    // Counted before the refused calls: had either reached the texture manager, "t32" or the blank
    // texture would have added a slot.
    const int made = int(m_textures.m_textures.size());
    EXPECT_EQ(s.shader.AddTexture("t32", 0, 1.0f), 0);
    EXPECT_EQ(s.shader.VoidTexture(2, 2), 0);
    EXPECT_EQ(int(m_textures.m_textures.size()), made); // nothing was made
    const tShaderStage& stage = *s.shader.GetCurrentStage();
    EXPECT_EQ(stage.nTextures, SHADER_MAX_TEXTURES);
    // The refused AddTexture asked for mode 0 and period 1.0, so these values also show that a
    // refusal leaves the stage's animation settings alone.
    EXPECT_EQ(stage.animMode, SHADER_ANIM_TEXTURE_MIRROR);
    EXPECT_EQ(stage.animPeriod, 0.5f);
    // A texture that cannot be loaded is not stored.
    tStageShader t;
    EXPECT_EQ(t.shader.AddTexture("missing.tga", 0, 1.0f), 0);
    EXPECT_EQ(t.shader.GetCurrentStage()->nTextures, 0);
}

TEST_F(ShaderTextures, BlankTextures)
{
    tStageShader s;
    EXPECT_EQ(s.shader.VoidTexture(0, 4), 0);
    EXPECT_EQ(s.shader.VoidTexture(4, -1), 0);
    EXPECT_EQ(s.shader.VoidTexture(100000, 4), 0); // beyond any device
    EXPECT_TRUE(m_textures.m_lightMaps.empty());
    ASSERT_EQ(s.shader.VoidTexture(16, 8), 1);
    ASSERT_EQ(m_textures.m_lightMaps.size(), 1u);
    // Width, height, then the first and last texels, both 0xFF.
    EXPECT_EQ(m_textures.m_lightMaps[0], (std::vector<int>{16, 8, 0xFF, 0xFF}));
    const tShaderStage& stage = *s.shader.GetCurrentStage();
    EXPECT_EQ(stage.nTextures, 1);
    EXPECT_EQ(stage.noResize, 1);
    EXPECT_EQ(stage.animPeriod, 1.0f);
    EXPECT_NE(s.shader.m_nFlags & SHADER_FLAG_NOMIPMAP, 0);
}

// The first pass holds a.tga twice and b.tga once, the second one blank texture, and the third
// none of its own: 4 references in all. Copying them in turn must raise the total to 7, 5 and 4,
// and deleting the copy must bring it back to 4.
TEST_F(ShaderTextures, PassCopiesTakeAndGiveBackTheirReferences)
{
    tStageShader s;
    s.shader.AddTexture("a.tga", 0, 1.0f);
    s.shader.AddTexture("b.tga", 0, 1.0f);
    s.shader.AddTexture("a.tga", 0, 1.0f);
    s.shader.AddPass();
    s.shader.AddStage();
    s.shader.VoidTexture(2, 2);
    // A light-map stage holds no reference.
    s.shader.AddPass();
    s.shader.AddStage();
    // Filled in by hand, not through AddTexture, so slot 0 is named here without its count going
    // up. Copying or releasing this stage as if it owned the slot would upset the count of a.tga.
    tShaderStage& light = *s.shader.GetCurrentStage();
    light.texture[0] = 0;
    light.nTextures = 1;
    light.lightMap = 1;
    const std::vector<int> before = [&]
    {
        std::vector<int> r;
        for (const auto& t : m_textures.m_textures)
            r.push_back(t.m_references);
        return r;
    }();
    // Slot 0 is a.tga with its two uses, slot 1 is b.tga, and slot 2 is the blank texture.
    EXPECT_EQ(before, (std::vector<int>{2, 1, 1}));
    for (int p = 0; p < 3; ++p)
    {
        cPass* copy = s.shader.m_pass[0][p]->Duplicate();
        EXPECT_EQ(m_textures.References(), p == 0 ? 7 : p == 1 ? 5 : 4);
        // The total is read after both Delete and the destructor, so a release done by each of
        // them would show as less than 4.
        copy->Delete();
        delete copy;
        EXPECT_EQ(m_textures.References(), 4);
    }
}

TEST_F(ShaderTextures, AShaderGivesBackItsTexturesWhenItGoes)
{
    cShaderFunctionManager functions;
    // Made on the heap so that its destruction falls between the two counts, while the recording
    // manager is still installed.
    cShader* shader = new cShader();
    shader->SetShaderFunctionManager(&functions);
    shader->AddPass();
    shader->AddStage();
    shader->AddTexture("a.tga", 0, 1.0f);
    shader->AddTexture("a.tga", 0, 1.0f);
    shader->AddPass();
    shader->AddStage();
    shader->VoidTexture(2, 2);
    // Two references on the shared a.tga slot and one on the blank texture.
    EXPECT_EQ(m_textures.References(), 3);
    delete shader;
    EXPECT_EQ(m_textures.References(), 0);
}

TEST_F(ShaderTextures, SessionsAndTheManagersTextures)
{
    cManagerScope manager;
    // Nested sessions open and close the texture manager's session once. (Plain shaders here:
    // the textures are what is looked at, not the device.)
    manager->m_bLoadTextures = 1;
    manager->BeginShadersLoad();
    manager->BeginShadersLoad();
    EXPECT_EQ(m_textures.m_begins, 1);
    manager->EndShadersLoad();
    EXPECT_EQ(m_textures.m_ends, 0);
    manager->EndShadersLoad();
    EXPECT_EQ(m_textures.m_begins, 1);
    EXPECT_EQ(m_textures.m_ends, 1);
    manager->m_bLoadTextures = 0;

    // The texture commands, run as a definition loaded with textures would run them.
    cLogCapture log;
    // The second stage is filled to its limit of 32 by a single command, so the Texture call after
    // it must fail with an error in the log while the 32 already stored stay.
    const int animated = manager.RunInDefinition(R"(
            BeginStage()
            TextureAnim(2.0, "f0.tga", "f1.tga", "f2.tga", "f3.tga")
            EndStage()
            BeginStage()
            local names = {}
            for i = 1, 32 do tinsert(names, "m" .. i .. ".tga") end
            TextureAnim(1, unpack(names))
            Texture("m33.tga")
            EndStage())",
                                                 1);
    const cShader* shader = manager->GetShader(animated);
    EXPECT_EQ(shader->m_pass[0][0]->m_stage[0].nTextures, 4);
    EXPECT_EQ(shader->m_pass[0][1]->m_stage[0].nTextures, 32);
    EXPECT_TRUE(log.Contains("Error 'Texture 'm33.tga' was not found or too many textures in one stage'"));
    EXPECT_FALSE(log.Contains("Stages must have textures"));
    // 4 + 32: the refused m33.tga leaves no reference behind.
    EXPECT_EQ(m_textures.References(), 36);
    // Its base texture: the first texture of the main stage.
    manager->GetShader(animated)->m_pass[0][0]->m_stage[0].mainStage = 1;
    EXPECT_STREQ(manager->GetBaseTexture(animated), "f0.tga");
    manager->DeleteShader(animated);
    EXPECT_EQ(m_textures.References(), 0);

    // The load budget is kept across a rebuild of the renderer.
    m_textures.m_amount = 32768000;
    manager->PreReset();
    // Cleared between the two calls, so that only an amount remembered by the shader manager in
    // PreReset can reappear after Reset.
    m_textures.m_amount = 0;
    manager->Reset();
    EXPECT_EQ(m_textures.m_amount, 32768000u);
    EXPECT_EQ(m_textures.m_preResets, 1);
    EXPECT_EQ(m_textures.m_resets, 1);
    manager->Report();
    EXPECT_EQ(m_textures.m_reports, 1);
}

// The texture counts as opaque only when both its lowest and highest alpha are 255; otherwise 0x4
// is added to the blend value. The changing answers also show that GetBlend asks for the alpha
// again at each call.
TEST_F(ShaderTextures, TheBlendClassReadsTheAlphaOfAlphaTextures)
{
    tStageShader s;
    s.shader.SetLightType(SHADER_VERTEX_LIGHT);
    s.shader.AddTexture("opaque.tga", 0, 1.0f);
    s.shader.SetAlphaSource();
    s.shader.AddOp(SHADER_ALPHABLEND);
    s.shader.m_bOptimised = 1;
    EXPECT_EQ(s.shader.GetBlend(), SHADER_BLEND); // every alpha texel 255
    // Slot 0 is opaque.tga, the only texture loaded in this test.
    m_textures.m_textures[0].m_minAlpha = 96;
    EXPECT_EQ(s.shader.GetBlend(), SHADER_BLEND | 0x4);
    // The minimum goes back to 255 so that the maximum of 254 alone decides. No real image has
    // such a pair; it proves that the maximum is tested too.
    m_textures.m_textures[0].m_minAlpha = 255;
    m_textures.m_textures[0].m_maxAlpha = 254;
    EXPECT_EQ(s.shader.GetBlend(), SHADER_BLEND | 0x4);
}
