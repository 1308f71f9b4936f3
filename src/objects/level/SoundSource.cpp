/*
 * Plays a sound from a fixed point in the level when something uses that point. The level's keys
 * fill the fields first, then Spawn runs Precache, which turns the file name and minimum distance
 * into a sound index, and Use starts or stops playback with that index. Keys must therefore be
 * parsed before Spawn. m_nPlayId carries the state between uses: -1 means no playback is held, any
 * other value is the id needed to stop it.
 */
#include "objects/level/SoundSource.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/level/OwnedText.h"
#include "objects/level/WayPoint.h"

cEntityReplicator cObjSoundSource::s_replicator = {
    "cObjSoundSource",
    static_cast<int32_t>(sizeof(cObjSoundSource)),
    "obj_sound",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "sound source",
    "file name,min distance,target_name,gain,looped",
};

cEntityClassKeys cObjSoundSource::s_classKeys(&cObjSoundSource::s_replicator,
                                              &cObjEntity::s_classKeys, 0.5f, 0.5f, 0.5f, -0.5f,
                                              -0.5f, -0.5f);

namespace
{
cKeyFileNameProperty s_keyFileName("file name", "wave file to play", "");
cKeyFloatProperty
    s_keyMinDistance("min distance",
                     "distance from which attenuation starts. Tip: >100 for no attenuation", 1.0f);
cKeyIntProperty s_keyGain("gain", "sound gain (0..100)", 100);
cKeyChoiceProperty s_keyLooped("looped", "looped", 0,
                               NewItemListElement(0, "False",
                                                  NewItemListElement(1, "True", nullptr)));

// Runs during static initialisation, through the constant below. Statics in one source file are
// built top to bottom, so this must stay below the key objects and s_classKeys.
int RegisterSoundSourceKeys()
{
    cKeyProperty* keys[] = {&s_keyFileName, &s_keyMinDistance, &s_keyGain, &s_keyLooped};
    for (cKeyProperty* key : keys)
        cObjSoundSource::s_classKeys.m_keys.Add(key);
    return 4;
}
const int s_soundSourceKeyCount = RegisterSoundSourceKeys();
} // namespace

cObjEntity* CreatecObjSoundSource()
{
    GUARD("CreatecObjSoundSource");
    return SNEW cObjSoundSource;
    UNGUARD;
}

cObjSoundSource::cObjSoundSource()
{
    m_properties |= kPropPointEntity;
}

cObjSoundSource::~cObjSoundSource()
{
    GUARD("cObjSoundSource::~cObjSoundSource");
    // The cache index goes back also when it is 0xFFFF (the server ignores that one).
    HostReleaseSound(m_nSoundIndex);
    FreeOwnedText(m_szFileName);
    UNGUARD;
}

cEntityReplicator* cObjSoundSource::GetReplicator()
{
    return &s_replicator;
}

void cObjSoundSource::DumpKeys(FILE* file)
{
    GUARD("cObjSoundSource::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjSoundSource::ParseKey(const char* key, const char* value)
{
    GUARD("cObjSoundSource::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyFileName.m_name))
    {
        // The new text is read before the old one is freed, so a repeated key leaves just the last
        // name.
        char* text = s_keyFileName.Read(value);
        FreeOwnedText(m_szFileName);
        m_szFileName = text;
        return 1;
    }
    if (TextEqualNoCase(key, s_keyMinDistance.m_name))
    {
        m_fMinDistance = s_keyMinDistance.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyGain.m_name))
    {
        m_nGain = s_keyGain.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyLooped.m_name))
    {
        m_bLooped = s_keyLooped.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

void cObjSoundSource::Precache()
{
    GUARD("cObjSoundSource::Precache");
    // With a null or empty name the index keeps its starting value 0xFFFF.
    if (m_szFileName && *m_szFileName)
        m_nSoundIndex = HostLoadSound(m_szFileName, 255, m_fMinDistance, 0);
    UNGUARD;
}

void cObjSoundSource::Spawn()
{
    GUARD("cObjSoundSource::Spawn");
    Precache();
    UNGUARD;
}

void cObjSoundSource::Use(int mode, cObjEntity*)
{
    GUARD("cObjSoundSource::Use");
    m_nGain = 100;
    // Toggle (3) is resolved by the play id: -1 makes it a start, anything else a stop.
    const bool play = mode == 1 || (mode == 3 && m_nPlayId == -1);
    const bool stop = mode == 2 || (mode == 3 && m_nPlayId != -1);
    // Use on while an id is held does nothing. If the host returns -1, the source still counts as
    // stopped and the next use on tries again.
    if (play && m_nPlayId == -1)
        m_nPlayId = HostPlaySound(m_nSoundIndex, m_pos, uint8_t(m_nGain), uint8_t(m_bLooped), 0);
    else if (stop && m_nPlayId != -1)
    {
        // The stop call must match how the sound was started, so m_bLooped must not change while
        // an id is held.
        if (m_bLooped)
            HostStopLoopingSound(m_nPlayId);
        else
            HostStopSound(m_nPlayId);
        m_nPlayId = -1;
    }
    UNGUARD;
}
