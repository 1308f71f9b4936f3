/*
 * Turns a use of the entity into a play or stop message from the game server. The map keys pick
 * the track and its looping; Use sends both and keeps the returned play id, which a later use
 * needs to stop that track.
 */
#include "objects/level/MusicSource.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/EntityServer.h"
#include "objects/level/WayPoint.h"

cEntityReplicator cObjMusicSource::s_replicator = {
    "cObjMusicSource",
    static_cast<int32_t>(sizeof(cObjMusicSource)),
    "obj_music",
    -1,
    nullptr,
    nullptr,
    2,
    0xFF0000,
    "music source",
    "track_number,target_name,looped",
};

cEntityClassKeys cObjMusicSource::s_classKeys(&cObjMusicSource::s_replicator,
                                              &cObjEntity::s_classKeys, 0.5f, 0.5f, 0.5f, -0.5f,
                                              -0.5f, -0.5f);

namespace
{
cKeyIntProperty s_keyTrack("track_number", "track number(0..255)", 0);
cKeyChoiceProperty s_keyMusicLooped("looped", "should the sound use wav's loop counter", 0,
                               NewItemListElement(0, "False",
                                                  NewItemListElement(1, "True", nullptr)));

// Runs during static initialisation, through the constant below. The list it fills is already
// constructed then, because s_classKeys is defined earlier in this file.
int RegisterMusicKeys()
{
    cKeyList& keys = cObjMusicSource::s_classKeys.m_keys;
    keys.Add(&s_keyTrack);
    keys.Add(&s_keyMusicLooped);
    return keys.Count();
}
const int s_musicKeyCount = RegisterMusicKeys();

enum
{
    USE_ON = 1,
    USE_OFF = 2,
    USE_TOGGLE = 3,
};
} // namespace

cObjEntity* CreatecObjMusicSource()
{
    GUARD("CreatecObjMusicSource");
    return SNEW cObjMusicSource;
    UNGUARD;
}

cObjMusicSource::cObjMusicSource()
{
    m_properties |= kPropPointEntity;
}

cObjMusicSource::~cObjMusicSource() {}

cEntityReplicator* cObjMusicSource::GetReplicator()
{
    return &s_replicator;
}

void cObjMusicSource::DumpKeys(FILE* file)
{
    GUARD("cObjMusicSource::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjMusicSource::ParseKey(const char* key, const char* value)
{
    GUARD("cObjMusicSource::ParseKey");
    if (!key)
        return 0;
    if (TextEqualNoCase(key, s_keyTrack.m_name))
    {
        m_nTrack = s_keyTrack.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyMusicLooped.m_name))
    {
        m_bLooped = s_keyMusicLooped.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

void cObjMusicSource::Use(int mode, cObjEntity*)
{
    GUARD("cObjMusicSource::Use");
    if (!g_entityServer)
        return;
    // A toggle is settled by the play id: -1 makes it a start, any other id a stop.
    if (mode == USE_TOGGLE)
        mode = m_hMusic != -1 ? USE_OFF : USE_ON;
    // Both values are cut to one byte, so a track number of 257 goes out as 1.
    if (mode == USE_ON)
        // A track started before is left playing: only the newest can be stopped from here.
        m_hMusic =
            g_entityServer->SvSendPlayMusicTrack(uint8_t(m_nTrack & 0xFF), uint8_t(m_bLooped & 0xFF));
    else if (mode == USE_OFF && m_hMusic != -1)
    {
        g_entityServer->SvSendStopLoopingMusicTrack(uint16_t(m_hMusic));
        // Forgetting the id makes a second USE_OFF send nothing and the next toggle a start.
        m_hMusic = -1;
    }
    UNGUARD;
}
