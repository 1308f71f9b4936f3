/*
 * Reads the keyboard, the mouse and attached game controllers through DirectInput 8 and offers the
 * result in two forms: a table of held states in m_keyStates and a ring of key events. Init opens
 * the devices, after which Refresh is called repeatedly; it runs ReadKeyboard, ReadMouse and
 * ReadJoystick, then RepeatLastKey. These update the states and queue events through PutKey, and
 * the caller takes the events out with GetKey. In mode 1 presses and releases of keys and buttons
 * are queued as well as held. Refresh does nothing until the devices are acquired, and Acquire
 * discards whatever piled up before it.
 */
#include "foundation/input/Input.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/debug/Memory.h"
#include "platform/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

cInput* g_input = nullptr;

// The latest keyboard key pressed in mode 1, the one key RepeatLastKey considers. Being static, it
// is shared by all cInput objects, like the click position below.
int cInput::s_lastKey = 0;
int cInput::s_lastClickX = 0;
int cInput::s_lastClickY = 0;

namespace
{
const char kNotReady[] = "Refresh: Input not initialized or devices not acquired";
// Sizes both the device's buffer and the local array in ReadKeyboard, so one read can empty the
// buffer. kMouseRecords is used the same way.
constexpr int kKeyboardRecords = 64;
constexpr int kMouseRecords = 32;
constexpr int kJoystickRecords = 32;
// The gap between the press and release thresholds keeps a stick resting near one of them from
// pressing and releasing on every small jitter.
constexpr int kAxisPress = 525;
constexpr int kAxisRelease = 475;
constexpr int kDoubleClickDistance = 4;

// DirectInput devices start with a buffer size of zero, and GetDeviceData needs a buffer, so each
// device gets this property before it is acquired. With DIPH_DEVICE the property applies to the
// whole device and dwObj must be 0.
DIPROPDWORD BufferSizeProperty(DWORD records)
{
    DIPROPDWORD property;
    property.diph.dwSize = sizeof(DIPROPDWORD);
    property.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    property.diph.dwObj = 0;
    property.diph.dwHow = DIPH_DEVICE;
    property.dwData = records;
    return property;
}

// The sensitivity curve: |v| raised to the exponent, the sign kept, truncated.
int Curve(LONG v, float exponent)
{
    if (v == 0)
        return 0;
    // With exponent 1.5 a move of 10 becomes 31 and with 0.5 it becomes 3; exponent 1 leaves it as
    // it is.
    double magnitude = std::pow(std::fabs(double(v)), double(exponent));
    // Written as a negated test so that a NaN also ends up at the limit before the cast to int.
    if (!(magnitude < 1e7))
        magnitude = 1e7; // a hostile record must not overflow the position
    const int move = int(magnitude);
    return v < 0 ? -move : move;
}

// The lower bound is applied last, so it wins if the bounds are ever given the wrong way round.
int ClampTo(int v, int low, int high)
{
    if (v > high)
        v = high;
    if (v < low)
        v = low;
    return v;
}
} // namespace

// Opens no device; it only sets the defaults that hold until Init and the setters run. Times are
// in milliseconds, and the cursor range starts as 0 to 800 by 0 to 600.
cInput::cInput()
{
    GUARD("cInput::cInput");
    memset(m_keyStates, 0, sizeof m_keyStates);
    m_wheelNotches[0] = m_wheelNotches[1] = 0;
    ForgetTaps();
    m_mouseX = m_mouseY = m_mouseWheel = 0;
    m_mouseMoveX = m_mouseMoveY = m_mouseMoveWheel = 0;
    memset(m_joyAxes, 0, sizeof m_joyAxes);
    m_window = nullptr;
    m_instance = nullptr;
    m_directInput = nullptr;
    lpKeyboard = nullptr;
    lpMouse = nullptr;
    for (int j = 0; j < INPUT_MAX_JOYSTICKS; ++j)
    {
        lpJoystick[j] = nullptr;
        m_pollFlags[j] = 0;
        // -1 means the hat is centred and no direction key is held; 0 to 7 name the held
        // direction.
        m_hatDirections[j] = -1;
    }
    m_joystickCount = 0;
    memset(m_ring, 0, sizeof m_ring);
    memset(m_ringShift, 0, sizeof m_ringShift);
    m_readIndex = m_writeIndex = 0;
    memset(m_keyTimes, 0, sizeof m_keyTimes);
    memset(m_firstRepeat, 0, sizeof m_firstRepeat);
    memset(m_doubleClick, 0, sizeof m_doubleClick);
    m_lastError[0] = 0;
    m_ready = 0;
    m_acquired = 0;
    m_mode = 1;
    m_exclusive = 0;
    m_repeatDelay = 250;
    m_repeatInterval = 32;
    m_doubleClickTime = 160;
    m_buttonsSwapped = 0;
    m_yInverted = 0;
    m_windowMinX = 0;
    m_windowMinY = 0;
    m_windowMaxX = 800;
    m_windowMaxY = 600;
    m_sensitivityX = 1.0f;
    m_sensitivityY = 1.0f;
    InitKeyTables();
    UNGUARD;
}

// An exception must not leave a destructor, so a failure in UnAcquire is caught here and the
// release still runs. UnAcquire returns early when Init never finished, but ReleaseDevices frees
// whatever had been created by then.
cInput::~cInput()
{
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        UnAcquire();
    }
    catch (...)
    {
        // Already reported by the guards; the devices still have to go.
        ForgetCaughtFailure(mark);
    }
    ReleaseDevices();
}

// Releases the devices before the DirectInput object that created them. The pointers and the count
// are cleared on the way, so a second call finds nothing to do.
void cInput::ReleaseDevices()
{
    if (lpMouse)
    {
        lpMouse->Release();
        lpMouse = nullptr;
    }
    if (lpKeyboard)
    {
        lpKeyboard->Release();
        lpKeyboard = nullptr;
    }
    for (int j = 0; j < m_joystickCount; ++j)
    {
        if (lpJoystick[j])
            lpJoystick[j]->Release();
        lpJoystick[j] = nullptr;
    }
    m_joystickCount = 0;
    if (m_directInput)
    {
        m_directInput->Release();
        m_directInput = nullptr;
    }
}

// Returns 0 at the first keyboard or mouse step that fails and leaves the objects made so far for
// ReleaseDevices. It overwrites the device pointers, so a repeated call needs ReleaseDevices
// first, as SetAsExclusive does.
int cInput::Init(HWND window, HINSTANCE instance)
{
    GUARD("cInput::Init");
    m_window = window;
    m_instance = instance;
    HRESULT r = DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8,
                                   reinterpret_cast<void**>(&m_directInput), nullptr);
    if (FAILED(r))
        return 0;

    // Exclusive foreground access is lost when the window leaves the foreground; nonexclusive
    // background access goes on delivering input.
    const DWORD level = m_exclusive ? (DISCL_EXCLUSIVE | DISCL_FOREGROUND)
                                    : (DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    if (FAILED(m_directInput->CreateDevice(GUID_SysKeyboard, &lpKeyboard, nullptr)) ||
        FAILED(lpKeyboard->SetDataFormat(&c_dfDIKeyboard)) ||
        FAILED(lpKeyboard->SetCooperativeLevel(window, level)))
        return 0;
    // The buffer size cannot be changed while a device is acquired, so it has to be set before
    // Acquire.
    DIPROPDWORD property = BufferSizeProperty(kKeyboardRecords);
    if (FAILED(lpKeyboard->SetProperty(DIPROP_BUFFERSIZE, &property.diph)))
        return 0;
    r = lpKeyboard->Acquire();
    if (FAILED(r))
    {
        LogPrintf(LOG_INPUT, "Error %s\n", GetDIError(r));
        return 0;
    }

    if (FAILED(m_directInput->CreateDevice(GUID_SysMouse, &lpMouse, nullptr)) ||
        FAILED(lpMouse->SetDataFormat(&c_dfDIMouse2)) ||
        FAILED(lpMouse->SetCooperativeLevel(window, level)))
        return 0;
    property = BufferSizeProperty(kMouseRecords);
    if (FAILED(lpMouse->SetProperty(DIPROP_BUFFERSIZE, &property.diph)))
        return 0;
    r = lpMouse->Acquire();
    if (FAILED(r))
    {
        LogPrintf(LOG_INPUT, "Error %s\n", GetDIError(r));
        return 0;
    }

    m_joystickCount = 0;
    // The result is not tested because a machine without controllers is no failure. EnumJoystick
    // receives this object as its context and fills lpJoystick from index 0.
    m_directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumJoystick, this, DIEDFL_ATTACHEDONLY);

    // Set only once keyboard and mouse are both acquired; until then the other methods treat the
    // object as not ready.
    m_acquired = 1;
    m_ready = 1;
    return 1;
    UNGUARD;
}

// Called by DirectInput once for each attached controller. A device enters the arrays only after
// every setup step has succeeded, so entries below m_joystickCount are acquired and non-null; on
// failure the device is released here, since nothing else holds it.
BOOL cInput::EnumJoystick(LPCDIDEVICEINSTANCEA instance, void* context)
{
    GUARD("cInput::EnumJoystick");
    cInput* self = static_cast<cInput*>(context);
    if (self->m_joystickCount >= INPUT_MAX_JOYSTICKS)
        return DIENUM_STOP;
    LPDIRECTINPUTDEVICE8 device = nullptr;
    if (FAILED(self->m_directInput->CreateDevice(instance->guidInstance, &device, nullptr)))
        return DIENUM_CONTINUE;
    DIDEVCAPS caps;
    memset(&caps, 0, sizeof caps);
    caps.dwSize = sizeof caps;
    // Controllers are taken exclusively in the foreground whatever m_exclusive says.
    if (FAILED(device->SetCooperativeLevel(self->m_window, DISCL_EXCLUSIVE | DISCL_FOREGROUND)) ||
        FAILED(device->SetDataFormat(&c_dfDIJoystick)) || FAILED(device->GetCapabilities(&caps)))
    {
        device->Release();
        return DIENUM_CONTINUE;
    }
    // The device buffers 64 records while ReadJoystick takes at most 32 per call, so a burst is
    // spread over several refreshes.
    DIPROPDWORD property = BufferSizeProperty(64);
    if (FAILED(device->SetProperty(DIPROP_BUFFERSIZE, &property.diph)))
    {
        device->Release();
        return DIENUM_STOP;
    }
    if (FAILED(device->Acquire()))
    {
        device->Release();
        return DIENUM_CONTINUE;
    }
    // Some controllers deliver data only when polled; the flag makes ReadJoystick call Poll before
    // each read.
    const int poll = (caps.dwFlags & (DIDC_POLLEDDEVICE | DIDC_POLLEDDATAFORMAT)) ? 1 : 0;
    if (poll)
        device->Poll();
    const int j = self->m_joystickCount++;
    self->lpJoystick[j] = device;
    self->m_pollFlags[j] = poll;
    self->m_hatDirections[j] = -1;
    return self->m_joystickCount < INPUT_MAX_JOYSTICKS ? DIENUM_CONTINUE : DIENUM_STOP;
    UNGUARD;
}

// Before Init this only stores the choice for Init to use. Afterwards it releases every device and
// runs Init again with the stored window and instance; if that fails, m_ready stays 0.
int cInput::SetAsExclusive(int on)
{
    GUARD("cInput::SetAsExclusive");
    if (on == m_exclusive)
        return 1;
    m_exclusive = on;
    if (!m_directInput)
        return 1;
    ReleaseDevices();
    m_ready = 0;
    m_acquired = 0;
    return Init(m_window, m_instance);
    UNGUARD;
}

// Tells whether Init succeeded and the devices exist, not whether they are acquired at the moment.
int cInput::IsReady()
{
    return m_ready && m_directInput && lpKeyboard && lpMouse;
}

// Returns 0 if a device refuses, and m_acquired then stays 0, which keeps Refresh from reading.
int cInput::Acquire()
{
    GUARD("cInput::Acquire");
    if (!m_ready)
        return 0;
    m_acquired = 0;
    EmptyBuffer();
    if (FAILED(lpKeyboard->Acquire()) || FAILED(lpMouse->Acquire()))
        return 0;
    for (int j = 0; j < m_joystickCount; ++j)
        if (FAILED(lpJoystick[j]->Acquire()))
            return 0;
    // Must be set before the Refresh below, which returns at once while it is 0.
    m_acquired = 1;
    // Take up what the devices buffered, then start from a clean slate.
    Refresh();
    // Keyboard keys still down come back with the next GetDeviceState, but a mouse button held
    // through this point reads as up until its next press record.
    memset(m_keyStates, 0, sizeof m_keyStates);
    m_wheelNotches[0] = m_wheelNotches[1] = 0;
    ForgetTaps();
    int code, kind;
    // Drains the events that Refresh just queued. The last call fails by design and leaves "Key
    // Buffer empty" in m_lastError.
    while (GetKey(&code, &kind))
    {
    }
    return 1;
    UNGUARD;
}

// Clears the held states first so that no key stays stuck down while input is off. Events already
// in the ring remain readable. If a device fails to let go, the method returns 0 with m_acquired
// unchanged.
int cInput::UnAcquire()
{
    GUARD("cInput::UnAcquire");
    if (!m_ready)
        return 0;
    memset(m_keyStates, 0, sizeof m_keyStates);
    m_wheelNotches[0] = m_wheelNotches[1] = 0;
    ForgetTaps();
    {
        GUARD("r = lpKeyboard->Unacquire()");
        if (FAILED(lpKeyboard->Unacquire()))
            return 0;
        UNGUARD;
    }
    {
        GUARD("r = lpMouse->Unacquire()");
        if (FAILED(lpMouse->Unacquire()))
            return 0;
        UNGUARD;
    }
    for (int j = 0; j < m_joystickCount; ++j)
    {
        GUARD("lpJoystick[i]->Unacquire()");
        if (FAILED(lpJoystick[j]->Unacquire()))
            return 0;
        UNGUARD;
    }
    m_acquired = 0;
    return 1;
    UNGUARD;
}

// Reads the devices in a fixed order and stops at the first failure, leaving the later ones for
// the next call. Keyboard comes first, so the Shift state stored with mouse and joystick events is
// current; RepeatLastKey comes last because it needs the final key states.
int cInput::Refresh()
{
    GUARD("cInput::Refresh");
    if (!m_ready)
    {
        snprintf(m_lastError, sizeof m_lastError, "%s", kNotReady);
        return 0;
    }
    if (!m_acquired)
        return 0;
    if (!ReadKeyboard() || !ReadMouse())
        return 0;
    for (int j = 0; j < m_joystickCount; ++j)
        if (!ReadJoystick(j))
            return 0;
    RepeatLastKey();
    return 1;
    UNGUARD;
}

// Uses two sources: the buffered records give the order of presses and catch short taps, then
// GetDeviceState gives the final held state of each key.
int cInput::ReadKeyboard()
{
    DIDEVICEOBJECTDATA records[kKeyboardRecords];
    DWORD count = kKeyboardRecords;
    HRESULT r = lpKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0);
    if (FAILED(r))
    {
        // Without exclusive access the keyboard is taken back at once; in exclusive mode
        // m_acquired stays 0 until the caller runs Acquire. Either way this read counts as failed.
        if (r == DIERR_INPUTLOST)
        {
            m_acquired = 0;
            if (!m_exclusive)
                Acquire();
        }
        return 0;
    }
    uint8_t presses[INPUT_KEYBOARD_KEYS] = {};
    // A key held for a refresh after a tap is up already: the records start from the real
    // states, or a Shift tapped in the last refresh would shift the characters typed in this one.
    for (int k = 0; k < INPUT_KEYBOARD_KEYS; ++k)
        if (m_tapHeld[k])
            m_keyStates[k] = 0;
    for (DWORD i = 0; i < count; ++i)
    {
        const DWORD code = records[i].dwOfs;
        if (code >= INPUT_KEYBOARD_KEYS)
            continue;
        const bool pressed = (records[i].dwData & 0x80) != 0;
        // One more than kMaxTaps is enough, because PlayTaps subtracts at most one press and caps
        // the rest.
        if (pressed && presses[code] < kMaxTaps + 1)
            ++presses[code];
        // The held state follows each record in turn, so Shift pressed earlier in the same
        // frame already counts for the keys after it.
        m_keyStates[code] = pressed ? 1 : 0;
        if (m_mode != 1)
            continue;
        if (pressed)
        {
            // DirectInput stamps records on the GetTickCount clock, so RepeatLastKey can compare
            // this time with the current tick.
            PressKey(int(code), records[i].dwTimeStamp);
            s_lastKey = int(code);
        }
        else
            PutKey(int(code), KEY_RELEASE);
    }
    BYTE keys[INPUT_KEYBOARD_KEYS];
    if (FAILED(lpKeyboard->GetDeviceState(sizeof keys, keys)))
        return 0;
    for (int k = 0; k < INPUT_KEYBOARD_KEYS; ++k)
    {
        // The state has to be in place before PlayTaps, which reads it to tell a tap from a hold.
        m_keyStates[k] = keys[k] ? 1 : 0;
        PlayTaps(k, presses[k]);
    }
    return 1;
}

// Updates the position, the movement since the last read, the wheel and the buttons, taking the
// records in order so that each click is judged at the position the cursor had then.
int cInput::ReadMouse()
{
    DIDEVICEOBJECTDATA records[kMouseRecords];
    DWORD count = kMouseRecords;
    if (FAILED(lpMouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0)))
        return 0;
    m_mouseMoveX = m_mouseMoveY = m_mouseMoveWheel = 0;
    // The buttons' states come from their records alone: a tap shown last refresh is up.
    constexpr int kButtons = DIMOFS_BUTTON7 - DIMOFS_BUTTON0 + 1;
    uint8_t presses[kButtons] = {};
    for (int b = 0; b < kButtons; ++b)
        if (m_tapHeld[KEY_MOUSE1 + b])
            m_keyStates[KEY_MOUSE1 + b] = 0;
    for (DWORD i = 0; i < count; ++i)
    {
        const DIDEVICEOBJECTDATA& rec = records[i];
        const LONG v = LONG(rec.dwData);
        switch (rec.dwOfs)
        {
        case DIMOFS_X:
        {
            // The curve works on each record, not on the sum: at exponent 1.5 two records of 4
            // move 8 + 8 = 16, one record of 8 moves 22. m_mouseMoveX keeps the full movement even
            // where m_mouseX stops at the window edge.
            const int move = Curve(v, m_sensitivityX);
            m_mouseMoveX += move;
            m_mouseX = ClampTo(m_mouseX + move, m_windowMinX, m_windowMaxX);
            break;
        }
        case DIMOFS_Y:
        {
            const int move = m_yInverted ? -Curve(v, m_sensitivityY) : Curve(v, m_sensitivityY);
            m_mouseMoveY += move;
            m_mouseY = ClampTo(m_mouseY + move, m_windowMinY, m_windowMaxY);
            break;
        }
        case DIMOFS_Z:
        {
            m_mouseWheel += v;
            m_mouseMoveWheel += v;
            const int code = v > 0 ? KEY_WHEEL_UP : KEY_WHEEL_DOWN;
            // Wheel events are queued in every mode, unlike button events.
            PutKey(code, KEY_PRESS);
            PutKey(code, KEY_RELEASE);
            // A record of several notches (a fast spin) counts each of them.
            const int notches = std::max(1, int(std::abs(v) / LONG(WHEEL_DELTA)));
            // Relies on KEY_WHEEL_DOWN following KEY_WHEEL_UP directly, as does the loop at the
            // end of this method.
            int& pending = m_wheelNotches[code - KEY_WHEEL_UP];
            pending = std::min(pending + notches, kMaxWheelNotches);
            break;
        }
        default:
        {
            if (rec.dwOfs < DIMOFS_BUTTON0 || rec.dwOfs > DIMOFS_BUTTON7)
                break;
            int button = int(rec.dwOfs - DIMOFS_BUTTON0);
            // Only the first two buttons trade places; the others keep their codes.
            if (m_buttonsSwapped && button < 2)
                button = 1 - button;
            const int code = KEY_MOUSE1 + button;
            if (!(rec.dwData & 0x80))
            {
                m_keyStates[code] = 0;
                if (m_mode == 1)
                    PutKey(code, KEY_RELEASE);
                break;
            }
            m_keyStates[code] = 1;
            if (presses[button] < kMaxTaps + 1)
                ++presses[button];
            if (m_mode != 1)
                break;
            // Unsigned subtraction gives the right interval even when the tick counter wraps round
            // to zero between the clicks.
            const bool soon = uint32_t(rec.dwTimeStamp - m_keyTimes[code]) <= m_doubleClickTime;
            const bool near = std::abs(m_mouseX - s_lastClickX) <= kDoubleClickDistance &&
                              std::abs(m_mouseY - s_lastClickY) <= kDoubleClickDistance;
            m_keyTimes[code] = rec.dwTimeStamp;
            if (m_doubleClick[code] && soon && near)
            {
                PutKey(code, KEY_DOUBLECLICK);
                // Clearing the flag keeps a third quick click from being another double click:
                // three in a row give press, double click, press.
                m_doubleClick[code] = 0;
            }
            else
            {
                PutKey(code, KEY_PRESS);
                m_doubleClick[code] = 1;
            }
            // One position serves all buttons, so the next click of any button is measured against
            // this one.
            s_lastClickX = m_mouseX;
            s_lastClickY = m_mouseY;
            break;
        }
        }
    }
    for (int b = 0; b < kButtons; ++b)
        PlayTaps(KEY_MOUSE1 + b, presses[b]);
    // Play reads key states, not events: each wheel notch holds its key for one refresh, with a
    // refresh released between two notches so that each one is a press of its own.
    for (int d = 0; d < 2; ++d)
    {
        // Two pending notches show as down, up, down, up over four refreshes.
        int& state = m_keyStates[KEY_WHEEL_UP + d];
        if (state)
            state = 0;
        else if (m_wheelNotches[d] > 0)
        {
            state = 1;
            --m_wheelNotches[d];
        }
    }
    return 1;
}

int cInput::ReadJoystick(int j)
{
    LPDIRECTINPUTDEVICE8 device = lpJoystick[j];
    if (m_pollFlags[j])
        device->Poll();
    DIDEVICEOBJECTDATA records[kJoystickRecords];
    DWORD count = kJoystickRecords;
    if (FAILED(device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0)))
        return 0;
    // Each joystick owns a block of KEY_JOYSTICK_BLOCK codes: buttons first, with the axis sides
    // and hat directions at their own offsets inside it.
    const int base = KEY_JOYSTICK + KEY_JOYSTICK_BLOCK * j;
    for (DWORD i = 0; i < count; ++i)
    {
        const DIDEVICEOBJECTDATA& rec = records[i];
        if (rec.dwOfs >= DIJOFS_BUTTON(0) && rec.dwOfs < DIJOFS_BUTTON(32))
        {
            const int code = base + int(rec.dwOfs - DIJOFS_BUTTON(0));
            const bool pressed = (rec.dwData & 0x80) != 0;
            m_keyStates[code] = pressed ? 1 : 0;
            if (m_mode != 1)
                continue;
            if (pressed)
                PressKey(code, rec.dwTimeStamp);
            else
                PutKey(code, KEY_RELEASE);
        }
        else if (rec.dwOfs < DIJOFS_POV0 && rec.dwOfs % 4 == 0)
        {
            // The joystick format starts with eight 4-byte axis values ahead of the first hat, so
            // the offset divided by 4 is an axis index from 0 to 7.
            const int axis = int(rec.dwOfs / 4);
            // Scales a raw range of 0 to 65535 to -999 to 999 with 32767 as the centre, the scale
            // on which the thresholds in HoldAxis work.
            const int value = int((double(LONG(rec.dwData)) - 32767.0) * 0.030517576);
            m_joyAxes[j][axis] = value;
            HoldAxis(j, axis, value);
        }
        else if (rec.dwOfs == DIJOFS_POV0)
        {
            const int hat = base + KEY_JOYSTICK_HAT;
            // The old direction is let go before a new one is set, so at most one direction per
            // hat is held.
            if (m_hatDirections[j] >= 0)
            {
                m_keyStates[hat + m_hatDirections[j]] = 0;
                if (m_mode == 1)
                    PutKey(hat + m_hatDirections[j], KEY_RELEASE);
                m_hatDirections[j] = -1;
            }
            // Centred is -1 (its low word 0xFFFF); an angle past the circle counts as centred.
            const DWORD raw = rec.dwData;
            if (LOWORD(raw) == 0xFFFF || raw / 4500 > 7)
                continue;
            // Hat angles come in hundredths of a degree and each direction spans 45 degrees: 9000
            // gives 2, 31500 gives 7, while 36000 would give 8 and is turned away above.
            const int direction = int(raw / 4500);
            m_keyStates[hat + direction] = 1;
            if (m_mode == 1)
                PutKey(hat + direction, KEY_PRESS);
            m_hatDirections[j] = direction;
        }
    }
    return 1;
}

// After a device's read has set the key's state: the presses of the read that were let go again
// before it (all of them when the key is up, all but the last when it is held) join the taps
// to play, and an up key shows the next of them for this refresh.
void cInput::PlayTaps(int code, int presses)
{
    int& state = m_keyStates[code];
    // Three presses in one read count as three taps if the key is now up, but as two if it is
    // still down, since the last press is the hold itself.
    const int taps = presses - (state ? 1 : 0);
    if (taps > 0)
        m_taps[code] = uint8_t(std::min(m_taps[code] + taps, kMaxTaps));
    if (state)
    {
        // Held for real: what was tapped before merges into the hold.
        m_taps[code] = 0;
        m_tapHeld[code] = 0;
        return;
    }
    // Two taps therefore play as down, up, down, up over four refreshes, so code that only looks
    // at states sees two separate presses.
    if (m_tapHeld[code])
        m_tapHeld[code] = 0; // the released refresh between two taps
    else if (m_taps[code] > 0)
    {
        --m_taps[code];
        m_tapHeld[code] = 1;
        state = 1;
    }
}

void cInput::ForgetTaps()
{
    memset(m_taps, 0, sizeof m_taps);
    memset(m_tapHeld, 0, sizeof m_tapHeld);
}

// Restarts the repeat timing for this code, so that the longer first delay applies before the
// shorter interval.
void cInput::PressKey(int code, uint32_t time)
{
    m_keyTimes[code] = time;
    m_firstRepeat[code] = 1;
    PutKey(code, KEY_PRESS);
}

// An axis side is held while the value is past 525 on that side and let go at 475 or less -
// including when the stick swings straight to the other side, which releases first.
void cInput::HoldAxis(int j, int axis, int value)
{
    const int negative = KEY_JOYSTICK + KEY_JOYSTICK_BLOCK * j + KEY_JOYSTICK_AXES + 2 * axis;
    const int codes[2] = {negative, negative + 1};
    // How far the stick leans to each side. At 600 the positive side is pressed; a swing to -700
    // makes the extents 700 and -700, so the first loop releases positive and the second presses
    // negative. Values from 476 to 525 change nothing.
    const int extent[2] = {-value, value};
    for (int side = 0; side < 2; ++side)
        if (m_keyStates[codes[side]] && extent[side] <= kAxisRelease)
        {
            m_keyStates[codes[side]] = 0;
            PutKey(codes[side], KEY_RELEASE);
        }
    for (int side = 0; side < 2; ++side)
        if (!m_keyStates[codes[side]] && extent[side] > kAxisPress)
        {
            m_keyStates[codes[side]] = 1;
            PutKey(codes[side], KEY_PRESS);
        }
}

// Queues at most one KEY_REPEAT per refresh, and only for the last key pressed. When that key is
// released the repeating ends, even if an earlier key is still down.
void cInput::RepeatLastKey()
{
    if (m_mode != 1)
        return;
    const int key = s_lastKey;
    if (key < 0 || key >= INPUT_KEYBOARD_KEYS || !m_keyStates[key])
        return;
    const uint32_t now = GetTickCount();
    const uint32_t elapsed = now - m_keyTimes[key];
    if (m_firstRepeat[key])
    {
        if (elapsed >= m_repeatDelay)
        {
            PutKey(key, KEY_REPEAT);
            m_keyTimes[key] = now;
            m_firstRepeat[key] = 0;
        }
    }
    else if (elapsed >= m_repeatInterval)
    {
        PutKey(key, KEY_REPEAT);
        // Counting restarts from now, so a slow refresh does not cause a burst of repeats to catch
        // up.
        m_keyTimes[key] = now;
    }
}

// A real change of mode throws away queued events, so none gathered under the old mode is read
// under the new one; setting the same mode keeps them.
int cInput::SetMode(int mode)
{
    if (mode != m_mode)
    {
        m_mode = mode;
        EmptyBuffer();
    }
    return 1;
}

void cInput::EmptyBuffer()
{
    m_readIndex = 0;
    m_writeIndex = 0;
}

// Packs code and kind into one number, for example a release of code 30 as 30 + 1024 = 1054, which
// GetKey takes apart again.
int cInput::PutKey(int code, int kind)
{
    // The ring's encoding only carries codes below 1024 and the four kinds.
    if (code < 0 || code >= KEY_RELEASE_OFFSET || kind < KEY_PRESS || kind > KEY_REPEAT)
        return 0;
    // One slot always stays empty, because equal indices mean an empty ring. When the ring is full
    // the new event is dropped and the older ones are kept.
    if ((m_writeIndex + 1) % INPUT_RING_SIZE == m_readIndex)
    {
        snprintf(m_lastError, sizeof m_lastError, "Key Buffer full");
        return 0;
    }
    static const int kOffsets[5] = {0, 0, KEY_RELEASE_OFFSET, KEY_DOUBLECLICK_OFFSET,
                                    KEY_REPEAT_OFFSET};
    m_ring[m_writeIndex] = code + kOffsets[kind];
    // Shift is stored with the event, since it may have been released by the time the event is
    // read.
    m_ringShift[m_writeIndex] = (m_keyStates[KEY_LSHIFT] || m_keyStates[KEY_RSHIFT]) ? 1 : 0;
    m_writeIndex = (m_writeIndex + 1) % INPUT_RING_SIZE;
    return 1;
}

int cInput::KeyHit()
{
    return m_ready && m_readIndex != m_writeIndex;
}

// Takes the oldest event; either pointer may be null if that part is not wanted. On 0 nothing is
// written through them, and m_lastError holds the reason.
int cInput::GetKey(int* code, int* kind)
{
    if (!m_ready)
    {
        snprintf(m_lastError, sizeof m_lastError, "%s", kNotReady);
        return 0;
    }
    if (m_readIndex == m_writeIndex)
    {
        snprintf(m_lastError, sizeof m_lastError, "Key Buffer empty");
        return 0;
    }
    int value = m_ring[m_readIndex];
    int k;
    // The ranges are tested from the highest offset down, which works only while the release,
    // double-click and repeat offsets rise in that order.
    if (value >= KEY_REPEAT_OFFSET)
    {
        k = KEY_REPEAT;
        value -= KEY_REPEAT_OFFSET;
    }
    else if (value >= KEY_DOUBLECLICK_OFFSET)
    {
        k = KEY_DOUBLECLICK;
        value -= KEY_DOUBLECLICK_OFFSET;
    }
    else if (value < KEY_RELEASE_OFFSET)
        k = KEY_PRESS;
    else
    {
        k = KEY_RELEASE;
        value -= KEY_RELEASE_OFFSET;
    }
    m_readIndex = (m_readIndex + 1) % INPUT_RING_SIZE;
    if (code)
        *code = value;
    if (kind)
        *kind = k;
    return 1;
}

// Refers to the event that GetKey would return next, so it has to be called before GetKey moves
// the read index on.
int cInput::GetShifted()
{
    return m_ringShift[m_readIndex];
}

int cInput::SwapButtons(int on)
{
    m_buttonsSwapped = on;
    return 1;
}

int cInput::SwapYAxe(int on)
{
    m_yInverted = on;
    return 1;
}

// The stored cursor position is not moved here; it is brought inside the new bounds by the next
// movement record on each axis.
int cInput::SetWindow(int minX, int minY, int maxX, int maxY)
{
    m_windowMinX = minX;
    m_windowMinY = minY;
    m_windowMaxX = maxX;
    m_windowMaxY = maxY;
    return 1;
}

// The delay is in milliseconds and the rate in repeats per second: a rate of 30 gives 1000 / 30 =
// 33 ms. A rate above 1000 gives 0, which means a repeat on every refresh.
int cInput::SetKeyDelays(float delay, int rate)
{
    // Values too large for 32 bits are capped before the cast, and negative values or NaN become
    // 0.
    m_repeatDelay = delay > 0.0f ? (delay < 4.0e9f ? uint32_t(delay) : 0xFFFFFFFFu) : 0;
    // No repeats a second means none after the first.
    m_repeatInterval = rate > 0 ? uint32_t(1000 / rate) : 0xFFFFFFFFu;
    return 1;
}

// Takes seconds, unlike SetKeyDelays: 0.25 becomes 250 ms. Negative values and NaN count as 0.
int cInput::SetDoubleClickDelay(float seconds)
{
    if (!(seconds > 0.0f))
        seconds = 0.0f;
    const double ms = double(seconds) * 1000.0;
    m_doubleClickTime = ms < 4.0e9 ? uint32_t(ms) : 0xFFFFFFFFu;
    return 1;
}

// Maps a setting of 0 to 100 to an exponent of 0.5 to 1.5 for Curve. 50 gives 1.0, the
// constructor's default, where movement passes unchanged; out-of-range values are clamped and NaN
// becomes 0.
int cInput::SetSensitivity(float x, float y)
{
    if (!(x >= 0.0f))
        x = 0.0f;
    if (!(y >= 0.0f))
        y = 0.0f;
    if (x > 100.0f)
        x = 100.0f;
    if (y > 100.0f)
        y = 100.0f;
    m_sensitivityX = 0.5f + x * 0.01f;
    m_sensitivityY = 0.5f + y * 0.01f;
    return 1;
}

// Covers keyboard codes only; other codes give 0. The shifted argument can come from GetShifted.
char cInput::Scan2ASCII(int code, int shifted)
{
    if (code < 0 || code >= INPUT_KEYBOARD_KEYS)
        return 0;
    return shifted ? m_shifted[code] : m_plain[code];
}

const char* cInput::GetKeyName(int code)
{
    if (code < 0 || code >= INPUT_KEY_COUNT)
        return "Invalid key";
    if (code < KEY_JOYSTICK)
        return m_keyNames[code];
    // Joystick names are built in one static buffer, so the returned text lasts only until the
    // next call for a joystick code.
    static char s_name[32];
    const int joystick = (code - KEY_JOYSTICK) / KEY_JOYSTICK_BLOCK;
    // Maps a code of any joystick to the same place in the first block, whose names serve all of
    // them; only the number in front differs, counted from 1.
    const int inBlock = (code - KEY_JOYSTICK) % KEY_JOYSTICK_BLOCK + KEY_JOYSTICK;
    snprintf(s_name, sizeof s_name, "Joy%d-%s", joystick + 1, m_keyNames[inBlock]);
    return s_name;
}

void InputInit(HWND window, HINSTANCE instance, int mode)
{
    GUARD("InputInit");
    // g_input is set before Init runs, so InputDone can still delete the object if Init fails.
    g_input = SNEW cInput();
    if (!g_input->Init(window, instance))
        RAISE_ERROR(LOG_INPUT, "Input could not initialize\n");
    g_input->SetMode(mode);
    UNGUARD;
}

// Deletes the object, whose destructor gives the devices back. Does nothing if there is no object,
// so a repeated call has no effect.
void InputDone()
{
    GUARD("InputDone");
    if (g_input)
    {
        SDELETE(g_input);
        g_input = nullptr;
    }
    UNGUARD;
}
