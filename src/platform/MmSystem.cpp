/*
 * Answers Windows-style mixer calls through ALSA's simple mixer interface. A device index is
 * turned into an ALSA card, and opening it yields a handle that the line and control calls work
 * on. The component type serves as line id and control id alike, so a caller can pass the id it
 * got from one call to the next. No element pointer is kept between calls: each line or control
 * call looks its element up again by name.
 */
#include "platform/MmSystem.h"

#include <alsa/asoundlib.h>
#include <cstdio>
#include <cstring>
#include <mutex>

// Created by mixerOpen and released by mixerClose; it owns the ALSA mixer. The card number is kept
// so that mixerGetDevCapsA can answer from an open handle.
struct HMIXER__
{
    snd_mixer_t* m_mixer;
    int m_card;
};

namespace
{
void SilentAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

void SilenceAlsa()
{
    // The error handler is process-wide, so it is installed once, before the first card query can
    // report anything.
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(SilentAlsaError); });
}

// The card number of device index i (cards in ALSA's order), or -1.
int CardOfIndex(UINT index)
{
    SilenceAlsa();
    // Starting at -1 makes snd_card_next return the first card. Card numbers may have gaps: with
    // cards 0 and 2, index 1 gives card 2.
    int card = -1;
    UINT i = 0;
    while (snd_card_next(&card) == 0 && card >= 0)
    {
        if (i == index)
            return card;
        ++i;
    }
    return -1;
}

// A null result makes FindElement fail, which callers report as an invalid line or control.
const char* ElementOfType(DWORD type)
{
    switch (type)
    {
    case MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER:
        return "Synth";
    case MIXERLINE_COMPONENTTYPE_DST_SPEAKERS:
        return "Master";
    case MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT:
        return "PCM";
    default:
        return nullptr;
    }
}

// Line and control ids are the component type: one volume control per line.
snd_mixer_elem_t* FindElement(HMIXER mixer, DWORD type)
{
    const char* name = ElementOfType(type);
    if (!mixer || !name)
        return nullptr;
    snd_mixer_selem_id_t* sid;
    // The id is allocated on the stack, so it needs no free and must not outlive this function.
    snd_mixer_selem_id_alloca(&sid);
    snd_mixer_selem_id_set_index(sid, 0);
    snd_mixer_selem_id_set_name(sid, name);
    snd_mixer_elem_t* elem = snd_mixer_find_selem(mixer->m_mixer, sid);
    // An element without a playback volume counts as absent, so callers may use the volume
    // functions on any result.
    if (!elem || !snd_mixer_selem_has_playback_volume(elem))
        return nullptr;
    return elem;
}
}

UINT mixerGetNumDevs()
{
    SilenceAlsa();
    int card = -1;
    UINT count = 0;
    while (snd_card_next(&card) == 0 && card >= 0)
        ++count;
    return count;
}

MMRESULT mixerGetDevCapsA(uintptr_t id, MIXERCAPSA* caps, UINT size)
{
    if (!caps || size < sizeof(MIXERCAPSA))
        return MMSYSERR_INVALPARAM;
    int card;
    // Values from 0x10000 up are taken as an open handle, smaller ones as a device index.
    if (id >= 0x10000)
        card = reinterpret_cast<HMIXER>(id)->m_card;
    else
        card = CardOfIndex(UINT(id));
    if (card < 0)
        return MMSYSERR_BADDEVICEID;
    memset(caps, 0, sizeof *caps);
    char* name = nullptr;
    if (snd_card_get_name(card, &name) < 0 || !name)
        return MMSYSERR_NODRIVER;
    snprintf(caps->szPname, sizeof caps->szPname, "%s", name);
    // ALSA allocates the name, and the caller has to free it.
    free(name);
    caps->cDestinations = 1;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(HMIXER* result, UINT id, uintptr_t, uintptr_t, DWORD)
{
    if (!result)
        return MMSYSERR_INVALPARAM;
    *result = nullptr;
    const int card = CardOfIndex(id);
    if (card < 0)
        return MMSYSERR_BADDEVICEID;
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return MMSYSERR_NODRIVER;
    char name[32];
    snprintf(name, sizeof name, "hw:%d", card);
    // The order matters: attach the card, register the simple element class, then load the
    // elements that FindElement searches.
    if (snd_mixer_attach(mixer, name) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer) < 0)
    {
        snd_mixer_close(mixer);
        return MMSYSERR_NODRIVER;
    }
    *result = new HMIXER__{mixer, card};
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer)
{
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    // Close first, since the pointer is read from the handle that is deleted next.
    snd_mixer_close(mixer->m_mixer);
    delete mixer;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINEA* line, DWORD flags)
{
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    if (!line)
        return MMSYSERR_INVALPARAM;
    if ((flags & 0xF) != MIXER_GETLINEINFOF_COMPONENTTYPE)
        return MMSYSERR_INVALFLAG;
    snd_mixer_elem_t* elem = FindElement(mixer, line->dwComponentType);
    if (!elem)
        return MIXERR_INVALLINE;
    line->dwLineID = line->dwComponentType;
    // Anything not mono is reported as two channels.
    line->cChannels = snd_mixer_selem_is_playback_mono(elem) ? 1 : 2;
    line->cControls = 1;
    snprintf(line->szName, sizeof line->szName, "%s", snd_mixer_selem_get_name(elem));
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLSA* controls, DWORD flags)
{
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    if (!controls || !controls->pamxctrl || controls->cbmxctrl < sizeof(MIXERCONTROLA))
        return MMSYSERR_INVALPARAM;
    if ((flags & 0xF) != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_INVALFLAG;
    if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME ||
        !FindElement(mixer, controls->dwLineID))
        return MIXERR_INVALCONTROL;
    MIXERCONTROLA* control = controls->pamxctrl;
    memset(control, 0, sizeof *control);
    control->cbStruct = sizeof *control;
    // This id comes back as dwControlID in the detail calls, where it selects the element again.
    control->dwControlID = controls->dwLineID;
    control->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    control->dwMaximum = 65535;
    snprintf(control->szName, sizeof control->szName, "Volume");
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    if (!details || !details->paDetails || details->cChannels < 1 || details->cbDetails < 4)
        return MMSYSERR_INVALPARAM;
    snd_mixer_elem_t* elem = FindElement(mixer, details->dwControlID);
    if (!elem)
        return MIXERR_INVALCONTROL;
    long low = 0, high = 0, value = 0;
    snd_mixer_selem_get_playback_volume_range(elem, &low, &high);
    if (snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
        return MMSYSERR_ERROR;
    // Maps the card's range to 0..65535, rounding to nearest: in a range of 0 to 87, 44 gives
    // 33144. An empty range gives 0 and avoids dividing by zero.
    const uint32_t scaled =
        high > low ? uint32_t((double(value - low) * 65535.0) / double(high - low) + 0.5) : 0;
    // The front left level stands for all channels; paDetails must have room for cChannels 32-bit
    // values.
    for (DWORD i = 0; i < details->cChannels; ++i)
        static_cast<uint32_t*>(details->paDetails)[i] = scaled;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    if (!details || !details->paDetails || details->cChannels < 1 || details->cbDetails < 4)
        return MMSYSERR_INVALPARAM;
    snd_mixer_elem_t* elem = FindElement(mixer, details->dwControlID);
    if (!elem)
        return MIXERR_INVALCONTROL;
    long low = 0, high = 0;
    snd_mixer_selem_get_playback_volume_range(elem, &low, &high);
    uint32_t v = static_cast<uint32_t*>(details->paDetails)[0];
    // Clamping keeps the result from passing the card's maximum.
    if (v > 65535)
        v = 65535;
    // Reverses the scaling of mixerGetControlDetailsA: with a range of 0 to 87, 33144 gives 44
    // again. Only the first value is read, and it is applied to all channels.
    const long value = low + long((double(v) * double(high - low)) / 65535.0 + 0.5);
    if (snd_mixer_selem_set_playback_volume_all(elem, value) < 0)
        return MMSYSERR_ERROR;
    return MMSYSERR_NOERROR;
}
