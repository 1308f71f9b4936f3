// The shader script language: the nesting states of all 45 commands, the argument checks, the
// component arguments, the refusal texts and the fatal reports of broken chunks.
#include "ShaderTestSupport.h"

#include "foundation/io/GameFileBuffer.h"
#include "foundation/script/ScriptRunner.h"
#include "render/ShaderFunction.h"
#include "render/TextureDeformation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <lua.hpp>

using namespace shadertest;

namespace
{
// A shader with a stage, a blend and a vertex deformation, for commands of every block.
const char kPrepared[] = R"(
function Prepared()
    BeginShader()
    BeginStage() ColorGen(SHADER_VERTEX_COLOR) EndStage()
    BeginBlend(SHADER_BLEND) EndBlend()
    BeginVertexDef() EndVertexDef()
    EndShader()
end
)";

// Returns by value what GetStateString writes into its output parameter, so expected messages can
// be put together with + below.
std::string StateText(int state)
{
    std::string text;
    cShaderManager::GetStateString(state, text);
    return text;
}
}

// Runs each of the 45 commands in each of six states, 270 runs in all. A command must be refused
// exactly when the state differs from the one in its row, so 45 runs are accepted and 225 refused.
TEST(ShaderScript, EveryCommandRunsOnlyInItsState)
{
    cManagerScope manager;
    // The prepared shader already has a stage, a blend and a vertex deformation, so a command
    // accepted in state 7, 11 or 19 finds the block it works on although no Begin command opened
    // it in that run.
    manager.Define(kPrepared);
    const int prepared = manager.Load("Prepared");
    ASSERT_GE(prepared, 0);

    // One row of the table: the Lua call as text, with arguments, and the single state in which it
    // is accepted.
    struct Command
    {
        const char* call;
        int state;
    } commands[] = {
        {"BeginShader()", 1},          {"BufferType(1)", 3},         {"Line()", 3},
        {"PolygonOffset()", 3},        {"BackShader('B')", 3},       {"Cull(1)", 3},
        {"NoMipMap()", 3},             {"Mirror()", 3},              {"ZFunc(4)", 3},
        {"ZWriteDisable()", 3},        {"FogDisable()", 3},          {"LightMap()", 3},
        {"Material(2)", 3},            {"TessSize(8)", 3},           {"DontCastShadows()", 3},
        {"SkyShader()", 3},            {"BeginStage()", 3},          {"VoidTexture(4, 4)", 7},
        {"Texture('a.tga')", 7},       {"TextureAnim(1, 'a', 'b')", 7},
        {"TextureAnimMirror(1, 'a', 'b')", 7},
        {"MappingSource(0)", 7},       {"StageOp(7)", 7},            {"AlphaSource()", 7},
        {"ColorGen(1)", 7},            {"MaterialDiffuse(1)", 7},    {"MaterialSpecular(0)", 7},
        {"MaterialEmissive(0)", 7},    {"MaterialShines(1)", 7},     {"Rotate(0, 0, 0)", 7},
        {"Scale(0, 0, 1, 1)", 7},      {"Translate(0, 0)", 7},       {"AddressMode(1)", 7},
        {"Noresize()", 7},             {"EndStage()", 7},            {"BeginBlend(1)", 3},
        {"SrcBlend(2)", 11},           {"DestBlend(2)", 11},         {"AlphaCompare(100)", 11},
        {"EndBlend()", 11},            {"BeginVertexDef()", 3},      {"DefFunc(1, 'SIN', 0, 1, 1, 0)", 19},
        {"DefOp(1, 4)", 19},           {"EndVertexDef()", 19},       {"EndShader()", 3},
    };
    // Ties the table to the number of commands: a row that is added or dropped stops the test here
    // until the count is changed with it.
    ASSERT_EQ(sizeof commands / sizeof commands[0], 45u);
    // Each open block adds one bit to that of its parent: 1 for loading, 2 for the shader, then 4
    // for a stage, 8 for a blend or 16 for a vertex deformation. A stage is thus 1 + 2 + 4 = 7 and
    // a vertex deformation 1 + 2 + 16 = 19.
    const int states[] = {0, 1, 3, 7, 11, 19};
    cLogCapture log;
    for (const Command& command : commands)
        for (int state : states)
        {
            SCOPED_TRACE(std::string(command.call) + " in state " + std::to_string(state));
            // The texture commands do nothing at all without textures: check them with.
            manager->m_bLoadTextures = strncmp(command.call, "Texture", 7) == 0;
            // Set before every run, because an accepted Begin or End command changes the state and
            // would spoil the next run.
            manager->m_nState = state;
            // From state 3 on a shader is open, so the current slot must be a real one; in states
            // 0 and 1 there is none, which is -1.
            manager->m_nCurrentShader = state >= 3 ? prepared : -1;
            // Without this, a refusal from an earlier run would still be found in the log and be
            // counted for this command.
            log.Clear();
            manager.Define(command.call);
            // Looks for the state refusal alone. Other errors may be logged by an accepted
            // command, for example by a texture command whose file is not found, and do not count
            // here.
            const bool refused = log.Contains("Error 'Invalid invalid state for script function'. Context:\n");
            EXPECT_EQ(refused, state != command.state) << log.Text();
            if (refused)
            {
                // StateText begins and ends with a line break, so the two headings need no
                // separators of their own.
                EXPECT_TRUE(log.Contains("Wanted State:" + StateText(command.state) + "Current State:" +
                                         StateText(state)))
                    << log.Text();
                // The reported name is the call up to its bracket plus "()", so "Cull(1)" gives
                // "Cull()". Rotate and Noresize are the two exceptions: their messages carry the
                // spellings given here, and the comparison is exact.
                EXPECT_TRUE(log.Contains(std::string("Script Function: '") +
                                         (strncmp(command.call, "Rotate", 6) == 0     ? "Roate()"
                                          : strncmp(command.call, "Noresize", 8) == 0 ? "Noesize()"
                                                                                      : std::string(command.call, strchr(command.call, '(')) + "()") +
                                         "'"))
                    << log.Text();
            }
        }
    // The loop leaves its last state behind. Textures, state and current shader go back to their
    // idle values before the manager is destroyed.
    manager->m_bLoadTextures = 0;
    manager->m_nState = 0;
    manager->m_nCurrentShader = -1;
}

TEST(ShaderScript, StateTextsNameTheOpenBlocks)
{
    // State 0 has a text of its own; the others list the open blocks from the outside in, each
    // indented four spaces deeper than its parent.
    EXPECT_EQ(StateText(0), "\n No State\n");
    EXPECT_EQ(StateText(7), "\nBeginShadersLoad()\n    BeginShader()\n        BeginStage()\n");
    EXPECT_EQ(StateText(19), "\nBeginShadersLoad()\n    BeginShader()\n        BeginVertexDef()\n");
    EXPECT_EQ(StateText(11), "\nBeginShadersLoad()\n    BeginShader()\n        BeginBlend()\n");
}

// Each bad call is refused alone and leaves its field as it was, and the calls after it still run.
// Load therefore returns a valid slot in spite of three errors.
TEST(ShaderScript, ArgumentChecksAndTheirTexts)
{
    cManagerScope manager;
    manager.Define(R"(
        function Checked()
            BeginShader()
            BackShader("12")
            Cull("x")
            ZFunc()
            Cull("2")
            BufferType(SHADER_FX, "extra", {})
            BackShader({})
            EndShader()
        end)");
    cLogCapture log;
    const int slot = manager.Load("Checked");
    ASSERT_GE(slot, 0);
    const cShader* shader = manager->GetShader(slot);
    // "12" is refused as a name because Lua takes a numeric string for a number, and the check
    // wants something that is not a number.
    EXPECT_TRUE(log.Contains("Error 'Parameter '1' is not a string'. Context:\nShader: 'Checked'\n"
                             "Script Function: 'BackShader()'\n"))
        << log.Text();
    EXPECT_TRUE(log.Contains("Error 'Parameter '1' is not a number'. Context:\nShader: 'Checked'\n"
                             "Script Function: 'Cull()'\n"));
    EXPECT_TRUE(log.Contains("Error 'Function need at least '1' paramaters'"));
    // A numeric string counts as a number; further arguments are allowed; any non-number passes
    // where a string is wanted (a table names no shader, so nothing is copied).
    EXPECT_EQ(shader->m_nCull, SHADER_CW);
    // BufferType got three arguments and used the first; the string and the table after it raise
    // no error.
    EXPECT_EQ(shader->m_nType, SHADER_FX);
    EXPECT_STREQ(shader->m_backShaderName, "");
    // ZFunc() was refused for its missing argument, so this is the value the shader had before the
    // call.
    EXPECT_EQ(shader->m_nZBufferFunction, SHADER_LESSEQUAL);
}

// A component is either a plain number or a function name followed by the numbers of that
// function, and the next component starts where those numbers end. The three stages cover mixed
// lists, unknown names with short lists, and broken lists.
TEST(ShaderScript, ComponentArguments)
{
    cManagerScope manager;
    manager.Define(R"(
        function Colours()
            BeginShader()
            BeginStage()
            ColorGen(SHADER_CUSTOM)
            MaterialDiffuse(1, 0.5, "SIN", 0, 1, 0, 2, 0.3)
            EndStage()
            BeginStage()
            ColorGen(SHADER_CUSTOM)
            MaterialDiffuse("sinus", 2, 1, 0.25, "sin", 0, 1, 4, 0)
            MaterialSpecular(0.1, 0.2, 0.3, 0.4)
            MaterialEmissive("KEYFRAME", 2, 0, 0, 1, 1, 0.7)
            MaterialShines(12)
            EndStage()
            BeginStage()
            ColorGen(SHADER_CUSTOM)
            MaterialDiffuse(0.5, "KEYFRAME", 2, 0, 1, 1)
            MaterialSpecular(0.5, "TABLE", 0, 1)
            MaterialEmissive(0.5, "SIN", "x", 1, 2, 3)
            MaterialShines({})
            EndStage()
            EndShader()
        end)");
    cLogCapture log;
    const int slot = manager.Load("Colours");
    ASSERT_GE(slot, 0);
    const cShader* shader = manager->GetShader(slot);
    const cPass* first = shader->m_pass[0][0];
    // The arguments 1, 0.5, "SIN", 0, 1, 0, 2, 0.3 are eight values but four components: SIN takes
    // the four numbers behind it, so 0.3 lands in component 3.
    EXPECT_FLOAT_EQ(first->m_diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(first->m_diffuse[1], 0.5f);
    ASSERT_NE(first->m_diffuseFunc[2], nullptr);
    EXPECT_EQ(first->m_diffuseFunc[2]->m_nType, SHADER_FUNC_SIN);
    EXPECT_EQ(std::vector<float>(first->m_diffuseFunc[2]->m_params, first->m_diffuseFunc[2]->m_params + 4),
              (std::vector<float>{0, 1, 0, 2}));
    EXPECT_FLOAT_EQ(first->m_diffuse[3], 0.3f);

    // An unknown kind is TIME with two parameters; letter case is ignored.
    const cPass* second = shader->m_pass[0][1];
    // "sinus" is no known kind and takes 2 and 1 as its two parameters. The following 0.25 is then
    // component 1 and "sin" is component 2.
    ASSERT_NE(second->m_diffuseFunc[0], nullptr);
    EXPECT_EQ(second->m_diffuseFunc[0]->m_nType, SHADER_FUNC_TIME);
    EXPECT_EQ(second->m_diffuseFunc[0]->m_params[0], 2.0f);
    EXPECT_FLOAT_EQ(second->m_diffuse[1], 0.25f);
    ASSERT_NE(second->m_diffuseFunc[2], nullptr);
    EXPECT_EQ(second->m_diffuseFunc[2]->m_nType, SHADER_FUNC_SIN);
    EXPECT_FLOAT_EQ(second->m_diffuse[3], 1.0f); // components beyond the arguments stay
    EXPECT_FLOAT_EQ(second->m_specular[2], 0.3f); // the fourth value has no component
    ASSERT_NE(second->m_emissiveFunc[0], nullptr);
    EXPECT_EQ(second->m_emissiveFunc[0]->m_nType, SHADER_FUNC_KEYFRAME);
    // KEYFRAME is followed by N and then N pairs, so N = 2 stores 2 * 2 = 4 parameters. The 0.7
    // after the pairs (0, 0) and (1, 1) is the next component, checked below.
    EXPECT_EQ(second->m_emissiveFunc[0]->m_nParams, 4);
    EXPECT_FLOAT_EQ(second->m_emissive[1], 0.7f);
    EXPECT_FLOAT_EQ(second->m_fShines, 12.0f);

    // KEYFRAME with N = 2 and a missing fourth number fails; earlier components stay.
    const cPass* third = shader->m_pass[0][2];
    // The list is read from left to right and each component is stored at once, so the 0.5 before
    // the broken function is kept.
    EXPECT_FLOAT_EQ(third->m_diffuse[0], 0.5f);
    EXPECT_EQ(third->m_diffuseFunc[1], nullptr);
    EXPECT_EQ(third->m_specularFunc[1], nullptr); // TABLE with N = 0
    EXPECT_FLOAT_EQ(third->m_emissive[0], 0.5f);
    EXPECT_EQ(third->m_emissiveFunc[1], nullptr); // a parameter that is not a number
    // One error for each command of the third stage: the short KEYFRAME, the empty TABLE, the "x"
    // inside SIN and the table given to MaterialShines.
    EXPECT_EQ(log.Count("Error 'Error while parsing in function paramaters'"), 4) << log.Text();
    EXPECT_TRUE(log.Contains("Script Function: 'MaterialShines()'"));
}

// Shows what happens to the commands inside a block whose Begin was refused: the block counts as
// closed, so they are refused for their state and cannot change the block that came before.
TEST(ShaderScript, RefusalsOfTheBuildingCommands)
{
    cManagerScope manager;
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "BeginStage() ColorGen(1) EndStage()\n";
    // The ColorGen(2) right after the nine stages stands outside any stage. It is there to show
    // that it does not reach the last accepted pass.
    manager.Define("function Stages() BeginShader()\n" + nine + R"(
            ColorGen(2)
            BeginBlend(SHADER_ALPHATEST) SrcBlend(SHADER_ONE) AlphaCompare(64) EndBlend()
            BeginBlend(SHADER_BLEND) DestBlend(SHADER_ZERO) EndBlend()
            BeginBlend() EndBlend()
            BeginStage()
            BeginVertexDef()
            DefFunc(SHADER_COMPONENT_Y, "SIN", 0, 1, 1, 0)
            DefFunc(4, "SIN", 0, 1, 1, 0)
            DefFunc(1, "KEYFRAME", 0, 1, 1)
            DefOp(1, 4) DefOp(1, 4) DefOp(1, 4) DefOp(1, 4)
            DefOp(-1, 4)
            EndVertexDef()
            BeginVertexDef() DefFunc(SHADER_COMPONENT_X, "TIME", 1, 0) EndVertexDef()
            EndShader()
        end)");
    cLogCapture log;
    const int slot = manager.Load("Stages");
    ASSERT_GE(slot, 0);
    const cShader* shader = manager->GetShader(slot);
    EXPECT_EQ(shader->m_nPasses[0], 8);
    // The ninth BeginStage closes its block again: its stage commands and EndStage are refused.
    // The BeginStage after the blocks is refused for the same reason.
    EXPECT_EQ(log.Count("Error 'Too many stages'"), 2);
    EXPECT_TRUE(log.Contains("Script Function: 'ColorGen()'\nWanted State:" + StateText(7)));
    EXPECT_TRUE(log.Contains("Script Function: 'EndStage()'\nWanted State:" + StateText(7)));
    // Still the 1 of the eighth stage: neither the ColorGen(1) of the refused ninth stage nor the
    // ColorGen(2) after it was written here.
    EXPECT_EQ(shader->m_pass[0][7]->m_nLightType, 1);
    // One blend: the second is refused and its block closed, so its DestBlend is refused; a
    // BeginBlend without its flags leaves the block closed too.
    ASSERT_NE(shader->m_blend, nullptr);
    EXPECT_EQ(shader->m_blend->flags, SHADER_ALPHATEST);
    EXPECT_EQ(shader->m_blend->srcCoef, SHADER_ONE);
    // The script's only DestBlend stands in the refused second block, so this is the value the
    // blend had from the start and not SHADER_ZERO.
    EXPECT_EQ(shader->m_blend->destCoef, SHADER_INVSRCALPHA);
    EXPECT_EQ(shader->m_blend->alphaRirar, 64);
    EXPECT_EQ(log.Count("Error 'Blending was allready set'"), 1);
    EXPECT_TRUE(log.Contains("Script Function: 'DestBlend()'\nWanted State:" + StateText(11)));
    EXPECT_TRUE(log.Contains("Error 'Function need at least '1' paramaters'. Context:\nShader: 'Stages'\n"
                             "Script Function: 'BeginBlend()'\n"));
    // Two EndBlend calls find no open block: that of the second blend and that of the BeginBlend
    // without flags.
    EXPECT_EQ(log.Count("Script Function: 'EndBlend()'\nWanted State:" + StateText(11)), 2);
    // Vertex deformation: component and count checks; a second block adds to the first.
    ASSERT_NE(shader->m_vertexDef, nullptr);
    // One of the three DefFunc calls in the first block is accepted. Component 4 is out of range,
    // since the highest is SHADER_COMPONENT_NORMAL with 3, and a KEYFRAME with N = 0 has no keys.
    EXPECT_EQ(shader->m_vertexDef->nFuncs[SHADER_COMPONENT_Y], 1);
    // A component holds three operations, so the fourth DefOp(1, 4) is the one that logs the error
    // counted below.
    EXPECT_EQ(shader->m_vertexDef->nOps[SHADER_COMPONENT_Y], 3);
    // This function comes from the second block, which logs its error but opens all the same. A
    // second BeginBlend, in contrast, stays closed.
    EXPECT_EQ(shader->m_vertexDef->nFuncs[SHADER_COMPONENT_X], 1);
    EXPECT_EQ(log.Count("Error 'Too many deformation functions.'"), 1);
    EXPECT_EQ(log.Count("Script Function: 'DefFunc()'"), 2) << log.Text();
    EXPECT_EQ(log.Count("Error 'Vertex Deformation was allready set'"), 1);
    EXPECT_TRUE(log.Contains("Error 'Error while parsing in function paramaters'. Context:\nShader: 'Stages'\n"
                             "Script Function: 'DefOp()'"));
}

// Sets every plain shader and stage field once, then fills the list of texture deformations past
// its limit.
TEST(ShaderScript, TextureDeformationsAndStageCommands)
{
    cManagerScope manager;
    manager.Define(R"(
        function Moving()
            BeginShader()
            BufferType(SHADER_MESH) Cull(SHADER_NONE) ZFunc(SHADER_ALWAYS) Material(7) TessSize(2.5)
            Line() PolygonOffset() NoMipMap() Mirror() ZWriteDisable() FogDisable() LightMap()
            DontCastShadows() SkyShader() BackShader("Other")
            BeginStage()
            ColorGen(SHADER_VERTEX_LIGHT) MappingSource(SHADER_ENV) AddressMode(SHADER_CLAMP)
            AlphaSource() Noresize() StageOp(SHADER_ADD) StageOp(SHADER_ADD)
            Rotate(0.5, 0.5, "TIME", 90, 0)
            Scale(0.5, 0.5, 2, "SIN", 1, 0.5, 2, 0)
            Translate("TIME", 1, 0, 0.25)
            Translate(0, 0) Translate(0, 0)
            Rotate("SIN", 1)
            EndStage()
            EndShader()
        end)");
    cLogCapture log;
    const int slot = manager.Load("Moving");
    ASSERT_GE(slot, 0);
    const cShader* s = manager->GetShader(slot);
    EXPECT_EQ(s->m_nType, SHADER_MESH);
    EXPECT_EQ(s->m_nCull, SHADER_NONE);
    EXPECT_EQ(s->m_nZBufferFunction, SHADER_ALWAYS);
    EXPECT_EQ(s->m_nMaterial, 7);
    EXPECT_EQ(s->m_fTessSize, 2.5f);
    // Nine commands set one flag each, from Line to SkyShader without BackShader, and 0x1FF is
    // nine bits set. A lower value means that two commands share a bit or that one set none.
    EXPECT_EQ(s->m_nFlags, 0x1FF);
    EXPECT_STREQ(s->m_backShaderName, "Other");
    const cPass* pass = s->m_pass[0][0];
    const tShaderStage& stage = pass->m_stage[0];
    EXPECT_EQ(pass->m_nLightType, SHADER_VERTEX_LIGHT);
    EXPECT_EQ(stage.mappingSource, SHADER_ENV);
    EXPECT_EQ(stage.addressMode, SHADER_CLAMP);
    EXPECT_EQ(stage.alphaSource, 1);
    EXPECT_EQ(stage.noResize, 1);
    ASSERT_NE(pass->m_blend, nullptr);
    // StageOp is stored as a blend on the pass, and BlendToOp turns it back into the operation, so
    // this checks both directions.
    EXPECT_EQ(cShader::BlendToOp(pass->m_blend), SHADER_ADD);
    // The second StageOp is refused although it names the same operation: what counts is that one
    // was set, not whether it differs.
    EXPECT_EQ(log.Count("Error 'StageOp allready set'"), 1);
    // Four is the limit. Rotate, Scale, the moving Translate and the first Translate(0, 0) fill
    // it; the last Translate and the last Rotate are refused.
    ASSERT_EQ(stage.nDeformations, 4);
    EXPECT_EQ(stage.deformation[0]->m_nType, SHADER_TEXTURE_ROTATE);
    EXPECT_EQ(stage.deformation[0]->m_param[1], 0.5f);
    // Arguments follow the component rule of the material commands: 0.5 and 0.5 are parameters 0
    // and 1, and "TIME", 90, 0 together form parameter 2.
    ASSERT_NE(stage.deformation[0]->m_paramFunc[2], nullptr);
    EXPECT_EQ(stage.deformation[1]->m_nType, SHADER_TEXTURE_SCALE);
    // For Scale the plain 2 is parameter 2 and the SIN with its four numbers is parameter 3.
    ASSERT_NE(stage.deformation[1]->m_paramFunc[3], nullptr);
    EXPECT_EQ(stage.deformation[1]->m_param[2], 2.0f);
    EXPECT_EQ(stage.deformation[2]->m_nType, SHADER_TEXTURE_TRANSLATE);
    // A function may also come first: "TIME", 1, 0 is parameter 0, which leaves 0.25 for parameter
    // 1.
    EXPECT_NE(stage.deformation[2]->m_paramFunc[0], nullptr);
    EXPECT_EQ(stage.deformation[2]->m_param[1], 0.25f);
    EXPECT_EQ(log.Count("Error 'Too many texture deformations'"), 2);
    EXPECT_TRUE(log.Contains("Script Function: 'Roate()'"));
}

TEST(ShaderScript, NamesTooLongAreRefused)
{
    cManagerScope manager;
    // 35 characters is the longest back shader name accepted and 36 the first refused, so these
    // two stand on either side of the limit.
    const std::string fits(35, 'b'), tooLong(36, 'b'), longName(256, 't');
    manager.Define("function Names() BeginShader() BackShader('" + fits + "') BackShader('" + tooLong +
                   "') BeginStage() ColorGen(1) MaterialDiffuse('" + longName + "', 1, 2) Texture('" + longName +
                   "') EndStage() EndShader() end");
    manager->m_bLoadTextures = 1; // the texture command checks its name only when it runs
    cLogCapture log;
    const int slot = manager.Load("Names");
    ASSERT_GE(slot, 0);
    // The name that is too long is refused whole, not cut, and the accepted one from the call
    // before it stays.
    EXPECT_EQ(manager->GetShader(slot)->m_backShaderName, fits);
    EXPECT_EQ(log.Count("Error 'Back shader name too long'"), 1);
    EXPECT_EQ(log.Count("Error 'Function name too long'"), 1);
    EXPECT_EQ(log.Count("Error 'Texture name too long'"), 1);
    // A function name that is too long leaves the component without a function; it does not become
    // TIME as other unknown names do.
    EXPECT_EQ(manager->GetShader(slot)->m_pass[0][0]->m_diffuseFunc[0], nullptr);
    manager->m_bLoadTextures = 0;
}

// Loads the same script twice, first with textures off and then with them on, to show which checks
// depend on that switch.
TEST(ShaderScript, TexturesWithoutATextureManager)
{
    cManagerScope manager;
    manager.Define(R"(
        function Textured()
            BeginShader()
            BeginStage()
            Texture("Textures\\wall.tga")
            TextureAnim(0.5, "a.tga")
            TextureAnim(0.5, {}, "a.tga")
            TextureAnimMirror(0.5, "a.tga", "b.tga")
            VoidTexture(0, 4)
            EndStage()
            EndShader()
        end)");
    // Without textures the texture commands do nothing at all, not even their checks.
    {
        // Lives in a block of its own, so that this capture has ended before the second one
        // begins.
        cLogCapture log;
        ASSERT_GE(manager.Load("Textured"), 0);
        // The open quote and missing bracket make this one prefix match Texture, TextureAnim and
        // TextureAnimMirror, but not VoidTexture.
        EXPECT_FALSE(log.Contains("Script Function: 'Texture")) << log.Text();
        // VoidTexture does run with textures off, and a width of 0 is refused.
        EXPECT_TRUE(log.Contains("Error 'Can't create a void texture'"));
        EXPECT_FALSE(log.Contains("Stages must have textures or ColorGen"));
    }
    manager->m_bLoadTextures = 1;
    // Removes the shader of the first load, so the second one does not start with its leftovers.
    manager->DeleteAll();
    cLogCapture log;
    ASSERT_GE(manager.Load("Textured"), 0);
    // The backslash is doubled in the Lua text and again in this literal; both stand for a single
    // one in the name.
    EXPECT_TRUE(log.Contains("Error 'Texture 'Textures\\wall.tga' was not found or too many textures in one stage'"));
    // Speed and a single name are two arguments; an animation needs at least two names, hence
    // three.
    EXPECT_TRUE(log.Contains("Error 'Function need at least '3' paramaters'. Context:\nShader: 'Textured'\n"
                             "Script Function: 'TextureAnim()'"));
    EXPECT_TRUE(log.Contains("Error 'Texture name expected.'"));
    EXPECT_TRUE(log.Contains("Error 'Texture 'a.tga' was not found"));
    EXPECT_TRUE(log.Contains("Script Function: 'TextureAnimMirror()'"));
    // No texture was found and the stage has no ColorGen, so nothing is left to draw it with. Load
    // still returns a slot.
    EXPECT_TRUE(log.Contains("Error 'Stages must have textures or ColorGen'"));
    manager->m_bLoadTextures = 0;
}

TEST(ShaderScript, ScriptNumbersBeyondTheirFieldsRunClean)
{
    // Numbers are clamped, not wrapped, when they leave the range of their field; those that stand
    // for a count must be checked against the arguments that are really there.
    cManagerScope manager;
    // 401 arguments: more than one call can name in its text, so they come from a table.
    const std::string keys = "local keys = {} for k = 0, 199 do tinsert(keys, k) tinsert(keys, mod(k, 7)) end"
                             " MaterialDiffuse(\"KEYFRAME\", 200, unpack(keys))";
    manager.Define("function Huge() BeginShader() Cull(1e20) ZFunc(-1e300) BufferType(0/0) TessSize(1e300)"
                   " Material('x') BeginStage() ColorGen(2) " +
                   keys +
                   " MaterialDiffuse(1, 'KEYFRAME', 1e9, 0, 1) MaterialSpecular('SIN', 0.25, 1, 0, 0)"
                   " Rotate(1e40, -1e40, 1e999) EndStage() EndShader() end");
    cLogCapture log;
    const int slot = manager.Load("Huge");
    ASSERT_GE(slot, 0);
    const cShader* s = manager->GetShader(slot);
    // 1e20 is clamped to the largest int, and -1e300 below to the smallest. 0/0 has no order to
    // clamp by and gives 0.
    EXPECT_EQ(s->m_nCull, INT_MAX);
    EXPECT_EQ(s->m_nZBufferFunction, INT_MIN);
    EXPECT_EQ(s->m_nType, 0);
    // Material('x') was refused, so this 0 is the value from before the call and not a converted
    // one.
    EXPECT_EQ(s->m_nMaterial, 0);
    // 1e300 fits a double but not a float, where it becomes infinity.
    EXPECT_EQ(s->m_fTessSize, INFINITY);
    const cPass* pass = s->m_pass[0][0];
    ASSERT_NE(pass->m_diffuseFunc[0], nullptr);
    // N = 200 pairs give 400 parameters. The second MaterialDiffuse sets component 0 to a plain 1,
    // yet the function stored there before it is kept.
    EXPECT_EQ(pass->m_diffuseFunc[0]->m_nParams, 400);
    EXPECT_EQ(pass->m_diffuseFunc[1], nullptr); // 1e9 keys are not there
    ASSERT_NE(pass->m_specularFunc[0], nullptr); // period 0 is accepted and shows the base
    manager->Animate(3.0f);
    // The SIN has 0.25 as its base and 0 as its period. Time 3 divided by that period must not
    // reach the result as infinity or NaN.
    EXPECT_EQ(pass->m_specularFunc[0]->m_fRirar, 0.25f);
    EXPECT_EQ(pass->m_stage[0].deformation[0]->m_param[2], INFINITY);
    // Only the KEYFRAME with 1e9 keys fails to parse; Material('x') logs a different text.
    EXPECT_EQ(log.Count("Error 'Error while parsing in function paramaters'"), 1);
}

TEST(ShaderScript, ARefusedCommandDoesNotStopTheScript)
{
    cManagerScope manager;
    // BeginStage comes while the blend is open and is refused, but the blend stays open, so
    // EndBlend is valid and brings the state back to 3 for Cull.
    manager.Define(R"(
        function GoesOn()
            BeginShader()
            BeginShader()
            Texture("x.tga")
            BeginBlend(SHADER_BLEND)
            BeginStage()
            EndBlend()
            Cull(SHADER_CW)
            EndShader()
        end)");
    cLogCapture log;
    const int slot = manager.Load("GoesOn");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(manager->GetShader(slot)->m_nCull, SHADER_CW);
    EXPECT_TRUE(log.Contains("Script Function: 'BeginShader()'\nWanted State:" + StateText(1)));
    EXPECT_TRUE(log.Contains("Script Function: 'BeginStage()'\nWanted State:" + StateText(3)));
    // The refused BeginStage must not have added a pass either.
    EXPECT_EQ(manager->GetShader(slot)->m_nPasses[0], 0);
}

// A refused command is only logged, whereas a chunk that fails to compile or to run ends in a
// fatal report. Files are reported under [SCRIPT  ] with their path, buffers under [SHADERMAN]
// with their whole text.
TEST(ShaderScript, LuaFailuresOfWholeChunksAreFatal)
{
    zrtest::TempDir dir;
    cManagerScope manager;
    // The reader is global, so it is set back to null once the last file has been tried.
    SetScriptFileReader(zrtest::ReadAccountedFile);
    struct Case
    {
        const char* text;
        const char* expected;
    } scripts[] = {
        {"function Fine() end", nullptr},
        {"Undefined()", "[SCRIPT  ] Error while running the chunk in script: '%s'\n"},
        {"function ( broken", "[SCRIPT  ] Syntax error during pre-compilation in script: '%s'\n"},
    };
    int index = 0;
    for (const Case& c : scripts)
    {
        const std::string path = dir.File("s" + std::to_string(index++) + ".script");
        zrtest::WriteFileText(path, c.text);
        cLogCapture log;
        // Starts at -1, so the 1 checked below can only come from a call that returned.
        int result = -1;
        const std::string fatal = Fatal([&] { result = manager->ExecuteScript(path.c_str()); });
        if (!c.expected)
        {
            EXPECT_EQ(fatal, "");
            EXPECT_EQ(result, 1);
            continue;
        }
        char expected[512];
        snprintf(expected, sizeof expected, c.expected, path.c_str());
        EXPECT_NE(fatal.find(expected), std::string::npos) << fatal;
        EXPECT_TRUE(log.Contains("Error '")) << "the handler composes the Lua message";
    }
    // A missing file is no fatal case: the call returns 0, which is why it is made here without
    // Fatal around it.
    EXPECT_EQ(manager->ExecuteScript(dir.File("missing.script").c_str()), 0);
    SetScriptFileReader(nullptr);

    const std::string buffer = Fatal([&] { manager->ExecuteBuffer("x = = 1"); });
    EXPECT_NE(buffer.find("[SHADERMAN] Syntax error during pre-compilation in buffer: 'x = = 1'\n"), std::string::npos)
        << buffer;
    const std::string run = Fatal([&] { manager->ExecuteBuffer("error('stop')"); });
    EXPECT_NE(run.find("[SHADERMAN] Error while running the chunk in buffer: 'error('stop')'\n"), std::string::npos);
    // The state works on after a failed chunk.
    manager.Define("function After() BeginShader() EndShader() end");
    EXPECT_GE(manager.Load("After"), 0);
    // Failed chunks must leave nothing on the Lua stack, or every failure would make it grow.
    EXPECT_EQ(lua_gettop(manager->GetLuaState()), 0);
}

TEST(ShaderScript, TheErrorHandlerIsAlsoAGlobal)
{
    cManagerScope manager;
    cLogCapture log;
    manager.Define("_ERRORMESSAGE('by hand')");
    // No shader is open, so the context has no Shader line. The question marks are escaped because
    // two of them followed by a quote form a trigraph, which would turn into another character.
    EXPECT_TRUE(log.Contains("Error 'by hand'. Context:\nScript Function: '\?\?\?'\n")) << log.Text();
    EXPECT_EQ(manager->GetLastErrorText(), "Error 'by hand'. Context:\nScript Function: '\?\?\?'\n");
}

TEST(ShaderScript, ConstantsHaveTheirValues)
{
    cManagerScope manager;
    lua_State* L = manager->GetLuaState();
    struct Constant
    {
        const char* name;
        // Every Lua number is a double here. PI is the float value of pi widened to double, so the
        // exact comparison below fails with the more precise double constant.
        double value;
    } constants[] = {{"PI", 3.1415927410125732}, {"SHADER_DESTCOLOR", 9}, {"SHADER_INVDESTCOLOR", 10},
                     {"SHADER_MIRROR", 2},       {"SHADER_ALPHABLEND", 14}, {"SHADER_AXISZ", 4},
                     {"SHADER_SCREEN", 4},       {"SHADER_COMPONENT_NORMAL", 3}};
    for (const Constant& c : constants)
    {
        lua_getglobal(L, c.name);
        EXPECT_EQ(lua_tonumber(L, -1), c.value) << c.name;
        // Takes the value off again, so the stack is level for the next constant and for the chunk
        // run afterwards.
        lua_pop(L, 1);
    }
    // The old library names are there (strfind from the string library, tinsert from the table one).
    manager.Define("assert(strfind('abc', 'b') == 2) local t = {} tinsert(t, 1) assert(getn(t) == 1)");
}

TEST(ShaderScript, TheNameListCollectsDefinedFunctions)
{
    cManagerScope manager;
    // Names are found by scanning the text and not by running it: extra spaces, parameters,
    // capital letters and even a Lua comment do not keep a name from being listed.
    manager.Define("function A() end\nfunction  B(x)\nend\n-- FUNCTION C()");
    // A is defined a second time but is listed once, at its first place; D shows that two
    // functions on one line are both found.
    manager.Define("function A() end function D() end");
    std::vector<std::string> names;
    for (int i = 0; i < manager->m_shaderNameList->Count(); ++i)
        names.push_back(*manager->m_shaderNameList->Get(i));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
    // With this set the chunk still runs, but its names are not collected, so E leaves the count
    // at 4.
    manager->m_bNoNameList = 1;
    manager.Define("function E() end");
    EXPECT_EQ(manager->m_shaderNameList->Count(), 4);
}
