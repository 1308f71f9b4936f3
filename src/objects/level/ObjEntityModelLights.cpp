// The model entity's dynamic lights: one "light_dynamic" entity per light of the model's bone
// tree (at most eight), fed from its bone light every client frame, linked into the level while
// it shines (and one second after it goes dark), switched by name, and drawn with its owner.
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "model/BoneLight.h"
#include "model/ModelData.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/light/LightDynamic.h"
#include "world/LoadedLevel.h"
#include "world/bsp/BspTree.h"

#include <cmath>
#include <strings.h>

namespace
{
// A new light entity of the class list, in no manager; null when the class is not known or
// makes something else.
cObjLightDynamic* NewDynamicLight()
{
    // Each step can yield null: an unknown class gives no replicator, and a null object passes
    // through the cast, so the release below is reached only by an object of another type.
    cEntityReplicator* replicator =
        cObjManager::GetReplicatorByClassId(cObjManager::GetClassIdByName("light_dynamic"));
    cObjEntity* made = replicator ? replicator->CreateObject() : nullptr;
    auto* light = dynamic_cast<cObjLightDynamic*>(made);
    if (made && !light)
        made->InternalRelease();
    return light;
}

// The count that bounds the loops over the light slots: zero without a model, and a model with 11
// lights gives 8.
int ModelLightCount(const cModelData* model)
{
    const int n = model ? model->GetLightCount() : 0;
    return n < kModelLights ? n : kModelLights;
}
} // namespace

void cObjEntityModel::LightsLink()
{
    GUARD("cObjEntityModel::LightsLink");
    if (!m_model)
        return;
    const int n = ModelLightCount(m_model);
    // Lights made for an earlier model are reused: going from 3 lights to 5 makes only slots 3 and
    // 4. A failed creation leaves its slot null but still counts, so the other methods test each
    // slot.
    if (n > m_lightCount)
    {
        for (int i = m_lightCount; i < n; ++i)
        {
            m_lights[i] = NewDynamicLight();
            if (m_lights[i])
                m_lights[i]->Spawn();
        }
        m_lightCount = n;
        return;
    }
    // A model with fewer lights leaves the surplus in its slots, out of the level.
    if (!g_world)
        return;
    // After a change from 5 lights to 2, slots 2 to 4 leave the level but keep their entities, and
    // m_lightCount stays 5 for a later model.
    for (int i = n; i < m_lightCount; ++i)
        if (m_lights[i] && m_lightLinked[i])
        {
            g_world->ClearEntity(m_lights[i]);
            m_lightLinked[i] = 0;
        }
    UNGUARD;
}

// Copies each bone light into its entity and decides m_lightActive. LightsLinkBsp acts on that
// flag, so it has to run afterwards to see this frame's state.
void cObjEntityModel::LightsUpdate()
{
    GUARD("cObjEntityModel::LightsUpdate");
    if (!m_model || !g_world)
        return;
    const int n = ModelLightCount(m_model);
    const uint8_t mask = GetLightMask();
    for (int i = 0; i < n; ++i)
    {
        cObjLightDynamic* light = m_lights[i];
        cBoneLight* bone = m_model->GetLight(i);
        if (!light || !bone)
            continue;
        // A light masked off becomes inactive at once, without the extra second, and its entity
        // keeps its last position and colour.
        if (!(mask & (1u << i)))
        {
            light->m_bTurnedOn = 0;
            m_lightActive[i] = 0;
            continue;
        }
        light->m_bSpot = bone->m_lightKind != 1 ? 1 : 0;
        if (bone->m_intensity != 0.0f)
        {
            m_lightOnTime[i] = float(m_lifeTime);
            light->m_bTurnedOn = 1;
            m_lightActive[i] = 1;
        }
        else
        {
            // A light that goes dark stays linked one more second.
            light->m_bTurnedOn = 0;
            // Last lit at 12.0, a light is still active at 12.8 and inactive at 13.1, so a short
            // flicker does not take it out of the level.
            if (m_lifeTime - double(m_lightOnTime[i]) > 1.0)
                m_lightActive[i] = 0;
        }
        bone->GetPosition(light->m_pos);
        cVector3 direction;
        bone->GetOrientation(direction);
        // A zero vector has no length to divide by, so it is passed on as it is.
        if (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f)
            direction.Normalize();
        light->m_direction = direction;
        // Components from 0 to 1 become truncated bytes with x highest: (1, 0.5, 0) gives
        // 0xFF7F00.
        const auto byte = [](float c) { return uint32_t(int(c * 255.0f)) & 0xFF; };
        light->m_color =
            byte(bone->m_color.x) << 16 | byte(bone->m_color.y) << 8 | byte(bone->m_color.z);
        light->m_hotSpot = bone->m_hotspot;
        // The entity holds the width beyond the hotspot, not the outer value: 30 and 45 give 15.
        light->m_fallOff = bone->m_falloff - bone->m_hotspot;
        light->m_radius = bone->m_radius;
        light->m_coneEnd = bone->m_attenStart;
        // Hundredths, where the added 0.005 makes the cast round positive values: 0.25 becomes
        // 25.5, then 25. Converting a non-finite or huge float to int is undefined, hence the
        // zero.
        const float visual = (bone->m_nearAttenStart + 0.005f) * 100.0f;
        light->m_nVisual = std::isfinite(visual) && std::fabs(visual) < 2.0e9f ? int(visual) : 0;
        light->m_coneStart = bone->m_nearAttenEnd;
        light->UpdateAABB();
    }
    UNGUARD;
}

void cObjEntityModel::LightsLinkBsp()
{
    GUARD("cObjEntityModel::LightsLinkBsp");
    if (!m_model || !g_world)
        return;
    const int n = ModelLightCount(m_model);
    for (int i = 0; i < n; ++i)
    {
        if (!m_lights[i])
            continue;
        if (m_lightActive[i])
        {
            // Repeated for lights already linked, because LightsUpdate may have moved them.
            g_world->UpdateEntity(m_lights[i]);
            m_lightLinked[i] = 1;
        }
        else if (m_lightLinked[i])
        {
            g_world->ClearEntity(m_lights[i]);
            m_lightLinked[i] = 0;
        }
    }
    UNGUARD;
}

// m_lightActive is left alone, so the next LightsLinkBsp puts the lights that are still active
// back.
void cObjEntityModel::LightsUnlinkBsp()
{
    GUARD("cObjEntityModel::LightsUnlinkBsp");
    if (!m_model || !g_world)
        return;
    const int n = ModelLightCount(m_model);
    for (int i = 0; i < n; ++i)
    {
        if (m_lights[i] && m_lightLinked[i])
            g_world->ClearEntity(m_lights[i]);
        m_lightLinked[i] = 0;
    }
    UNGUARD;
}

void cObjEntityModel::LightsClear()
{
    GUARD("cObjEntityModel::LightsClear");
    // Covers all slots, not the model's count, since surplus lights of an earlier model may remain
    // and the model may be null.
    for (int i = 0; i < kModelLights; ++i)
    {
        if (!m_lights[i])
            continue;
        // Links into a level that is gone are never undone.
        if (g_world && m_nWorldRef == GetWorldRefCount())
            g_world->ClearEntity(m_lights[i]);
        // Released only after the unlinking above, which still needs the entity.
        m_lights[i]->InternalRelease();
        m_lights[i] = nullptr;
        m_lightLinked[i] = 0;
    }
    UNGUARD;
}

// Names compare without regard to case, and lights sharing a name change together. Without a match
// the mask stays as it was.
void cObjEntityModel::ChangeLightBits(const char* name, int op)
{
    GUARD("cObjEntityModel::ChangeLightBits");
    if (!m_model || !name)
        return;
    uint8_t mask = GetLightMask();
    // Every light of the model is compared; only the first eight have bits.
    const int n = m_model->GetLightCount();
    for (int i = 0; i < n; ++i)
    {
        cBoneLight* light = m_model->GetLight(i);
        if (i >= kModelLights || !light || strcasecmp(light->GetName(), name) != 0)
            continue;
        const uint8_t bit = uint8_t(1u << i);
        // For light 2 the bit is 0x04: clearing it in 0xFF gives 0xFB, and flipping it again
        // restores 0xFF.
        mask = op == 0 ? uint8_t(mask | bit) : op == 1 ? uint8_t(mask & ~bit) : uint8_t(mask ^ bit);
    }
    SetLightMask(mask);
    UNGUARD;
}

void cObjEntityModel::LightsSetState(const char* name, int on)
{
    ChangeLightBits(name, on ? 0 : 1);
}

void cObjEntityModel::LightsTurnOn(const char* name)
{
    ChangeLightBits(name, 0);
}

void cObjEntityModel::LightsTurnOff(const char* name)
{
    ChangeLightBits(name, 1);
}

void cObjEntityModel::LightsToggle(const char* name)
{
    ChangeLightBits(name, 2);
}

void cObjEntityModel::DrawLightVisuals()
{
    GUARD("cObjEntityModel::DrawLightVisuals");
    if (!m_model)
        return;
    const int n = ModelLightCount(m_model);
    const uint8_t mask = GetLightMask();
    for (int i = 0; i < n; ++i)
    {
        cObjLightDynamic* light = m_lights[i];
        // The mask is tested besides m_bTurnedOn, which dates from the last LightsUpdate: a light
        // switched off since then vanishes at once, while one switched on waits for the next
        // update.
        if (light && (mask & (1u << i)) && light->m_bTurnedOn)
            light->DrawVisual();
    }
    UNGUARD;
}
