#pragma once
// cShader: one material shader, the in-memory model that a shader script builds through the
// building operations below and that the Direct3D shader (cShaderDX, derived) turns into device
// states. Pass list 0 holds the passes the script defined; the pass optimisation builds the
// alternative lists 1 to 3 (without detail passes, with the level's light map, both).
//
// The building operations act on the current pass (the last pass of list 0) and its current
// stage (the last stage of that pass); the script's nesting checks guarantee that they exist
// (debug builds assert it). Each returns 1, or 0 when refused, and a refused call changes
// nothing. No building operation raises an error.
//
// Ownership: the shader owns its passes, its name, its vertex deformation and, until Optimise
// hands it to pass 0 of list 0, its own blend. Texture references are texture-manager slots;
// time functions are shared through the function manager given by the shader manager.
// Main thread only.

#include "render/Pass.h"
#include "render/ShaderRecords.h"

#include <cstdint>
#include <string>

class cShaderFunction;
class cShaderFunctionManager;

class cShader
{
public:
    cShader() {}
    // Deletes every pass of every list in use, the vertex deformation's functions and record,
    // the name, and the shader's own blend when Optimise never took it over.
    virtual ~cShader();
    cShader(const cShader&) = delete;
    cShader& operator=(const cShader&) = delete;

    // Sets the device states of one pass of the active list; nothing here (cShaderDX draws).
    virtual void SetPass(int pass) {}
    // Builds the ready-to-draw pass lists; nothing here (cShaderDX does).
    virtual void Optimise() {}
    // Builds ahead whatever the device needs to draw the optimised passes, once their textures
    // are loaded, so that the frames after a level load build nothing; nothing here.
    virtual void Prewarm() {}

    // --- building operations ---
    void SetName(const char* name);
    void SetShaderFunctionManager(cShaderFunctionManager* manager) { m_functionManager = manager; }
    int AddPass();
    int AddStage();
    int SetLightType(int type);
    int SetTextureAddressMode(int mode);
    int SetNoresize();
    int SetMappingSource(int source);
    int SetAlphaSource();
    int AddTextureDeformation(int type);
    int SetTextureDefRirar(int param, float value);
    int SetTextureDefParamFunc(int param, int kind, const float* params, int count);
    // Colour components: diffuse 0 alpha, 1 red, 2 green, 3 blue; specular and emissive 0 red,
    // 1 green, 2 blue. A component that already has a function refuses a second one.
    int SetDiffuseRirar(int component, float value);
    int SetDiffuseFunc(int component, int kind, const float* params, int count);
    int SetSpecularRirar(int component, float value);
    int SetSpecularFunc(int component, int kind, const float* params, int count);
    int SetEmissiveRirar(int component, float value);
    int SetEmissiveFunc(int component, int kind, const float* params, int count);
    int SetShinesRirar(float value);
    int SetShinesFunc(int kind, const float* params, int count);
    // The alpha-test reference of the shader's own blend (which must exist).
    int SetAlphaCompRirar(int value);
    int SetAlphaCompFunc(int kind, const float* params, int count);
    // The shader's own blend; SHADER_ALPHABLEND (14) is stored as SHADER_BLEND.
    int AddBlend(int flags);
    // The current pass's blend, made from an operation (SHADER_ADD, SHADER_MODULATE, ...).
    int AddOp(int operation);
    // Appends a texture (a file name, or a render target: '*' with optional width, height and
    // "z16") to the current stage with its animation mode and period.
    int AddTexture(const char* name, int animMode, float animPeriod);
    // Appends a blank light-map texture of that size (its stage keeps its size, the shader gets
    // no mip maps).
    int VoidTexture(int width, int height);
    int AddVertexDeformation();
    int AddVertexDefFunc(int component, int kind, const float* params, int count);
    int AddVertexDefOp(int component, int operation);
    int SetTessSize(float size);
    int DontCastShadows();
    int SkyShader();
    // The index into the material table, stored as given: readers of m_nMaterial range-check.
    int SetMaterial(int material);

    // --- queries and per-frame operations ---
    // A texture slot for a name, -1 when it cannot be made.
    int ParseAndAddTexture(const char* name);
    // The blend class the level, model and decal code sort surfaces by: 0 before Optimise or
    // without a blend on pass 0 of list 0, else the blend flags with 0x4 (translucent) unless
    // the pass is lit, alpha-blended and every alpha-source texture is fully opaque.
    int GetBlend() const;
    // The operation a blend record amounts to (SHADER_ADD, SHADER_MODULATE, SHADER_DETAILOP or
    // SHADER_ALPHABLEND), -1 for none or any other pair of factors.
    static int BlendToOp(const tBlend* blend);
    // Moves vertices in place by the vertex deformation; nothing without one. Strides in bytes.
    void Deform(void* positions, int positionStride, const void* texCoords, int texCoordStride,
                const void* normals, int normalStride, int count);
    // Chooses the active pass list for a light-map texture slot (-1 none) and puts the light map
    // on the light-map stage. Defined with the draw code.
    void SetActiveList(int lightMap);
    // Whether a value is valid for a field kind (SHADER_FIELD_*).
    static int CheckFieldRirar(int kind, int value);
    // The value's name(s) for a field kind; bit sets list the names of their set bits, each
    // followed by a blank ("No Flags", "No Stage Usage", "No Blend" when none is named).
    static void GetFieldString(int kind, int value, char* text, int size);
    // Appends the shader's report, each line starting with the indentation.
    void Report(const char* indent, std::string& text) const;

    cPass* GetCurrentPass() const;
    tShaderStage* GetCurrentStage() const;

    char* m_name = nullptr;
    int m_nFlags = 0;
    int m_nType = SHADER_BSP;
    int m_nBackShader = -1;
    char m_backShaderName[SHADER_BACK_NAME_SIZE] = {};
    int m_nCull = SHADER_CCW;
    int m_nZBufferFunction = SHADER_LESSEQUAL;
    int m_nBspSource = -1; // on a mesh copy: the BSP shader's slot
    int m_nMeshCopy = -1;  // on a BSP shader: its mesh copy's slot
    int m_nActivePasses = 0;
    cPass* m_pass[SHADER_MAX_PASS_LISTS][SHADER_MAX_PASSES] = {};
    int m_nPasses[SHADER_MAX_PASS_LISTS] = {};
    int m_nPassLists = 1;
    tBlend* m_blend = nullptr;
    tVertexDeformation* m_vertexDef = nullptr;
    int m_bFog = 0;
    uint32_t m_fogColor = 0x00FFFFFF;
    float m_fFogStart = 0.0f;
    float m_fFogEnd = 1.0f;
    float m_fTessSize = 0.0f;
    tPassLocation m_passLocation[SHADER_MAX_PASS_LISTS][SHADER_MAX_PASSES];
    int m_nMaterial = 0;
    int m_bOptimised = 0;
    cShaderFunctionManager* m_functionManager = nullptr;
    int m_lightMapPass[SHADER_MAX_PASS_LISTS] = {-1, -1, -1, -1};
    int m_lightMapStage[SHADER_MAX_PASS_LISTS] = {-1, -1, -1, -1};
    int m_nActiveList = 0;
    int m_nRefCount = 1;

private:
    // A function for a colour or parameter slot that has none yet; 0 when it has one or none
    // could be made.
    int SetFunc(cShaderFunction** slot, int kind, const float* params, int count);
};
