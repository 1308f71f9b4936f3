// cBspTree: the objects made of kept chunks, the level map (MAP) and the rain (RAIN). The chunk
// bytes stay with the tree, which writes them back unchanged on Save while it holds the object.

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "world/LevelMap.h"
#include "world/Rain.h"
#include "world/bsp/BspTree.h"

void cBspTree::CreateChunkObjects(int mask)
{
    GUARD("cBspTree::CreateChunkObjects");
    if ((mask & BSP_LOAD_MAP) && m_rawChunk[CHUNK_MAP])
    {
        cLevelMap* map = SNEW cLevelMap();
        if (map->LoadFromMemory(m_rawChunk[CHUNK_MAP], (size_t)m_rawChunkSize[CHUNK_MAP], 255))
            m_levelMap = map;
        else
        {
            LogPrintf(LOG_BSP, "WARNING: failed loading levelmap !\n");
            SDELETE(map);
        }
    }
    if ((mask & BSP_LOAD_WORLD) && m_rawChunk[CHUNK_RAIN])
    {
        cBspRain* rain = SNEW cBspRain();
        rain->SetMap(this);
        int loaded = 0;
        try
        {
            // A rain without a usable shader is an error report; the object does not outlive it.
            loaded = rain->LoadFromMemory(m_rawChunk[CHUNK_RAIN],
                                          (size_t)m_rawChunkSize[CHUNK_RAIN],
                                          mask & BSP_LOAD_SHADERS);
        }
        catch (...)
        {
            SDELETE(rain);
            throw;
        }
        if (loaded)
            m_rain = rain;
        else
        {
            LogPrintf(LOG_BSP, "WARNING: failed loading rain !\n");
            SDELETE(rain);
        }
    }
    UNGUARD;
}

void cBspTree::DeleteChunkObjects()
{
    GUARD("cBspTree::DeleteChunkObjects");
    if (m_levelMap)
        SDELETE(m_levelMap);
    m_levelMap = nullptr;
    if (m_rain)
        SDELETE(m_rain);
    m_rain = nullptr;
    UNGUARD;
}

void cBspTree::ScaleChunkObjects(float factor)
{
    if (m_levelMap)
        m_levelMap->Scale(factor);
    if (m_rain)
        m_rain->Scale(factor);
}
