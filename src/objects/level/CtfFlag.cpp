/*
 * Runs a Capture The Flag flag as a small state machine: at home, carried, or dropped and counting
 * down to its return. The physics callback only notes who touched the flag; the next Update
 * resolves that player and lets Touch choose between taking, returning and scoring. Those steps
 * announce themselves, play a sound, and keep the server's flag bits and scores in step with the
 * flag's state. Spawn records the home place, so the team key must be parsed and the position set
 * before it runs.
 */
#include "objects/level/CtfFlag.h"

#include "entity/KeyProperty.h"
#include "entity/ObjManager.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "model/ModelData.h"
#include "objects/EntityServer.h"
#include "objects/GameData.h"
#include "objects/ObjectVars.h"
#include "objects/character/Player.h"
#include "objects/level/GameRules.h"
#include "physics/PhysicsObject.h"

#include <cstdio>

cEntityReplicator cObjCTFFlag::s_replicator = {
    "cObjCTFFlag", static_cast<int32_t>(sizeof(cObjCTFFlag)), "ctf_flag", -1, nullptr, nullptr, 2,
    0xFF0000,      "flag for Capture the Flag game",          "team",
};
cEntityClassKeys cObjCTFFlag::s_classKeys(&cObjCTFFlag::s_replicator, &cObjEntityModel::s_classKeys,
                                          3.0f, 3.0f, 3.0f, -3.0f, -3.0f, -3.0f);

namespace
{
cKeyChoiceProperty s_keyTeam("team", "team that ownes this flag", 0,
                             NewItemListElement(0, "usss",
                                                NewItemListElement(1, "terrorists", nullptr)));
// Runs during static initialisation and relies on definition order within the file: s_classKeys
// and s_keyTeam are both constructed above it.
const int s_flagKeys = cObjCTFFlag::s_classKeys.m_keys.Add(&s_keyTeam);

// The announcements go to everybody alike, as the game rules' do.
constexpr uint8_t kFlagSoundLoadFlags = 255;
constexpr uint8_t kFlagSoundGain = 100;

void Announce(const char* text)
{
    if (g_entityServer)
        g_entityServer->SendTextMessage(text, 0, -1);
}

void PlayFlagSound(const char* file)
{
    if (g_entityServer)
        g_entityServer->SvPlayDialog(file, kFlagSoundLoadFlags, -1, cVector3(0.0f, 0.0f, 0.0f), -1.0f,
                               kFlagSoundGain, 0);
}

// Null without a server, without rules or without a multiplayer game selected; callers then skip
// the points but still finish the flag's own step.
const tMPGameType* CurrentGame()
{
    cObjGameRules* rules = g_entityServer ? g_entityServer->GetGameRules() : nullptr;
    return rules ? rules->GetMPGT() : nullptr;
}

// Team points go to team 0 (A) or team 1 (T); other teams get none.
void AddTeamPoints(int team, int points)
{
    if (!g_entityServer)
        return;
    if (team == 0)
        g_entityServer->AddTeamAScore(points);
    else if (team == 1)
        g_entityServer->AddTeamTScore(points);
}

// Adds by reading the client's score and writing back the sum. A negative id means the player has
// no client, and nothing is scored.
void AddPlayerPoints(cObjPlayer* player, int points)
{
    if (!g_entityServer)
        return;
    const int id = g_entityServer->GetPlayerId(player);
    if (id < 0)
        return;
    g_entityServer->SetClientScore(id, g_entityServer->GetClientScore(id) + points);
}
} // namespace

cObjEntity* CreatecObjCTFFlag()
{
    GUARD("CreatecObjCTFFlag");
    return SNEW cObjCTFFlag;
    UNGUARD;
}

cObjCTFFlag::cObjCTFFlag()
{
    GUARD("cObjCTFFlag::cObjCTFFlag");
    m_properties |= 0x20;
    // A mover body that meets only the level: players run through it, and their own test of
    // movers reports the contact to the callback.
    cPhysicsObject* body = SNEW cPhysicsObject(10.0f, 0);
    m_physModel = body;
    // Half sizes: they match the 0.5 and 0.7 bounds that Spawn uses, so change them together.
    body->SetDimensions1(0.5f, 0.7f, 0.5f);
    body->m_testColisions = 1;
    body->m_solveColisions = 1;
    body->m_colFlags = 4;
    body->m_callbackFlags = 1;
    // Comes back as the first argument of OnCollision, which casts it straight to cObjCTFFlag.
    body->m_callbackData = this;
    body->m_colisionCallback = &cObjCTFFlag::OnCollision;
    body->m_entity = this;
    m_bFirstUpdate = 1;
    m_toucher.Clear();
    m_dropTime = 0.0f;
    m_bDropped = 0;
    UNGUARD;
}

cObjCTFFlag::~cObjCTFFlag() {}

cEntityReplicator* cObjCTFFlag::GetReplicator()
{
    return &s_replicator;
}

void cObjCTFFlag::DumpKeys(FILE* file)
{
    GUARD("cObjCTFFlag::DumpKeys");
    DumpClassKeys(file, s_classKeys);
    UNGUARD;
}

// Returns 1 for the team key and passes anything else, a null key included, to the parent class.
// The team decides the model, so it must be known before Precache.
int cObjCTFFlag::ParseKey(const char* key, const char* value)
{
    GUARD("cObjCTFFlag::ParseKey");
    if (key && TextEqualNoCase(key, s_keyTeam.m_name))
    {
        m_nTeam = s_keyTeam.Read(value);
        return 1;
    }
    return cObjEntityModel::ParseKey(key, value);
    UNGUARD;
}

void cObjCTFFlag::UpdatePath(cPathGrid*) {}

void cObjCTFFlag::Precache()
{
    GUARD("cObjCTFFlag::Precache");
    if (m_nTeam == 0)
        LoadModel("Objects/Flags/flag_usss.model");
    else if (m_nTeam == 1)
        LoadModel("Objects/Flags/flag_terro.model");
    UNGUARD;
}

// Whatever the position and angle are at this moment becomes the home that ReturnHome restores.
void cObjCTFFlag::Spawn()
{
    GUARD("cObjCTFFlag::Spawn");
    m_homePos = m_pos;
    m_homeAngle = m_angle;
    Precache();
    // Without a model the height comes from the body's half size.
    if (m_model)
        m_model->GetAABB(m_localBound);
    else
    {
        m_localBound.m_min.y = -0.7f;
        m_localBound.m_max.y = 0.7f;
    }
    // Width and depth are fixed after the model's box is read, so only the height depends on the
    // model and the touch area is the same for both teams.
    m_localBound.m_min.x = -0.5f;
    m_localBound.m_max.x = 0.5f;
    m_localBound.m_min.z = -0.5f;
    m_localBound.m_max.z = 0.5f;
    m_bAtHome = 1;
    UNGUARD;
}

void cObjCTFFlag::LinkWithPhysics(cPhysManager* manager)
{
    // Calls cObjEntity's version directly, going past the immediate parent cObjEntityModel.
    GUARD("cObjCTFFlag::LinkWithPhysics");
    cObjEntity::LinkWithPhysics(manager);
    UNGUARD;
}

// Moves the local box to the current position; the angle plays no part, so a turned flag keeps the
// same box.
void cObjCTFFlag::UpdateAABB()
{
    m_bound.m_min = VectorAdd(m_localBound.m_min, m_pos);
    m_bound.m_max = VectorAdd(m_localBound.m_max, m_pos);
}

// Only records the touch, so the flag is not moved or handed over in the middle of a physics step.
// If several players touch it before the next update, the last one reported wins.
void cObjCTFFlag::OnCollision(void* flag, void* other)
{
    if (!flag || !other)
        return;
    cObjCTFFlag* self = static_cast<cObjCTFFlag*>(flag);
    cObjEntity* entity = static_cast<cObjEntity*>(other);
    if (entity->IsEntityKindOf("obj_player"))
        self->m_toucher.Set(entity);
}

void cObjCTFFlag::Update(float frameTime)
{
    GUARD("cObjCTFFlag::Update");
    if (m_bFirstUpdate)
    {
        // The game type is tested on the first update rather than at spawn. The flag is only
        // marked for removal, so the rest of this update still runs.
        if (!g_entityServer || g_entityServer->GetServerGameRulesType() != GAMETYPE_CTF)
            m_flags |= kEntityFlagRemove;
        m_bFirstUpdate = 0;
    }
    cObjEntityModel::Update(frameTime);
    if (m_toucher.IsSet())
    {
        // A toucher that left the table since the physics step is no touch.
        cObjEntity* toucher = m_toucher.Get(GetObjMgr());
        // Cleared after it is resolved and before Touch acts, so one contact is handled once.
        m_toucher.Clear();
        if (toucher && toucher->IsEntityKindOf("obj_player"))
        {
            Touch(static_cast<cObjPlayer*>(toucher));
            m_bDropped = 0;
        }
    }
    if (m_bDropped)
    {
        // Counts only while the flag lies dropped; Drop restarts it from zero. Passing null to
        // ReturnHome below brings the flag back without points or the return sound.
        m_dropTime += frameTime;
        if (m_dropTime >= g_ctfFlagReturnTime)
        {
            m_bDropped = 0;
            ReturnHome(nullptr);
        }
    }
    UNGUARD;
}

// A player of another team takes the flag, wherever it stands. For its own team, a flag away from
// home is returned, and one at home scores if the player carries the other flag. Being at home is
// thus a condition for scoring: team 0 cannot score with team 1's flag while its own is missing.
void cObjCTFFlag::Touch(cObjPlayer* player)
{
    GUARD("cObjCTFFlag::Touch");
    if (!player || !g_entityServer)
        return;
    const int team = g_entityServer->GetPlayerTeam(player);
    if (team != m_nTeam)
        Take(player);
    else if (!m_bAtHome)
        ReturnHome(player);
    else if (PlayerHasOtherFlag(player))
        Score(player);
    UNGUARD;
}

// Team 0 gives 2 and team 1 gives 1, so both flags taken make 3. Any other team gives 0, which
// changes nothing when it is set or cleared.
uint8_t cObjCTFFlag::TakenBit() const
{
    return m_nTeam == 0 ? 2 : m_nTeam == 1 ? 1 : 0;
}

void cObjCTFFlag::Take(cObjPlayer* player)
{
    GUARD("cObjCTFFlag::Take");
    if (!player)
        return;
    if (g_entityServer)
    {
        char text[128];
        snprintf(text, sizeof text, "Team %s has the %s flag",
                 cEntityServer::GetTeamName(g_entityServer->GetPlayerTeam(player)),
                 cEntityServer::GetTeamName(m_nTeam));
        Announce(text);
    }
    PlayFlagSound("Sound\\mp\\take.wav");
    player->TakeFlag(this);
    // Sets this flag's bit and keeps the other one: bits 1 with team 0's flag taken become 3.
    if (g_entityServer)
        g_entityServer->SetFlagBits(uint8_t(g_entityServer->GetFlagBits() | TakenBit()));
    m_bAtHome = 0;
    m_bDropped = 0;
    UNGUARD;
}

// Starts the return countdown. The taken bit stays set, since a dropped flag is still away from
// home; ReturnHome clears it. With no carrier the flag keeps its present position.
void cObjCTFFlag::Drop(cObjPlayer* carrier)
{
    GUARD("cObjCTFFlag::Drop");
    if (carrier)
        SetPos(VectorAdd(carrier->m_pos, cVector3(0.0f, 1.2f, 0.0f)));
    m_dropTime = 0.0f;
    m_bDropped = 1;
    UNGUARD;
}

void cObjCTFFlag::ReturnHome(cObjPlayer* player)
{
    GUARD("cObjCTFFlag::ReturnHome");
    char text[128];
    snprintf(text, sizeof text, "%s flag returns", cEntityServer::GetTeamName(m_nTeam));
    Announce(text);
    m_bAtHome = 1;
    m_bDropped = 0;
    // The entity follows its body at the next physics copy; it is placed at once as well, so a
    // flag without a body (or not linked yet) stands at home too.
    m_pos = m_homePos;
    m_angle = m_homeAngle;
    if (m_physModel)
    {
        m_physModel->SetPosition(m_homePos);
        m_physModel->SetOrientation(m_homeAngle);
    }
    // Clears only this flag's bit: 3 with team 0's flag returning becomes 1.
    if (g_entityServer)
        g_entityServer->SetFlagBits(uint8_t(g_entityServer->GetFlagBits() & ~TakenBit()));
    if (player && g_entityServer)
    {
        const int team = g_entityServer->GetPlayerTeam(player);
        if (team == m_nTeam)
            PlayFlagSound("Sound\\mp\\return.wav");
        if (const tMPGameType* game = CurrentGame())
        {
            AddTeamPoints(team, game->m_teamReturnScore);
            AddPlayerPoints(player, game->m_playerReturnScore);
        }
    }
    UNGUARD;
}

// Rewards the player's team and then the player. Touch has already checked that this flag is at
// home and that the player carries another team's flag.
void cObjCTFFlag::Score(cObjPlayer* player)
{
    GUARD("cObjCTFFlag::Score");
    if (!player || !g_entityServer)
        return;
    const int team = g_entityServer->GetPlayerTeam(player);
    char text[128];
    snprintf(text, sizeof text, "Team %s scores", cEntityServer::GetTeamName(team));
    Announce(text);
    player->Score();
    PlayFlagSound("Sound\\mp\\a_sc.wav");
    if (const tMPGameType* game = CurrentGame())
    {
        AddTeamPoints(team, game->m_teamCaptureScore);
        AddPlayerPoints(player, game->m_playerCaptureScore);
    }
    UNGUARD;
}

int cObjCTFFlag::PlayerHasOtherFlag(cObjPlayer* player)
{
    if (!player)
        return 0;
    cObjCTFFlag* carried = player->GetFlag();
    return carried && carried->GetTeam() != m_nTeam ? 1 : 0;
}
