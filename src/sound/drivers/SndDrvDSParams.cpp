// The numbered parameters of the DirectSound driver: the sound ids of Set1 to Set4, Get1 and
// Get2, and the driver ids of Set5 to Set8 and Get3.

#include "foundation/debug/Guard.h"
#include "sound/drivers/SndDrvDS.h"

#include <algorithm>
#include <cmath>

// Stores each setting in the sound first and touches the DirectSound buffer only while the sound
// plays, so a stopped sound keeps the value for its next start. Returns 0 for an invalid sound,
// and for id 4 on a sound without 3D data; ids without a case are accepted with 1 and change
// nothing.
int cSndDrvDS::Set1(int soundIndex, int id, int value)
{
    GUARD("cSndDrvDS::SetIDI");
    if (!IsValidSound(soundIndex))
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    const bool playing = (SoundState(soundIndex) & 1) != 0;
    switch (id)
    {
    case 1:
        // Calling Play on a buffer that is already playing does not restart it. It only replaces
        // the looping flag, so the sound carries on from its present position.
        sound->m_looping = value != 0;
        // A stream takes the flag at its next start.
        if (playing && !sound->m_streaming)
            m_channels[sound->m_channel]->m_buffer->Play(0, 0, sound->m_looping ? DWORD(DSBPLAY_LOOPING) : 0u);
        return 1;
    case 2:
        sound->m_volume = value;
        if (playing)
            m_channels[sound->m_channel]->m_buffer->SetVolume(value);
        return 1;
    case 3:
        sound->m_priority = value;
        return 1;
    case 4:
        if (!sound->m_3d)
            return 0;
        // The mode goes into the stored 3D block as well as the live buffer. Because of
        // DS3D_DEFERRED the buffer's change is heard only when the listener's deferred settings
        // are committed.
        sound->m_3d->dwMode = value ? DS3DMODE_HEADRELATIVE : DS3DMODE_NORMAL;
        if (playing && m_channels[sound->m_channel]->m_buffer3D)
            m_channels[sound->m_channel]->m_buffer3D->SetMode(sound->m_3d->dwMode, DS3D_DEFERRED);
        return 1;
    case 8:
        return SetEnvironment(soundIndex, value);
    case 9:
        return SetOcclusion(soundIndex, value);
    case 12:
        return SetObstruction(soundIndex, value);
    case 39:
        // Lets a playing stream leave its sample loop. FillPiece jumps back only while the counter
        // is below the play count: with a count of 3 and the counter at 1, setting it to 3 makes
        // the next loop end be passed, and the data after it plays. Audio already in the buffer is
        // not changed.
        if (value == 0 && sound->m_streaming && IsValidChannel(sound->m_channel) &&
            m_channels[sound->m_channel]->m_streaming)
        {
            tStreamState* stream = m_channels[sound->m_channel]->m_streaming;
            stream->m_loopCounter = stream->m_waveInfo.m_loopPlayCount;
        }
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

int cSndDrvDS::Set2(int soundIndex, int id, float value)
{
    GUARD("cSndDrvDS::SetIDF");
    if (!IsValidSound(soundIndex))
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    switch (id)
    {
    case 23:
    {
        // NaN and both infinities become 0, so positive infinity means the start and not the end.
        // The value is a fraction of the data length, from 0 to 1.
        if (!std::isfinite(value) || value < 0.0f)
            value = 0.0f;
        if (value > 1.0f)
            value = 1.0f;
        // PlayStreaming reads this fraction when it starts a stream. A stream already playing is
        // not moved; only a sound held whole in its buffer jumps at once.
        sound->m_startPosition = value;
        if (!sound->m_streaming && (SoundState(soundIndex) & 1))
        {
            const tDSWave* wave = m_waves[sound->m_wave];
            int position = int(float(wave->m_length) * value);
            // The byte position must lie on a whole sample frame, or the channels and sample bytes
            // would be read out of step. With 1000 bytes, 0.33 and a block of 4, 330 is cut to
            // 328. The lower bound of 1 prevents a division by zero.
            position -= position % std::max<int>(1, wave->m_info->wfe.nBlockAlign);
            m_channels[sound->m_channel]->m_buffer->SetCurrentPosition(DWORD(position));
        }
        return 1;
    }
    case 25:
        // The distances go only into the stored 3D block, with no range check. PlayStreaming hands
        // the whole block to the buffer when a stream starts.
        if (sound->m_3d)
            sound->m_3d->flMinDistance = value;
        return 1;
    case 26:
        if (sound->m_3d)
            sound->m_3d->flMaxDistance = value;
        return 1;
    default:
        // 5 (pitch), 10 and 11 have no effect in this driver.
        return 1;
    }
    UNGUARD;
}

int cSndDrvDS::Set3(int soundIndex, int id, const cVector3* value)
{
    GUARD("cSndDrvDS::SetIDV3");
    if (!IsValidSound(soundIndex) || !value)
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    // Other ids are accepted before the 3D test, so they give 1 even for a sound without 3D data,
    // while a position or velocity for such a sound gives 0.
    if (id != 27 && id != 28)
        return 1;
    if (!sound->m_3d)
        return 0;
    D3DVECTOR& stored = id == 27 ? sound->m_3d->vPosition : sound->m_3d->vVelocity;
    stored = {value->x, value->y, value->z};
    if ((SoundState(soundIndex) & 1) && m_channels[sound->m_channel]->m_buffer3D)
    {
        IDirectSound3DBuffer* b = m_channels[sound->m_channel]->m_buffer3D;
        if (id == 27)
            b->SetPosition(value->x, value->y, value->z, DS3D_DEFERRED);
        else
            b->SetVelocity(value->x, value->y, value->z, DS3D_DEFERRED);
    }
    return 1;
    UNGUARD;
}

// Does the work of Set3 with separate numbers, but updates the buffer whenever the sound has a
// valid channel, without asking whether it is playing.
int cSndDrvDS::Set4(int soundIndex, int id, float x, float y, float z)
{
    GUARD("cSndDrvDS::SetID3D");
    if (!IsValidSound(soundIndex))
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    if (id != 27 && id != 28)
        return 1;
    if (!sound->m_3d)
        return 0;
    D3DVECTOR& stored = id == 27 ? sound->m_3d->vPosition : sound->m_3d->vVelocity;
    stored = {x, y, z};
    if (IsValidChannel(sound->m_channel) && m_channels[sound->m_channel]->m_buffer3D)
    {
        IDirectSound3DBuffer* b = m_channels[sound->m_channel]->m_buffer3D;
        if (id == 27)
            b->SetPosition(x, y, z, DS3D_DEFERRED);
        else
            b->SetVelocity(x, y, z, DS3D_DEFERRED);
    }
    return 1;
    UNGUARD;
}

int cSndDrvDS::Set5(int id, int value)
{
    GUARD("cSndDrvDS::SetDI");
    switch (id)
    {
    case 2:
        // The volume is kept even when there is no primary buffer, so Get3 can report it
        // regardless.
        m_masterVolume = value;
        if (m_primary)
            m_primary->SetVolume(value);
        return 1;
    case 31:
        return UseDevice(value);
    default:
        return 1;
    }
    UNGUARD;
}

int cSndDrvDS::Set6(int, float)
{
    return 1;
}

// Unpacks the vector for Set8. A null vector gives 0, whereas Set8 itself returns 1 for every id.
int cSndDrvDS::Set7(int id, const cVector3* value)
{
    GUARD("cSndDrvDS::SetDV3");
    if (!value)
        return 0;
    return Set8(id, value->x, value->y, value->z);
    UNGUARD;
}

int cSndDrvDS::Set8(int id, float x, float y, float z)
{
    GUARD("cSndDrvDS::SetD3F");
    switch (id)
    {
    case 27:
        m_listenerPosition.Set(x, y, z);
        if (m_listener)
            m_listener->SetPosition(x, y, z, DS3D_DEFERRED);
        break;
    case 28:
        m_listenerVelocity.Set(x, y, z);
        if (m_listener)
            m_listener->SetVelocity(x, y, z, DS3D_DEFERRED);
        break;
    case 29:
    // DirectSound takes front and top in one call, so the vector that was not given is sent again
    // from its stored value. A caller changing both makes two calls, and the deferred flag keeps
    // the half-changed orientation from being heard if both come before the commit.
    case 30:
        (id == 29 ? m_listenerFront : m_listenerTop).Set(x, y, z);
        if (m_listener)
            m_listener->SetOrientation(m_listenerFront.x, m_listenerFront.y, m_listenerFront.z,
                                       m_listenerTop.x, m_listenerTop.y, m_listenerTop.z,
                                       DS3D_DEFERRED);
        break;
    default:
        break;
    }
    return 1;
    UNGUARD;
}

// An id without a case returns 1 and leaves the target untouched, so a caller must not take 1 as
// proof that a value was written.
int cSndDrvDS::Get1(int soundIndex, int id, int* value)
{
    GUARD("cSndDrvDS::GetIDI");
    if (!value)
        return 0;
    switch (id)
    {
    case 2:
        if (!IsValidSound(soundIndex))
            return 0;
        *value = m_sounds[soundIndex]->m_volume;
        return 1;
    case 6:
        *value = SoundState(soundIndex);
        return 1;
    case 13:
        *value = 10;
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

int cSndDrvDS::Get2(int soundIndex, int id, float* value)
{
    GUARD("cSndDrvDS::GetIDF");
    if (!IsValidSound(soundIndex) || !value)
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    if (id == 23)
    {
        // Without a channel there is no play cursor to ask, so the position is reported as the
        // start.
        if (!IsValidChannel(sound->m_channel))
        {
            *value = 0.0f;
            return 1;
        }
        tDSChannel* channel = m_channels[sound->m_channel];
        DWORD cursor = 0;
        channel->m_buffer->GetCurrentPosition(&cursor, nullptr);
        if (sound->m_streaming && channel->m_streaming)
        {
            const tStreamState* stream = channel->m_streaming;
            if (int(cursor) > stream->m_pieceSize)
                cursor -= DWORD(stream->m_pieceSize);
            *value = float(stream->m_readPosition + int(cursor)) / float(stream->m_dataLength);
        }
        else if (!sound->m_streaming)
            *value = float(cursor) / float(m_waves[sound->m_wave]->m_length);
        return 1;
    }
    if (id == 24)
    {
        *value = sound->m_streaming ? 0.0f : m_waves[sound->m_wave]->m_duration;
        return 1;
    }
    return 1;
    UNGUARD;
}

int cSndDrvDS::Get3(int id, int* value)
{
    GUARD("cSndDrvDS::GetDI");
    if (!value)
        return 0;
    if (id == 2)
    {
        *value = m_masterVolume;
        return 1;
    }
    if (id == 17)
    {
        int playing = 0;
        for (int c = 0; m_channels && c < ChannelCount(); ++c)
            if (IsValidChannel(c))
            {
                DWORD status = 0;
                m_channels[c]->m_buffer->GetStatus(&status);
                if (status & DSBSTATUS_PLAYING)
                    ++playing;
            }
        *value = playing;
    }
    return 0;
    UNGUARD;
}

// Lowers the volume to imitate occlusion, as plain DirectSound has no property for it. The result
// is kept in the sound, and PlayStreaming adds it again when a stream starts.
int cSndDrvDS::SetOcclusion(int soundIndex, int value)
{
    GUARD("cSndDrvDS::SetOcclusion");
    if (!IsValidSound(soundIndex))
        return 0;
    tDSSound* sound = m_sounds[soundIndex];
    if (value < -8000)
        value = -8000;
    // 0.9 as a single-precision constant, the product in double: -8000 gives -7199.
    sound->m_occlusion = int(double(value) * double(0.9f));
    // The sum must not fall below -10000, the lowest volume DirectSound accepts. A volume of -4000
    // with an occlusion of -7199 would give -11199 and is raised to -10000.
    if (SoundState(soundIndex) & 1)
        m_channels[sound->m_channel]->m_buffer->SetVolume(
            std::max(-10000, sound->m_volume + sound->m_occlusion));
    return 1;
    UNGUARD;
}

// Accepted without effect here, as is SetEnvironment below; cSndDrvEAX has versions of both that
// write EAX buffer properties.
int cSndDrvDS::SetObstruction(int, int)
{
    return 1;
}

int cSndDrvDS::SetEnvironment(int, int)
{
    return 1;
}
