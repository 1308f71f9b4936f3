/*
 * Acts as a sound driver without making sound: commands are appended to m_calls as text such as
 * "Play(100,1)", and queries are answered from fields the test fills in. SoundState and the Get
 * methods leave no entry in the record. Sounds and streams draw their handles from one counter, so
 * a handle is not given twice by the same driver. Tests search the text by prefix, which makes the
 * exact format of the entries part of the contract. The factory builds these drivers by kind, and
 * s_last leads a test to the one constructed last.
 */
#include "RecordingDriver.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/math/Vector3.h"

#include <cstdio>
#include <cstring>

cRecordingDriver* cRecordingDriver::s_last = nullptr;
// The default 0 lets every driver's Init succeed, because the factory makes kinds 2 to 5 only. Set
// it before the factory runs, since the result is fixed at construction.
int g_recordingFailKind = 0;

namespace
{
// %g drops trailing zeros and keeps six significant digits: 2.0f becomes "2" and 0.5f becomes
// "0.5". Expected strings in tests must be written that way.
std::string F(float v)
{
    char t[32];
    snprintf(t, sizeof t, "%g", double(v));
    return t;
}

std::string I(int v)
{
    return std::to_string(v);
}

char s_deviceName[] = "Recorder device";
}

cRecordingDriver::cRecordingDriver(const char* name, int initResult) : m_initResult(initResult)
{
    m_driverName = name;
    s_last = this;
}

cRecordingDriver::~cRecordingDriver()
{
    // Only the latest driver clears the pointer, so deleting an older one leaves a newer one
    // reachable.
    if (s_last == this)
        s_last = nullptr;
}

// Keeps the order of the calls. A prefix ending in a comma, such as "Stop(100" followed by ")" or
// "Set1(100,", keeps handle 1000 out; an empty prefix returns the whole record.
std::vector<std::string> cRecordingDriver::Calls(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& c : m_calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

int cRecordingDriver::LastSet1(int handle, int id, int fallback) const
{
    // The closing comma keeps id 2 from matching id 23. For "Set1(100,2,-300)" atoi starts at
    // "-300" and stops at the bracket; later matches overwrite earlier ones.
    const std::string prefix = "Set1(" + I(handle) + "," + I(id) + ",";
    int value = fallback;
    for (const std::string& c : m_calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            value = atoi(c.c_str() + prefix.size());
    return value;
}

int cRecordingDriver::Init(HWND, int bps)
{
    // Recorded before the result is checked, so a failed Init shows up too; it leaves the device
    // list untouched.
    m_calls.push_back("Init(" + I(bps) + ")");
    if (!m_initResult)
        return 0;
    m_deviceName[0] = s_deviceName;
    m_deviceCount = 1;
    return 1;
}

int cRecordingDriver::NewSound(const char* name, int priority, int is3D, int quality)
{
    m_calls.push_back(std::string("NewSound(") + name + "," + I(priority) + "," + I(is3D) + "," +
                      I(quality) + ")");
    return m_nextHandle++;
}

int cRecordingDriver::NewStreamingSound(const char* name, int is3D, int reserved)
{
    m_calls.push_back(std::string("NewStreamingSound(") + name + "," + I(is3D) + "," + I(reserved) + ")");
    return m_nextHandle++;
}

int cRecordingDriver::Play(int handle, int restart)
{
    m_calls.push_back("Play(" + I(handle) + "," + I(restart) + ")");
    return 1;
}

int cRecordingDriver::Stop(int handle)
{
    m_calls.push_back("Stop(" + I(handle) + ")");
    return 1;
}

int cRecordingDriver::SoundState(int handle)
{
    // find is used rather than the index operator, so asking about an unknown handle adds no entry
    // to the test's map.
    auto it = m_state.find(handle);
    return it == m_state.end() ? 0 : it->second;
}

int cRecordingDriver::Refresh3dSound()
{
    m_calls.push_back("Refresh3dSound()");
    return 1;
}

void cRecordingDriver::ReleaseSound(int handle)
{
    m_calls.push_back("ReleaseSound(" + I(handle) + ")");
}

void cRecordingDriver::ReleaseAllSounds()
{
    m_calls.push_back("ReleaseAllSounds()");
}

int cRecordingDriver::Set8(int id, float x, float y, float z)
{
    m_calls.push_back("Set8(" + I(id) + "," + F(x) + "," + F(y) + "," + F(z) + ")");
    return 1;
}

int cRecordingDriver::Set7(int id, const cVector3* v)
{
    m_calls.push_back("Set7(" + I(id) + "," + F(v->x) + "," + F(v->y) + "," + F(v->z) + ")");
    return 1;
}

int cRecordingDriver::Set6(int id, float value)
{
    m_calls.push_back("Set6(" + I(id) + "," + F(value) + ")");
    return 1;
}

int cRecordingDriver::Set5(int id, int value)
{
    m_calls.push_back("Set5(" + I(id) + "," + I(value) + ")");
    // Only id 31 has a scripted answer, with which a test can make the choice of a device fail.
    if (id == 31)
        return m_useDeviceResult;
    return 1;
}

int cRecordingDriver::Set4(int handle, int id, float x, float y, float z)
{
    m_calls.push_back("Set4(" + I(handle) + "," + I(id) + "," + F(x) + "," + F(y) + "," + F(z) + ")");
    return 1;
}

int cRecordingDriver::Set3(int handle, int id, const cVector3* v)
{
    m_calls.push_back("Set3(" + I(handle) + "," + I(id) + "," + F(v->x) + "," + F(v->y) + "," +
                      F(v->z) + ")");
    return 1;
}

int cRecordingDriver::Set2(int handle, int id, float value)
{
    m_calls.push_back("Set2(" + I(handle) + "," + I(id) + "," + F(value) + ")");
    return 1;
}

int cRecordingDriver::Set1(int handle, int id, int value)
{
    m_calls.push_back("Set1(" + I(handle) + "," + I(id) + "," + I(value) + ")");
    return 1;
}

// An id without an answer still returns 1 and leaves the caller's value as it was. Get2 and Get1
// do the same.
int cRecordingDriver::Get3(int id, int* value)
{
    if (id == 2)
        *value = m_masterVolume;
    if (id == 17)
        *value = 3;
    return 1;
}

int cRecordingDriver::Get2(int handle, int id, float* value)
{
    if (id == 24)
        *value = m_length;
    if (id == 23)
    {
        auto it = m_position.find(handle);
        *value = it == m_position.end() ? 0.0f : it->second;
    }
    return 1;
}

int cRecordingDriver::Get1(int handle, int id, int* value)
{
    // Derived from the handle so that each sound answers differently: handle 100 gives 1100.
    if (id == 13)
        *value = 1000 + handle;
    return 1;
}

void cRecordingDriver::SetListenerMatrix(const cMatrix4*)
{
    m_calls.push_back("SetListenerMatrix()");
}

int cRecordingDriver::LoadEnvironment(const char* name)
{
    m_calls.push_back(std::string("LoadEnvironment(") + name + ")");
    auto it = m_environments.find(name);
    if (it != m_environments.end())
        return it->second;
    // The size is read before the insertion, so in an empty map the first name gets 0 and the next
    // 1. A known name keeps its handle, and entries the test put in beforehand are returned as
    // they are and count towards the next number.
    const int handle = int(m_environments.size());
    m_environments[name] = handle;
    return handle;
}

// Returns null for any kind outside 2 to 5, which also keeps the index inside the name table.
cSndDrvBase* RecordingFactory(int kind)
{
    const char* kTraceName = "RecordingFactory";
    static const char* names[] = {"", "No sound", "Direct Sound 8", "Aureal Vortex 3D", "EAX 2.0", "EAX 3.0"};
    if (kind < 2 || kind > 5)
        return nullptr;
    return SNEW cRecordingDriver(names[kind], kind == g_recordingFailKind ? 0 : 1);
}
