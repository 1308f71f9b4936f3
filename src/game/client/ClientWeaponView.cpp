// The first-person weapon entity: the client's own model entity that the gun view places in
// front of the camera. The client data of the player names the model of the weapon in hand and
// the animation it starts; both land here.
#include "entity/EntityReplicator.h"
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "game/SnapshotRecord.h"
#include "game/client/QVClient.h"
#include "model/ModelData.h"
#include "objects/level/ObjEntityModel.h"

cObjEntityModel* cQVClient::GetViewModelEntity() const
{
    for (const cEntityReplicator* r = m_viewModel ? m_viewModel->GetReplicator() : nullptr; r;
         r = r->m_parent)
        if (r == &cObjEntityModel::s_replicator)
            return static_cast<cObjEntityModel*>(m_viewModel);
    return nullptr;
}

void cQVClient::ApplyWeaponView(uint8_t bits, const tClientData& data)
{
    GUARD("cQVClient::ApplyWeaponView");
    cObjEntityModel* gun = GetViewModelEntity();
    if ((bits & CLDATA_WEAPON_MODEL) && data.m_weaponModel != m_weaponModel)
    {
        const char* name = SnapModelName(data.m_weaponModel);
        if (gun)
        {
            try
            {
                if (!name)
                    gun->SetModel(nullptr);
                else if (!gun->m_model || !TextEqualNoCase(gun->m_model->GetFileName(), name))
                {
                    gun->SetModel(name);
                    LogPrintf(LOG_CLIENT, "first-person gun: '%s'\n", name);
                }
                gun->LightsLink();
            }
            catch (const cBackTraceException&)
            {
                // A broken weapon file leaves the view without a gun, never the game.
                LogPrintf(LOG_CLIENT, "first-person gun could not take the model '%s'\n",
                          name ? name : "");
            }
        }
        m_weaponModel = data.m_weaponModel;
    }
    const bool started =
        (bits & CLDATA_WEAPON_ANIM) && (data.m_weaponAnim & 0x80) && data.m_weaponAnim != 255;
    const uint8_t anim = started ? uint8_t(data.m_weaponAnim & 0x7F) : uint8_t(255);
    // The gun reacts at once: no blending into the new animation.
    if (anim != m_weaponAnim && anim != 255 && gun && gun->m_model)
        gun->m_model->SetWeaponAnimByIndex(anim);
    m_weaponAnim = anim;
    UNGUARD;
}
