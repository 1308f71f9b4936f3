/*
 * Gives the virtual driver operations default bodies, so a driver that leaves one out still
 * compiles and raises an error naming the operation when it is called. Those bodies hand their own
 * name to SndDrvPureCall, which logs it, reports it and does not come back. Two operations differ:
 * SetListenerMatrix quietly does nothing, and GetErrorName really works, turning a DirectSound
 * result code into text. The constructor leaves the device list empty for the derived driver to
 * fill.
 */
#include "sound/drivers/SndDrvBase.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "platform/DSound.h"

#include <cstring>

// Declared noreturn, which is why the int operations below can end without a return statement;
// ErrorReport must therefore not come back here. The reported line is this function's own
// whichever operation was called, so only the operation text identifies the call.
void SndDrvPureCall(const char* operation)
{
    LogPrintf(LOG_SYSTEM, "PURE virtual function call : %s\n", operation);
    ::ErrorReport("Inc\\SoundBase", __LINE__, operation, LOG_RUNTIME,
                  "PURE virtual function call : %s\n", operation);
}

cSndDrvBase::cSndDrvBase()
    : m_deviceCount(0), m_loadedWaveBytes(0), m_soundCount(0), m_driverName("")
{
    // Null names let a derived destructor walk all kMaxDevices entries without asking how many
    // were filled.
    memset(m_deviceName, 0, sizeof m_deviceName);
}

cSndDrvBase::~cSndDrvBase()
{
}

int cSndDrvBase::Init(HWND, int)
{
    SndDrvPureCall("cSndDrvBase::Init");
}

int cSndDrvBase::NewSound(const char*, int, int, int)
{
    SndDrvPureCall("cSndDrvBase::NewSound");
}

int cSndDrvBase::NewStreamingSound(const char*, int, int)
{
    SndDrvPureCall("cSndDrvBase::NewStreamingSound");
}

int cSndDrvBase::Play(int, int)
{
    SndDrvPureCall("cSndDrvBase::Play");
}

int cSndDrvBase::Stop(int)
{
    SndDrvPureCall("cSndDrvBase::Stop");
}

int cSndDrvBase::SoundState(int)
{
    SndDrvPureCall("cSndDrvBase::SoundState");
}

int cSndDrvBase::Refresh3dSound()
{
    SndDrvPureCall("cSndDrvBase::Refresh3dSound");
}

void cSndDrvBase::ReleaseSound(int)
{
    SndDrvPureCall("cSndDrvBase::ReleaseSound");
}

void cSndDrvBase::ReleaseAllSounds()
{
    SndDrvPureCall("cSndDrvBase::ReleaseAllSounds");
}

int cSndDrvBase::Set8(int, float, float, float)
{
    SndDrvPureCall("cSndDrvBase::Set8");
}

int cSndDrvBase::Set7(int, const cVector3*)
{
    SndDrvPureCall("cSndDrvBase::Set7");
}

int cSndDrvBase::Set6(int, float)
{
    SndDrvPureCall("cSndDrvBase::Set6");
}

int cSndDrvBase::Set5(int, int)
{
    SndDrvPureCall("cSndDrvBase::Set5");
}

int cSndDrvBase::Set4(int, int, float, float, float)
{
    SndDrvPureCall("cSndDrvBase::Set4");
}

int cSndDrvBase::Set3(int, int, const cVector3*)
{
    SndDrvPureCall("cSndDrvBase::Set3");
}

int cSndDrvBase::Set2(int, int, float)
{
    SndDrvPureCall("cSndDrvBase::Set2");
}

int cSndDrvBase::Set1(int, int, int)
{
    SndDrvPureCall("cSndDrvBase::Set1");
}

int cSndDrvBase::Get3(int, int*)
{
    SndDrvPureCall("cSndDrvBase::Get3");
}

int cSndDrvBase::Get2(int, int, float*)
{
    SndDrvPureCall("cSndDrvBase::Get2");
}

int cSndDrvBase::Get1(int, int, int*)
{
    SndDrvPureCall("cSndDrvBase::Get1");
}

// Optional, unlike its neighbours: a driver without its own version, such as cSndDrvDS, inherits
// this empty body and the call has no effect.
void cSndDrvBase::SetListenerMatrix(const cMatrix4*)
{
}

int cSndDrvBase::LoadEnvironment(const char*)
{
    SndDrvPureCall("cSndDrvBase::LoadEnvironment");
}

// Returns the first match in the table, so code 0 gives DS_OK. An unlisted code gives the fixed
// text at the end, so the result is never null; the strings are literals and must not be freed.
const char* cSndDrvBase::GetErrorName(int code)
{
    struct tName
    {
        HRESULT m_code;
        const char* m_name;
    };
    static const tName kNames[] = {
        {DS_OK, "DS_OK"},
        {DS_NO_VIRTUALIZATION, "DS_NO_VIRTUALIZATION"},
        {DS_INCOMPLETE, "DS_INCOMPLETE"},
        {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},
        {DSERR_NOINTERFACE, "DSERR_NOINTERFACE"},
        {DSERR_GENERIC, "DSERR_GENERIC"},
        {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
        {DSERR_ACCESSDENIED, "DSERR_ACCESSDENIED"},
        {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
        {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
        {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
        {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
        {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
        {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
        {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
        {DSERR_NODRIVER, "DSERR_NODRIVER"},
        {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
        {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
        {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
        {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
        {DSERR_BUFFERTOOSMALL, "DSERR_BUFFERTOOSMALL"},
        {DSERR_DS8_REQUIRED, "DSERR_DS8_REQUIRED"},
        {DSERR_OBJECTNOTFOUND, "DSERR_OBJECTNOTFOUND"},
    };
    for (const tName& name : kNames)
        if (name.m_code == HRESULT(code))
            return name.m_name;
    return "Unknown DS Error";
}
