#pragma once
// cSndDrvEAX3, the "EAX 3.0" driver: the DirectSound driver with EAX 3.0 environments that the
// listener never jumps between: a change glides from the settings the listener has to the new
// environment's within 200 ms of the tick clock. Occlusion, obstruction and a room level per
// sound; only devices that support every EAX 3.0 property; hardware channels only. The
// environments come from "Sound\Env\env.lua" (NewEnvironment3 and Set3; the EAX 2.0 commands
// are accepted and ignored). The reverberation pan turns with the listener's matrix.
//
// The current block before the first transition is the generic environment. A broken script
// logs its fault and leaves the definitions made before it. Main thread only.

#include "foundation/math/Matrix4.h"
#include "platform/Eax.h"
#include "sound/drivers/SndDrvDS.h"

#include <cstdint>

struct lua_State;

struct tEAX3Sound
{
    EAX30BUFFERPROPERTIES* m_properties;
};

struct tEAX3EnvironmentDef
{
    EAX30LISTENERPROPERTIES m_properties;
    char* m_name;
};

// Interpolates two listener blocks by the EAX 3.0 rules; with check, false (result untouched)
// when either block is out of range.
bool EAX3ListenerInterpolate(const EAX30LISTENERPROPERTIES* start,
                             const EAX30LISTENERPROPERTIES* finish, float ratio,
                             EAX30LISTENERPROPERTIES* result, bool check);
// Every value within its EAX 3.0 range.
bool CheckEAX3LP(const EAX30LISTENERPROPERTIES* block);
// A vector longer than 1 scaled to length 1.
void Clamp(tEaxVector* vector);

class cSndDrvEAX3 : public cSndDrvDS
{
public:
    static constexpr int kMaxDefinitions = 256;
    static constexpr int kMaxLoaded = 128;

    cSndDrvEAX3();
    ~cSndDrvEAX3() override;

    int Init(HWND window, int bps) override;
    int NewSound(const char* name, int priority, int is3D, int quality) override;
    int Refresh3dSound() override;
    void ReleaseSound(int handle) override;
    int Set5(int id, int value) override;
    int Set2(int handle, int id, float value) override;
    int Get1(int handle, int id, int* value) override;
    void SetListenerMatrix(const cMatrix4* matrix) override;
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
    static int s_NewEnvironment2(lua_State* L);
    static int s_Set2(lua_State* L);
    void RunScriptText(const char* text, size_t length);

    int DefinitionCount() const { return m_definitionCount; }
    const tEAX3EnvironmentDef& Definition(int i) const { return m_definitions[i]; }
    const EAX30BUFFERPROPERTIES* SoundProperties(int sound) const
    {
        return m_eaxSounds && sound >= 0 && sound < kMaxSounds && m_eaxSounds[sound]
                   ? m_eaxSounds[sound]->m_properties
                   : nullptr;
    }
    const EAX30LISTENERPROPERTIES& CurrentBlock() const { return m_current; }
    float TransitionFraction() const { return m_fraction; }
    int InTransition() const { return m_transition; }
    int CurrentEnvironment() const { return m_currentEnvironment; }

private:
    int SetBufferProperty(int sound, uint32_t id, const void* value, uint32_t size);

    tEAX3Sound** m_eaxSounds;
    IDirectSoundBuffer* m_environmentBuffer;
    IKsPropertySet* m_environmentSet;
    EAX30LISTENERPROPERTIES** m_loaded;
    int* m_loadedDefinition;
    int m_loadedCapacity;
    EAX30LISTENERPROPERTIES m_current;
    int m_currentEnvironment;
    int m_transition;
    EAX30LISTENERPROPERTIES m_start;
    float m_fraction;
    uint32_t m_lastTick;
    tEAX3EnvironmentDef m_definitions[kMaxDefinitions];
    int m_definitionCount;
    cMatrix4 m_listenerMatrix;
};

// The EAX 3.0 buffer block of a new sound.
EAX30BUFFERPROPERTIES EaxDefaultBuffer3();
