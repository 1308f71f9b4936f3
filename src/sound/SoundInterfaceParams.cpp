// The parameters of the sound interface: every setting of a sound, of the listener and of the
// whole output, kept in the interface and passed to the driver by id. A sound's volume reaches
// the driver as its own volume plus its effects offset.

#include "foundation/debug/Guard.h"
#include "platform/Time.h"
#include "sound/SoundInterface.h"
#include "sound/drivers/SndDrvBase.h"

#include <algorithm>

// Global integer parameters. Levels are kept in the members even while m_driver is null; id 32 is
// only passed on. An id without a case changes nothing and still gives 1.
int cSoundInterface::Set(int id, int value)
{
    GUARD("cSoundInterface::SetGlobalInt");
    switch (id)
    {
    case 2:
        m_masterAttenuation = std::clamp(value, -10000, 0);
        if (m_driver)
            m_driver->Set5(2, m_masterAttenuation);
        return 1;
    case 7:
        // The clamp keeps the index within 0..100, so 120 counts as 100. The driver gets the
        // attenuation from the table under id 2, not the percentage.
        value = std::clamp(value, 0, 100);
        m_masterAttenuation = m_volumeTable[value];
        m_masterPercent = value;
        if (m_driver)
            m_driver->Set5(2, m_masterAttenuation);
        return 1;
    case 8:
        m_globalEnvironment = value;
        if (m_driver)
            m_driver->Set5(8, value);
        return 1;
    case 20:
        // The new offset replaces the one in each slot not marked exempt, and the volume of each
        // such slot is sent again because the driver is only given the sum. With an m_volume of
        // -500 and an offset of -1000 it gets -1500.
        value = std::clamp(value, 0, 100);
        m_effectsOffset = float(m_volumeTable[value]);
        for (tSoundSlot* s : m_slots)
            if (s && !s->m_effectsExempt)
            {
                s->m_effectsOffset = int(m_effectsOffset);
                if (m_driver)
                    m_driver->Set1(s->m_handle, 2, int(float(s->m_volume) + m_effectsOffset));
            }
        return 1;
    case 21:
        // The same walk as for id 20, but the offset arrives as a level instead of a percentage
        // and is not clamped here.
        for (tSoundSlot* s : m_slots)
            if (s && !s->m_effectsExempt)
            {
                s->m_effectsOffset = value;
                if (m_driver)
                    m_driver->Set1(s->m_handle, 2, s->m_volume + value);
            }
        m_effectsOffset = float(value);
        return 1;
    case 32:
        if (m_driver)
            m_driver->Set5(32, value);
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

int cSoundInterface::Set(int slot, int id, int value)
{
    GUARD("cSoundInterface::SetInt");
    // The slot is checked before m_slots is indexed. 0 therefore means a bad slot, while an id
    // without a case gives 1 like a handled one.
    if (!IsValidSlot(slot))
        return 0;
    tSoundSlot* s = m_slots[slot];
    switch (id)
    {
    case 1:
        if (value == 0)
        {
            if (m_driver)
                m_driver->Set1(s->m_handle, 1, 0);
            s->m_loop = 0;
            // Switching the loop off restarts the sound's clock, so m_startTime counts from this
            // moment and not from the first pass.
            s->m_startTime = GetTickCount();
        }
        else
        {
            if (m_driver)
                m_driver->Set1(s->m_handle, 1, 1);
            s->m_loop = 1;
        }
        return 1;
    case 2:
        // m_volume keeps the sound's own level without the offset, so that a later change of the
        // offset can form the sum afresh.
        s->m_volume = value;
        if (m_driver)
            m_driver->Set1(s->m_handle, 2, s->m_effectsOffset + value);
        return 1;
    case 3:
        s->m_priority = value;
        if (m_driver)
            m_driver->Set1(s->m_handle, 3, value);
        return 1;
    case 4:
        s->m_headRelative = value;
        if (m_driver)
            m_driver->Set1(s->m_handle, 4, value);
        return 1;
    case 7:
        // Stored as a level and sent under id 2 like a direct volume; the percentage itself is not
        // kept.
        s->m_volume = m_volumeTable[std::clamp(value, 0, 100)];
        if (m_driver)
            m_driver->Set1(s->m_handle, 2, s->m_effectsOffset + s->m_volume);
        return 1;
    case 8:
        // Below 100 the percentage goes through the table; from 100 to 110 each step adds 100, and
        // above that the level stays at 1000. So 100 gives 0, 105 gives 500 and 200 gives 1000. A
        // negative value gives the table's first entry.
        if (value < 0)
            s->m_roomLevel = m_volumeTable[0];
        else if (value < 100)
            s->m_roomLevel = m_volumeTable[value];
        else if (value <= 110)
            s->m_roomLevel = (value - 100) * 100;
        else
            s->m_roomLevel = 1000;
        if (m_driver)
            m_driver->Set1(s->m_handle, 8, s->m_roomLevel);
        return 1;
    case 9:
        if (m_driver)
            m_driver->Set1(s->m_handle, 9, value);
        return 1;
    case 15:
        s->m_disposable = value ? 1 : 0;
        return 1;
    case 16:
        s->m_userId = value;
        return 1;
    case 19:
        s->m_cull = value;
        return 1;
    case 20:
        // This offset belongs to the one slot and lasts until a global id 20 or 21 overwrites it,
        // which happens unless the slot is exempt.
        s->m_effectsOffset = m_volumeTable[std::clamp(value, 0, 100)];
        if (m_driver)
            m_driver->Set1(s->m_handle, 2, s->m_volume + s->m_effectsOffset);
        return 1;
    case 21:
        s->m_effectsOffset = value;
        if (m_driver)
            m_driver->Set1(s->m_handle, 2, s->m_volume + value);
        return 1;
    case 22:
        s->m_locked = value;
        return 1;
    case 38:
        // The mark decides only whether later global offsets reach the slot. The offset already in
        // m_effectsOffset stays and still counts in the volume.
        s->m_effectsExempt = value;
        return 1;
    case 39:
        s->m_streamLoop = value;
        if (m_driver)
            m_driver->Set1(s->m_handle, 39, value);
        return 1;
    case 40:
        s->m_timeLimited = value;
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

int cSoundInterface::Set(int id, float value)
{
    GUARD("cSoundInterface::SetGlobalFloat");
    // The pitch is the one global float handled. Each slot's driver pitch becomes the global
    // factor times m_pitch, and m_pitch is left alone so that repeated calls do not pile up: 2.0
    // over a slot at 1.5 sends 3.0, and a later 1.0 sends 1.5 again.
    if (id != 5)
        return 1;
    m_globalPitch = value;
    if (m_driver)
        for (tSoundSlot* s : m_slots)
            if (s)
                m_driver->Set2(s->m_handle, 5, value * s->m_pitch);
    return 1;
    UNGUARD;
}

int cSoundInterface::Set(int slot, int id, float value)
{
    GUARD("cSoundInterface::SetFloat");
    if (!IsValidSlot(slot))
        return 0;
    tSoundSlot* s = m_slots[slot];
    switch (id)
    {
    case 5:
        // Clamped before it is stored, so the global pitch later multiplies a value between 0.05
        // and 8.0. A request for 0.01 is kept as 0.05.
        value = std::clamp(value, 0.05f, 8.0f);
        if (m_driver)
            m_driver->Set2(s->m_handle, 5, value);
        s->m_pitch = value;
        return 1;
    case 23:
        if (m_driver)
            m_driver->Set2(s->m_handle, 23, value);
        s->m_savedPosition = value;
        return 1;
    case 25:
        s->m_minDistance = value;
        if (m_driver)
            m_driver->Set2(s->m_handle, 25, value);
        return 1;
    case 26:
        s->m_maxDistance = value;
        if (m_driver)
            m_driver->Set2(s->m_handle, 26, value);
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

int cSoundInterface::Set(int id, float x, float y, float z)
{
    GUARD("cSoundInterface::SetListener");
    cVector3* target = nullptr;
    // The id picks the member to fill, and the same id goes on to the driver. An unknown id has to
    // leave here, because target would still be null below.
    switch (id)
    {
    case 27:
        target = &m_listenerPosition;
        break;
    case 28:
        target = &m_listenerVelocity;
        break;
    case 29:
        target = &m_listenerFront;
        break;
    case 30:
        target = &m_listenerTop;
        break;
    default:
        return 0;
    }
    target->Set(x, y, z);
    if (m_driver)
        m_driver->Set8(id, x, y, z);
    return 1;
    UNGUARD;
}

int cSoundInterface::Set(int id, const cVector3* value)
{
    // Null is refused here because the components are read before the other overload is called.
    if (!value)
        return 0;
    return Set(id, value->x, value->y, value->z);
}

int cSoundInterface::Set(int slot, int id, float x, float y, float z)
{
    GUARD("cSoundInterface::SetVector");
    if (!IsValidSlot(slot))
        return 0;
    tSoundSlot* s = m_slots[slot];
    // A sound has only a position and a velocity. Another id gives 1 without reaching the driver,
    // whereas the listener's overload gives 0 for an unknown id.
    if (id == 27)
        s->m_position.Set(x, y, z);
    else if (id == 28)
        s->m_velocity.Set(x, y, z);
    else
        return 1;
    if (m_driver)
        m_driver->Set4(s->m_handle, id, x, y, z);
    return 1;
    UNGUARD;
}

int cSoundInterface::Set(int slot, int id, const cVector3* value)
{
    if (!value)
        return 0;
    return Set(slot, id, value->x, value->y, value->z);
}

int cSoundInterface::Get(int id, cVector3* value)
{
    if (!value)
        return 0;
    // Answered from the members alone, so it works without a driver and gives what the last Set
    // stored.
    switch (id)
    {
    case 27:
        *value = m_listenerPosition;
        return 1;
    case 28:
        *value = m_listenerVelocity;
        return 1;
    case 29:
        *value = m_listenerFront;
        return 1;
    case 30:
        *value = m_listenerTop;
        return 1;
    default:
        return 0;
    }
}

int cSoundInterface::Get(int id, float* value)
{
    if (!value)
        return 0;
    // Id 7 is worked out from the attenuation, so it also follows a level that was set through id
    // 2. Other ids give 1 and leave *value as it was.
    if (id == 2)
        *value = float(m_masterAttenuation);
    else if (id == 7)
        *value = float(DB2Vol(m_masterAttenuation));
    return 1;
}

int cSoundInterface::Get(int id, int* value)
{
    GUARD("cSoundInterface::GetGlobalInt");
    if (!value)
        return 0;
    switch (id)
    {
    case 17:
        // Without a driver the caller's value stays untouched although the result is 1; ids 34 and
        // 35 write 0 in that case.
        if (m_driver)
            m_driver->Get3(17, value);
        return 1;
    case 34:
        *value = m_driver ? m_driver->m_loadedWaveBytes : 0;
        return 1;
    case 35:
        *value = m_driver ? m_driver->m_soundCount : 0;
        return 1;
    default:
        return 1;
    }
    UNGUARD;
}

int cSoundInterface::Get3f(int slot, int id, float* x, float* y, float* z)
{
    if (!IsValidSlot(slot) || !x || !y || !z)
        return 0;
    // Reads the interface's copy, not the driver's. An id other than 27 or 28 leaves v null and
    // ends in 0 with the outputs unwritten.
    const cVector3* v = id == 27 ? &m_slots[slot]->m_position
                                 : (id == 28 ? &m_slots[slot]->m_velocity : nullptr);
    if (!v)
        return 0;
    *x = v->x;
    *y = v->y;
    *z = v->z;
    return 1;
}

int cSoundInterface::Getf(int slot, int id, float* value)
{
    GUARD("cSoundInterface::Getf");
    if (!IsValidSlot(slot) || !value)
        return 0;
    if (id == 23)
    {
        // Nothing is written beforehand, unlike for id 24: without a driver *value keeps what the
        // caller put there, and the result is still 1.
        if (m_driver)
            m_driver->Get2(m_slots[slot]->m_handle, 23, value);
        return 1;
    }
    if (id == 24)
    {
        *value = 0.0f;
        if (m_driver)
            m_driver->Get2(m_slots[slot]->m_handle, 24, value);
        return 1;
    }
    return 0;
    UNGUARD;
}

int cSoundInterface::Geti(int slot, int id, int* value)
{
    GUARD("cSoundInterface::Geti");
    if (!IsValidSlot(slot) || !value)
        return 0;
    // The state comes from the driver and is 0 without one. Id 18 is answered from the slot's
    // handle alone, where -1 marks a slot without a driver sound.
    if (id == 6)
    {
        *value = 0;
        if (m_driver)
            *value = m_driver->SoundState(m_slots[slot]->m_handle);
        return 1;
    }
    if (id == 18)
    {
        *value = m_slots[slot]->m_handle != -1 ? 1 : 0;
        return 1;
    }
    return 0;
    UNGUARD;
}

void cSoundInterface::SetListenerMatrix(const cMatrix4* matrix)
{
    GUARD("cSoundInterface::SetListenerMatrix");
    // The matrix is not kept here: one set while there is no driver is lost, and the listener
    // vectors in the members do not follow it.
    if (m_driver)
        m_driver->SetListenerMatrix(matrix);
    UNGUARD;
}
