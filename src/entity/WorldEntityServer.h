#pragma once
// tWorldEntityServer: what the level's logic entities (triggers, break triggers, objectives,
// sound sources, world properties, explosions) ask of the game server: end the mission, add a
// debriefing line, change the level, show a text, play a dialog sound, break a level brush, raise
// the menu request, send an effect, a bullet mark or a light's new appearance, deal a blast's
// damage. It lies in the entity layer, below the effects and the objects that call it. The game
// server installs the operations when it is made; each takes the entity's manager and does nothing
// unless that manager is the running server, so the same entities on a client, in a bare manager or
// in a program without a server stay silent. The entities reach the server only through here, so
// linking them never drags the server in. Main thread only.

#include "foundation/math/Vector3.h"

#include <cstdint>

class cObjEntity;
class cObjManager;

struct tWorldEntityServer
{
    // The game rules' GameOver (win 1 or 0, no message).
    void (*GameOver)(cObjManager* owner, int win);
    // The game rules' debriefing line.
    void (*AddDebriefMsg)(cObjManager* owner, const char* text);
    void (*RequestNewLevel)(cObjManager* owner, const char* level, int record);
    // A screen text to everybody, from nobody.
    void (*SendText)(cObjManager* owner, const char* text);
    // The dialog sound message (name, load flags, entity or -1, position, minimum distance,
    // gain, kind).
    void (*PlayDialog)(cObjManager* owner, const char* name, int loadFlags, int entity,
                       const cVector3& position, float minDistance, int gain, int kind);
    // The level-brush break message (index, hit point, direction, break kind).
    void (*BreakBsp)(cObjManager* owner, int brush, const cVector3& position,
                     const cVector3& direction, int kind);
    // The application's pending menu request (3: the main menu after a cut-scene).
    void (*MenuRequest)(cObjManager* owner, int request);
    // Whether the manager is the running game server: 1 or 0.
    int (*IsRunningServer)(cObjManager* owner);
    // The effect message to every client (position, direction as angles, effect type byte).
    void (*SendFX)(cObjManager* owner, const cVector3& position, const cVector3& direction,
                   int type);
    // The bullet-hit (exit 0) or bullet-exit (exit 1) message of an entity: its slot, the
    // surface (brush << 16 | face), the point relative to it, the shot's origin, the kind.
    void (*SendBulletEnt)(cObjManager* owner, int exit, int entity, uint32_t surface,
                          const cVector3& point, const cVector3& origin, int kind);
    // The light-state message to every client: the static light and its new appearance.
    void (*SendLightState)(cObjManager* owner, int light, int appearance);
    // The game's blast at (x, y, z) (objects/weapon/Shooting.h's SphericalDamage): entities
    // within radius take (radius - distance) x damagePerUnit and a push; with lineOfSight only
    // those the centre sees. Kills are credited to attacker.
    void (*SphericalDamage)(float x, float y, float z, float radius, float damagePerUnit,
                            cObjEntity* source, cObjEntity* attacker, int lineOfSight);
};

// Null operations until a server installs them.
extern tWorldEntityServer g_worldEntityServer;
