#include "world/RenderCompanions.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/AnimManager.h"
#include "model/ModelManager.h"
#include "render/RenderInterface.h"
#include "render/TextureManager.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/bsp/RenderBspServices.h"
#include "world/light/LightEngine.h"

#include <cstddef>
#include <cstdint>

namespace
{
void MakeRenderCompanions()
{
    GUARD("MakeRenderCompanions");
    // The level reaches the shaders through it.
    InstallRenderBspServices();
    if (!modelManager)
        modelManager = SNEW cModelManager();
    // The light engine lives as long as the render interface; it is the level's light services.
    CreateLightEngine();
    if (!animManager)
        animManager = SNEW cAnimManager();
    UNGUARD;
}

void FreeRenderCompanions()
{
    GUARD("FreeRenderCompanions");
    DeleteLightEngine();
    if (modelManager)
    {
        SDELETE(modelManager);
        modelManager = nullptr;
    }
    if (animManager)
    {
        SDELETE(animManager);
        animManager = nullptr;
    }
    RemoveRenderBspServices();
    UNGUARD;
}

// The level's light maps while the renderer is remade: given back before, made again after,
// through the level's render services when there are any, else the texture manager.
void ReleaseLevelLightMaps(cBspTree* level)
{
    GUARD("ReleaseLevelLightMaps");
    if (!level->m_pageTextures)
        return;
    for (int p = 0; p < level->m_pageCount; ++p)
        if (level->m_pageTextures[p] >= 0)
        {
            if (g_bspRenderServices)
                g_bspRenderServices->DeleteTexture(level->m_pageTextures[p]);
            else if (textureManager)
                textureManager->Delete(level->m_pageTextures[p]);
            level->m_pageTextures[p] = -1;
        }
    UNGUARD;
}

void ReloadLevelLightMaps(cBspTree* level)
{
    GUARD("ReloadLevelLightMaps");
    if (!level->m_pageTextures || !level->m_pages)
        return;
    const size_t page = size_t(level->m_pageWidth) * size_t(level->m_pageHeight);
    for (int p = 0; p < level->m_pageCount; ++p)
    {
        const uint32_t* texels = level->m_pages + page * size_t(p);
        if (g_bspRenderServices)
            level->m_pageTextures[p] =
                g_bspRenderServices->LoadLightMap(texels, level->m_pageWidth, level->m_pageHeight);
        else if (textureManager)
            level->m_pageTextures[p] =
                textureManager->LoadLightMap(texels, level->m_pageWidth, level->m_pageHeight);
    }
    UNGUARD;
}

const tRenderCompanions kWorldRenderCompanions = {MakeRenderCompanions, FreeRenderCompanions,
                                                  ReleaseLevelLightMaps, ReloadLevelLightMaps};
} // namespace

void InstallRenderCompanions()
{
    SetRenderCompanions(&kWorldRenderCompanions);
}
