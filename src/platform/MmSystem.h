#pragma once
// The Windows multimedia pieces the sound code relies on: the PCM wave format block and the
// mixer (a line's volume by component type), the mixer on ALSA's simple mixer.
//
// Mixer devices are the sound cards ALSA lists, in card order; device i opens "hw:<card>". A
// line is looked up by component type and maps to one simple element: the synthesizer line
// (4100) is "Synth", the speakers destination (4) "Master", the wave-out line (4104) "PCM". A
// card without that element has no such line (MIXERR_INVALLINE). Every line has one volume
// control whose value runs 0..65535, mapped linearly onto the element's playback range.
// ALSA's own error printing is silenced: failures are reported by result only.
// Main thread only.

#include "platform/Win.h"

#include <cstdint>

#pragma pack(push, 1)
// The wave format as it stands in a WAV file's "fmt " chunk.
struct WAVEFORMATEX
{
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

typedef UINT MMRESULT;
typedef struct HMIXER__* HMIXER;

enum : MMRESULT
{
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_INVALFLAG = 10,
    MMSYSERR_INVALPARAM = 11,
    MIXERR_INVALLINE = 1024,
    MIXERR_INVALCONTROL = 1025,
};

enum : DWORD
{
    MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4,
    MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 4104,
    MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 4100,
    MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001,
    MIXER_GETLINEINFOF_COMPONENTTYPE = 3,
    MIXER_GETLINECONTROLSF_ONEBYTYPE = 2,
    MIXER_GETCONTROLDETAILSF_VALUE = 0,
    MIXER_SETCONTROLDETAILSF_VALUE = 0,
    MIXER_OBJECTF_HMIXER = 0x80000000,
};

struct MIXERCAPSA
{
    uint16_t wMid;
    uint16_t wPid;
    uint32_t vDriverVersion;
    char szPname[32];
    DWORD fdwSupport;
    DWORD cDestinations;
};
static_assert(sizeof(MIXERCAPSA) == 48);

struct MIXERLINEA
{
    DWORD cbStruct;
    DWORD dwComponentType; // in: the type looked up
    DWORD dwLineID;        // out
    DWORD cChannels;
    DWORD cControls;
    char szName[64];
};

struct MIXERCONTROLA
{
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD dwControlType;
    DWORD cMultipleItems;
    DWORD dwMinimum;
    DWORD dwMaximum;
    char szName[64];
};

struct MIXERLINECONTROLSA
{
    DWORD cbStruct;
    DWORD dwLineID;
    DWORD dwControlType;
    DWORD cControls;
    DWORD cbmxctrl;
    MIXERCONTROLA* pamxctrl;
};

struct MIXERCONTROLDETAILS
{
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD cChannels;
    DWORD cMultipleItems;
    DWORD cbDetails;
    void* paDetails; // cChannels unsigned 32-bit values
};

UINT mixerGetNumDevs();
// id: a device index, or an open mixer with MIXER_OBJECTF_HMIXER.
MMRESULT mixerGetDevCapsA(uintptr_t id, MIXERCAPSA* caps, UINT size);
MMRESULT mixerOpen(HMIXER* mixer, UINT id, uintptr_t callback, uintptr_t instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags);
