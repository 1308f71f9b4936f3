#pragma once
// cShaderManager: the owner of every material shader. A shader is known by its name and
// addressed by its slot (0..4095, -1 for none); loading a name that is loaded already hands out
// the same slot and counts one more reference, DeleteShader gives one back and destroys the
// shader at the last.
//
// A shader is defined by a Lua function of its name in a shader script (".script" files and
// texts run in the manager's own Lua 5.1 state); loading a new name creates an empty shader and
// calls that function, whose commands build the shader model. Loading happens inside load
// sessions, which also open the texture manager's session once however deeply they nest; the
// outermost close resolves back shaders, optimises the new shaders into device passes and loads
// their textures. Each drawn frame Animate evaluates the shared time functions and steps the
// texture animations of the shaders that have one. Around a rebuild of the renderer, PreReset
// and Reset delete and rebuild the shaders that hold device state, keeping their slots and
// reference counts.
//
// Only functions are called as definitions: a shader name that names any other Lua global (a
// library function, a command) fails to load like a missing one. A refused script command logs
// its context text on channel 20 and the script goes on with the next command. No C++ exception
// crosses a Lua frame. Main thread only; one instance, `shaderManager`.

#include "foundation/common/List.h"
#include "render/ShaderRecords.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct lua_State;
class cShader;
class cShaderFunctionManager;
struct tShaderCommands;

// Script state bits (m_nState): one bit per open block.
enum
{
    SHADER_STATE_SESSION = 1,   // BeginShadersLoad
    SHADER_STATE_SHADER = 2,    // BeginShader
    SHADER_STATE_STAGE = 4,     // BeginStage
    SHADER_STATE_BLEND = 8,     // BeginBlend
    SHADER_STATE_VERTEXDEF = 16, // BeginVertexDef
};

class cShaderManager
{
public:
    static constexpr int kMaxShaders = 4096;

    cShaderManager();
    virtual ~cShaderManager();
    cShaderManager(const cShaderManager&) = delete;
    cShaderManager& operator=(const cShaderManager&) = delete;

    // 1: shaders are Direct3D shaders with their textures; 0: plain shaders without textures.
    // Only while no session is open.
    void LoadTextures(int flag);
    void BeginShadersLoad();
    void EndShadersLoad();
    // The slot of the named shader, loading it when needed (one reference taken); -1 when it
    // cannot be loaded or no session is open (or a definition runs).
    int LoadShader(const char* name);
    // The first slot whose shader has this name; no reference taken; -1 none.
    int GetShaderIndex(const char* name) const;
    // Changes whenever a name may have come, gone or moved to another slot (every shader
    // created, destroyed or reloaded), so a caller may keep the answers of GetShaderIndex while
    // it stays the same. 0 while no shader was ever made (keep nothing); the other values come
    // from one sequence for every manager, so a swapped manager is seen as a change too.
    uint64_t GetNamesGeneration() const { return m_namesGeneration; }
    // Gives one reference back: 1 done, 0 for an empty slot or a mesh copy.
    int DeleteShader(int slot);
    int DeleteShaderByName(const char* name);
    // A slot that draws the same BSP material on meshes (created inside a session), -1 none.
    int DuplicateBspShader(int slot);
    // The name of the first texture of the shader's main stage, or null.
    const char* GetBaseTexture(int slot) const;
    // 1 unless the shader was marked DontCastShadows.
    int CastShadows(int slot) const;
    // 0x100 for a sky shader, else 0.
    int SkyShader(int slot) const;
    // Builds the shader again from its script (no session or definition may be open).
    void ReloadShader(int slot);
    void ReloadShaderByName(const char* name);
    // Destroys every shader at once, whatever its references.
    void DeleteAll();
    void PreReset();
    void Reset();
    // Per drawn frame: the time functions and the texture animations at this time (seconds).
    void Animate(float time);
    // The full report: each shader, the texture manager's report, the time functions.
    void Report();
    // The reference list: "Shader Name \"%s\". Reference %d\n" per shader, then the count.
    void ReportReferences();
    int GetShadersCount() const;
    // Runs a shader script file or a text in the manager's Lua state: 1 ran, 0 not (a file
    // that cannot be opened). A Lua error of the chunk itself is a fatal error report.
    int ExecuteScript(const char* fileName);
    int ExecuteBuffer(const char* text);

    cShader* GetShader(int slot) const
    {
        return slot >= 0 && slot < kMaxShaders ? m_shader[slot] : nullptr;
    }
    int GetState() const { return m_nState; }
    lua_State* GetLuaState() const { return m_luaState; }
    cShaderFunctionManager* GetFunctionManager() const { return m_functionManager; }

    // --- the script language's checks and texts ---
    // Proceeds (1) only when m_nState equals the wanted state exactly; otherwise composes the
    // refusal "Invalid invalid state for script function".
    int CheckState(int wanted, const char* function);
    int SetState(int bit, const char* function);
    int ClearState(int bit, const char* function);
    // At least count arguments; kinds is a text of 'n' (number) and 's' (string) per argument.
    int CheckParams(lua_State* L, int count, const char* kinds, const char* function);
    // The context text of a refusal, logged once on channel 20; returned for the tests.
    const std::string& PostError(int shader, const char* function, const char* message,
                                 int wantedState, int lastShader);
    static void GetStateString(int state, std::string& text);
    const std::string& GetLastErrorText() const { return m_lastErrorText; }

    cShader* m_shader[kMaxShaders] = {};
    cList<char*>* m_shaderNameList = nullptr;
    int m_bNoNameList = 0;
    cShaderFunctionManager* m_functionManager = nullptr;
    int m_nLoadSessions = 0;
    float m_fTime = 0.0f;
    int m_animatedShaders[kMaxShaders] = {};
    int m_nAnimatedShaders = 0;
    int m_bLoadTextures = 1;
    int m_nCurrentShader = -1;
    int m_nLastShader = -1;
    tSavedShader m_savedShaders[kMaxShaders];
    int m_nSavedShaders = 0;
    uint32_t m_nSavedLoadMemory = 0;
    int m_nState = 0;
    lua_State* m_luaState = nullptr;

private:
    // --- shader slots ---
    int AddShader(const char* name);
    void CreateShader(int slot, const char* name);
    int GetShaderBody(int slot, const char* name);
    void ForceDeleteShader(int slot);
    void AddAnimateShader(int slot);
    void DelAnimateShader(int slot);
    void CollectAnimatedStages();
    int CopyBspShader(int slot, int copy);
    void UpdateShadersNameList(char* text);

    // --- the Lua state and the command bindings (ShaderScript.cpp) ---
    void OpenLuaState();
    // Runs a chunk; a Lua failure is the fatal report of its kind ("script" with channel 32 for
    // files, "buffer" with channel 20 for texts) naming `what`.
    void RunScriptChunk(const char* text, size_t length, const char* chunkName, int channel,
                        const char* kind, const char* what);
    // Whether the value on top of the stack is a function some script defined (not a library
    // function, not a command).
    int IsScriptFunction();
    // Pushes the error handler for a protected call.
    void PushErrorHandler();
    // "_ERRORMESSAGE": composes the context of a Lua error and hands the message on.
    static int s_ErrorMessage(lua_State* L);
    // A C++ failure inside a command, kept while Lua unwinds and raised again afterwards.
    void RaisePendingError();
    // Runs a command body; a failure report becomes a Lua error once the C++ frames are gone.
    static int RunCommand(lua_State* L, void (*body)(cShaderManager& manager, lua_State* L));
    // Reads the component arguments of the colour, deformation and alpha commands.
    struct tComponentTexts;
    int ParseComponents(lua_State* L, int first, int components, const tComponentTexts& texts,
                        int (*number)(cShader& shader, int component, float value),
                        int (*function)(cShader& shader, int component, int kind, const float* params,
                                        int count));
    // One function argument list at position *position: the kind and its parameters; 0 when it
    // does not parse.
    int ParseFunction(lua_State* L, int* position, int* kind, std::vector<float>& params,
                      const char* function);
    cShader* Current() const;

    // Commands: each reads its arguments from positions 1..lua_gettop.
    void BeginShader(lua_State* L);
    void BufferType(lua_State* L);
    void FlagCommand(lua_State* L, int flag, const char* function);
    void BackShader(lua_State* L);
    void Cull(lua_State* L);
    void ZFunc(lua_State* L);
    void Material(int index);
    void TessSize(float size);
    void DontCastShadows(lua_State* L);
    void SkyShaderCommand(lua_State* L);
    void BeginStage(lua_State* L);
    void VoidTexture(lua_State* L);
    void Texture(lua_State* L);
    void TextureAnim(lua_State* L, int mode, const char* function);
    void StageValue(lua_State* L, int which, const char* function);
    void StageOp(lua_State* L);
    void StageFlag(lua_State* L, int which, const char* function);
    void MaterialColor(lua_State* L, int which);
    void TextureDeformation(lua_State* L, int type);
    void EndStage(lua_State* L);
    void BeginBlend(lua_State* L);
    void BlendFactor(lua_State* L, int source);
    void AlphaCompare(lua_State* L);
    void EndBlock(lua_State* L, int bit, const char* function);
    void BeginVertexDef(lua_State* L);
    void DefFunc(lua_State* L);
    void DefOp(lua_State* L);
    void EndShader(lua_State* L);
    // The error handler: composes the context of a Lua error, raises nothing.
    void ErrorMessage(lua_State* L);

    friend struct tShaderCommands;

    // Name -> the lowest slot holding that name, as a scan of the slots in order would find
    // it, for LoadShader and GetShaderIndex. The key is the text of a shader that has the name
    // (m_keyOwner); names shared by several slots are rare and rescanned when one goes.
    struct tNameEntry
    {
        int m_slot;
        int m_count;
        int m_keyOwner;
    };
    std::unordered_map<std::string_view, tNameEntry> m_nameIndex;
    void IndexName(int slot);
    void UnindexName(int slot);
    void NamesChanged() { m_namesGeneration = ++s_lastNamesGeneration; }
    static inline uint64_t s_lastNamesGeneration = 0;
    uint64_t m_namesGeneration = 0;

    int m_nShaders = 0;   // occupied slots
    // The stages Animate steps, collected from m_animatedShaders, with the inverse of their
    // period (0 shows the first frame).
    struct tAnimatedStage
    {
        tShaderStage* m_stage;
        float m_period;
        double m_inverse;
    };
    std::vector<tAnimatedStage> m_animatedStages;
    int m_bAnimatedStagesDirty = 1;
    int m_nCollectedShaders = 0;
    int m_nHandlerRef = 0;  // registry references: the error handler closure,
    int m_nReservedRef = 0; // and the table of the state's own functions
    int m_nFirstFree = 0; // no free slot lies below this one
    std::string m_lastErrorText;
    std::exception_ptr m_pendingError;
};

// The one shader manager, null while none exists.
extern cShaderManager* shaderManager;
