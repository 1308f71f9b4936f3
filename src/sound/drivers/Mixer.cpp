/*
 * Reads and sets the volume of one line of a Windows mixer device in percent, and lists the names
 * of the mixer devices. MixerInit fills the name list; MixerOpen opens the one device that the
 * volume calls then reach through g_mixer. Each volume call looks up the line and its control
 * again with FindVolume, then converts between the control's value and percent. The state is
 * shared by the whole file and has no lock.
 */
#include "sound/drivers/Mixer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "sound/drivers/SndDrvDS.h" // SndCopyText

#include <cstring>

namespace
{
HMIXER g_mixer = nullptr;
// Owned here: an array of g_deviceCount texts, of which some are null when MixerInit gave up half
// way.
char** g_deviceNames = nullptr;
unsigned g_deviceCount = 0;
int g_destinationCount = 0;

void FreeNames()
{
    if (!g_deviceNames)
        return;
    for (unsigned i = 0; i < g_deviceCount; ++i)
        SndFreeText(g_deviceNames[i]);
    delete[] g_deviceNames;
    g_deviceNames = nullptr;
    g_deviceCount = 0;
}

// The line's volume control: 0 when either is missing.
bool FindVolume(DWORD type, MIXERCONTROLA* control)
{
    // Two lookups in a row: the component type leads to the line's id, and the id leads to its
    // volume control. One control of one type is asked for, so the caller's single MIXERCONTROLA
    // is room enough.
    MIXERLINEA line;
    memset(&line, 0, sizeof line);
    line.cbStruct = sizeof line;
    line.dwComponentType = type;
    if (mixerGetLineInfoA(g_mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR)
        return false;
    MIXERLINECONTROLSA controls;
    memset(&controls, 0, sizeof controls);
    controls.cbStruct = sizeof controls;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof *control;
    controls.pamxctrl = control;
    return mixerGetLineControlsA(g_mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
           MMSYSERR_NOERROR;
}
}

float MixerValueToPercent(uint32_t value)
{
    // The factor is 100 / 65535, so 65535 gives 100.
    return float(double(value) * 0.0015259022);
}

uint32_t MixerPercentToValue(float percent)
{
    // The inverse factor with the fraction cut off: 50 gives 32767.5 and so 32767. Nothing is
    // clamped here, so percent must lie within 0..100.
    return uint32_t(double(percent) * 655.35);
}

int MixerInit()
{
    GUARD("MixerInit");
    // Drops the names of an earlier call, so that MixerInit can be repeated without leaking them.
    FreeNames();
    const unsigned count = mixerGetNumDevs();
    if (count == 0)
        return 0;
    g_deviceNames = new char*[count];
    // Cleared before the loop because an early return leaves entries unfilled while g_deviceCount
    // already covers them; MixerDeviceName gives null for those.
    memset(g_deviceNames, 0, sizeof(char*) * count);
    g_deviceCount = count;
    for (unsigned i = 0; i < count; ++i)
    {
        HMIXER mixer = nullptr;
        if (mixerOpen(&mixer, i, 0, 0, 0) != MMSYSERR_NOERROR)
            return 0;
        MIXERCAPSA caps;
        const MMRESULT read = mixerGetDevCapsA(i, &caps, sizeof caps);
        // The device was opened only to see that it can be; the one to work with is opened by
        // MixerOpen.
        mixerClose(mixer);
        if (read != MMSYSERR_NOERROR)
            return 0;
        g_deviceNames[i] = SndCopyText(caps.szPname);
    }
    return 1;
    UNGUARD;
}

int MixerOpen(unsigned device)
{
    GUARD("MixerOpen");
    // One device is open at a time, so the former handle is closed before g_mixer is overwritten.
    if (g_mixer)
        mixerClose(g_mixer);
    g_mixer = nullptr;
    if (mixerOpen(&g_mixer, device, 0, 0, 0) != MMSYSERR_NOERROR)
    {
        g_mixer = nullptr;
        return 0;
    }
    MIXERCAPSA caps;
    // mixerGetDevCaps accepts the handle of an open mixer in place of a device number.
    if (mixerGetDevCapsA(reinterpret_cast<uintptr_t>(g_mixer), &caps, sizeof caps) !=
        MMSYSERR_NOERROR)
        return 0;
    g_destinationCount = int(caps.cDestinations);
    return 1;
    UNGUARD;
}

int MixerGetVolume(DWORD type, float* percent)
{
    GUARD("MixerGetVolume");
    if (!g_mixer || !percent)
        return 0;
    MIXERCONTROLA control;
    if (!FindVolume(type, &control))
        return 0;
    uint32_t value = 0;
    MIXERCONTROLDETAILS details;
    memset(&details, 0, sizeof details);
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    // One channel makes the control count as uniform, so a single value stands for left and right
    // together.
    details.cChannels = 1;
    details.cMultipleItems = control.cMultipleItems;
    details.cbDetails = sizeof value;
    details.paDetails = &value;
    if (mixerGetControlDetailsA(g_mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return 0;
    *percent = MixerValueToPercent(value);
    return 1;
    UNGUARD;
}

int MixerSetVolume(DWORD type, float percent)
{
    GUARD("MixerSetVolume");
    if (!g_mixer)
        return 0;
    MIXERCONTROLA control;
    if (!FindVolume(type, &control))
        return 0;
    uint32_t value = MixerPercentToValue(percent);
    MIXERCONTROLDETAILS details;
    memset(&details, 0, sizeof details);
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cMultipleItems = control.cMultipleItems;
    details.cbDetails = sizeof value;
    details.paDetails = &value;
    const MMRESULT result = mixerSetControlDetails(g_mixer, &details, MIXER_OBJECTF_HMIXER);
    // A refused write is only logged. The result 1 does not tell the caller that the volume
    // changed.
    if (result != MMSYSERR_NOERROR)
        LogPrintf(LOG_SOUND, "Mixer volume not set: %s\n", MixerError(result));
    return 1;
    UNGUARD;
}

int MixerClose()
{
    GUARD("MixerClose");
    if (g_mixer)
        mixerClose(g_mixer);
    // With the handle null the volume calls give 0 and a second MixerClose closes nothing.
    // Pointers taken from MixerDeviceName end with the names freed next.
    g_mixer = nullptr;
    FreeNames();
    return 1;
    UNGUARD;
}

const char* MixerError(MMRESULT code)
{
    // The texts are literals, so the caller does not free them. A code without a case, 0 included,
    // gives the default text.
    switch (code)
    {
    case 2:
        return "The hmxobj parameter specifies an invalid device identifier.";
    case 5:
        return "The hmxobj parameter specifies an invalid handle.";
    case 6:
        return "No driver";
    case 10:
        return "One or more flags are invalid.";
    case 11:
        return "One or more parameters are invalid.";
    case 1025:
        return "The control reference is invalid.";
    default:
        return "Unknown Error";
    }
}

int MixerDeviceCount()
{
    return int(g_deviceCount);
}

const char* MixerDeviceName(int index)
{
    return g_deviceNames && index >= 0 && unsigned(index) < g_deviceCount ? g_deviceNames[index]
                                                                           : nullptr;
}
