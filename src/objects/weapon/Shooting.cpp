/*
 * Traces bullets, knife strikes and blasts through the level and turns what they meet into damage,
 * pushes, client effects, broken brushes and character statistics. Both rayhit functions branch on
 * the kind of the level's first hit and, for an entity, repeat the test against the entity itself
 * before hurting it. A bullet carries its remaining speed from segment to segment, and that speed
 * decides its damage, what it passes through and when it ends. SphericalDamage gathers its
 * victims, hurts them one by one and then breaks brushes; its lists share one stack because
 * hurting a victim can start another blast. Each of the three holds a cShootScope while it queries
 * the level.
 */
#include "objects/weapon/Shooting.h"

#include "entity/ObjEntity.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/math/MathUtil.h"
#include "fx/GameSettings.h"
#include "fx/Material.h"
#include "objects/EntityServer.h"
#include "objects/character/Character.h"
#include "objects/level/ObjEntityModel.h"
#include "objects/weapon/EntityWeapon.h"
#include "physics/PhysLevel.h"
#include "platform/Crt.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "world/bsp/BspTree.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Flight time of each segment; the index stays on the last entry, whose 0 ends the ray.
constexpr float kSegmentTimes[5] = {0.05f, 0.1f, 0.15f, 0.7f, 0.0f};
// The segment index advances on each pass, hit or miss, so the fifth pass gets time 0 and ends the
// ray: with the table above a ray makes at most four traces, and this bound just caps the loop.
constexpr int kMaxSegments = 8;
// A segment of this length or less ends the ray, which is how the closing 0 of the table works.
// The first segment is tested too: a speed of 180 gives 180 * 0.05 = 9 units, so that bullet is
// not traced at all.
constexpr float kShortestSegment = 10.0f;
// At or below this remaining speed a bullet is spent: the loop stops, and a body or wall it has
// just entered gets no exit effect.
constexpr float kStopSpeed = 60.0f;
constexpr float kDropPerSecond = 20.0f;
constexpr float kEntityRayLength = 250.0f;
// Measured along the ray from entry to exit, so a slanting shot can find a thin wall too thick.
constexpr float kThickestWall = 1.0f;
constexpr int kGlassSurface = 3;
constexpr int kBreakableBrush = 0x01;
constexpr int kStandingBrush = 0x40;
constexpr uint16_t kPropBleeds = 0x40;
constexpr uint8_t kKnifeFlags = 0x40;

// The victims of the blasts under way. A victim's death may set off another blast inside this
// one, so each call keeps its own list: the sphere query fills one shared table (nothing can
// blast during a query), and the call moves what it found onto a stack where it stays until the
// call ends, above the lists of the blasts it is nested in. The stack stays packed (a chain of
// charges finds a few victims per level, not a 4 KB table each) and is kept from chain to chain.
class cBlastVictims
{
public:
    // The height of the stack on entry is where this call's list begins. If the outer blast kept 3
    // victims from base 0, a nested one starts at base 3 and cannot overwrite them.
    cBlastVictims() : m_base(s_stack.size()) {}
    // Cuts the stack back to its height on entry. This relies on lists ending in the reverse order
    // of their creation, which local variables ensure; copying is deleted because a copy would cut
    // the stack a second time.
    ~cBlastVictims() { s_stack.resize(m_base); }
    cBlastVictims(const cBlastVictims&) = delete;
    cBlastVictims& operator=(const cBlastVictims&) = delete;

    // The table the sphere query fills (kBlastCapacity entries).
    static tEntityInSphere* QueryTable()
    {
        // Allocated by the first blast and then reused. Its contents last until the next query, so
        // they must be kept before a victim is touched.
        if (!s_query)
            s_query = std::make_unique<tEntityInSphere[]>(kBlastCapacity);
        return s_query.get();
    }
    // Keeps the first `count` entries of the query table as this call's list.
    void Keep(int count) { s_stack.insert(s_stack.end(), s_query.get(), s_query.get() + count); }
    // By value: a nested blast may grow the stack and move it.
    tEntityInSphere operator[](int i) const { return s_stack[m_base + size_t(i)]; }

private:
    static inline std::unique_ptr<tEntityInSphere[]> s_query;
    // Shared without a lock, so blasts have to run on one thread.
    static inline std::vector<tEntityInSphere> s_stack;
    size_t m_base;
};

cVector3 Along(const cVector3& p, const cVector3& d, float t)
{
    return cVector3(p.x + d.x * t, p.y + d.y * t, p.z + d.z * t);
}

float Distance(const cVector3& a, const cVector3& b)
{
    return VectorSubtract(a, b).Length();
}

// The shader slot of a level surface, -1 when there is none.
int SurfaceShader(int surface)
{
    if (!g_world || surface < 0 || surface >= g_world->m_surfaceCount)
        return -1;
    // Two steps: the surface holds an index into the level's own shader table, and that entry
    // holds the slot the shader manager understands. Both indices are checked, so a bad surface
    // gives -1.
    const int shader = g_world->m_surfaces[surface].m_shader;
    if (shader < 0 || shader >= g_world->m_shaderCount)
        return -1;
    return g_world->m_shaders[shader].m_index;
}

// The surface type (material number) of a shader slot; outside 0 to 31 it counts as 1.
int ShaderMaterial(int slot, bool* exists = nullptr)
{
    // A missing shader also yields material 1, so callers that must tell a real 1 from the
    // fallback pass `exists`.
    const cShader* shader = (shaderManager && slot >= 0) ? shaderManager->GetShader(slot) : nullptr;
    if (exists)
        *exists = shader != nullptr;
    const int material = shader ? shader->m_nMaterial : 1;
    return (material < 0 || material >= kMaterialCount) ? 1 : material;
}

cObjCharacter* AsCharacter(cObjEntity* entity)
{
    return entity && entity->IsEntityKindOf("obj_character") ? dynamic_cast<cObjCharacter*>(entity)
                                                             : nullptr;
}

// Breaks a glass pane or a blasted brush: the clients' message, the standing flag, the portal.
void BreakBrush(int brush, const cVector3& point, const cVector3& direction, uint8_t style)
{
    // Callers may pass an unchecked brush index; one out of range changes nothing and sends
    // nothing.
    if (!g_world || brush < 0 || brush >= g_world->m_brushCount)
        return;
    if (g_entityServer)
        g_entityServer->SendBreakBsp(uint16_t(brush), point, direction, style);
    g_world->m_brushes[brush].m_flags &= ~kStandingBrush;
    // A brush may close a portal; -1 means it has none. The portal is opened here because the
    // broken brush no longer blocks it.
    const int portal = g_world->m_brushPortals ? g_world->m_brushPortals[brush] : -1;
    if (portal != -1)
        g_world->SetPortalState(portal, 1);
}

// A pane struck by a bullet (one in three) or a knife (one in five); 1 when it broke.
bool TryBreakGlass(const tRayHit& in, const cVector3& direction, int oneIn)
{
    const int brush = in.m_brush;
    // The roll comes before the brush is checked, and `oneIn` must not be 0 because it is the
    // divisor. A false result covers both a failed roll and a brush that cannot break; the bullet
    // code then treats the pane as a wall.
    if (rand() % oneIn != 0)
        return false;
    if (!g_world || brush < 0 || brush >= g_world->m_brushCount ||
        !(g_world->m_brushes[brush].m_flags & kBreakableBrush))
        return false;
    BreakBrush(brush, in.m_point, direction, 0);
    ActivatePhysObjectsInLeaf(g_world, in.m_leaf);
    return true;
}

// The liquid crossing of a content hit: the splash effect; 1 when the record crossed liquid.
bool LiquidHit(const tRayHit& in)
{
    // Content 1 on either side counts, so entering and leaving the liquid both splash.
    if (in.m_contentBefore != 1 && in.m_contentAfter != 1)
        return false;
    if (g_entityServer)
        g_entityServer->SendFX(in.m_point, cVector3(-90.0f, 0.0f, 0.0f), 9);
    return true;
}

// Blood where the victim bleeds, when the violence setting allows it.
void Bleed(cObjEntity* victim, const cVector3& point, const cVector3& direction)
{
    // The direction is negated so that the effect faces back towards where the blow came from.
    if (g_gameSettings.bloodWounds && g_entityServer)
        g_entityServer->SendFX(point, VectorNegate(direction), 0);
    (void)victim;
}

// Packs the surface id into the high 16 bits and the brush id into the low ones: 2 and 5 give 2 *
// 65536 + 5 = 131077. The sum is made in 64 bits so that a large id cannot overflow a signed int
// before the cast.
uint32_t PackedIds(const tRayHit& hit)
{
    // The entity's ray test keeps its two part ids in the surface and brush fields.
    return uint32_t(int64_t(hit.m_surface) * 65536 + hit.m_brush);
}

// Reads a console variable's current value on each call, so a change applies to the next hit. An
// unknown name, a missing address or another type gives the fallback; a zero or negative value is
// returned as it is, and the caller has to check it.
float DivisorOf(const char* name, float fallback)
{
    if (!g_console)
        return fallback;
    tConsCell* cell = g_console->FindVar(name);
    if (!cell || !cell->m_address)
        return fallback;
    if (cell->m_type == CONSOLE_FLOAT)
        return *static_cast<const float*>(cell->m_address);
    if (cell->m_type == CONSOLE_INT || cell->m_type == CONSOLE_DWORD)
        return float(*static_cast<const int32_t*>(cell->m_address));
    return fallback;
}
} // namespace

cShootScope::cShootScope()
{
    BspQueryLogin(kShootQueryCategory);
}

cShootScope::~cShootScope()
{
    // Logs out only when the shooting category is still the current one. Otherwise some query
    // inside the scope left its own login in place, and that is logged and left untouched.
    const int current = GetBspQueryCategory();
    if (current != kShootQueryCategory)
        LogPrintf(0, "invalid logout attempted by %s; current login %s !!!\n",
                  GetBspQueryCategoryName(kShootQueryCategory), GetBspQueryCategoryName(current));
    else
        BspQueryLogout(kShootQueryCategory);
}

cMatrix3 ShotAnglesToMatrix(const cVector3& angles)
{
    // The same rotation the entities' own angles make.
    return EntityAnglesToMatrix(angles);
}

cVector3 ShotAnglesToForward(const cVector3& angles)
{
    // Row 2 of the rotation is the forward axis, which the knife uses to tell which way a victim
    // faces.
    return ShotAnglesToMatrix(angles).GetRow(2);
}

int BodyZoneOfHitType(int hitType)
{
    // Folds hit types 5 to 8 into zone 2 and 9 to 12 into zone 3, so 7 becomes 2 and 10 becomes 3.
    // Other values, including -1 for no type, pass through unchanged.
    if (hitType >= 5 && hitType <= 8)
        return 2;
    if (hitType >= 9 && hitType <= 12)
        return 3;
    return hitType;
}

float DivideByDifficulty(cObjEntity* victim, float damage)
{
    // Damage is scaled only in game kind 1, and below only for players and agents; other victims
    // take it in full.
    if (!g_entityServer || !victim || g_entityServer->GetGameKind() != 1)
        return damage;
    if (!victim->IsEntityKindOf("obj_player") && !victim->IsEntityKindOf("obj_agent"))
        return damage;
    // A smaller divisor means a harder game. With the fallbacks, 100 damage becomes 5 at
    // difficulty 1, about 14.3 at 2 and about 33.3 at 3.
    float divisor = 0.0f;
    switch (g_entityServer->GetDifficulty())
    {
    case 1:
        divisor = DivisorOf("aiPlayerDamageE", 20.0f);
        break;
    case 2:
        divisor = DivisorOf("aiPlayerDamageM", 7.0f);
        break;
    case 3:
        divisor = DivisorOf("aiPlayerDamageH", 3.0f);
        break;
    default:
        return damage;
    }
    // Written as a negation so that NaN is refused along with zero and negative values. The
    // message appears once per run, as this can be reached on each hit.
    if (!(divisor > 0.0f))
    {
        static bool s_logged = false;
        if (!s_logged)
            LogPrintf(0, "player damage divisor %g ignored\n", double(divisor));
        s_logged = true;
        return damage;
    }
    return damage / divisor;
}

// Tilts `aim` by `deviation` degrees, in the direction around it that `roll` picks. `aim` must
// have unit length; the result then has it too. With aim (0, 0, 1), deviation 1 and roll 0 the
// result is about (-0.017, 0, 1).
cVector3 SpreadDirection(const cVector3& aim, float deviation, float roll)
{
    cVector3 u = CrossProduct(aim, cVector3(0.0f, 1.0f, 0.0f));
    // An aim straight up or down is parallel to the y axis, so the first cross product vanishes
    // and could not be normalized; the x axis takes its place.
    if (u.Length() < 1e-6f)
        u = CrossProduct(aim, cVector3(1.0f, 0.0f, 0.0f));
    u.Normalize();
    cVector3 v = CrossProduct(aim, u);
    v.Normalize();
    const float d = deviation * kDegToRad, r = roll * kDegToRad;
    const float sd = sinf(d), cd = cosf(d), sr = sinf(r), cr = cosf(r);
    return cVector3(cd * aim.x + sd * (cr * u.x + sr * v.x),
                    cd * aim.y + sd * (cr * u.y + sr * v.y),
                    cd * aim.z + sd * (cr * u.z + sr * v.z));
}

// ---------------------------------------------------------------------------------------------
// Bullets.

void rayhit(cVector3& origin, cVector3& direction, float speed, float spread, int rays,
            cObjEntity* weapon, cObjEntity* shooter, float power, float friction)
{
    GUARD("rayhit");
    cShootScope scope;
    // Both vectors are references: the caller's origin ends up 0.001 higher after each call, and
    // its direction is normalized in place below.
    origin.y += 0.001f;
    if (!g_entityServer || !g_world)
        return;
    // Divides the loss of speed in walls, so a power of 2 halves it. Zero or less counts as 1,
    // which also avoids a division by zero.
    const float X = power > 0.0f ? power : 1.0f;
    direction.Normalize();
    uint8_t flags = 2;
    if (weapon && weapon->IsEntityKindOf("weapon_entity"))
        if (cObjEntityWeapon* w = dynamic_cast<cObjEntityWeapon*>(weapon); w && w->HasTraces())
            flags = 6;
    cObjCharacter* shooterCharacter = AsCharacter(shooter);
    // Counts rays, not trigger pulls: a shot of nine pellets adds nine. Hits are counted per ray
    // as well, at most one each.
    if (shooterCharacter)
        shooterCharacter->m_nShotsFired += rays;

    for (int ray = 0; ray < rays; ++ray)
    {
        cVector3 o = origin;
        cVector3 dir = direction;
        if (spread != 0.0f)
        {
            // The remainder keeps the deviation below half the spread, since the spread is the
            // full angle of the cone: 0.8 gives less than 0.4 degrees to either side.
            const float deviation = fmodf(0.01f * float(rand()), spread / 2.0f);
            const float roll = fmodf(0.01f * float(rand()), 360.0f);
            dir = SpreadDirection(direction, deviation, roll);
        }
        // Bit 0 is set once this ray has gone through a body that bleeds and goes out with its
        // later hit messages. It is cleared here so that one pellet's blood does not mark the
        // next.
        flags &= ~1;
        bool characterHit = false;
        // H is the speed left, lowered by friction, bodies and walls; `speed` stays the nominal
        // value that sets the segment lengths and the range.
        float H = speed, travelled = 0.0f;
        int index = 0;
        for (int segment = 0; H > kStopSpeed && segment < kMaxSegments; ++segment)
        {
            // A speed of 600 gives segments of 30, 60, 90 and 420 units, 600 in all. The nominal
            // speed is used, so a slowed bullet does not get shorter segments.
            const float length = speed * kSegmentTimes[index];
            if (length <= kShortestSegment)
                break;
            if (index < 4)
                ++index;
            tRayHit in{}, out{};
            in.m_kind = out.m_kind = -1;
            const int hit = g_world->RayHit2(o, dir, length, &in, &out, kShootRayMask);
            if (!hit || in.m_kind == -1)
            {
                travelled += length;
                o = Along(o, dir, length);
                H -= length * friction;
                cVector3 velocity = VectorScale(dir, H);
                // The index has already moved on, so this is the time of the segment about to be
                // flown. After the first segment it is 0.1, which takes 2 off the vertical speed;
                // at H = 500 the path tilts by 2 / 500.
                velocity.y -= kSegmentTimes[index] * kDropPerSecond;
                dir = velocity;
                dir.Normalize();
            }
            else if (in.m_kind == 2)
                break; // sky: the bullet leaves the level unseen
            else
            {
                const float entry = Distance(in.m_point, o);
                travelled += entry;
                H -= entry * friction;
                bool wall = false;
                switch (in.m_kind)
                {
                case 1:
                {
                    if (in.m_surface < 0 || in.m_leaf < 0)
                        break;
                    const int shader = SurfaceShader(in.m_surface);
                    if (shader < 0)
                        return; // a surface without shader ends every remaining ray too
                    // Only glass gets the roll. A pane that breaks lets the bullet on with no loss
                    // of speed beyond friction, starting 0.4 further; one that holds is handled as
                    // a wall.
                    if (ShaderMaterial(shader) == kGlassSurface && TryBreakGlass(in, dir, 3))
                        o = Along(in.m_point, dir, 0.4f);
                    else
                        wall = true;
                    break;
                }
                case 0:
                    wall = true;
                    break;
                case 3:
                    if (LiquidHit(in))
                        o = Along(in.m_point, dir, 0.1f);
                    break;
                case 6:
                {
                    cObjEntity* entity = in.m_entity;
                    if (!entity)
                    {
                        LogPrintf(0, "in.hitEnt!=NULL\n");
                        o = Along(in.m_point, dir, 1.0f);
                        break;
                    }
                    tRayHit A{}, B{};
                    A.m_kind = B.m_kind = -1;
                    float thickness = 0.0f;
                    int hitType = -1;
                    // The level's hit names the entity; this longer ray against the entity itself
                    // finds the part struck, the exit and the thickness. If it misses, the bullet
                    // goes on 1 unit past the level's hit point and harms nobody.
                    if (!entity->RayHit(o, Along(o, dir, kEntityRayLength), &A, &B, &thickness,
                                        &hitType))
                    {
                        o = Along(in.m_point, dir, 1.0f);
                        break;
                    }
                    entity->OnHit(weapon, A.m_point, dir);
                    entity->Impulse(A.m_point, dir, 1.0f);
                    // A shooter's own body receives the hit call and the push above, but no
                    // damage, and it takes no speed from the bullet.
                    if (weapon && entity != shooter)
                    {
                        entity->SetLastHitType(hitType);
                        const int zone = BodyZoneOfHitType(hitType);
                        // Damage is taken from the speed on arrival, so it must be computed before
                        // the body's loss is subtracted from H.
                        float damage =
                            weapon->GetInflictedDamageAmount(zone, entity->GetArmor(), H);
                        int material = 1;
                        if (A.m_surface >= 0 && (entity->m_properties & 0x02))
                        {
                            bool exists = false;
                            const int m = ShaderMaterial(SurfaceShader(A.m_surface), &exists);
                            if (exists)
                                material = m;
                        }
                        // The loss is a fraction of the current speed: 0.3 at H = 500 leaves 350
                        // for whatever stands behind.
                        const float loss = weapon->GetSpeedLoss(zone, material, 0, H, thickness);
                        H -= loss * H;
                        damage = DivideByDifficulty(entity, damage);
                        cObjCharacter* victim = AsCharacter(entity);
                        entity->Hurt(damage, weapon, shooter, A.m_point, dir,
                                     weapon->GetInflictedDamageType());
                        // One hit per ray at most: a bullet that passes through two characters
                        // counts for the first alone, for shooter and victim alike, though both
                        // are hurt.
                        if (victim && !characterHit)
                        {
                            if (shooterCharacter)
                                ++shooterCharacter->m_nHits;
                            ++victim->m_nHitsTaken;
                            characterHit = true;
                        }
                        if (A.m_kind == 6)
                            entity->SendBulletHitEnt(PackedIds(A), A.m_localPoint, o, flags);
                        if (H > kStopSpeed && B.m_kind == 6)
                            entity->SendBulletOutEnt(PackedIds(B), B.m_localPoint, o, flags);
                        if (entity->m_properties & kPropBleeds)
                        {
                            Bleed(entity, A.m_point, dir);
                            flags |= 1;
                        }
                    }
                    // The next trace starts just beyond the exit so that it does not meet the same
                    // body again; without an exit point it starts 1 unit past the entry.
                    o = B.m_kind == 6 ? Along(B.m_point, dir, 0.008f) : Along(A.m_point, dir, 1.0f);
                    break;
                }
                default:
                    break;
                }
                if (wall)
                {
                    g_entityServer->SendBulletHit(in.m_surface, in.m_point, o, flags);
                    // Without a separate exit surface there is no thickness to measure, so the
                    // bullet moves 0.1 past the surface and keeps its speed.
                    if (out.m_kind == -1 || out.m_surface == in.m_surface)
                        o = Along(in.m_point, dir, 0.1f);
                    else
                    {
                        const float t = Distance(out.m_point, in.m_point);
                        const int shader = SurfaceShader(in.m_surface);
                        if (t > kThickestWall || shader < 0)
                            H = 0.0f;
                        else
                        {
                            const float r = g_materials[ShaderMaterial(shader)].fPenetration;
                            // Loss per unit of thickness: with fPenetration 400, power 2 and a
                            // wall of 0.5, H drops by 400 / 2 * 0.5 = 100.
                            H -= (r / X) * t;
                            if (H < 0.0f)
                                H = 0.0f;
                        }
                        if (H > kStopSpeed)
                        {
                            g_entityServer->SendBulletOut(out.m_surface, out.m_point, o, flags);
                            o = Along(out.m_point, dir, 0.1f);
                        }
                    }
                }
            }
            // Misses add the whole segment to `travelled` and hits add the distance to the entry
            // point; the thickness passed through is not counted.
            if (H <= 0.0f || travelled > speed)
                break;
            if (H < kStopSpeed)
                H = 0.0f;
        }
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The knife.

void rayhit(const cVector3& origin, const cVector3& direction, cObjEntity* weapon,
            cObjEntity* attacker)
{
    GUARD("rayhit");
    cShootScope scope;
    if (!g_entityServer || !g_world)
        return;
    cObjEntityWeapon* knife = dynamic_cast<cObjEntityWeapon*>(weapon);
    // A weapon that is null or of another class reaches 1 unit.
    const float reach = knife ? knife->GetEffectiveRange() : 1.0f;
    tRayHit in{};
    in.m_kind = -1;
    if (!g_world->RayHit(origin, direction, reach, &in, kShootRayMask) || in.m_kind == -1)
        return;
    // One reach back from the point struck, so it lies at the origin or behind it; the clients get
    // it as the start of the blow.
    const cVector3 back = Along(in.m_point, direction, -reach);
    switch (in.m_kind)
    {
    case 0:
        g_entityServer->SendBulletHit(in.m_surface, in.m_point, back, kKnifeFlags);
        break;
    case 1:
    {
        if (in.m_surface < 0 || in.m_leaf < 0)
            break;
        const int shader = SurfaceShader(in.m_surface);
        if (shader < 0)
            return;
        if (ShaderMaterial(shader) == kGlassSurface)
            TryBreakGlass(in, direction, 5);
        else
            g_entityServer->SendBulletHit(in.m_surface, in.m_point, back, kKnifeFlags);
        break;
    }
    case 3:
        LiquidHit(in);
        break;
    case 6:
    {
        cObjEntity* entity = in.m_entity;
        if (!entity)
        {
            LogPrintf(0, "in.hitEnt!=NULL\n");
            break;
        }
        tRayHit A{}, B{};
        A.m_kind = B.m_kind = -1;
        float thickness = 0.0f;
        int hitType = -1;
        if (!entity->RayHit(origin, Along(origin, direction, reach), &A, &B, &thickness, &hitType))
            break;
        // The push comes first, so an entity that is the attacker, or is struck without a weapon,
        // is still moved but not hurt.
        entity->Impulse(A.m_point, direction, 1.0f);
        if (!weapon || entity == attacker)
            break;
        entity->SetLastHitType(hitType);
        const int zone = BodyZoneOfHitType(hitType);
        float damage = weapon->GetInflictedDamageAmount(zone, entity->GetArmor(), 0.0f);
        // Beyond the near part of the reach the blow does half. For a reach of 1.3 the limit is
        // (1.3 - 0.3) / 2 + 0.3 = 0.8, so 100 damage at distance 1.0 becomes 50.
        if (Distance(A.m_point, origin) > (reach - 0.3f) / 2.0f + 0.3f)
            damage *= 0.5f;
        damage = DivideByDifficulty(entity, damage);

        cObjCharacter* victim = AsCharacter(entity);
        // These defaults stand for a victim that is not a character; with them both branches below
        // give 0.65.
        bool still = false, running = true;
        if (victim)
        {
            const int state = victim->GetMoveState();
            still = state == 1 || state == 11;
            running =
                state == 4 || state == 5 || state == 8 || state == 9 || state == 13 || state == 15;
        }
        if (attacker)
        {
            bool attackerRunning = true;
            if (cObjCharacter* a = AsCharacter(attacker))
            {
                const int state = a->GetMoveState();
                attackerRunning = state == 4 || state == 5 || state == 8 || state == 9;
            }
            const cVector3 backward = VectorNegate(ShotAnglesToForward(entity->m_angle));
            // The blow goes against the victim's facing, within 60 degrees, so it comes from the
            // front: 0.9 for a victim in state 1 or 11, else 0.65. From the side or behind it
            // keeps full damage unless attacker or victim is in one of the running states.
            if (DotProduct(direction, backward) > 0.5f)
                damage *= still ? 0.9f : 0.65f;
            else if (attackerRunning || running)
                damage *= 0.65f;
        }
        else
            damage *= 0.65f;
        entity->Hurt(damage, weapon, attacker, A.m_point, direction,
                     weapon->GetInflictedDamageType());
        if (A.m_kind == 6)
            entity->SendBulletHitEnt(PackedIds(A), A.m_localPoint, origin, kKnifeFlags);
        if (entity->m_properties & kPropBleeds)
            Bleed(entity, A.m_point, direction);
        break;
    }
    default:
        break;
    }
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// Blasts.

// The breakable brushes in the cube of half the blast's radius. Out of line: its table would
// otherwise widen SphericalDamage's frame, which a chain of charges stacks once per charge.
__attribute__((noinline)) static void BreakBlastBrushes(const cVector3& centre, float radius)
{
    GUARD("BreakBlastBrushes");
    if (g_world)
    {
        tAABB box;
        // Half of the radius each way: a radius of 10 breaks brushes in a cube 10 units wide, well
        // inside the sphere that hurts entities.
        const float h = radius * 0.5f;
        box.m_min.Set(centre.x - h, centre.y - h, centre.z - h);
        box.m_max.Set(centre.x + h, centre.y + h, centre.z + h);
        int brushes[kBlastBrushCapacity];
        // Carries the capacity in and the count out. The count is clamped afterwards so that the
        // loop stays within the table.
        int found2 = kBlastBrushCapacity;
        g_world->BreakableInBound(&box, brushes, &found2);
        if (found2 > kBlastBrushCapacity)
            found2 = kBlastBrushCapacity;
        for (int i = 0; i < found2; ++i)
        {
            const int brush = brushes[i];
            if (brush < 0 || brush >= g_world->m_brushCount)
                continue;
            const tAABB& b = g_world->m_brushes[brush].m_bounds;
            const cVector3 middle((b.m_min.x + b.m_max.x) * 0.5f, (b.m_min.y + b.m_max.y) * 0.5f,
                                  (b.m_min.z + b.m_max.z) * 0.5f);
            cVector3 dir = VectorSubtract(middle, centre);
            dir.Normalize();
            BreakBrush(brush, middle, dir, 4);
        }
    }
    UNGUARD;
}

void SphericalDamage(float x, float y, float z, float radius, float damagePerUnit,
                     cObjEntity* source, cObjEntity* attacker, int lineOfSight)
{
    GUARD("SphericalDamage");
    cShootScope scope;
    cObjCharacter* credited = AsCharacter(attacker);
    if (credited)
        ++credited->m_nExplosivesUsed;
    const cVector3 centre(x, y, z);
    cBlastVictims found;
    int count = 0;
    if (source)
    {
        tEntityInSphere* table = cBlastVictims::QueryTable();
        count = lineOfSight
                    ? source->RetEntitiesInSphere2(centre, table, kBlastCapacity, radius, g_world)
                    : source->RetEntitiesInSphere(centre, table, kBlastCapacity, radius, g_world);
    }
    // Bounds the count before Keep copies that many entries. Without a source it is 0, and the
    // blast just breaks brushes.
    count = std::max(0, std::min(count, kBlastCapacity));
    found.Keep(count);
    const cVector3 sourcePos = source ? source->m_pos : centre;
    for (int i = 0; i < count; ++i)
    {
        const tEntityInSphere hit = found[i];
        cObjEntity* entity = hit.m_entity;
        if (!entity || entity == source)
            continue;
        const cVector3 offset = VectorSubtract(entity->m_pos, sourcePos);
        cVector3 dir = offset;
        dir.Normalize();
        entity->OnHit(source, sourcePos, dir);
        // The push fades with distance: 20 at the source itself, 4 at 4 units.
        entity->Impulse(entity->m_pos, dir, 20.0f / (offset.Length() + 1.0f));
        // Only characters count for the kill credit; the cast alone tells them.
        cObjCharacter* victim = credited ? dynamic_cast<cObjCharacter*>(entity) : nullptr;
        // Health is compared before and after Hurt so that a body already dead when the blast
        // reaches it earns no kill.
        const bool aliveBefore = victim && victim->m_health > 0.0f;
        // Falls off linearly to 0 at the edge: with radius 10, squared distance 36 and 25 per
        // unit, the damage is (10 - 6) * 25 = 100.
        entity->Hurt((radius - sqrtf(hit.m_dist2)) * damagePerUnit, source, attacker, entity->m_pos,
                     offset, 1);
        if ((entity->m_properties & kPropBleeds) && g_entityServer)
            g_entityServer->SendFX(entity->m_pos, VectorNegate(offset), 0);
        if (credited && aliveBefore && victim->m_health <= 0.0f)
            ++credited->m_nExplosivesKills;
    }
    BreakBlastBrushes(centre, radius);
    UNGUARD;
}

void SphericalBlind(float, float, float, float, cObjEntity*) {}
