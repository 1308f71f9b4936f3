/*
 * Merges, copies and releases passes while keeping the reference counts of textures and time
 * functions in balance. Add moves another pass's first stage, and its lighting if it has any, into
 * this pass; Duplicate makes a copy with references of its own; Delete gives them all back. The
 * stages sit in cPassStages, which allocates room for those past the first only when one is
 * reached for writing.
 */
#include "render/Pass.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "render/Shader.h"
#include "render/ShaderFunction.h"
#include "render/TextureDeformation.h"
#include "render/TextureManager.h"

#include <cassert>
#include <utility>

namespace
{
// The matching release is the function manager's DeleteFunction.
void Share(cShaderFunction* function)
{
    if (function)
        ++function->m_nRefCount;
}
}

int cPass::Add(cPass* other, int maxSimultaneousTextures, int textureOpCaps)
{
    GUARD("cPass::Add");
    // A pass without a blend has no operation that could stand for it as a stage, so it is never
    // merged into another.
    if (!other || other == this || !other->m_blend || other->m_nStages < 1)
        return 0;

    // The operation the other pass's blend amounts to, as one stage.
    int operation;
    const int otherOp = cShader::BlendToOp(other->m_blend);
    if (!m_blend)
    {
        if (otherOp == SHADER_ADD || otherOp == SHADER_MODULATE ||
            (otherOp == SHADER_DETAILOP && (textureOpCaps & 0x10)))
            operation = otherOp;
        else
            return 0;
    }
    else
    {
        // Two passes with the same blend; a pair of factors no operation stands for stays apart.
        const int op = cShader::BlendToOp(m_blend);
        // Equal operations can be joined: modulating by 0.5 and then by 0.4 equals modulating once
        // by 0.2. Without the -1 test, two blends that map to nothing would count as equal.
        if (op != otherOp || op == -1)
            return 0;
        operation = op;
    }

    // The refusals all come before the first change, which is what lets 0 mean that both passes
    // are untouched.
    if (m_nStages >= maxSimultaneousTextures || m_nStages >= SHADER_MAX_STAGES)
        return 0;

    // A pass has one set of lighting values, so two lit passes cannot be joined.
    if (other->m_nLightType != SHADER_DISABLE)
    {
        if (m_nLightType != SHADER_DISABLE)
            return 0;
        // The lit stage may be swapped to the front below, which is allowed only when the stages
        // after the first share one operation.
        if (!m_blend)
            for (int i = 1; i < m_nStages; ++i)
                if (m_stage[i].operation != operation)
                    return 0;
    }

    if (other->m_nLightType != SHADER_DISABLE)
    {
        // The lighting moves over, with the references on its functions; this pass's own
        // colour functions are given back first.
        cShaderFunction** own[] = {&m_diffuseFunc[0], &m_diffuseFunc[1], &m_diffuseFunc[2], &m_diffuseFunc[3],
                                   &m_specularFunc[0], &m_specularFunc[1], &m_specularFunc[2],
                                   &m_emissiveFunc[0], &m_emissiveFunc[1], &m_emissiveFunc[2], &m_shinesFunc};
        for (cShaderFunction** f : own)
            if (*f && m_functionManager)
                m_functionManager->DeleteFunction(f);
        m_nLightType = other->m_nLightType;
        for (int i = 0; i < 4; ++i)
        {
            m_diffuse[i] = other->m_diffuse[i];
            m_diffuseFunc[i] = other->m_diffuseFunc[i];
            // Cleared in the source, so each reference has a single holder after the move.
            other->m_diffuseFunc[i] = nullptr;
        }
        for (int i = 0; i < 3; ++i)
        {
            m_specular[i] = other->m_specular[i];
            m_specularFunc[i] = other->m_specularFunc[i];
            other->m_specularFunc[i] = nullptr;
            m_emissive[i] = other->m_emissive[i];
            m_emissiveFunc[i] = other->m_emissiveFunc[i];
            other->m_emissiveFunc[i] = nullptr;
        }
        m_fShines = other->m_fShines;
        m_shinesFunc = other->m_shinesFunc;
        other->m_shinesFunc = nullptr;
    }

    const int last = m_nStages++;
    // Copies the texture numbers and deformation pointers as they are; no count is raised because
    // the other pass gives up its claim.
    m_stage[last] = other->m_stage[0];
    m_stage[last].operation = operation;
    // When lighting is on, a stage that uses the diffuse colour has to come first. The former
    // first stage goes to the end and takes the merged operation in place of its own.
    if (m_nLightType != SHADER_DISABLE && !(m_stage[0].usage & SHADER_STAGE_DIFFUSE) && last > 0)
    {
        std::swap(m_stage[0], m_stage[last]);
        m_stage[last].operation = m_stage[0].operation;
    }
    return 1;
    UNGUARD;
}

// --- the stages ---

cPassStages::~cPassStages()
{
    if (m_more)
        SDELETE_ARRAY(m_more);
}

tShaderStage& cPassStages::More(int i)
{
    assert(i > 0 && i < SHADER_MAX_STAGES);
    // The block is made once at full size, so references to stages stay valid as more are used.
    // Stage 3 is entry 2, since stage 0 lives in the pass.
    if (!m_more)
        m_more = SNEW tShaderStage[SHADER_MAX_STAGES - 1];
    return m_more[i - 1];
}

// Reading never allocates: a stage without a block comes from one shared default.
const tShaderStage& cPassStages::operator[](int i) const
{
    static const tShaderStage kDefault;
    assert(i >= 0 && i < SHADER_MAX_STAGES);
    if (i == 0)
        return m_first;
    return m_more ? m_more[i - 1] : kDefault;
}

cPass* cPass::Duplicate() const
{
    GUARD("cPass::Duplicate");
    cPass* copy = SNEW cPass();
    copy->m_functionManager = m_functionManager;
    copy->m_nLightType = m_nLightType;
    for (int i = 0; i < 4; ++i)
    {
        copy->m_diffuse[i] = m_diffuse[i];
        copy->m_diffuseFunc[i] = m_diffuseFunc[i];
        Share(m_diffuseFunc[i]);
    }
    for (int i = 0; i < 3; ++i)
    {
        copy->m_specular[i] = m_specular[i];
        copy->m_specularFunc[i] = m_specularFunc[i];
        Share(m_specularFunc[i]);
        copy->m_emissive[i] = m_emissive[i];
        copy->m_emissiveFunc[i] = m_emissiveFunc[i];
        Share(m_emissiveFunc[i]);
    }
    copy->m_fShines = m_fShines;
    copy->m_shinesFunc = m_shinesFunc;
    Share(m_shinesFunc);
    copy->m_bSpecular = m_bSpecular;
    copy->m_nStages = m_nStages;
    for (int s = 0; s < m_nStages; ++s)
    {
        tShaderStage& stage = copy->m_stage[s];
        // The assignment copies the deformation pointers too. They are replaced by copies right
        // after it, or both passes would delete the same objects.
        stage = m_stage[s];
        for (int d = 0; d < stage.nDeformations; ++d)
            stage.deformation[d] = m_stage[s].deformation[d]->Duplicate();
        if (!stage.lightMap && textureManager)
            for (int t = 0; t < stage.nTextures; ++t)
                textureManager->Duplicate(stage.texture[t]);
    }
    if (m_blend)
    {
        // The blend is copied by value, but its alpha function stays shared and needs one more
        // reference.
        copy->m_blend = SNEW tBlend(*m_blend);
        Share(m_blend->alphaFunc);
    }
    return copy;
    UNGUARD;
}

void cPass::Delete()
{
    GUARD("cPass::Delete");
    for (int s = 0; s < m_nStages; ++s)
    {
        tShaderStage& stage = m_stage[s];
        if (!stage.lightMap && textureManager)
            for (int t = 0; t < stage.nTextures; ++t)
                textureManager->Delete(stage.texture[t]);
        // With both counts at zero, a second Delete cannot release the textures or deformations
        // again.
        stage.nTextures = 0;
        for (int d = 0; d < stage.nDeformations; ++d)
        {
            cTextureDeformation* deformation = stage.deformation[d];
            // The functions go back first, because the pointers to them are inside the deformation
            // about to be deleted.
            for (int i = 0; i < 4; ++i)
                if (deformation->m_paramFunc[i] && m_functionManager)
                    m_functionManager->DeleteFunction(&deformation->m_paramFunc[i]);
            SDELETE(deformation);
            stage.deformation[d] = nullptr;
        }
        stage.nDeformations = 0;
    }
    DeleteBlend();
    if (m_functionManager)
    {
        for (int i = 0; i < 4; ++i)
            m_functionManager->DeleteFunction(&m_diffuseFunc[i]);
        for (int i = 0; i < 3; ++i)
        {
            m_functionManager->DeleteFunction(&m_specularFunc[i]);
            m_functionManager->DeleteFunction(&m_emissiveFunc[i]);
        }
        m_functionManager->DeleteFunction(&m_shinesFunc);
    }
    UNGUARD;
}

void cPass::DeleteBlend()
{
    GUARD("cPass::DeleteBlend");
    if (!m_blend)
        return;
    // Released before the blend that holds the pointer.
    if (m_blend->alphaFunc && m_functionManager)
        m_functionManager->DeleteFunction(&m_blend->alphaFunc);
    SDELETE(m_blend);
    m_blend = nullptr;
    UNGUARD;
}
