/*
 * Starts and stops the sound system, and keeps its settings, sound slots and environment
 * declarations. InitSound publishes the object in g_soundInterface, then Init runs the
 * declarations in a temporary Lua state and loads the settings, and only after that does UseDriver
 * start the driver those settings name. The config object works on the addresses of the settings
 * members, so code changes a member first and then calls WriteSettings. Play merely marks a slot;
 * the driver is started by the next Refresh3d, which also ends and releases sounds.
 */
#include "sound/QVSoundInterface.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "foundation/debug/Shutdown.h"
#include "foundation/file/FileManager.h"
#include "foundation/script/Lua4Compat.h"
#include "foundation/script/ScriptRunner.h"
#include "platform/Time.h"
#include "sound/drivers/Mixer.h"
#include "sound/drivers/SndDrvBase.h"
#include "sound/drivers/SndDrvDS.h" // SndFreeText

#include <algorithm>
#include <cstring>
#include <lua.hpp>
#include <string>

cQVSoundInterface* g_soundInterface = nullptr;

namespace
{
tMixerVolumeSource g_mixerSource = nullptr;

// The synthesizer line of the first mixer, in percent.
int SystemMixerVolume(float* percent)
{
    int ok = 0;
    if (MixerInit() && MixerOpen(0))
        ok = MixerGetVolume(MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, percent);
    MixerClose();
    return ok;
}

const char* const kSettingsFile = "Cfg\\sound.cfg";
const char* const kWrittenSettings = "Data\\Cfg\\sound.cfg";

// Does nothing without a config, a file manager or a resolved path, so callers need not check
// whether saving is possible.
void WriteSettings(cConfigFile* config)
{
    GUARD("WriteSettings");
    if (!config || !g_fileManager)
        return;
    const char* path = g_fileManager->GetInstallPath(kWrittenSettings);
    if (path && *path)
        config->Save(path);
    UNGUARD;
}
}

// Init reads the source once, so a replacement has to be set before InitSound to have an effect.
void SetSoundMixerSource(tMixerVolumeSource source)
{
    g_mixerSource = source;
}

void InitSound(HWND window)
{
    GUARD("InitSound");
    LogPrintf(LOG_SOUND, "Initializing sound...\n");
    // The global is assigned before Init and UseDriver run. UseDriver has to come second because
    // Init fills the m_settings fields passed to it.
    g_soundInterface = SNEW cQVSoundInterface;
    g_soundInterface->Init(window);
    g_soundInterface->UseDriver(g_soundInterface->m_settings.Driver,
                                g_soundInterface->m_settings.Device,
                                g_soundInterface->m_settings.BPS);
    AddShutdownProcedure(DoneSound, "DoneSound");
    UNGUARD;
}

// Clearing the global makes later calls harmless: SoundListenerFrame returns at once, and a second
// DoneSound only logs.
void DoneSound()
{
    GUARD("DoneSound");
    LogPrintf(LOG_SOUND, "Closing sound...");
    if (g_soundInterface)
        SDELETE(g_soundInterface);
    g_soundInterface = nullptr;
    LogPrintf(LOG_SOUND, "OK\n");
    UNGUARD;
}

// Leaves MusicSleepNeeded as the caller had it. These numbers are separate from the defaults Init
// declares for the settings file: here BPS is 22050 and FxGain 75, there 44100 and 80.
void GetDefaultSoundSettings(tSoundSettings* settings)
{
    if (!settings)
        return;
    settings->BPS = 22050;
    settings->Gain = 60;
    settings->MusicGain = 40;
    settings->FxGain = 75;
    settings->ShootGain = 60;
    // Driver and device stay 0 when no sound system exists to name its best pair.
    int driver = 0, device = 0;
    if (g_soundInterface)
        g_soundInterface->GetBestDriver(&driver, &device);
    settings->Driver = driver;
    settings->Device = device;
}

// The far-off last listener position differs from any ordinary one, so the first refresh that
// follows the listener looks up its leaf.
cQVSoundInterface::cQVSoundInterface()
    : m_listenerLeaf(-1), m_previousLeaf(-1), m_lastListenerPosition(-100000, -100000, -100000),
      m_currentRoom(-1), m_level(nullptr), m_defaultEnvironment(12),
      m_lastRefresh(GetTickCount()), m_rooms(nullptr), m_roomCounts(nullptr), m_roomCount(0),
      m_defaultApplied(0), m_config(nullptr), m_envSoundEnabled(0), m_lastRandomRoom(-1), m_anyFading(0),
      m_levelGeneration(0), m_sightLeafKnown(0)
{
    GUARD("cQVSoundInterface::cQVSoundInterface");
    m_config = SNEW cConfigFile;
    // The values follow the field order of tSoundSettings: driver 1, device 0, music 40, gain 75,
    // effects 80, rate 44100, shots 60, music sleep 1.
    m_settings = tSoundSettings{1, 0, 40, 75, 80, 44100, 60, 1};
    for (tEnvSound& instance : m_instances)
    {
        memset(&instance, 0, sizeof instance);
        // Slot 0 is a valid sound, so a zeroed instance would look occupied; -1 has to be written
        // after the memset.
        instance.m_sound = -1;
        instance.m_burstSound = -1;
        instance.m_owner = -1;
    }
    for (envSndProto& type : m_types)
    {
        memset(&type, 0, sizeof type);
        type.roomLevel = 50;
        type.minDistance = 1.0f;
        type.frequency = 0.0f;
    }
    memset(m_outdoor, 0, sizeof m_outdoor);
    UNGUARD;
}

cQVSoundInterface::~cQVSoundInterface()
{
    GUARD("cQVSoundInterface::~cQVSoundInterface");
    // The base destructor logs "Destroying sound system" and releases every sound; the settings
    // are written with the master volume the player ended with.
    m_settings.Gain = m_masterPercent;
    SaveSettings();
    FreeRooms();
    memset(m_outdoor, 0, sizeof m_outdoor);
    for (envSndProto& type : m_types)
    {
        SndFreeText(type.name);
        type.name = nullptr;
    }
    // The config goes only after SaveSettings, which still writes through it.
    SDELETE(m_config);
    m_config = nullptr;
    UNGUARD;
}

int cQVSoundInterface::Init(HWND window)
{
    GUARD("cQVSoundInterface::Init");
    float percent = 75.0f;
    float read = 0.0f;
    // The 75 percent stands unless the source reports success. A reading of 62.8 becomes a default
    // gain of 62, as the conversion to int drops the fraction.
    if ((g_mixerSource ? g_mixerSource(&read) : SystemMixerVolume(&read)) != 0)
        percent = read;
    const int gainDefault = int(percent);
    if (!cSoundInterface::Init(window))
        return 0;

    lua_State* L = NewLuaState();
    if (L)
    {
        OpenLua4Libraries(L, LUALIB_BASE | LUALIB_STRING | LUALIB_MATH);
        const struct
        {
            const char* m_name;
            lua_CFunction m_function;
        } commands[] = {{"Environment", s_DeclareEnvironment},
                        {"EnvironmentSound", s_DeclareEnvironmentSound},
                        {"Outdoor", s_DeclareOutdoor}};
        for (const auto& c : commands)
        {
            // The pointer becomes the closure's single upvalue, which is how a static Lua function
            // can reach this object without the global.
            lua_pushlightuserdata(L, this);
            lua_pushcclosure(L, c.m_function, 1);
            lua_setglobal(L, c.m_name);
        }
        cFile* file = g_fileManager ? g_fileManager->Open("Sound\\env.cfg") : nullptr;
        if (!file)
            LogPrintf(LOG_SOUND, "*ERROR*: env.cfg not found. Ignored, but no environmental sound...\n");
        else
        {
            const int size = std::max(0, file->GetSize());
            std::string text(size_t(size), '\0');
            const int got = size ? file->Read(text.data(), size) : 0;
            SDELETE(file);
            // Cuts the text to what was really read: with a size of 1000 and a read of 900, the
            // last 100 zero bytes never reach Lua. A failed read gives an empty chunk.
            text.resize(size_t(std::max(0, got)));
            try
            {
                ExecuteChunk(L, text.data(), text.size(), "@Sound\\env.cfg");
            }
            catch (const cBackTraceException&)
            {
                // A faulty file loses the declarations after its fault; the game goes on.
                SetBackTraceCapture(0);
                LogPrintf(LOG_SOUND, "Sound\\env.cfg stopped at its first fault\n");
            }
        }
        lua_close(L);
    }

    // Each declaration ties a name to a member's address and a default. Load fills the members
    // through it, and later saves pick up whatever the members hold then.
    m_config->DeclareInt("BPS", &m_settings.BPS, 44100);
    m_config->DeclareInt("Gain", &m_settings.Gain, gainDefault);
    m_config->DeclareInt("MusicGain", &m_settings.MusicGain, 40);
    m_config->DeclareInt("Driver", &m_settings.Driver, m_bestDriver);
    m_config->DeclareInt("Device", &m_settings.Device, m_bestDevice);
    m_config->DeclareInt("ShootGain", &m_settings.ShootGain, 60);
    m_config->DeclareInt("FxGain", &m_settings.FxGain, 80);
    m_config->DeclareInt("HighQuality", &m_highQuality, 1);
    m_config->DeclareInt("MusicSleepNeeded", &m_settings.MusicSleepNeeded, 1);
    // A settings file that does not run leaves the defaults; it is written anew below.
    m_config->Load(kSettingsFile);
    WriteSettings(m_config);
    m_masterPercent = m_settings.Gain;
    // Load only changes the members, so the two gains still have to be handed to the sound system.
    Set(7, m_settings.Gain);
    Set(20, m_settings.FxGain);
    return 1;
    UNGUARD;
}

// Repeats the script part of Init on text from memory, with a Lua state of its own. A script fault
// is caught and logged here, so the state is closed and the caller sees no exception.
void cQVSoundInterface::RunEnvText(const char* text, size_t length)
{
    GUARD("cQVSoundInterface::RunEnvText");
    lua_State* L = NewLuaState();
    if (!L)
        return;
    OpenLua4Libraries(L, LUALIB_BASE | LUALIB_STRING | LUALIB_MATH);
    const struct
    {
        const char* m_name;
        lua_CFunction m_function;
    } commands[] = {{"Environment", s_DeclareEnvironment},
                    {"EnvironmentSound", s_DeclareEnvironmentSound},
                    {"Outdoor", s_DeclareOutdoor}};
    for (const auto& c : commands)
    {
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, c.m_function, 1);
        lua_setglobal(L, c.m_name);
    }
    try
    {
        ExecuteChunk(L, text, length, "=env.cfg");
    }
    catch (const cBackTraceException&)
    {
        SetBackTraceCapture(0);
        LogPrintf(LOG_SOUND, "Sound\\env.cfg stopped at its first fault\n");
    }
    lua_close(L);
    UNGUARD;
}

int cQVSoundInterface::UseDriver(int driver, int device, int rate)
{
    GUARD("cQVSoundInterface::UseDriver");
    const int result = cSoundInterface::UseDriver(driver, device, rate);
    m_settings.BPS = rate;
    // Only a driver and device the probing found can be kept: anything else the settings named
    // is replaced by what plays.
    m_choiceKept = !result && DriverAvailable(driver) && device >= 0 && device < DeviceCount(driver);
    if (m_choiceKept)
    {
        LogPrintf(LOG_SOUND, "The sound driver '%s' did not start: no sound until it does\n",
                  DriverName(driver) ? DriverName(driver) : "");
        m_settings.Driver = driver;
        m_settings.Device = device;
    }
    else
    {
        m_settings.Driver = m_currentDriver;
        m_settings.Device = m_currentDevice;
    }
    WriteSettings(m_config);
    return result;
    UNGUARD;
}

void cQVSoundInterface::SaveSettings()
{
    GUARD("cQVSoundInterface::SaveSettings");
    if (!m_choiceKept)
    {
        m_settings.Driver = m_currentDriver;
        m_settings.Device = m_currentDevice;
    }
    WriteSettings(m_config);
    UNGUARD;
}

// Unless a unique slot is asked for, a loaded sound of exactly the same name is shared, and the
// priority, 3D and quality arguments are then ignored. Disposable slots are passed over because
// Refresh3d releases them when they end, which would leave the second caller with a dead index.
int cQVSoundInterface::NewSound(const char* name, int priority, int is3D, int quality, int unique)
{
    GUARD("cQVSoundInterface::NewSound");
    if (!unique && name)
        for (int i = 0; i < kMaxSlots; ++i)
            if (m_slots[i] && m_slots[i]->m_name && !m_slots[i]->m_disposable &&
                strcmp(m_slots[i]->m_name, name) == 0)
                return i;
    const int index = cSoundInterface::NewSound(name, priority, is3D, quality, unique);
    if (index == -1)
        LogPrintf(LOG_SOUND, "***CANNOT LOAD SOUND*** (\"%s\")\n", name ? name : "");
    return index;
    UNGUARD;
}

void cQVSoundInterface::ReleaseAllSounds()
{
    GUARD("cQVSoundInterface::ReleaseAllSounds");
    for (int i = 0; i < kMaxSlots; ++i)
        ReleaseSound(i);
    // The two values differ on purpose, so the leaf comparison in Refresh3d sees a change.
    m_listenerLeaf = -1;
    m_previousLeaf = -2;
    UNGUARD;
}

// Only requests the start. Refresh3d carries it out after setting occlusion and checking the
// distance; a return of 1 means the request was accepted, not that the sound is heard.
int cQVSoundInterface::Play(int slot)
{
    GUARD("cQVSoundInterface::Play");
    if (slot < 0 || slot >= kMaxSlots || !m_slots[slot] || !m_driver)
        return 0;
    m_slots[slot]->m_paused = 0;
    m_slots[slot]->m_flags |= SLOT_START_PENDING;
    return 1;
    UNGUARD;
}

// Works on a copy, so a sound already playing in the original slot is not cut off. If no copy can
// be made, nothing plays.
void cQVSoundInterface::PlayDuplicate(int slot)
{
    GUARD("cQVSoundInterface::PlayDuplicate");
    const int copy = Duplicate(slot);
    if (copy < 0)
        return;
    Set(copy, 15, 1);
    Play(copy);
    UNGUARD;
}

void cQVSoundInterface::ReleaseAllDisposable()
{
    GUARD("cQVSoundInterface::ReleaseAllDisposable");
    for (int i = 0; i < kMaxSlots; ++i)
    {
        tSoundSlot* s = m_slots[i];
        // Only loops need this: a disposable sound that does not loop is released by HasFinished
        // at its end. A loop still waiting for its first start is left alone.
        if (s && s->m_playing && s->m_loop && s->m_disposable)
        {
            s->m_playing = 0;
            ReleaseSound(i);
        }
    }
    UNGUARD;
}

// With 0, Refresh3d stops following rooms and skips random and fading sounds; nothing already
// playing is stopped here.
void cQVSoundInterface::EnableEnvSound(int on)
{
    m_envSoundEnabled = on;
}

int cQVSoundInterface::IsOutdoor(int room)
{
    // Rooms outside the table, including -1 for no room, count as indoor.
    return room >= 0 && room < kMaxOutdoor ? m_outdoor[room] : 0;
}

int cQVSoundInterface::InstanceCount() const
{
    int count = 0;
    for (const tEnvSound& instance : m_instances)
        count += instance.m_sound != -1;
    return count;
}
