/*
 * Turns the text keys of a level's settings entity into typed fields and pushes some of them on to
 * the renderer, the game server, the client script and the view effects. File-scope key objects
 * carry names, help and defaults and are registered during static initialisation. ParseKey fills
 * the fields, so it has to run before Spawn, which reads them and picks a server or client path
 * through OnServer. The text fields belong to the object, whose destructor frees them and undoes
 * the fog.
 */
#include "objects/level/WorldProperties.h"

#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "fx/FXEye.h"
#include "objects/level/LevelEntityHost.h"
#include "objects/level/OwnedText.h"
#include "render/Render.h"

// The last string names the same 28 keys that RegisterWorldKeys adds, in another order, so keep
// the two in step. Adjacent literals are joined as they stand: the space ending a line belongs to
// the key, and without it "sky cube " and "zneg" would become "sky cubezneg".
cEntityReplicator cObjWorld::s_replicator = {
    "cObjWorld",
    static_cast<int32_t>(sizeof(cObjWorld)),
    "world_properties",
    -1,
    nullptr,
    nullptr,
    1,
    0xAD8D6D,
    "World properties",
    "options,sky cube xpos,sky cube xneg,sky cube ypos,sky cube yneg,sky cube zpos,sky cube "
    "zneg,fog color,fog start,fog end,ambient light,track name,hard gun spread,hard eye poll "
    "freq,hard player damage,hard listen range,medium gun spread,medium eye poll freq,medium "
    "player damage,medium listen range,easy gun spread,easy eye poll freq,easy player "
    "damage,easy listen range,ai sight fov,dark spread,sand storm,splash_screen",
};

cEntityClassKeys cObjWorld::s_classKeys(&cObjWorld::s_replicator, &cObjEntity::s_classKeys, 2.0f,
                                        2.0f, 2.0f, -2.0f, -2.0f, -2.0f);

namespace
{
// The item values are the kWorldUseSky, kWorldTesselateSky and kWorldUseFog bits and combine by
// addition, so 5 means sky with fog. Keep them equal to the header's constants, since Spawn tests
// the fog bit.
cKeyFlagsProperty
    s_keyOptions("options", "options field", 0,
                 NewItemListElement(1, "use sky",
                                    NewItemListElement(2, "tesselate sky",
                                                       NewItemListElement(4, "use fog", nullptr))));
cKeyIntProperty s_keySandStorm("sand storm", "if sand storm is present in level", 0);
// Compass names map to axes: north is +z, south -z, east +x and west -x. The matching field stays
// nullptr until ParseKey meets its key.
cKeyStringProperty s_keySkyUp("sky cube ypos", "sky shader up", "DefaultSkyShader");
cKeyStringProperty s_keySkyDown("sky cube yneg", "sky shader down", "DefaultSkyShader");
cKeyStringProperty s_keySkyNorth("sky cube zpos", "sky shader north", "DefaultSkyShader");
cKeyStringProperty s_keySkyWest("sky cube xneg", "sky shader west", "DefaultSkyShader");
cKeyStringProperty s_keySkySouth("sky cube zneg", "sky shader south", "DefaultSkyShader");
cKeyStringProperty s_keySkyEast("sky cube xpos", "sky shader east", "DefaultSkyShader");
cKeyStringProperty s_keyTrackName("track name", "Music track that will be played insde the map",
                                  "");
cKeyStringProperty s_keySplash("splash_screen",
                               "script filename(leave this empty if no splashes desired)", "");
// The colour and number defaults from here on repeat the member initialisers in the header, so
// change both together; otherwise a field whose key is absent would differ from the key's own
// default.
cKeyColorProperty s_keyFogColor("fog color", "fog color", 0x00756D4F);
cKeyFloatProperty s_keyFogStart("fog start",
                                "fog start depth (tip: for a dense fog use negative values)", 0.0f);
cKeyFloatProperty s_keyFogEnd("fog end", "fog end depth", 50.0f);
cKeyColorProperty s_keyAmbient("ambient light", "ambient light color", 0x0085811E);
// These help texts are shared by the three difficulty sets. The four defaults of a set grow from
// hard to easy: spread goes 1, 2.5, 4 and listen range 20, 30, 40.
const char* const kSpread = "gun spread factor";
const char* const kPoll = "time interval between 2 'look arounds' in seconds";
const char* const kDamage = "player damage";
const char* const kListen = "hear range in meters";
cKeyFloatProperty s_keyHardSpread("hard gun spread", kSpread, 1.0f);
cKeyFloatProperty s_keyHardPoll("hard eye poll freq", kPoll, 0.2f);
cKeyFloatProperty s_keyHardDamage("hard player damage", kDamage, 2.0f);
cKeyFloatProperty s_keyHardListen("hard listen range", kListen, 20.0f);
cKeyFloatProperty s_keyMediumSpread("medium gun spread", kSpread, 2.5f);
cKeyFloatProperty s_keyMediumPoll("medium eye poll freq", kPoll, 0.3f);
cKeyFloatProperty s_keyMediumDamage("medium player damage", kDamage, 5.0f);
cKeyFloatProperty s_keyMediumListen("medium listen range", kListen, 30.0f);
cKeyFloatProperty s_keyEasySpread("easy gun spread", kSpread, 4.0f);
cKeyFloatProperty s_keyEasyPoll("easy eye poll freq", kPoll, 0.5f);
cKeyFloatProperty s_keyEasyDamage("easy player damage", kDamage, 15.0f);
cKeyFloatProperty s_keyEasyListen("easy listen range", kListen, 40.0f);
cKeyFloatProperty s_keyFov("ai sight fov", "ai sight fov in degrees", 90.0f);
cKeyFloatProperty s_keyDarkSpread("dark spread", "gun spread factor in dark places", 3.0f);

int RegisterWorldKeys()
{
    cKeyProperty* keys[] = {
        &s_keyOptions,      &s_keySandStorm,    &s_keySkyUp,        &s_keySkyDown,
        &s_keySkyNorth,     &s_keySkyWest,      &s_keySkySouth,     &s_keySkyEast,
        &s_keyTrackName,    &s_keySplash,       &s_keyFogColor,     &s_keyFogStart,
        &s_keyFogEnd,       &s_keyAmbient,      &s_keyHardSpread,   &s_keyHardPoll,
        &s_keyHardDamage,   &s_keyHardListen,   &s_keyMediumSpread, &s_keyMediumPoll,
        &s_keyMediumDamage, &s_keyMediumListen, &s_keyEasySpread,   &s_keyEasyPoll,
        &s_keyEasyDamage,   &s_keyEasyListen,   &s_keyFov,          &s_keyDarkSpread};
    for (cKeyProperty* key : keys)
        cObjWorld::s_classKeys.m_keys.Add(key);
    return int(sizeof keys / sizeof keys[0]);
}
// Initialising this constant is what makes the registration run. It has to stay below s_classKeys
// and the key objects, because dynamic initialisation within one source file follows the order of
// definition.
const int s_worldKeyCount = RegisterWorldKeys();
} // namespace

cObjEntity* CreatecObjWorld()
{
    GUARD("CreatecObjWorld");
    return SNEW cObjWorld;
    UNGUARD;
}

cEntityReplicator* cObjWorld::GetReplicator()
{
    return &s_replicator;
}

void cObjWorld::DumpKeys(FILE* file)
{
    GUARD("cObjWorld::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Looks the name up without regard to case, first among the text keys, then the numbers, then the
// four single ones. Returns 1 once a key is taken, while a null name gives 0 without asking the
// base class.
int cObjWorld::ParseKey(const char* key, const char* value)
{
    GUARD("cObjWorld::ParseKey");
    if (!key)
        return 0;
    struct
    {
        cKeyStringProperty* key;
        char** field;
    } texts[] = {{&s_keySkyUp, &m_szSkyUp},         {&s_keySkyDown, &m_szSkyDown},
                 {&s_keySkyNorth, &m_szSkyNorth},   {&s_keySkyWest, &m_szSkyWest},
                 {&s_keySkySouth, &m_szSkySouth},   {&s_keySkyEast, &m_szSkyEast},
                 {&s_keyTrackName, &m_szTrackName}, {&s_keySplash, &m_szSplashScreen}};
    for (const auto& t : texts)
        if (TextEqualNoCase(key, t.key->m_name))
        {
            // The new text is read before the old one is freed, so value is still readable even if
            // it points into the old text. When a key comes twice, the later value replaces the
            // earlier one.
            char* text = t.key->Read(value);
            FreeOwnedText(*t.field);
            *t.field = text;
            return 1;
        }
    struct
    {
        cKeyFloatProperty* key;
        float* field;
    } floats[] = {{&s_keyFogStart, &m_fFogStart},
                  {&s_keyFogEnd, &m_fFogEnd},
                  {&s_keyHardSpread, &m_fHardGunSpread},
                  {&s_keyHardPoll, &m_fHardEyePollFreq},
                  {&s_keyHardDamage, &m_fHardPlayerDamage},
                  {&s_keyHardListen, &m_fHardListenRange},
                  {&s_keyMediumSpread, &m_fMediumGunSpread},
                  {&s_keyMediumPoll, &m_fMediumEyePollFreq},
                  {&s_keyMediumDamage, &m_fMediumPlayerDamage},
                  {&s_keyMediumListen, &m_fMediumListenRange},
                  {&s_keyEasySpread, &m_fEasyGunSpread},
                  {&s_keyEasyPoll, &m_fEasyEyePollFreq},
                  {&s_keyEasyDamage, &m_fEasyPlayerDamage},
                  {&s_keyEasyListen, &m_fEasyListenRange},
                  {&s_keyFov, &m_fAiSightFov},
                  {&s_keyDarkSpread, &m_fDarkSpread}};
    for (const auto& f : floats)
        if (TextEqualNoCase(key, f.key->m_name))
        {
            *f.field = f.key->Read(value);
            return 1;
        }
    if (TextEqualNoCase(key, s_keyFogColor.m_name))
    {
        m_fogColor = s_keyFogColor.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyAmbient.m_name))
    {
        m_ambientLight = s_keyAmbient.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keyOptions.m_name))
    {
        m_nOptions = s_keyOptions.Read(value);
        return 1;
    }
    if (TextEqualNoCase(key, s_keySandStorm.m_name))
    {
        m_bSandStorm = s_keySandStorm.Read(value);
        return 1;
    }
    return cObjEntity::ParseKey(key, value);
    UNGUARD;
}

// An entity with no owner counts as a client.
bool cObjWorld::OnServer() const
{
    return m_owner && m_owner->IsServer() == 1;
}

cObjWorld::~cObjWorld()
{
    GUARD("cObjWorld::~cObjWorld");
    for (char** text : {&m_szSkyUp, &m_szSkyDown, &m_szSkyNorth, &m_szSkyWest, &m_szSkySouth,
                        &m_szSkyEast, &m_szTrackName, &m_szSplashScreen})
    {
        FreeOwnedText(*text);
        *text = nullptr;
    }
    // Only a client whose own options asked for fog switches it off, so m_nOptions must still hold
    // what Spawn saw.
    if (!OnServer() && render && (m_nOptions & kWorldUseFog))
    {
        // Draws queued while fog was on have to go out before the flag changes. With fog already
        // off the state does not change and the flush is skipped.
        if (render->m_bFog)
            render->Flush();
        render->m_bFog = 0;
    }
    UNGUARD;
}

void cObjWorld::Draw() {}
void cObjWorld::Update(float) {}
void cObjWorld::Precache() {}

void cObjWorld::Spawn()
{
    GUARD("cObjWorld::Spawn");
    if (OnServer())
        HostMusicSetTracks(m_szTrackName);
    else
    {
        if (render)
        {
            if (m_nOptions & kWorldUseFog)
            {
                // Counts as unchanged only when fog is already on and the colour and both
                // distances match exactly. Going from an end of 50 to 60 flushes; spawning again
                // with equal settings does not, and the assignments below then rewrite equal
                // values.
                const bool same = render->m_bFog && render->m_fogColor == m_fogColor &&
                                  render->m_fFogStart == m_fFogStart &&
                                  render->m_fFogEnd == m_fFogEnd;
                if (!same)
                    render->Flush();
                render->m_bFog = 1;
                render->m_fogColor = m_fogColor;
                render->m_fFogStart = m_fFogStart;
                render->m_fFogEnd = m_fFogEnd;
            }
            else
            {
                // Only the flag is cleared; the renderer keeps its last fog colour and distances.
                if (render->m_bFog)
                    render->Flush();
                render->m_bFog = 0;
            }
        }
        // A null and an empty name both mean no script; the null test has to come first.
        if (m_szSplashScreen && *m_szSplashScreen)
        {
            HostSetClientScript(m_szSplashScreen);
        }
    }
    // Assigned even when 0, so a level without a storm clears a switch left on by an earlier one.
    if (g_fxEye)
        g_fxEye->m_bStorm = m_bSandStorm;
    UNGUARD;
}
