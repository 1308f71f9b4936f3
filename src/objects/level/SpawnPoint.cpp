/*
 * Provides three point entities that carry level data and do no work of their own after spawning.
 * The agent spawn and the menu description both derive from the spawn point, and their key lists
 * name the spawn point's list as parent in the same way. Key parsing climbs that chain: a class
 * takes the key it knows and passes the rest to its base. The key lists are filled during static
 * initialisation, before a level can be parsed.
 */
#include "objects/level/SpawnPoint.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/level/WayPoint.h"

// ---------------------------------------------------------------------------------------------
// Class data.

cEntityReplicator cObjSpawnPoint::s_replicator = {
    "cObjSpawnPoint",
    static_cast<int32_t>(sizeof(cObjSpawnPoint)),
    "info_spawn_point",
    -1,
    nullptr,
    nullptr,
    2,
    0x00FF00,
    "spawning point for objects",
    "team",
};
cEntityClassKeys cObjSpawnPoint::s_classKeys(&cObjSpawnPoint::s_replicator,
                                             &cObjEntity::s_classKeys, 1.2f, 3.6f, 1.2f, -1.2f,
                                             -3.6f, -1.2f);

cEntityReplicator cObjInfoAgentSpawn::s_replicator = {
    "cObjInfoAgentSpawn",
    static_cast<int32_t>(sizeof(cObjInfoAgentSpawn)),
    "info_agent_spawn",
    -1,
    nullptr,
    nullptr,
    2,
    0x005500,
    "spawning point for menu placed agents",
    "none",
};
// The parent list given here has to follow the C++ base class, because ParseKey hands its keys to
// cObjSpawnPoint as well.
cEntityClassKeys cObjInfoAgentSpawn::s_classKeys(&cObjInfoAgentSpawn::s_replicator,
                                                 &cObjSpawnPoint::s_classKeys, 1.2f, 3.6f, 1.2f,
                                                 -1.2f, -3.6f, -1.2f);

cEntityReplicator cObjInfoDescription::s_replicator = {
    "cObjInfoDescription",
    static_cast<int32_t>(sizeof(cObjInfoDescription)),
    "info_menu_description",
    -1,
    nullptr,
    nullptr,
    2,
    0xF0FF30,
    "description text for menus",
    "text",
};
cEntityClassKeys cObjInfoDescription::s_classKeys(&cObjInfoDescription::s_replicator,
                                                  &cObjSpawnPoint::s_classKeys, 1.0f, 1.0f, 1.0f,
                                                  -1.0f, -1.0f, -1.0f);

namespace
{
// The default 3 equals the value the constructor sets, so a point without a "team" key is open to
// all. The values are stored as they stand in m_nTeam; 2 is not offered.
cKeyChoiceProperty
    s_keyTeam("team", "team that can use this spawn point", 3,
              NewItemListElement(3, "all",
                                 NewItemListElement(0, "usss",
                                                    NewItemListElement(1, "terrorists", nullptr))));
cKeyStringProperty s_keyText("text", "some text to be seen in menus", "");

// Called for its side effect while statics are built, so it must stay below the keys and the class
// lists. The team key goes to the base class's list and the text key to the description's own.
int RegisterSpawnPointKeys()
{
    cObjSpawnPoint::s_classKeys.m_keys.Add(&s_keyTeam);
    cObjInfoDescription::s_classKeys.m_keys.Add(&s_keyText);
    return 1;
}
const int s_spawnPointKeys = RegisterSpawnPointKeys();
} // namespace

cObjEntity* CreatecObjSpawnPoint()
{
    GUARD("CreatecObjSpawnPoint");
    return SNEW cObjSpawnPoint;
    UNGUARD;
}

cObjEntity* CreatecObjInfoAgentSpawn()
{
    GUARD("CreatecObjInfoAgentSpawn");
    return SNEW cObjInfoAgentSpawn;
    UNGUARD;
}

cObjEntity* CreatecObjInfoDescription()
{
    GUARD("CreatecObjInfoDescription");
    return SNEW cObjInfoDescription;
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The spawn point.

cObjSpawnPoint::cObjSpawnPoint() : m_nTeam(3)
{
    // The bit is added to those the base constructor set. The two derived classes get it too,
    // since this constructor runs first for them.
    m_properties |= kPropPointEntity;
}

cObjSpawnPoint::~cObjSpawnPoint() {}

cEntityReplicator* cObjSpawnPoint::GetReplicator()
{
    return &s_replicator;
}

void cObjSpawnPoint::DumpKeys(FILE* file)
{
    GUARD("cObjSpawnPoint::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// A null key skips the comparison and goes on to the base class.
int cObjSpawnPoint::ParseKey(const char* key, const char* value)
{
    GUARD("cObjSpawnPoint::ParseKey");
    if (key && TextEqualNoCase(key, s_keyTeam.m_name))
    {
        m_nTeam = s_keyTeam.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

void cObjSpawnPoint::Precache() {}

void cObjSpawnPoint::Spawn()
{
    GUARD("cObjSpawnPoint::Spawn");
    // Precache is virtual, so a derived class that overrides it has its version run here.
    Precache();
    UNGUARD;
}

// ---------------------------------------------------------------------------------------------
// The agent spawn: a spawn point of its own class.

cObjInfoAgentSpawn::cObjInfoAgentSpawn() {}

cObjInfoAgentSpawn::~cObjInfoAgentSpawn() {}

// Without this override an agent spawn would report the spawn point's replicator and could not be
// told apart by class.
cEntityReplicator* cObjInfoAgentSpawn::GetReplicator()
{
    return &s_replicator;
}

// Repeated in each class because s_classKeys is a static member and is bound at compile time: the
// inherited method would dump the spawn point's list.
void cObjInfoAgentSpawn::DumpKeys(FILE* file)
{
    GUARD("cObjInfoAgentSpawn::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjInfoAgentSpawn::ParseKey(const char* key, const char* value)
{
    return cObjSpawnPoint::ParseKey(key, value);
}

// ---------------------------------------------------------------------------------------------
// The menu description.

cObjInfoDescription::cObjInfoDescription() : m_szText(nullptr) {}

// The text belongs to this object; it stays null when the level gave none.
cObjInfoDescription::~cObjInfoDescription()
{
    GUARD("cObjInfoDescription::~cObjInfoDescription");
    if (m_szText)
        SFREE(m_szText);
    m_szText = nullptr;
    UNGUARD;
}

cEntityReplicator* cObjInfoDescription::GetReplicator()
{
    return &s_replicator;
}

void cObjInfoDescription::DumpKeys(FILE* file)
{
    GUARD("cObjInfoDescription::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

int cObjInfoDescription::ParseKey(const char* key, const char* value)
{
    GUARD("cObjInfoDescription::ParseKey");
    if (key && TextEqualNoCase(key, s_keyText.m_name))
    {
        // Read first, free second: a second "text" key replaces the first copy and releases it.
        char* copy = s_keyText.Read(value);
        if (m_szText)
            SFREE(m_szText);
        m_szText = copy;
        return 1;
    }
    // Through the spawn point a description also accepts "team" and the general entity keys.
    return cObjSpawnPoint::ParseKey(key, value);
    UNGUARD;
}
