#pragma once
// cPass: one pass of a material shader, drawn with one set of device states: its vertex
// lighting colours (each may be animated by a time function), up to eight texture stages and
// the way it combines with what is already drawn (m_blend).
//
// Ownership: a pass owns its stages' texture deformations, its blend and one texture-manager
// reference per texture of each stage except the light-map stage; it holds one reference on
// each time function it points to. The destructor releases nothing: owners call Delete first
// (a pass merged into another by Add is discarded without Delete, its references having moved).

#include "render/ShaderRecords.h"

class cShaderFunction;
class cShaderFunctionManager;

// The stages of a pass, indexed 0 .. SHADER_MAX_STAGES - 1. Nearly every pass draws one stage,
// and a level loads thousands of passes: the first stage lives in the pass, the other seven in
// one block made the first time one of them is reached for writing. A stage never moves while
// its pass lives (the shader manager keeps pointers to animated stages).
class cPassStages
{
public:
    cPassStages() {}
    ~cPassStages();
    cPassStages(const cPassStages&) = delete;
    cPassStages& operator=(const cPassStages&) = delete;

    tShaderStage& operator[](int i) { return i == 0 ? m_first : More(i); }
    // A stage past the first of a pass that never had one reads as a default stage.
    const tShaderStage& operator[](int i) const;

private:
    tShaderStage& More(int i);
    tShaderStage m_first;
    tShaderStage* m_more = nullptr;
};

class cPass
{
public:
    cPass() {}
    virtual ~cPass() {}
    cPass(const cPass&) = delete;
    cPass& operator=(const cPass&) = delete;

    void SetShaderFunctionManager(cShaderFunctionManager* manager) { m_functionManager = manager; }

    // Takes the other pass in as a further texture stage when its blend amounts to an
    // operation the device can do in one stage: 1 merged (the other pass's stage, texture
    // references, deformations and function pointers now belong to this pass; the caller
    // discards the other pass without Delete), 0 nothing changed. The device's limits come from
    // the renderer's capability record: nMaxSimultaneousTextures and nTextureOpCaps (bit 0x10,
    // modulate twice).
    int Add(cPass* other, int maxSimultaneousTextures, int textureOpCaps);
    // A new pass equal to this one, with its own references on every texture, deformation
    // function and colour function.
    cPass* Duplicate() const;
    // Releases everything the pass references (textures, deformations, functions, blend).
    void Delete();
    // Releases the pass's blend and its alpha function.
    void DeleteBlend();

    int m_nLightType = SHADER_DISABLE;
    float m_diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // alpha, red, green, blue
    cShaderFunction* m_diffuseFunc[4] = {};
    float m_specular[3] = {};                      // red, green, blue
    cShaderFunction* m_specularFunc[3] = {};
    float m_emissive[3] = {};
    cShaderFunction* m_emissiveFunc[3] = {};
    float m_fShines = 1.0f;
    cShaderFunction* m_shinesFunc = nullptr;
    int m_bSpecular = 0; // set by the pass optimisation
    cPassStages m_stage;
    int m_nStages = 0;
    tBlend* m_blend = nullptr;
    cShaderFunctionManager* m_functionManager = nullptr;
};
