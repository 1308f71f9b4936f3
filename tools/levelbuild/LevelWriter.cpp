// The level builder's writer: the chunks of a built level in the engine's save order, INFO
// first, so a level the engine loads and saves again comes out byte for byte the same.

#include "LevelBuilder.h"
#include "world/bsp/BspChunkWriter.h"

// Serialises a built level into one byte vector, chunk by chunk, each bracketed by Begin and End
// on a writer bound to that vector. Sections whose deciding list is empty are left out with their
// headers, while the rest are written even when they hold nothing. Data is taken as it stands, so
// the builder must have sized the parallel lists to match. The caller adds the path grid to the
// returned bytes before saving them.
std::vector<uint8_t> WriteLevel(const tBuiltLevel& lv)
{
    std::vector<uint8_t> bytes;
    cBspChunkWriter w(bytes);
    w.Begin(CHUNK_INFO);
    // Copied straight from memory, so the struct's layout is the file's layout; adding or
    // reordering a field changes the format.
    w.Put(&lv.m_info, sizeof(lv.m_info));
    w.End();

    if (!lv.m_sky.empty())
    {
        w.Begin(CHUNK_SKY);
        w.Records(lv.m_sky);
        w.End();
    }

    w.Begin(CHUNK_ORIGIN);
    w.Put(&lv.m_origin, sizeof(cVector3));
    w.End();

    w.Begin(CHUNK_ZONES);
    w.CountedRecords(lv.m_zones);
    for (const auto& list : lv.m_zoneLists)
        w.Records(list);
    w.CountedRecords(lv.m_pieces);
    w.CountedRecords(lv.m_zonePortals);
    w.End();

    w.Begin(CHUNK_PLANES);
    w.CountedRecords(lv.m_planes);
    w.End();

    w.Begin(CHUNK_NODES);
    w.CountedRecords(lv.m_nodes);
    w.End();

    w.Begin(CHUNK_LEAFS);
    w.CountedRecords(lv.m_leaves);
    for (const auto& list : lv.m_leafPortals)
        w.Records(list);
    w.End();

    w.Begin(CHUNK_SURFS);
    w.CountedRecords(lv.m_surfaces);
    // Vertices and indices alternate per surface: two surfaces give V0 I0 V1 I1. Both lists need
    // an entry for every surface, as nothing checks the index.
    for (size_t s = 0; s < lv.m_surfaces.size(); ++s)
    {
        w.Records(lv.m_surfaceVertices[s]);
        w.Records(lv.m_surfaceIndices[s]);
    }
    w.End();

    // The brush list alone decides; without brushes, sides and groups are dropped too.
    if (!lv.m_brushes.empty())
    {
        w.Begin(CHUNK_BRUSHES);
        w.CountedRecords(lv.m_brushes);
        w.CountedRecords(lv.m_brushSides);
        w.CountedRecords(lv.m_brushGroups);
        w.End();
    }

    if (!lv.m_models.empty())
    {
        w.Begin(CHUNK_MODELS);
        w.CountedRecords(lv.m_models);
        w.Records(lv.m_modelBrushes);
        w.Records(lv.m_modelSides);
        w.Records(lv.m_modelPoints);
        w.Records(lv.m_modelNormals);
        w.Records(lv.m_modelShaders);
        w.Records(lv.m_modelMeshes);
        // Runs over the meshes, not the models, so the vertex and index lists must parallel
        // m_modelMeshes.
        for (size_t m = 0; m < lv.m_modelMeshes.size(); ++m)
        {
            w.Records(lv.m_meshVertices[m]);
            w.Records(lv.m_meshIndices[m]);
        }
        w.End();
    }

    w.Begin(CHUNK_PORTALS);
    w.CountedRecords(lv.m_portals);
    for (const auto& points : lv.m_portalPoints)
        w.Records(points);
    w.End();

    w.Begin(CHUNK_SHADERS);
    w.CountedRecords(lv.m_shaders);
    w.End();

    if (!lv.m_vis.empty())
    {
        w.Begin(CHUNK_VIS);
        w.Records(lv.m_vis);
        w.End();
    }

    w.Begin(CHUNK_LIGHT);
    // The count is written by hand because the page fields stand between it and the records.
    w.Int((int32_t)lv.m_lightMaps.size());
    w.Int(lv.m_pageCount);
    w.Int(lv.m_pageWidth);
    w.Int(lv.m_pageHeight);
    w.Int(0);
    w.Float(lv.m_texelSize);
    // Without light maps the pages are skipped as well, and the static light count directly
    // follows the texel size.
    if (!lv.m_lightMaps.empty())
    {
        w.Records(lv.m_lightMaps);
        w.Records(lv.m_pages);
    }
    w.Int((int32_t)lv.m_staticLights.size());
    w.Records(lv.m_staticLights);
    w.End();

    // One filled list is enough, and then both are written.
    if (lv.m_hasEax && (!lv.m_soundZones.empty() || !lv.m_soundSources.empty()))
    {
        w.Begin(CHUNK_EAX);
        w.Int(kBspEaxMarker);
        w.CountedRecords(lv.m_soundZones);
        w.CountedRecords(lv.m_soundSources);
        w.End();
    }

    if (!lv.m_rain.empty())
    {
        w.Begin(CHUNK_RAIN);
        w.Records(lv.m_rain);
        w.End();
    }

    w.Begin(CHUNK_EXTRA);
    w.Records(lv.m_brushPortals);
    w.End();

    if (!lv.m_entities.empty())
    {
        w.Begin(CHUNK_ENTITIES);
        w.Int((int32_t)lv.m_entities.size());
        // The element count serves as the byte length here, which holds only for one-byte
        // elements.
        w.Put(lv.m_entities.data(), lv.m_entities.size());
        w.End();
    }

    if (!lv.m_map.empty())
    {
        w.Begin(CHUNK_MAP);
        w.Records(lv.m_map);
        w.End();
    }
    return bytes;
}
