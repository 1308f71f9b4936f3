#pragma once
// cSndDrvEAX, the "EAX 2.0" driver: the DirectSound driver with an acoustic environment for the
// listener and occlusion, obstruction and a room level for each sound, through the EAX 2.0
// property sets. It lists only devices that support every EAX 2.0 property and plays every
// sound on hardware channels. The environments come from "Sound\Env\env.lua" (NewEnvironment2
// and Set2; the EAX 3.0 commands are accepted and ignored), run each time a device opens.
//
// Promises: a chosen environment reaches the listener at the next refresh, and is tried again
// every frame until it does; loaded environments stay until the driver ends. A broken script
// logs its fault on channel 12 and leaves the definitions made before it.
// Main thread only.

#include "platform/Eax.h"
#include "sound/drivers/SndDrvDS.h"

struct lua_State;

struct tEAXSound
{
    EAX20BUFFERPROPERTIES* m_properties; // null for a sound without one (streams)
};

struct tEnvironmentDef
{
    EAX20LISTENERPROPERTIES m_properties;
    char* m_name; // null while the entry is free
};

class cSndDrvEAX : public cSndDrvDS
{
public:
    static constexpr int kMaxDefinitions = 256;
    static constexpr int kMaxLoaded = 128;

    cSndDrvEAX();
    ~cSndDrvEAX() override;

    int Init(HWND window, int bps) override;
    int NewSound(const char* name, int priority, int is3D, int quality) override;
    int Refresh3dSound() override;
    void ReleaseSound(int handle) override;
    int Set5(int id, int value) override;
    int Set2(int handle, int id, float value) override;
    int Get1(int handle, int id, int* value) override;
    int LoadEnvironment(const char* name) override;
    int UseDevice(int device) override;
    int AllocSound() override;
    void PlaySetExtensions(int sound, int channel) override;
    int SetOcclusion(int sound, int value) override;
    int SetObstruction(int sound, int value) override;
    int SetEnvironment(int sound, int value) override;

    static BOOL EAXEnumCallback(GUID* guid, const char* description, const char* module,
                                void* context);
    static int s_NewEnvironment(lua_State* L);
    static int s_Set(lua_State* L);
    // Runs an environment text as the script would be (tests and the fuzz target).
    void RunScriptText(const char* text, size_t length);

    int DefinitionCount() const { return m_definitionCount; }
    const tEnvironmentDef& Definition(int i) const { return m_definitions[i]; }
    const EAX20BUFFERPROPERTIES* SoundProperties(int sound) const
    {
        return m_eaxSounds && sound >= 0 && sound < kMaxSounds && m_eaxSounds[sound]
                   ? m_eaxSounds[sound]->m_properties
                   : nullptr;
    }
    int CurrentEnvironment() const { return m_currentEnvironment; }
    int EnvironmentChanged() const { return m_environmentChanged; }

private:
    int SetBufferProperty(int sound, uint32_t id, const void* value, uint32_t size);

    tEAXSound** m_eaxSounds;
    IDirectSoundBuffer* m_environmentBuffer;
    IKsPropertySet* m_environmentSet;
    EAX20LISTENERPROPERTIES** m_loaded;
    int m_loadedCapacity;
    int m_currentEnvironment;
    int m_environmentChanged;
    tEnvironmentDef m_definitions[kMaxDefinitions];
    int m_definitionCount;
};

// The EAX 2.0 buffer block of a new sound.
EAX20BUFFERPROPERTIES EaxDefaultBuffer2();
