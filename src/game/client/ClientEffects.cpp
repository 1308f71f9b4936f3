// cQVClient's visible events: light appearances, bullet impacts and exits on the level and on
// entities, casings, breaking models and brushes, effect bursts, pools, particle effects and
// trails. Every effect is a temporary client entity made by class name, started by its own Init
// and handed to AddTempEntity. Indices from the wire (surfaces, brushes, materials, entities)
// are checked against the loaded level and the tables before use.
#include "entity/ObjEntity.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/FXBreakSystem.h"
#include "fx/FXClientServices.h"
#include "fx/FXEye.h"
#include "fx/FXGe.h"
#include "fx/FXGeSystem.h"
#include "fx/FXLineSprite.h"
#include "fx/FXPSSystem.h"
#include "fx/FXPool.h"
#include "fx/GameSettings.h"
#include "fx/Material.h"
#include "game/GameFlags.h"
#include "game/GameMessages.h"
#include "game/client/ClientOverlays.h"
#include "game/client/QVClient.h"
#include "model/ModelData.h"
#include "objects/level/ObjEntityModel.h"
#include "platform/Crt.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspTree.h"
#include "world/decal/DecalManager.h"
#include "world/light/LightEngine.h"

#include <algorithm>
#include <cmath>

// Turns server messages into short-lived sights and sounds. InstallEffectHandlers ties message
// numbers to the Receive methods, each of which reads its message from m_reader and passes the
// values to a worker such as FXBulletHitSrf, PlayFX or StartBreakSystem. The workers draw through
// the CreateFX methods, whose shared path is StartEffect and then AddTempOrRelease, and also place
// decals and play sounds. g_fxTableFull counts the effects that the temporary table turned away.
// Most steps depend on globals such as g_world, g_decalManager and shaderManager and are skipped
// while these are null.
int g_fxTableFull = 0;

namespace
{
constexpr int kRayMask = 0x435;
constexpr int kSightMask = 0x201;
// Distance a point is moved off a surface before the leaf lookup of a decal, and along the shot
// before an exit sprite starts.
constexpr float kHoleLift = 0.008f;
// 180 / pi, for the radians that asinf and atan2f return.
constexpr float kDegreesPerRadian = 57.295776f;
constexpr int kBlastDecalStyle = 19;
constexpr int kDecalOnlyStyle = 20;

// (effect index, burst) lists of ReceiveFX by type; a burst of -1 draws 20 + rand() % 10 (type
// 4) or 16 + rand() % 8 (type 5) at its turn.
struct tFXItem
{
    // Particle system index; CreateFXPSSystem narrows it to 8 bits, as it does the burst.
    int m_index;
    int m_burst;
};
constexpr int kRandBurst = -1;

cVector3 Scaled(const cVector3& v, float s)
{
    return cVector3(v.x * s, v.y * s, v.z * s);
}

// Angles (degrees) that turn the forward axis +Z into the direction: pitch about X, yaw about Y.
cVector3 DirectionToAngles(const cVector3& d)
{
    // Worked values: (0, 1, 0) gives pitch -90 and yaw 0, (1, 0, 0) gives pitch 0 and yaw 90, and
    // +Z itself gives zero for both. The input need not be of unit length.
    const float length = d.Length();
    if (length == 0.0f)
        return cVector3(0, 0, 0);
    // Rounding can push the quotient slightly past 1, where asinf would return NaN.
    const float y = std::clamp(d.y / length, -1.0f, 1.0f);
    return cVector3(-asinf(y) * kDegreesPerRadian, atan2f(d.x, d.z) * kDegreesPerRadian, 0.0f);
}

// The camera the view is drawn with; null without a renderer.
const cCamera* Camera()
{
    return render ? &render->m_camera : nullptr;
}

// One sound of a set at a point, as the break and effect receivers play them.
void PlaySetSound(int set, const cVector3& at)
{
    if (!g_soundInterface)
        return;
    // RSGet picks one sound of the set; -1 means there is none to play.
    const int pick = g_soundInterface->RSGet(set);
    if (pick == -1)
        return;
    // The settings go on the handle that Duplicate returns, not on the picked sound, and are made
    // before Play starts it.
    const int sound = g_soundInterface->Duplicate(pick);
    g_soundInterface->Set(sound, 15, 1);
    g_soundInterface->Set(sound, 27, &at);
    g_soundInterface->Play(sound);
}

// A plain function, so that its address fits the g_fxClientServices table; g_client is looked up
// at each call and may be null.
void FXPlaySplashSound(const cVector3& at)
{
    if (g_client)
        PlaySetSound(g_client->GetMaterialSoundSet(MSET_WATER_ROLLOVER), at);
}

void FXPlayFleshHitSound(const cVector3& at)
{
    if (g_client)
        PlaySetSound(g_client->GetMaterialSoundSet(MSET_FLESH_HITS), at);
}

void FXBulletImpact(const cVector3& at, const cVector3& normal, const cVector3& direction,
                    int shader)
{
    if (g_client)
        g_client->FXBulletHit(at, normal, direction, shader);
}

void FXLineSprite(const cVector3& start, const cVector3& offset, int style)
{
    if (g_client)
        g_client->CreateFXLineSprite(start, offset, style);
}

// Whether a point lies in the camera's view within the range with nothing between.
bool FlashSeen(const cVector3& at, float range)
{
    const cCamera* camera = Camera();
    if (!camera || !g_world)
        return false;
    cVector3 u = VectorSubtract(at, camera->m_vPos);
    if (u.Length() >= range)
        return false;
    // Normalized only after the range test, which needs the true distance.
    u.Normalize();
    // A negative dot product puts the point behind the camera. Everything in the half space in
    // front passes, up to 90 degrees off the view direction, so this is wider than the drawn view.
    if (u.x * camera->m_vDir.x + u.y * camera->m_vDir.y + u.z * camera->m_vDir.z < 0.0f)
        return false;
    // The sight line ends 0.1 short of the point, so that a surface the effect lies on does not
    // count as blocking it.
    const cVector3 end(at.x - 0.1f * u.x, at.y - 0.1f * u.y, at.z - 0.1f * u.z);
    return g_world->Point2Point(camera->m_vPos, end, kSightMask) != 0; // 1: nothing blocks
}

float CameraDistance(const cVector3& at)
{
    const cCamera* camera = Camera();
    // Without a camera the distance is huge, so the nearness tests in PlayFX fail and no eye
    // effect starts.
    return camera ? VectorSubtract(at, camera->m_vPos).Length() : 1e30f;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The effect constructors: each makes a temporary entity of its class, starts it and hands it to
// the temporary table.

namespace
{
// A full temporary table refuses the effect: it is let go rather than lost.
void AddTempOrRelease(cQVClient& c, cObjEntity* e)
{
    // A result of 0 or more means the table has taken the entity. On refusal it is unlinked before
    // this reference is given up, so callers must do all their setup first and not touch e
    // afterwards.
    if (c.AddTempEntity(e) >= 0)
        return;
    ++g_fxTableFull;
    e->UnlinkFromWorld();
    e->Release();
}

// The class name and tEffect must agree, because the cast below is unchecked. The start callback
// runs before the entity enters the table, so a refused effect has already been initialised.
template <class tEffect, class tStart>
void StartEffect(cQVClient& c, const char* name, tStart start)
{
    cObjEntity* e = c.CreateEntity(name, 1);
    if (!e)
        return;
    start(*static_cast<tEffect*>(e));
    AddTempOrRelease(c, e);
}
} // namespace

// Burst and index are cut to 8 bits, so values above 255 wrap: 256 becomes 0.
void cQVClient::CreateFXPSSystem(const cVector3& position, const cVector3& direction, int burst,
                                 int index)
{
    GUARD("cQVClient::CreateFXPSSystem");
    StartEffect<cObjFXPSSystem>(*this, "fx_ps_system",
                                [&](cObjFXPSSystem& s)
                                { s.Init(position, direction, uint8_t(burst), uint8_t(index)); });
    UNGUARD;
}

void cQVClient::CreateFXPSSystem(const cVector3& target, const cVector3& start, int burst,
                                 float spawnValue, int index)
{
    GUARD("cQVClient::CreateFXPSSystem - trail");
    StartEffect<cObjFXPSSystem>(*this, "fx_ps_system",
                                [&](cObjFXPSSystem& s)
                                {
                                    // Init comes first, with burst 0 and at the start point; the
                                    // position is moved to the target only afterwards, for Spawn
                                    // to use.
                                    s.Init(start, cVector3(0, 0, 0), 0, uint8_t(index));
                                    // The burst runs from the target back to the start: the
                                    // trail between them.
                                    s.m_bAutoSpawn = 0;
                                    s.m_pos = target;
                                    s.Spawn(burst & 0xFF, spawnValue);
                                });
    UNGUARD;
}

void cQVClient::CreateFXGeSystem(const cVector3& position, const cVector3& direction, int a,
                                 int index)
{
    GUARD("cQVClient::CreateFXGeSystem");
    StartEffect<cObjFXGeSystem>(*this, "fx_ge_system",
                                [&](cObjFXGeSystem& s)
                                { s.Init(position, direction, uint8_t(a), uint8_t(index)); });
    UNGUARD;
}

void cQVClient::CreateFXLineSprite(const cVector3& start, const cVector3& offset, int style)
{
    GUARD("cQVClient::CreateFXLineSprite");
    StartEffect<cObjFXLineSprite>(*this, "fx_line_sprite",
                                  [&](cObjFXLineSprite& s) { s.Init(start, offset, style); });
    UNGUARD;
}

void cQVClient::CreateFXGe(const cVector3& position, const cVector3& angles, float speedScale,
                           int kind)
{
    GUARD("cQVClient::CreateFXGe");
    StartEffect<cObjFXGe>(*this, "fx_ge",
                          [&](cObjFXGe& piece)
                          {
                              piece.Init(position, angles, kind);
                              // Scales the velocity the piece has once Init is done, so the order
                              // matters; a scale of 1 leaves it as it is.
                              piece.m_vel = Scaled(piece.m_vel, speedScale);
                          });
    UNGUARD;
}

void cQVClient::CreateFXPool(const cVector3& position, int kind)
{
    GUARD("cQVClient::CreateFXPool");
    StartEffect<cObjFXPool>(*this, "fx_pool", [&](cObjFXPool& p) { p.Init(position, kind); });
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Bullet impacts by surface material.

int cQVClient::SurfaceShader(int surface) const
{
    // Two lookups lead from a surface to its shader: the surface names an entry of the level's
    // shader list, and that entry holds the slot in shaderManager. Each index is checked before
    // use, and a failure at any step gives -1.
    if (!g_world || surface < 0 || surface >= g_world->m_surfaceCount || !shaderManager)
        return -1;
    const int entry = g_world->m_surfaces[surface].m_shader;
    if (entry < 0 || entry >= g_world->m_shaderCount)
        return -1;
    const int slot = g_world->m_shaders[entry].m_index;
    return shaderManager->GetShader(slot) ? slot : -1;
}

const tMaterial* cQVClient::ShaderMaterial(int slot) const
{
    const cShader* shader = shaderManager ? shaderManager->GetShader(slot) : nullptr;
    if (!shader)
        return nullptr;
    // A shader script may name a type beyond the table: no material effects for it.
    const int type = shader->m_nMaterial;
    // The result points into the global table: callers must not free it and must expect null.
    return type >= 0 && type < kMaterialCount ? &g_materials[type] : nullptr;
}

void cQVClient::AddBulletHole(int surface, const cVector3& at, const cVector3& normal, int style)
{
    if (!g_decalManager || !g_world)
        return;
    // The leaf is looked up slightly in front of the surface, since a point exactly on the plane
    // could fall to the solid side. The decal itself is placed at the unmoved point.
    const int leaf = g_world->GetLeaf(VectorAdd(at, Scaled(normal, kHoleLift)));
    if (leaf >= 0)
        g_decalManager->AddDecal(leaf, surface, &at, &normal, style);
}

// The shared steps of an impact and an exit: the shader slot, the shot's unit direction and
// length, the surface normal. False when the surface gives nothing to show.
bool cQVClient::SurfaceImpact(int surface, const cVector3& at, const cVector3& source, int* slot,
                              cVector3* direction, float* length, cVector3* normal)
{
    // A negative surface is dropped quietly, while one past the end of the level's list is also
    // counted as a refused message. On failure only the slot may have been written; direction,
    // length and normal are set only on success.
    if (!g_decalManager || !g_world || surface < 0)
        return false;
    if (surface >= g_world->m_surfaceCount)
    {
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_SURFACE_INDEX);
        return false;
    }
    *slot = SurfaceShader(surface);
    if (*slot < 0)
        return false;
    *direction = VectorSubtract(at, source);
    *length = direction->Length();
    // The length is taken before this call, because afterwards the vector no longer carries it.
    direction->Normalize();
    // A bad plane index yields a zero normal. FXBulletHit then finds a dot product of 0, and its
    // reflected direction is simply the shot's own.
    const int plane = g_world->m_surfaces[surface].m_plane;
    *normal = plane >= 0 && plane < g_world->m_planeCount ? g_world->m_planes[plane].m_normal
                                                          : cVector3(0, 0, 0);
    return true;
}

void cQVClient::FXBulletHitSrf(int surface, const cVector3& at, const cVector3& source, int flags)
{
    GUARD("cQVClient::FXBulletHitSrf");
    int slot = -1;
    cVector3 r, n;
    float length = 0;
    if (!SurfaceImpact(surface, at, source, &slot, &r, &length, &n))
        return;
    const tMaterial* m = ShaderMaterial(slot);
    // Also guards the rand() % nDecals further down, which would divide by zero for a material
    // without decals.
    const bool holes = m && m->nDecals > 0;
    // An exact comparison, not a bit test: only 0x40 alone means decal and nothing else. With 0x41
    // the full impact below runs.
    if (flags == 0x40)
    {
        if (holes)
            AddBulletHole(surface, at, n, kDecalOnlyStyle);
        return;
    }
    FXBulletHit(at, n, r, slot);
    // The sprite starts 3 to just under 4 units from the source along the shot and points one unit
    // back towards it. Example: rand() of 250 gives 2.5, the fraction 0.5 and t = 3.5. Requiring a
    // length above 4 keeps the start short of the impact.
    if ((flags & 4) && length > 4.0f)
    {
        const float t = float(fmod(double(rand()) * 0.01, 1.0)) + 3.0f;
        CreateFXLineSprite(VectorAdd(source, Scaled(r, t)), Scaled(r, -1.0f), 0);
    }
    if (holes)
        AddBulletHole(surface, at, n, m->decals[rand() % m->nDecals]);
    if (g_gameSettings.bloodWounds && (flags & 1) && g_decalManager)
    {
        const float d = VectorSubtract(at, source).Length();
        if (d < 3.0f)
        {
            // The size shrinks evenly with distance: about 0.4 at 0, 0.2 at 1.5, and towards 0 at
            // 3, which the test above excludes.
            const float size = (3.0f - d) * 0.133333f;
            const int leaf = g_world->GetLeaf(VectorAdd(at, Scaled(n, kHoleLift)));
            if (leaf >= 0)
            {
                const float angle = float(rand() % 360);
                const int style = 16 + rand() % 3;
                g_decalManager->AddDecal(leaf, surface, &at, &n, style, size, angle);
            }
        }
    }
    UNGUARD;
}

// Unlike a hit, an exit without a material shows nothing and no sound is played. Sprite and decal
// are independent: a material may have either, both or neither.
void cQVClient::FXBulletOutSrf(int surface, const cVector3& at, const cVector3& source, int)
{
    GUARD("cQVClient::FXBulletOutSrf");
    int slot = -1;
    cVector3 r, n;
    float length = 0;
    if (!SurfaceImpact(surface, at, source, &slot, &r, &length, &n))
        return;
    const tMaterial* m = ShaderMaterial(slot);
    if (!m)
        return;
    // -1 stands for no exit sprite. The start is pushed a little along the shot, out of the
    // surface, and the sprite extends half a unit further the same way.
    if (m->nExitSprite != -1)
        CreateFXLineSprite(VectorAdd(at, Scaled(r, kHoleLift)), Scaled(r, 0.5f),
                           m->nExitSprite & 0xFF);
    if (m->nDecals > 0)
        AddBulletHole(surface, at, n, m->decals[rand() % m->nDecals]);
    UNGUARD;
}

void cQVClient::FXBulletHit(const cVector3& at, const cVector3& normal, const cVector3& direction,
                            int shaderSlot)
{
    GUARD("cQVClient::FXBulletHit");
    const cShader* shader = shaderManager ? shaderManager->GetShader(shaderSlot) : nullptr;
    if (!shader)
        return;
    const float dot = direction.x * normal.x + direction.y * normal.y + direction.z * normal.z;
    // Mirrors the shot about the surface: direction (0.6, -0.8, 0) on normal (0, 1, 0) has dot
    // -0.8 and gives (0.6, 0.8, 0), the way debris bounces off.
    cVector3 w = VectorSubtract(direction, Scaled(normal, 2.0f * dot));
    w.Normalize();
    const cVector3 wAngles = DirectionToAngles(w);
    const cVector3 nAngles = DirectionToAngles(normal);
    if (const tMaterial* m = ShaderMaterial(shaderSlot))
    {
        // The four effect slots of a material differ in place and heading: 0 and 1 follow the
        // reflected shot, 2 and 3 the normal, and 2 starts 0.3 off the surface. The arrays hold
        // pointers to locals, valid only within this block.
        const cVector3 lifted = VectorAdd(at, Scaled(normal, 0.3f));
        const cVector3* places[4] = {&at, &at, &lifted, &at};
        const cVector3* angles[4] = {&wAngles, &wAngles, &nAngles, &nAngles};
        for (int i = 0; i < 4; ++i)
            if (m->fx[i][0] != -1)
                CreateFXPSSystem(*places[i], *angles[i], m->fx[i][1] & 0xFF, m->fx[i][0] & 0xFF);
    }
    // Outside the material block on purpose: the sound goes by the shader's own material number
    // and is requested even when ShaderMaterial returned null.
    ClPlayHitSound(shader->m_nMaterial, at, normal);
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The receivers.

void cQVClient::ReceiveLightMsg()
{
    tLightStateMsg m;
    // Read before the engine is tested, so the reader moves past the message even when there is no
    // light engine to use it.
    ReadLightStateMsg(m_reader, &m);
    if (g_lightEngine)
        g_lightEngine->SetAppearance(m.m_light, m.m_appearance);
}

// Hit and exit share one message layout; only the id decides which of the two is drawn.
void cQVClient::ReceiveBulletSurface(int id)
{
    tBulletSurfaceMsg m;
    if (!ReadBulletSurfaceMsg(m_reader, &m))
        return;
    if (id == SvMsg_BulletHit)
        FXBulletHitSrf(m.m_surface, m.m_point, m.m_source, m.m_flags);
    else
        FXBulletOutSrf(m.m_surface, m.m_point, m.m_source, m.m_flags);
}

void cQVClient::ReceiveBulletEntity(int id)
{
    GUARD("cQVClient::ReceiveBulletEntity");
    tBulletEntityMsg m;
    if (!ReadBulletEntityMsg(m_reader, &m))
        return;
    // The entity may be unknown to this client, in which case the message is dropped. Otherwise
    // the entity's own method decides what the shot shows on it.
    cObjEntity* e = GetEntity(m.m_entity);
    if (!e)
        return;
    if (id == SvMsg_BulletHitEnt)
        e->BulletHitEnt(m.m_detail, m.m_point, m.m_second, m.m_flags);
    else
        e->BulletOutEnt(m.m_detail, m.m_point, m.m_second, m.m_flags);
    UNGUARD;
}

void cQVClient::ReceiveAddDecalOnEntity()
{
    GUARD("cQVClient::ReceiveAddDecalOnEntity");
    const uint16_t id = m_reader.ReadU16(0xFFFF);
    const cVector3 point = m_reader.ReadVec3(cVector3(0, 0, 0));
    const cVector3 normal = m_reader.ReadVec3(cVector3(0, 0, 0));
    // One test covers six numbers: a NaN or an infinity in any of them makes the sum non-finite,
    // and opposite infinities add up to NaN. Finite values so large that the sum overflows are
    // refused too.
    if (!std::isfinite(point.x + point.y + point.z + normal.x + normal.y + normal.z))
    {
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_NON_FINITE);
        return;
    }
    if (cObjEntity* e = GetEntity(id))
        e->AddDecal(point, normal);
    UNGUARD;
}

void cQVClient::ReceiveBulletShell()
{
    GUARD("cQVClient::ReceiveBulletShell");
    tBulletShellMsg m;
    if (!ReadBulletShellMsg(m_reader, &m))
        return;
    // Copies, because ClientGunExhaust may replace both. When it does, the message's speed scale
    // gives way to 1; with g_otherView set it is not asked and the message's values stand.
    cVector3 at = m.m_pos, angles = m.m_angles;
    float scale = m.m_speedScale;
    // The own casing leaves the visible gun.
    if (!g_otherView && ClientGunExhaust(m.m_owner, &at, &angles))
        scale = 1.0f;
    CreateFXGe(at, angles, scale, m.m_kind);
    UNGUARD;
}

void cQVClient::ReceiveBreak()
{
    GUARD("cQVClient::ReceiveBreak");
    tBreakMsg m;
    if (!ReadBreakMsg(m_reader, SvMsg_Break, &m))
        return;
    cObjEntity* e = GetEntity(m.m_index);
    // The kind test must come before the static_cast below, which checks nothing. An entity
    // already marked for removal is not broken.
    if (!e || !e->IsEntityKindOf("model_entity") || (e->m_flags & kEntityFlagRemove))
        return;
    const cModelData* model = static_cast<cObjEntityModel*>(e)->m_model;
    cBspModel* brushModel = model ? model->GetBspModel() : nullptr;
    if (!brushModel)
        return;
    int count = 0;
    cBspModel** pieces = nullptr;
    // Break fills in the count and the array of pieces; both the array and the pieces are then
    // handed on to StartBreakSystem and must not be used here again.
    brushModel->Break(m.m_pos, m.m_dir, &count, &pieces);
    StartBreakSystem(m.m_pos, m.m_dir, count, pieces, m.m_style);
    UNGUARD;
}

// Hands the pieces to a new break system (which takes them over); without one they are freed.
void cQVClient::StartBreakSystem(const cVector3& at, const cVector3& direction, int count,
                                 cBspModel** pieces, int style)
{
    GUARD("cQVClient::StartBreakSystem");
    cObjEntity* e = CreateEntity("fx_break_system", 1);
    if (!e)
    {
        // The pieces go before the array that holds their pointers. Pieces are deleted and the
        // array is freed, two different ways of release that must not be swapped.
        for (int i = 0; i < count; ++i)
            SDELETE(pieces[i]);
        if (pieces)
            SFREE(pieces);
        return;
    }
    // From here on the pieces belong to the break system, so nothing below may free them, even if
    // the table refuses the entity.
    static_cast<cObjFXBreakSystem*>(e)->Init(at, direction, count, pieces, style);
    AddTempOrRelease(*this, e);
    UNGUARD;
}

void cQVClient::ReceiveBreakBsp()
{
    GUARD("cQVClient::ReceiveBreakBsp");
    tBreakMsg m;
    if (!ReadBreakMsg(m_reader, SvMsg_BreakBsp, &m) || !g_world || !g_world->m_brushes)
        return;
    if (m.m_index >= g_world->m_brushCount)
    {
        CountGameMsgRefused(GAME_SIDE_CLIENT, GAME_REFUSED_BRUSH_INDEX);
        return;
    }
    tBspBrush& brush = g_world->m_brushes[m.m_index];
    // A brush with this flag vanishes without pieces or sound, but the changes to its standing bit
    // and portal below still apply.
    const bool silent = (brush.m_flags & 0x80) != 0;
    cBspModel* piece = nullptr;
    if (!silent)
    {
        // The model is made from the brush before its standing bit is cleared below, and only
        // serves as the source for Break.
        piece = SNEW cBspModel(g_world, brush);
        piece->Update();
    }
    brush.m_flags &= ~int32_t(BSP_BRUSH_STANDING);
    // A negative entry means that the brush has no portal to switch. This also runs for silent
    // brushes, so it must stay ahead of the return.
    if (g_world->m_brushPortals && g_world->m_brushPortals[m.m_index] >= 0)
        g_world->SetPortalState(g_world->m_brushPortals[m.m_index], 1);
    if (silent)
        return;
    int count = 0;
    cBspModel** pieces = nullptr;
    piece->Break(m.m_pos, m.m_dir, &count, &pieces);
    // The whole model is no longer needed once the pieces exist, and it is deleted on both ways
    // out below.
    SDELETE(piece);
    // Nothing broke off: an array may still have been allocated and is freed here, and neither a
    // break system nor the glass sound starts.
    if (count == 0)
    {
        if (pieces)
            SFREE(pieces);
        return;
    }
    StartBreakSystem(m.m_pos, m.m_dir, count, pieces, m.m_style);
    PlaySetSound(GetMaterialSoundSet(MSET_BREAK_GLASS), m.m_pos);
    UNGUARD;
}

// Casts one ray along each of the six axis directions and marks every surface reached, so a blast
// in a corner leaves several decals, each with its own random turn.
void cQVClient::BlastDecals(const cVector3& at, float length, int type)
{
    if (!g_world || !g_decalManager)
        return;
    const cVector3 rays[6] = {g_axisNegY, g_axisY, g_axisNegX, g_axisX, g_axisNegZ, g_axisZ};
    for (const cVector3& direction : rays)
    {
        tRayHit hit;
        if (!g_world->RayHit(at, direction, length, &hit, kRayMask) || hit.m_surface < 0)
            continue;
        const float d = VectorSubtract(hit.m_point, at).Length();
        // The size falls to 0 at the end of the ray. Type 1 at d = 0.5 gives 0.75, other types
        // 0.25. The formulas fit the lengths PlayFX passes, 2 for type 1 and 1 otherwise; a longer
        // ray could give a negative size.
        const float size = type == 1 ? 1.0f - d / 2.0f : (1.0f - d) / 2.0f;
        const float angle = float(rand() % 360);
        g_decalManager->AddDecal(hit.m_leaf, hit.m_surface, &hit.m_point, &hit.m_normal,
                                 kBlastDecalStyle, size, angle);
    }
}

void cQVClient::DownwardBlastDecal(const cVector3& at, float size)
{
    if (!g_world || !g_decalManager)
        return;
    tRayHit hit;
    // Starts 0.1 above the point, so that a blast lying on the floor still meets it from above;
    // the ray therefore reaches 1.9 below the point.
    const cVector3 from(at.x, at.y + 0.1f, at.z);
    if (!g_world->RayHit(from, g_axisNegY, 2.0f, &hit, kRayMask) || hit.m_surface < 0)
        return;
    const float angle = float(rand() % 360);
    g_decalManager->AddDecal(hit.m_leaf, hit.m_surface, &hit.m_point, &hit.m_normal,
                             kBlastDecalStyle, size, angle);
}

void cQVClient::ReceiveFX()
{
    GUARD("cQVClient::ReceiveFX");
    tFXMsg m;
    if (!ReadFXMsg(m_reader, &m))
        return;
    PlayFX(m.m_pos, m.m_dir, m.m_type);
    UNGUARD;
}

void cQVClient::PlayFX(const cVector3& p, const cVector3& d, int type)
{
    GUARD("cQVClient::PlayFX");
    // With the high bit set, the low seven bits name one particle system directly and the lists
    // are bypassed: 0x85 starts system 5 with burst 0.
    if (type & 0x80)
    {
        CreateFXPSSystem(p, d, 0, type & 0x7F);
        return;
    }
    static const tFXItem kT0[] = {{19, 32}, {1, 1}};
    static const tFXItem kT1[] = {{25, 3}, {29, 0}, {26, 0}, {27, 0}, {28, 0}, {30, 1}};
    static const tFXItem kT2[] = {{33, 0}, {31, 1}};
    static const tFXItem kT3[] = {{26, 0}, {27, 0}, {30, 1}, {31, 1}};
    static const tFXItem kT4[] = {{34, 0}, {12, kRandBurst}};
    static const tFXItem kT5[] = {{36, 0}, {35, 0}, {37, 0}, {38, kRandBurst}, {32, 1}};
    static const tFXItem kT6[] = {{40, 1}, {39, 0}, {30, 1}, {41, 0}, {42, 0}};
    static const tFXItem kT7[] = {{21, 32}, {23, 8}};
    static const tFXItem kT9[] = {{24, 4}, {22, 8}};
    static const tFXItem kT10[] = {{52, 3}, {53, 0}, {56, 1}, {54, 0}, {55, 0}, {57, 0}};
    static const tFXItem kT11[] = {{61, 0}, {62, 0}, {63, 1}};
    static const tFXItem kT12[] = {{64, 3}, {65, 0}, {68, 1}, {66, 0}, {67, 0}, {70, 0}, {82, 0}};
    static const tFXItem kT13[] = {{75, 3}, {76, 0}, {79, 1}, {77, 0}, {78, 0}, {81, 0}};
    struct tList
    {
        const tFXItem* m_items;
        int m_count;
    };
    // Indexed by type, with counts written by hand: a change to a list above needs its count
    // changed here. Type 8 has no list, and its count of 0 keeps the loop below from running.
    static const tList kLists[14] = {
        {kT0, 2}, {kT1, 6},     {kT2, 2}, {kT3, 4},  {kT4, 2},  {kT5, 5},  {kT6, 5},
        {kT7, 2}, {nullptr, 0}, {kT9, 2}, {kT10, 6}, {kT11, 3}, {kT12, 7}, {kT13, 6},
    };
    // Keeps the index inside kLists; the limit must follow the size of that array.
    if (type >= 14)
        return;
    const cVector3 raised(p.x, p.y + 0.5f, p.z);
    if (type == 7)
        CreateFXPool(raised, 1);
    else if (type == 9)
        CreateFXPool(raised, 2);
    const tList& list = kLists[type];
    for (int i = 0; i < list.m_count; ++i)
    {
        int burst = list.m_items[i].m_burst;
        if (burst == kRandBurst)
            burst = type == 4 ? 20 + rand() % 10 : 16 + rand() % 8;
        CreateFXPSSystem(p, d, burst, list.m_items[i].m_index);
    }
    switch (type)
    {
    case 1:
        BlastDecals(p, 2.0f, 1);
        break;
    case 2:
        BlastDecals(p, 1.0f, 2);
        break;
    case 3:
        BlastDecals(p, 1.0f, 3);
        // The blinding needs the flash to be nearer than 15, in front of the camera and in clear
        // sight.
        if (g_fxEye && g_world && FlashSeen(p, 15.0f))
            g_fxEye->DoEyeBlind(p);
        break;
    case 4:
        // Viewers nearer than 6 with a clear sight of the point get one more particle system.
        if (FlashSeen(p, 6.0f))
            CreateFXPSSystem(p, d, 1, 32);
        break;
    case 5:
        PlaySetSound(GetMaterialSoundSet(MSET_ELECTRIC), p);
        break;
    case 9:
        ClPlayHitSound(11, cVector3(p.x, p.y + 0.1f, p.z), cVector3(0, 0, 0));
        break;
    case 12:
    case 13:
        // The eye reaction depends on distance alone, without a sight test, so it also works
        // through walls. The decal below is placed at any distance.
        if (g_fxEye && CameraDistance(p) < (type == 12 ? 30.0f : 50.0f))
            g_fxEye->DoEyeHurt();
        DownwardBlastDecal(p, type == 12 ? 2.0f : 1.0f);
        break;
    default:
        break;
    }
    UNGUARD;
}

void cQVClient::ReceiveFXPool()
{
    tFXPoolMsg m;
    if (ReadFXPoolMsg(m_reader, &m))
        CreateFXPool(m.m_pos, m.m_kind);
}

void cQVClient::ReceiveParticleFX()
{
    GUARD("cQVClient::ReceiveParticleFX");
    tParticleFXMsg m;
    if (!ReadParticleFXMsg(m_reader, &m) || !m.m_hasIndex)
        return;
    // These two take the trail form, where the first vector is the target and the second the
    // start. Index 29 takes the plain form, where they are position and direction. Any other index
    // is ignored.
    if (m.m_index == 18 || m.m_index == 26)
        CreateFXPSSystem(m.m_a, m.m_b, m.m_burst, float(m.m_spawn), m.m_index);
    else if (m.m_index == 29)
        CreateFXPSSystem(m.m_a, m.m_b, m.m_burst, 29);
    UNGUARD;
}

void cQVClient::ReceiveParticleTrail()
{
    tParticleTrailMsg m;
    // The five arguments select the trail overload: m_a is the target, m_b the start, with burst
    // 5, spawn value 0.3 and system 17.
    if (ReadParticleTrailMsg(m_reader, &m))
        CreateFXPSSystem(m.m_a, m.m_b, 5, 0.3f, 17);
}

void cQVClient::InstallEffectHandlers()
{
    m_handlers[SvMsg_LightState] = Entry<OnSound<&cQVClient::ReceiveLightMsg>>;
    // The message id is a template argument, so one receiver serves two table entries and still
    // knows which message arrived.
    m_handlers[SvMsg_BulletHit] = Entry<OnEvent<&cQVClient::ReceiveBulletSurface, SvMsg_BulletHit>>;
    m_handlers[SvMsg_BulletOut] = Entry<OnEvent<&cQVClient::ReceiveBulletSurface, SvMsg_BulletOut>>;
    m_handlers[SvMsg_BulletHitEnt] =
        Entry<OnEvent<&cQVClient::ReceiveBulletEntity, SvMsg_BulletHitEnt>>;
    m_handlers[SvMsg_BulletOutEnt] =
        Entry<OnEvent<&cQVClient::ReceiveBulletEntity, SvMsg_BulletOutEnt>>;
    m_handlers[SvMsg_BulletShell] = Entry<OnSound<&cQVClient::ReceiveBulletShell>>;
    m_handlers[SvMsg_Break] = Entry<OnSound<&cQVClient::ReceiveBreak>>;
    m_handlers[SvMsg_BreakBsp] = Entry<OnSound<&cQVClient::ReceiveBreakBsp>>;
    m_handlers[SvMsg_FX] = Entry<OnSound<&cQVClient::ReceiveFX>>;
    m_handlers[SvMsg_FXPool] = Entry<OnSound<&cQVClient::ReceiveFXPool>>;
    m_handlers[SvMsg_ParticleFX] = Entry<OnSound<&cQVClient::ReceiveParticleFX>>;
    m_handlers[SvMsg_ParticleTrail] = Entry<OnSound<&cQVClient::ReceiveParticleTrail>>;
    // These hooks let effect code reach the client without calling it directly.
    g_fxClientServices.PlaySplashSound = FXPlaySplashSound;
    g_fxClientServices.PlayFleshHitSound = FXPlayFleshHitSound;
    g_fxClientServices.BulletImpact = FXBulletImpact;
    g_fxClientServices.LineSprite = FXLineSprite;
}
