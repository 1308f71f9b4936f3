/*
 * Simulates and draws an ejected shell: it is thrown out in a random direction within a cone,
 * falls, bounces off the level and fades at the end of its life. Init must come first, since it
 * loads the style's model and ranges and draws the random life, speed and spin the other methods
 * depend on. Update then ages and moves the shell and remembers the surface it last hit. Draw
 * takes that surface's light for the shell's colour and writes it into the shader just before
 * drawing the model.
 */
#include "fx/FXGe.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/FXClientServices.h"
#include "fx/FXPSSystem.h"
#include "model/MeshModel.h"
#include "model/ModelManager.h"
#include "platform/Crt.h"
#include "render/Pass.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspServices.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalManager.h"

#include <cmath>
#include <cstring>

// The entries start out null, so a service is tested before it is called, as Update does.
tFXClientServices g_fxClientServices = {nullptr, nullptr, nullptr, nullptr, nullptr};

cEntityReplicator cObjFXGe::s_replicator = {
    "cObjFXGe", static_cast<int32_t>(sizeof(cObjFXGe)),
    "fx_ge",    -1,
    nullptr,    nullptr,
    1,          0xFFFFFF,
    "fx_ge",    "",
};
cEntityClassKeys cObjFXGe::s_classKeys(&cObjFXGe::s_replicator, &cObjEntity::s_classKeys, 1, 1, 1,
                                       -1, -1, -1);

namespace
{
// A light-map byte brightened for metal: the upper half saturates, the rest gains half again.
uint32_t Brighten(uint32_t b)
{
    // 100 becomes 150 and 127 becomes 190, while 128 already jumps to 255. The result always fits
    // a byte, so the channels can be packed without masking.
    return b >= 128 ? 255u : b * 3 / 2;
}
} // namespace

// The life is 0 until Init draws one, and Update and Draw divide by it. The null model lets the
// destructor run on a shell that was never initialised.
cObjFXGe::cObjFXGe()
    : m_prevPos(0.0f, 0.0f, 0.0f), m_vel(0.0f, 0.0f, 0.0f), m_angVel(0.0f, 0.0f, 0.0f),
      m_fLife(0.0f), m_fAge(0.0f), m_fSize(0.0f), m_bSurfaceLight(0), m_nBounces(32),
      m_fSpread(0.0f), m_fMinSpeed(0.0f), m_fMaxSpeed(0.0f), m_fMinSpin(0.0f), m_fMaxSpin(0.0f),
      m_fMinLife(0.0f), m_fMaxLife(0.0f), m_force(0.0f, 0.0f, 0.0f),
      m_styleVector(0.0f, 0.0f, 0.0f), m_fFriction(0.0f), m_bCollision(0), m_pModel(nullptr),
      m_pBone(nullptr), m_colour(0xFFFFFFFFu), m_nSurface(-1)
{
}

cObjFXGe::~cObjFXGe()
{
    GUARD("cObjFXGe::~cObjFXGe");
    Destroy();
    UNGUARD;
}

cEntityReplicator* cObjFXGe::GetReplicator()
{
    return &s_replicator;
}

void cObjFXGe::DumpKeys(FILE* file)
{
    GUARD("cObjFXGe::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjFXGe::ParseKey(const char* key, const char* value)
{
    return cObjEntity::ParseKey(key, value);
}

void cObjFXGe::Destroy()
{
    GUARD("cObjFXGe::Destroy");
    if (m_pModel && modelManager)
        modelManager->RemoveClone(m_pModel);
    // The bone was found in this model, so both pointers are cleared together. Draw then does
    // nothing, and a second call has nothing to remove.
    m_pModel = nullptr;
    m_pBone = nullptr;
    UNGUARD;
}

// Style 0 is the one handled; another value returns before anything changes and keeps the earlier
// model and settings.
void cObjFXGe::SetStyle(uint8_t style)
{
    GUARD("cObjFXGe::SetStyle");
    if (style != 0)
        return;
    // Gives back the clone of an earlier style before its pointer is overwritten.
    Destroy();
    if (modelManager)
        m_pModel = modelManager->GetModel("Objects\\Weapons\\cell0.obj");
    if (m_pModel)
        m_pBone = m_pModel->FindBone("Cylinder01");
    m_force.Set(0.0f, -9.8f, 0.0f);
    m_styleVector.Set(-10.0f, -10.0f, -10.0f);
    m_fFriction = 0.0f;
    m_bCollision = 1;
    m_fMinLife = 24.0f;
    m_fMaxLife = 26.0f;
    m_fSpread = 10.0f;
    m_fMinSpeed = 2.0f;
    m_fMaxSpeed = 2.4f;
    m_fMinSpin = 100.0f;
    m_fMaxSpin = 150.0f;
    m_keyAlpha.Clear();
    m_keyRed.Clear();
    m_keyGreen.Clear();
    m_keyBlue.Clear();
    m_keySize.Clear();
    // Key times are shares of the life, as the tracks are read with age over life: in a life of 25
    // the key at 0.8 stands at age 20, where the fade begins.
    m_keyAlpha.AddKey(0.0f, 255);
    m_keyAlpha.AddKey(0.8f, 255);
    m_keyAlpha.AddKey(1.0f, 0);
    m_keyRed.AddKey(0.0f, 255);
    m_keyGreen.AddKey(0.0f, 255);
    m_keyBlue.AddKey(0.0f, 255);
    m_keySize.AddKey(0.0f, 1.0f);
    m_bSurfaceLight = 1;
    UNGUARD;
}

void cObjFXGe::Init(const cVector3& position, const cVector3& angles, int style)
{
    GUARD("cObjFXGe::Init");
    m_properties |= 0x2000;
    // Comes first because the life, cone, speed and spin below are drawn from the ranges it sets.
    // Just the low byte counts, so 256 selects style 0.
    SetStyle(uint8_t(style & 0xFF));
    m_pos = position;
    m_angle = angles;
    m_fAge = 0.0f;
    m_fSize = 0.0f;
    m_nBounces = 32;
    memset(&m_bound, 0, sizeof m_bound);
    m_fLife = FXRandRange(m_fMinLife, m_fMaxLife);

    float m[3][3];
    FXRotationRows(m_angle.x * 0.017453292f, m_angle.y * 0.017453292f, m_angle.z * 0.017453292f, m);
    const cVector3 dir = FXConeDirection(m_fSpread, m);
    m_vel = VectorScale(dir, m_fMinSpeed + FXRandRange(0.0f, m_fMaxSpeed - m_fMinSpeed));
    const float spin = m_fMinSpin + FXRandRange(0.0f, m_fMaxSpin - m_fMinSpin);
    // The spin is in degrees per time unit, like the angles it is added to. A spin of 120 turns
    // the shell at 120, 60 and 24 about its axes, which makes it tumble.
    m_angVel.Set(spin, 0.5f * spin, 0.2f * spin);
    m_nSurface = -1;
    m_colour = FXTrackColour(m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue, 0.0f);
    UNGUARD;
}

void cObjFXGe::Update(float dt)
{
    GUARD("cObjFXGe::Update");
    m_fAge += dt;
    // Marks the shell as expired; the rest of the update still runs.
    if (m_fAge >= m_fLife)
        m_flags |= 0x2;
    // A shell that has used up its 32 hits lies still and skips the costly ray cast, but it goes
    // on ageing and so still fades and expires.
    if (m_nBounces <= 0)
        return;
    // Kept before the move, as both the start of the ray and the place to return to after a hit.
    m_prevPos = m_pos;
    m_vel.Set(m_vel.x + (m_force.x - m_fFriction * m_vel.x) * dt,
              m_vel.y + (m_force.y - m_fFriction * m_vel.y) * dt,
              m_vel.z + (m_force.z - m_fFriction * m_vel.z) * dt);
    m_pos.Set(m_pos.x + m_vel.x * dt, m_pos.y + m_vel.y * dt, m_pos.z + m_vel.z * dt);
    const float k = m_fFriction * dt;
    m_angVel.Set(m_angVel.x + k, m_angVel.y + k, m_angVel.z + k);
    m_angle.Set(m_angle.x + m_angVel.x * dt, m_angle.y + m_angVel.y * dt,
                m_angle.z + m_angVel.z * dt);
    if (m_bCollision && g_world)
    {
        cVector3 dir = VectorSubtract(m_pos, m_prevPos);
        const float dist = dir.Length();
        tRayHit hit;
        // A shell that did not move has no direction to cast along.
        if (dist > 0.0f && std::isfinite(dist) &&
            g_world->RayHit(m_prevPos, VectorScale(dir, 1.0f / dist), dist, &hit, 0x435) &&
            hit.m_surface >= 0 && hit.m_surface < g_world->m_surfaceCount)
        {
            m_nSurface = hit.m_surface;
            // The factor 1.3 cancels the speed into the surface and returns 0.3 of it; the speed
            // along the surface is untouched. Falling on a floor at 2.0 gives vn = -2.6 and a
            // rebound of 0.6.
            const float vn = 1.3f * DotProduct(m_vel, hit.m_normal);
            m_vel.Set(m_vel.x - vn * hit.m_normal.x, m_vel.y - vn * hit.m_normal.y,
                      m_vel.z - vn * hit.m_normal.z);
            // Gives up this step's movement, so the shell stays on the near side of the surface.
            m_pos = m_prevPos;
            m_angVel = VectorScale(m_angVel, 0.3f);
            // The full count means this is the first hit, so later bounces are silent. The count
            // must therefore be lowered after this test.
            if (m_nBounces == 32 && g_fxClientServices.PlayShellSound && g_bspRenderServices)
            {
                const int levelShader = g_world->m_surfaces[hit.m_surface].m_shader;
                const int slot = levelShader >= 0 && levelShader < g_world->m_shaderCount
                                     ? g_world->m_shaders[levelShader].m_index
                                     : -1;
                if (slot >= 0)
                    g_fxClientServices.PlayShellSound(g_bspRenderServices->GetMaterial(slot),
                                                      m_pos);
            }
            --m_nBounces;
        }
    }
    m_fSize = m_keySize.Get(m_fAge / m_fLife, 1, 1.0f);
    UNGUARD;
}

void cObjFXGe::UpdataAABB()
{
    GUARD("cObjFXGe::UpdataAABB");
    // The box is fetched anew each time, so the scaling below does not build up. Without a bone it
    // keeps the zero box set by Init.
    if (m_pBone)
        m_pBone->GetAABB(m_bound);
    m_bound.m_min = VectorScale(m_bound.m_min, m_fSize);
    m_bound.m_max = VectorScale(m_bound.m_max, m_fSize);
    UNGUARD;
}

void cObjFXGe::Draw()
{
    GUARD("cObjFXGe::Draw");
    if (!m_pModel || !m_pBone)
        return;
    const float t = m_fAge / m_fLife;
    const uint32_t alpha = m_keyAlpha.Get(t, 1, uint8_t(255));
    if (m_bSurfaceLight)
    {
        // The light is looked up in about a quarter of the draws, and the colour is kept in
        // between. Before the first hit there is no surface, and the colour from Init stays.
        if (m_nSurface != -1 && rand() % 4 == 0 && g_decalManager)
        {
            uint32_t c = m_colour;
            g_decalManager->GetSurfaceColor(m_nSurface, &m_pos, &c);
            m_colour = Brighten((c >> 16) & 0xFF) << 16 | Brighten((c >> 8) & 0xFF) << 8 |
                       Brighten(c & 0xFF);
        }
        // The lookup above leaves the alpha byte at 0, so the current alpha is put in after it.
        m_colour = (m_colour & 0x00FFFFFFu) | alpha << 24;
    }
    else
        m_colour = FXTrackColour(m_keyAlpha, m_keyRed, m_keyGreen, m_keyBlue, t);

    float r[3][3];
    FXRotationRows(m_angle.x * 0.017453292f, m_angle.y * 0.017453292f, m_angle.z * 0.017453292f, r);
    cMatrix4 world;
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
            world.m[row][col] = r[row][col] * m_fSize;
        world.m[row][3] = 0.0f;
    }
    world.m[3][0] = m_pos.x;
    world.m[3][1] = m_pos.y;
    world.m[3][2] = m_pos.z;
    world.m[3][3] = 1.0f;

    // The colour goes into the shared shader's passes right before this shell's own draw.
    if (m_pBone->HasMesh() && shaderManager)
        if (cShader* shader =
                shaderManager->GetShader(static_cast<cMeshModel*>(m_pBone)->GetShader()))
        {
            const uint32_t c = m_colour;
            for (int list = 0; list < shader->m_nPassLists && list < SHADER_MAX_PASS_LISTS; ++list)
            {
                const tPassLocation& where = shader->m_passLocation[list][0];
                if (where.pass < 0 || where.pass >= shader->m_nPasses[list] ||
                    !shader->m_pass[list][where.pass])
                    continue;
                cPass* pass = shader->m_pass[list][where.pass];
                // Alpha goes into the first diffuse element and the colour into the emissive part,
                // with diffuse black. The shell thus shows the looked-up light whatever lamps are
                // set.
                pass->m_diffuse[0] = float(c >> 24) / 255.0f;
                pass->m_diffuse[1] = 0.0f;
                pass->m_diffuse[2] = 0.0f;
                pass->m_diffuse[3] = 0.0f;
                pass->m_emissive[0] = float((c >> 16) & 0xFF) / 255.0f;
                pass->m_emissive[1] = float((c >> 8) & 0xFF) / 255.0f;
                pass->m_emissive[2] = float(c & 0xFF) / 255.0f;
            }
        }
    if (render)
        render->ClearAllLights();
    m_pBone->SetTM(world);
    m_pBone->DrawModel();
    UNGUARD;
}

// The new shell has no model, life or speed yet; Init supplies them.
cObjEntity* CreatecObjFXGe()
{
    GUARD("CreatecObjFXGe");
    return SNEW cObjFXGe;
    UNGUARD;
}
