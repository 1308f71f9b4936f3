#pragma once
// cObjWorld ("world_properties"): the level-wide settings of a level: fog, sky cube, ambient
// light, the music track list, per-difficulty tuning, the sand-storm switch and the client
// script (splash screens and overlays). Made on the server and, as one of its own entities, on
// every client. Spawned on the server it hands the track list to the game server; on a client it
// switches the renderer's fog (flushing the draw queue only when the fog really changes) and
// starts the client script; on both sides it sets the view effects' storm switch when they
// exist. Its destructor turns a client's fog off again. Not saved. Main thread only.

#include "entity/ObjEntity.h"

// "options" bits.
inline constexpr int kWorldUseSky = 1;
inline constexpr int kWorldTesselateSky = 2;
inline constexpr int kWorldUseFog = 4;

class cObjWorld : public cObjEntity
{
public:
    cEntityReplicator* GetReplicator() override;
    void DumpKeys(FILE* file) override;
    int ParseKey(const char* key, const char* value) override;
    ~cObjWorld() override;
    void Draw() override;
    void Update(float frameTime) override;
    void Precache() override;
    void Spawn() override;

    static cEntityReplicator s_replicator;
    static cEntityClassKeys s_classKeys;

    int32_t m_nOptions = 0;
    char* m_szSkyUp = nullptr;
    char* m_szSkyDown = nullptr;
    char* m_szSkyNorth = nullptr;
    char* m_szSkyWest = nullptr;
    char* m_szSkySouth = nullptr;
    char* m_szSkyEast = nullptr;
    char* m_szSplashScreen = nullptr;
    uint32_t m_fogColor = 0x00756D4F;
    float m_fFogStart = 0.0f;
    float m_fFogEnd = 50.0f;
    uint32_t m_ambientLight = 0x0085811E;
    float m_fEasyGunSpread = 4.0f, m_fEasyEyePollFreq = 0.5f, m_fEasyPlayerDamage = 15.0f,
          m_fEasyListenRange = 40.0f;
    float m_fMediumGunSpread = 2.5f, m_fMediumEyePollFreq = 0.3f, m_fMediumPlayerDamage = 5.0f,
          m_fMediumListenRange = 30.0f;
    float m_fHardGunSpread = 1.0f, m_fHardEyePollFreq = 0.2f, m_fHardPlayerDamage = 2.0f,
          m_fHardListenRange = 20.0f;
    float m_fAiSightFov = 90.0f;
    float m_fDarkSpread = 3.0f;
    int32_t m_bSandStorm = 0;
    char* m_szTrackName = nullptr;

private:
    // The server's side: its owner is the running game server.
    bool OnServer() const;
};

cObjEntity* CreatecObjWorld();
