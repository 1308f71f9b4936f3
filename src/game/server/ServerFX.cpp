// cQVServer's effect senders: shots, impacts, explosions, breaks, casings, particle effects and
// trails, each appended to the frame's broadcast. The active multiplayer game may switch bullet
// impacts and empty shells off; single player always sends them.
#include "foundation/debug/Guard.h"
#include "game/GameMessages.h"
#include "game/server/QVServer.h"
#include "objects/GameData.h"
#include "objects/level/GameRules.h"

namespace
{
// Kind of the heard sound of a bullet meeting or leaving a surface.
constexpr int kImpactSoundKind = 8;
} // namespace

// Without a rules object, or when GetMPGT() gives null, the answer is true; only a multiplayer
// game whose m_bulletImpactFx is 0 hides impacts. SendBulletSurface and SendBulletEntity both ask
// here before they write.
bool cQVServer::BulletImpactsShown() const
{
    const tMPGameType* game = m_gameRules ? m_gameRules->GetMPGT() : nullptr;
    return !game || game->m_bulletImpactFx != 0;
}

void cQVServer::SendFX(const cVector3& pos, const cVector3& dir, uint8_t type)
{
    cGameMsgWriter out(m_broadcast);
    WriteFXMsg(out, {pos, dir, type});
}

void cQVServer::SendFXPool(const cVector3& pos, uint8_t kind)
{
    cGameMsgWriter out(m_broadcast);
    WriteFXPoolMsg(out, {pos, kind});
}

// Shares WriteBreakMsg and its field order with SendBreakBsp; only the message id tells whether
// the 16-bit index is an entity or a brush, so a change to the layout touches both.
void cQVServer::SendBreak(uint16_t entity, const cVector3& pos, const cVector3& dir, uint8_t style)
{
    cGameMsgWriter out(m_broadcast);
    WriteBreakMsg(out, SvMsg_Break, {entity, pos, dir, style});
}

void cQVServer::SendBreakBsp(uint16_t brush, const cVector3& pos, const cVector3& dir,
                             uint8_t style)
{
    cGameMsgWriter out(m_broadcast);
    WriteBreakMsg(out, SvMsg_BreakBsp, {brush, pos, dir, style});
}

// Common path of SendBulletHit and SendBulletOut, which differ only in the id they pass. An index
// out of range drops the whole event, sound included, while hidden impacts drop only the message.
void cQVServer::SendBulletSurface(eGameMessageId id, int surface, const cVector3& point,
                                  const cVector3& source, uint8_t flags)
{
    GUARD("cQVServer::SendBulletSurface");
    // The index travels as uint16_t, so it must be checked before the cast: -1 would otherwise go
    // out as 65535 and 65536 as 0.
    if (surface < 0 || surface > 0xFFFF)
        return;
    // The AI hears the impact whether or not the clients see it.
    AddSoundEvent(kImpactSoundKind, point, -1, 0);
    if (!BulletImpactsShown())
        return;
    cGameMsgWriter out(m_broadcast);
    WriteBulletSurfaceMsg(out, id, {uint16_t(surface), point, source, flags});
    UNGUARD;
}

void cQVServer::SendBulletHit(int surface, const cVector3& point, const cVector3& source,
                              uint8_t flags)
{
    SendBulletSurface(SvMsg_BulletHit, surface, point, source, flags);
}

void cQVServer::SendBulletOut(int surface, const cVector3& point, const cVector3& source,
                              uint8_t flags)
{
    SendBulletSurface(SvMsg_BulletOut, surface, point, source, flags);
}

// Common path of SendBulletHitEnt and SendBulletOutEnt. Unlike SendBulletSurface it adds no sound
// event, so a refused index or hidden impacts leave no trace at all, and both tests can share one
// return.
void cQVServer::SendBulletEntity(eGameMessageId id, int entity, uint32_t detail,
                                 const cVector3& point, const cVector3& second, uint8_t flags)
{
    if (entity < 0 || entity > 0xFFFF || !BulletImpactsShown())
        return;
    cGameMsgWriter out(m_broadcast);
    WriteBulletEntityMsg(out, id, {uint16_t(entity), detail, point, second, flags});
}

void cQVServer::SendBulletHitEnt(int entity, uint32_t detail, const cVector3& point,
                                 const cVector3& second, uint8_t flags)
{
    SendBulletEntity(SvMsg_BulletHitEnt, entity, detail, point, second, flags);
}

void cQVServer::SendBulletOutEnt(int entity, uint32_t detail, const cVector3& point,
                                 const cVector3& second, uint8_t flags)
{
    SendBulletEntity(SvMsg_BulletOutEnt, entity, detail, point, second, flags);
}

void cQVServer::SendParticleTrail(const cVector3& a, const cVector3& b, uint8_t kind)
{
    cGameMsgWriter out(m_broadcast);
    WriteParticleTrailMsg(out, {a, b, kind});
}

void cQVServer::SendParticleFX(const cVector3& a, const cVector3& b, uint8_t burst, uint32_t spawn,
                               uint8_t index)
{
    tParticleFXMsg m;
    m.m_a = a;
    m.m_b = b;
    m.m_burst = burst;
    m.m_spawn = spawn;
    m.m_index = index;
    cGameMsgWriter out(m_broadcast);
    WriteParticleFXMsg(out, m);
}

// Short form with a spawn value of 0. The fourth argument here is the index, while in the
// five-argument form the fourth is the spawn value and the index comes last.
void cQVServer::SendParticleFX(const cVector3& a, const cVector3& b, uint8_t burst, uint8_t index)
{
    SendParticleFX(a, b, burst, 0, index);
}

void cQVServer::SendBulletShell(const cVector3& pos, const cVector3& angles, float speedScale,
                                uint8_t kind, uint16_t owner)
{
    // Same null handling as BulletImpactsShown, but a separate switch: a game can hide shells and
    // still show impacts, or the reverse.
    const tMPGameType* game = m_gameRules ? m_gameRules->GetMPGT() : nullptr;
    if (game && game->m_emptyShells == 0)
        return;
    cGameMsgWriter out(m_broadcast);
    WriteBulletShellMsg(out, {pos, angles, speedScale, kind, owner});
}
