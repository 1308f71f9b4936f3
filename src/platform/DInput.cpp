/*
 * Implements DirectInput 8's keyboard, mouse and joystick devices on top of SDL.
 * DirectInput8Create registers one platform listener, which stamps an incoming event and offers it
 * to the devices in g_devices; a device updates its own state and, while acquired, queues records
 * in a ring buffer. A caller sets the data format (and cooperative level, if the default does not
 * suit), acquires the device, then reads the state or the queued records. Those reads pump
 * platform events themselves, so one device's read can feed the others too. Mice share a single
 * global SDL relative mode, which is worked out again after each event and each change of
 * acquisition.
 */
#include "platform/DInput.h"

#include "platform/Time.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <vector>

const GUID GUID_SysKeyboard = {
    0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {
    0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Joystick = {
    0x6F1D2B70, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

// Only the sizes of the standard formats matter here; their object tables are not consulted.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 0x2, 256, 256, nullptr};
// SetDataFormat compares dwDataSize, the fourth field, with the one for the device's kind, and
// GetDeviceState wants its size argument to equal it. It must therefore stay the size of the state
// struct that is copied out there.
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT),  16, 0x2,
                                   sizeof(DIMOUSESTATE2), 11, nullptr};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), 16, 0x1,
                                     sizeof(DIJOYSTATE),   44, nullptr};

namespace
{
// Instance GUIDs of joysticks carry SDL's instance id; this marks them as ours.
constexpr uint32_t kJoystickGuidMark = 0x5A524A53;
// SetProperty silently cuts larger requests down to this: asking for 100000 records gives 65536,
// and GetProperty then reports 65536.
constexpr DWORD kMaxBufferSize = 65536;

// One row of the key map. An SDL code should appear once, since a later row would overwrite it,
// but several SDL codes may share one DIK code, as MUTE and AUDIOMUTE do.
struct tScanPair
{
    SDL_Scancode m_sdl;
    uint8_t m_dik;
};

// SDL scancodes are USB usages, i.e. key positions like DirectInput's codes. The PC-98 keys
// (at, colon, underline, ax, unlabeled) and the wake key have no USB counterpart.
const tScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
    {SDL_SCANCODE_1, DIK_1},
    {SDL_SCANCODE_2, DIK_2},
    {SDL_SCANCODE_3, DIK_3},
    {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5},
    {SDL_SCANCODE_6, DIK_6},
    {SDL_SCANCODE_7, DIK_7},
    {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9},
    {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB},
    {SDL_SCANCODE_Q, DIK_Q},
    {SDL_SCANCODE_W, DIK_W},
    {SDL_SCANCODE_E, DIK_E},
    {SDL_SCANCODE_R, DIK_R},
    {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_Y, DIK_Y},
    {SDL_SCANCODE_U, DIK_U},
    {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O},
    {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
    {SDL_SCANCODE_RETURN, DIK_RETURN},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
    {SDL_SCANCODE_A, DIK_A},
    {SDL_SCANCODE_S, DIK_S},
    {SDL_SCANCODE_D, DIK_D},
    {SDL_SCANCODE_F, DIK_F},
    {SDL_SCANCODE_G, DIK_G},
    {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_J, DIK_J},
    {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, DIK_GRAVE},
    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
    {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},
    {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_C, DIK_C},
    {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_B, DIK_B},
    {SDL_SCANCODE_N, DIK_N},
    {SDL_SCANCODE_M, DIK_M},
    {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD},
    {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
    {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1},
    {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_F3, DIK_F3},
    {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5},
    {SDL_SCANCODE_F6, DIK_F6},
    {SDL_SCANCODE_F7, DIK_F7},
    {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9},
    {SDL_SCANCODE_F10, DIK_F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
    {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
    {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
    {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12},
    {SDL_SCANCODE_F13, DIK_F13},
    {SDL_SCANCODE_F14, DIK_F14},
    {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA},
    {SDL_SCANCODE_LANG3, DIK_KANA},
    {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
    {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN},
    {SDL_SCANCODE_INTERNATIONAL6, DIK_ABNT_C2},
    {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
    {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK},
    {SDL_SCANCODE_LANG5, DIK_KANJI},
    {SDL_SCANCODE_STOP, DIK_STOP},
    {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
    {SDL_SCANCODE_MUTE, DIK_MUTE},
    {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE},
    {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR},
    {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
    {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP},
    {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
    {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP},
    {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
    {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
    {SDL_SCANCODE_SYSREQ, DIK_SYSRQ},
    {SDL_SCANCODE_RALT, DIK_RMENU},
    {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_HOME, DIK_HOME},
    {SDL_SCANCODE_UP, DIK_UP},
    {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_LEFT, DIK_LEFT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT},
    {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE},
    {SDL_SCANCODE_LGUI, DIK_LWIN},
    {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS},
    {SDL_SCANCODE_POWER, DIK_POWER},
    {SDL_SCANCODE_SLEEP, DIK_SLEEP},
    {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH},
    {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
    {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH},
    {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
    {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD},
    {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
    {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER},
    {SDL_SCANCODE_MAIL, DIK_MAIL},
    {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
};

// Spreads the pairs into an array indexed by SDL scancode, so that a lookup is a single read.
// Scancodes without a row keep 0, which the callers of DikFromSdlScancode take as "no such key".
struct tScanTable
{
    uint8_t m_dik[SDL_NUM_SCANCODES] = {};
    tScanTable()
    {
        for (const tScanPair& p : kScanPairs)
            m_dik[p.m_sdl] = p.m_dik;
    }
};

const tScanTable& ScanTable()
{
    // Built on first use, so it does not depend on the order in which the globals of different
    // files are initialised.
    static const tScanTable s_table;
    return s_table;
}

// Hat positions in hundredths of a degree, clockwise from up: right-down is 135 degrees, so 13500.
// A centred hat, or a combination not listed, gives 0xFFFFFFFF, because 0 already means up.
DWORD HatToPov(Uint8 hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return 0xFFFFFFFF;
    }
}

// SDL buttons 1 (left), 3 (right), 2 (middle), 4, 5 ... become DirectInput buttons 0, 1, 2, 3, 4
// ...
int MouseButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        // Button 4 becomes 3 and button 8 becomes 7, the last of the eight in DIMOUSESTATE2.
        // Anything else gives -1, which callers must test before using it as an index.
        return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1 : -1;
    }
}

// Fixed when the device is made; it picks the event handler, the accepted data format and which of
// the three state members is in use.
enum eDeviceKind
{
    DEVICE_KEYBOARD,
    DEVICE_MOUSE,
    DEVICE_JOYSTICK,
};

class cDIDevice;
// Declared ahead because the device's methods call it, while its body needs the complete class.
void UpdateRawMotion();
bool g_rawMotion = false;        // SDL's relative mode is on
// Kept until a mouse is acquired again, so that a driver that refused is not asked anew after
// every event.
bool g_rawMotionRefused = false; // the driver has none
// The live devices, not owned: the constructor adds a device and its last Release takes it out.
std::vector<cDIDevice*> g_devices;
// Set once the listener is registered. It stays registered when all devices are gone;
// OnPlatformEvent then returns at once.
bool g_listening = false;
// Counts platform events across all devices, so records of different devices can be put in order.
// Records made from one event, such as the X and Y of a mouse move, carry the same number.
DWORD g_sequence = 0;

// One device (the system keyboard, the system mouse or one SDL joystick): its data format,
// cooperative level, acquisition, record buffer and state. Fed by the platform's event pump;
// freed by its last Release.
class cDIDevice final : public IDirectInputDevice8A
{
public:
    // Takes over the joystick handle, which the last Release closes; it is null for the keyboard
    // and the mouse. The state members have no initialisers of their own, so all three are cleared
    // before the held keys and buttons are read.
    cDIDevice(eDeviceKind kind, SDL_Joystick* joystick) : m_kind(kind), m_joystick(joystick)
    {
        if (joystick)
            m_joystickId = SDL_JoystickInstanceID(joystick);
        memset(m_keys, 0, sizeof m_keys);
        memset(&m_mouse, 0, sizeof m_mouse);
        ResetJoystickState();
        TakeCurrentState();
        g_devices.push_back(this);
    }

    ULONG AddRef() override { return ++m_refs; }

    ULONG Release() override
    {
        if (--m_refs > 0)
            return m_refs;
        // The order matters. Unacquire gives back the keyboard grab while the window is still
        // known, and the device leaves g_devices before UpdateRawMotion, so that a dying mouse has
        // no more say in the relative mode.
        Unacquire();
        g_devices.erase(std::find(g_devices.begin(), g_devices.end(), this));
        UpdateRawMotion();
        if (m_joystick)
            SDL_JoystickClose(m_joystick);
        delete this;
        return 0;
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override
    {
        if (!caps)
            return E_POINTER;
        // Besides the full struct, a shorter one of six DWORDs (24 bytes) is accepted. The answer
        // is built in a full local struct and only dwSize bytes are copied back, so a short struct
        // is not written past its end.
        if (caps->dwSize != sizeof(DIDEVCAPS) && caps->dwSize != 6 * sizeof(DWORD))
            return DIERR_INVALIDPARAM;
        DIDEVCAPS full;
        memset(&full, 0, sizeof full);
        full.dwSize = caps->dwSize;
        full.dwFlags = m_unplugged ? 0u : DWORD(DIDC_ATTACHED);
        switch (m_kind)
        {
        case DEVICE_KEYBOARD:
            // The low byte of dwDevType is the device type and the next byte its subtype.
            full.dwDevType = DI8DEVTYPE_KEYBOARD | (4 << 8);
            full.dwButtons = 128;
            break;
        case DEVICE_MOUSE:
            full.dwDevType = DI8DEVTYPE_MOUSE | (2 << 8);
            full.dwAxes = 3;
            full.dwButtons = 8;
            break;
        case DEVICE_JOYSTICK:
            full.dwDevType = DI8DEVTYPE_JOYSTICK | (DI8DEVTYPEJOYSTICK_STANDARD << 8);
            // Clamped to what DIJOYSTATE can hold: 8 axes, 32 buttons and 4 hats. SDL gives a
            // negative count on failure, which becomes 0.
            full.dwAxes = DWORD(std::clamp(SDL_JoystickNumAxes(m_joystick), 0, 8));
            full.dwButtons = DWORD(std::clamp(SDL_JoystickNumButtons(m_joystick), 0, 32));
            full.dwPOVs = DWORD(std::clamp(SDL_JoystickNumHats(m_joystick), 0, 4));
            break;
        }
        memcpy(caps, &full, caps->dwSize);
        return DI_OK;
    }

    HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override
    {
        const HRESULT checked = CheckBufferSizeProperty(property, header);
        if (checked != DI_OK)
            return checked;
        // The cast relies on the check above, which made sure that the header opens a whole
        // DIPROPDWORD.
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = m_bufferSize;
        return DI_OK;
    }

    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override
    {
        const HRESULT checked = CheckBufferSizeProperty(property, header);
        if (checked != DI_OK)
            return checked;
        // The ring cannot be replaced while records may be going into it; the caller has to
        // unacquire first.
        if (m_acquired)
            return DIERR_ACQUIRED;
        const DWORD size =
            std::min(reinterpret_cast<const DIPROPDWORD*>(header)->dwData, kMaxBufferSize);
        // Resizing throws away whatever was queued. A size of 0 turns buffering off: Push then
        // drops its records and GetDeviceData answers DIERR_NOTBUFFERED.
        m_buffer.assign(size, DIDEVICEOBJECTDATA{});
        m_bufferSize = size;
        m_head = 0;
        m_count = 0;
        m_overflow = false;
        return DI_OK;
    }

    HRESULT Acquire() override
    {
        // A data format is the one thing that must be set beforehand. The cooperative level has a
        // usable default, non-exclusive and background.
        if (!m_format)
            return DIERR_INVALIDPARAM;
        if (m_unplugged)
            return DIERR_UNPLUGGED;
        // Acquiring twice does no harm: S_FALSE is a success code, and the queued records are
        // kept.
        if (m_acquired)
            return S_FALSE;
        if ((m_coop & DISCL_FOREGROUND) && (!m_window || GetForegroundWindow() != m_window))
            return DIERR_OTHERAPPHASPRIO;
        // Only another acquired, exclusive device for the same hardware stands in the way;
        // non-exclusive holders do not. Keyboards and mice all have joystick id -1, so for them
        // the same kind is enough to clash.
        if (m_coop & DISCL_EXCLUSIVE)
            for (cDIDevice* other : g_devices)
                if (other != this && other->m_kind == m_kind && other->m_acquired &&
                    (other->m_coop & DISCL_EXCLUSIVE) && other->m_joystickId == m_joystickId)
                    return DIERR_OTHERAPPHASPRIO;
        // What SDL delivered before the acquisition is not part of the buffer.
        PumpPlatformEvents();
        // Set only after the pump, so Push ignored the older events although they did update keys
        // and buttons. Those states are kept, while the ring and the relative axes start from
        // zero.
        m_acquired = true;
        m_lost = false;
        m_head = 0;
        m_count = 0;
        m_overflow = false;
        m_mouse.lX = m_mouse.lY = m_mouse.lZ = 0;
        if (m_coop & DISCL_EXCLUSIVE)
        {
            SDL_Window* window = GetSDLWindow(m_window);
            if (m_kind == DEVICE_KEYBOARD && window)
            {
                // With the grab SDL also passes on key combinations the desktop would otherwise
                // take. m_keyboardGrab records it so that ReleaseGrabs undoes only a grab made
                // here.
                SDL_SetWindowKeyboardGrab(window, SDL_TRUE);
                m_keyboardGrab = true;
            }
        }
        if (m_kind == DEVICE_MOUSE)
        {
            g_rawMotionRefused = false; // the driver may say yes this time
            UpdateRawMotion();
        }
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        if (!m_acquired)
        {
            // After a loss of focus the device is already unacquired. Clearing m_lost makes later
            // reads answer DIERR_NOTACQUIRED instead of DIERR_INPUTLOST.
            m_lost = false;
            return DI_NOEFFECT;
        }
        // Queued records are left in the ring, but they cannot be read any more: GetDeviceData
        // needs an acquired device, and Acquire empties the ring.
        ReleaseGrabs();
        m_acquired = false;
        m_lost = false;
        UpdateRawMotion();
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, void* data) override
    {
        // Pumping first brings the state up to date. The focus is then checked separately, since
        // the window may have stopped being the active one without an event reaching this device.
        PumpPlatformEvents();
        CheckForeground();
        // The copies below use the size of the state member and not the argument, so this check is
        // what keeps them inside the caller's buffer.
        if (!data || !m_format || size != m_format->dwDataSize)
            return DIERR_INVALIDPARAM;
        // Tested before m_acquired, because a lost device is also an unacquired one; the other way
        // round DIERR_INPUTLOST would never be returned.
        if (m_lost)
            return DIERR_INPUTLOST;
        if (!m_acquired)
            return DIERR_NOTACQUIRED;
        switch (m_kind)
        {
        case DEVICE_KEYBOARD:
            memcpy(data, m_keys, sizeof m_keys);
            break;
        case DEVICE_MOUSE:
            memcpy(data, &m_mouse, sizeof m_mouse);
            // Relative axes report the movement since the previous read.
            m_mouse.lX = m_mouse.lY = m_mouse.lZ = 0;
            break;
        case DEVICE_JOYSTICK:
            memcpy(data, &m_joy, sizeof m_joy);
            break;
        }
        return DI_OK;
    }

    // Hands out the oldest records first and removes them unless DIGDD_PEEK is given. With null
    // records it only counts, and without the peek flag it also drops them: null records with a
    // huge *inOut empties the buffer.
    HRESULT GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* records, DWORD* inOut,
                          DWORD flags) override
    {
        PumpPlatformEvents();
        CheckForeground();
        if (!inOut || (objectDataSize != sizeof(DIDEVICEOBJECTDATA) &&
                       objectDataSize != DIDEVICEOBJECTDATA_DX3_SIZE))
            return DIERR_INVALIDPARAM;
        if (m_bufferSize == 0)
            return DIERR_NOTBUFFERED;
        if (m_lost)
            return DIERR_INPUTLOST;
        if (!m_acquired)
            return DIERR_NOTACQUIRED;
        const bool peek = (flags & DIGDD_PEEK) != 0;
        const DWORD wanted = *inOut;
        const DWORD n = std::min<DWORD>(wanted, m_count);
        if (records)
        {
            auto* out = reinterpret_cast<unsigned char*>(records);
            // The caller's record size is the stride. The shorter DirectX 3 size copies just the
            // leading fields of a record. The ring wraps: with size 8 and head 6, record 3 comes
            // from slot 9 % 8 = 1.
            for (DWORD i = 0; i < n; ++i)
                memcpy(out + size_t(i) * objectDataSize, &m_buffer[(m_head + i) % m_bufferSize],
                       objectDataSize);
        }
        *inOut = n;
        // An overflow is reported along with the records that were kept, not in place of them. A
        // peek leaves the flag set, so the next real read reports it again.
        const HRESULT result = m_overflow ? DI_BUFFEROVERFLOW : DI_OK;
        if (!peek)
        {
            // With size 8, head 6 and 5 records queued, taking 3 moves the head to 1 and leaves 2.
            m_head = (m_head + n) % m_bufferSize;
            m_count -= n;
            m_overflow = false;
        }
        return result;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override
    {
        if (m_acquired)
            return DIERR_ACQUIRED;
        if (!format || format->dwSize != sizeof(DIDATAFORMAT))
            return DIERR_INVALIDPARAM;
        // The total size alone decides whether a format fits. A mouse therefore takes only the
        // DIMOUSESTATE2 layout, whatever the object table says.
        const DWORD expected = m_kind == DEVICE_KEYBOARD ? c_dfDIKeyboard.dwDataSize
                               : m_kind == DEVICE_MOUSE  ? c_dfDIMouse2.dwDataSize
                                                         : c_dfDIJoystick.dwDataSize;
        if (format->dwDataSize != expected)
            return DIERR_INVALIDPARAM;
        // Only the pointer is kept, so the format must outlive the device, as the global c_df
        // formats do.
        m_format = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        const bool exclusive = flags & DISCL_EXCLUSIVE;
        const bool nonExclusive = flags & DISCL_NONEXCLUSIVE;
        const bool foreground = flags & DISCL_FOREGROUND;
        const bool background = flags & DISCL_BACKGROUND;
        // Exactly one flag of each pair is required; none or both of a pair is an error.
        if (exclusive == nonExclusive || foreground == background)
            return DIERR_INVALIDPARAM;
        if (m_acquired)
            return DIERR_ACQUIRED;
        // A null window is accepted only for a non-exclusive background device; the other levels
        // need a window to watch or to grab.
        if (window ? !IsWindow(window) : (exclusive || foreground))
            return E_HANDLE;
        // The system keyboard and mouse cannot be held exclusively in the background.
        if (m_kind != DEVICE_JOYSTICK && exclusive && background)
            return DIERR_UNSUPPORTED;
        m_window = window;
        m_coop = flags;
        return DI_OK;
    }

    // Still worth calling, since it pumps events and tells the caller about a lost acquisition.
    HRESULT Poll() override
    {
        PumpPlatformEvents();
        CheckForeground();
        if (m_lost)
            return DIERR_INPUTLOST;
        if (!m_acquired)
            return DIERR_NOTACQUIRED;
        return DI_NOEFFECT; // events arrive by themselves; nothing needs polling
    }

    // The device's state follows the hardware all the time; records are kept only while the
    // device is acquired (and, for a foreground device, its window is the active one).
    void OnEvent(const SDL_Event& e, unsigned flags, DWORD stamp, DWORD sequence)
    {
        // m_unplugged is not cleared again: SDL gives a stick that is plugged back in a new
        // instance id, so it needs a new device. Until then Acquire answers DIERR_UNPLUGGED.
        if (m_kind == DEVICE_JOYSTICK && e.type == SDL_JOYDEVICEREMOVED &&
            e.jdevice.which == m_joystickId)
        {
            m_unplugged = true;
            if (m_acquired)
            {
                ReleaseGrabs();
                m_acquired = false;
                m_lost = true;
            }
            return;
        }
        // The focus comes first, so that an event handled after the window lost it still updates
        // keys and buttons but leaves no record.
        CheckForeground();
        // Push takes these three from the members, so they must be set before a handler runs.
        m_hearing = m_acquired;
        m_stamp = stamp;
        m_sequence = sequence;
        switch (m_kind)
        {
        case DEVICE_KEYBOARD:
            OnKeyboardEvent(e);
            break;
        case DEVICE_MOUSE:
            OnMouseEvent(e, flags);
            break;
        case DEVICE_JOYSTICK:
            OnJoystickEvent(e);
            break;
        }
    }

    // A mouse read while its window is active and the pointer is hidden (or held exclusively)
    // wants raw motion, as DirectInput reads the mouse itself and not the pointer.
    bool WantsRawMotion(HWND active) const
    {
        // A device without a window counts for whichever of the program's windows is active.
        if (m_kind != DEVICE_MOUSE || !m_acquired || !active || (m_window && m_window != active))
            return false;
        if (m_coop & DISCL_EXCLUSIVE)
            return true;
        // SDL's relative mode hides the pointer, so a non-exclusive mouse asks for it only while
        // the pointer is hidden anyway.
        CURSORINFO info{sizeof(CURSORINFO), 0, nullptr, {0, 0}};
        return GetCursorInfo(&info) && !(info.flags & CURSOR_SHOWING);
    }

private:
    // Private, so that a device can go away only through Release, which also takes it off
    // g_devices.
    ~cDIDevice() override = default;

    // The buffer size is the one property a device has, as a DIPROPDWORD for the whole device.
    static HRESULT CheckBufferSizeProperty(const GUID* property, const DIPROPHEADER* header)
    {
        if (!header)
            return DIERR_INVALIDPARAM;
        // Compares the pointers themselves. In DirectInput the predefined properties are small
        // numbers cast to GUID pointers, so the argument must not be dereferenced.
        if (property != DIPROP_BUFFERSIZE)
            return DIERR_UNSUPPORTED;
        if (header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwSize != sizeof(DIPROPDWORD) ||
            header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        return DI_OK;
    }

    // Adds one record for the event being handled. When the ring is full the oldest records stay
    // and the new one is dropped, with the overflow noted for the next GetDeviceData.
    void Push(DWORD offset, DWORD data)
    {
        if (!m_hearing || m_bufferSize == 0)
            return;
        if (m_count == m_bufferSize)
        {
            m_overflow = true;
            return;
        }
        // The first free slot after the queued records: size 8, head 6 and 3 records give slot 9 %
        // 8 = 1.
        m_buffer[(m_head + m_count) % m_bufferSize] =
            DIDEVICEOBJECTDATA{offset, data, m_stamp, m_sequence, 0};
        ++m_count;
    }

    void OnKeyboardEvent(const SDL_Event& e)
    {
        // SDL repeats the key-down while a key is held; only real presses and releases count here.
        if ((e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) || e.key.repeat)
            return;
        const DWORD dik = DikFromSdlScancode(e.key.keysym.scancode);
        if (!dik)
            return;
        const BYTE value = e.type == SDL_KEYDOWN ? 0x80 : 0;
        // Leaves out events that change nothing, such as the press of a key that TakeCurrentState
        // had already found down.
        if (m_keys[dik] == value)
            return;
        m_keys[dik] = value;
        Push(dik, value);
    }

    void OnMouseEvent(const SDL_Event& e, unsigned flags)
    {
        switch (e.type)
        {
        case SDL_MOUSEMOTION:
            // Moves flagged as a warp are not the user's. Movement is also ignored while the
            // device is not acquired, unlike buttons, because it would add up in the relative
            // axes.
            if ((flags & PLATFORM_EVENT_WARP) || !m_hearing)
                return;
            if (e.motion.xrel)
            {
                // The state adds up until the next GetDeviceState, while each record holds just
                // this step. A step of -3 is stored as 0xFFFFFFFD and reads as -3 again once cast
                // to LONG.
                m_mouse.lX += e.motion.xrel;
                Push(DIMOFS_X, DWORD(e.motion.xrel));
            }
            if (e.motion.yrel)
            {
                m_mouse.lY += e.motion.yrel;
                Push(DIMOFS_Y, DWORD(e.motion.yrel));
            }
            break;
        case SDL_MOUSEWHEEL:
        {
            // One notch is WHEEL_DELTA, 120, so two notches away from the user give 240. With a
            // flipped wheel SDL reports the opposite sign, which is turned back here.
            LONG dz = LONG(e.wheel.y) * LONG(WHEEL_DELTA);
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                dz = -dz;
            if (!dz || !m_hearing)
                return;
            m_mouse.lZ += dz;
            Push(DIMOFS_Z, DWORD(dz));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            const int button = MouseButtonIndex(e.button.button);
            if (button < 0)
                return;
            const BYTE value = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            // As with keys, only changes are recorded. The button index is also the offset from
            // DIMOFS_BUTTON0, one byte per button.
            if (m_mouse.rgbButtons[button] == value)
                return;
            m_mouse.rgbButtons[button] = value;
            Push(DIMOFS_BUTTON0 + DWORD(button), value);
            break;
        }
        default:
            break;
        }
    }

    void OnJoystickEvent(const SDL_Event& e)
    {
        switch (e.type)
        {
        case SDL_JOYAXISMOTION:
            // Every joystick device sees the events of all sticks, so those of another one are
            // skipped, as are axes beyond the eight that DIJOYSTATE holds.
            if (e.jaxis.which != m_joystickId || e.jaxis.axis >= 8)
                return;
            // Shifts SDL's range of -32768..32767 to 0..65535, with the centre at 32768.
            SetAxis(e.jaxis.axis, LONG(e.jaxis.value) + 32768);
            // DIJOYSTATE opens with eight 4-byte axes in the order of AxisSlot, so axis 6, the
            // first slider, has offset 24.
            Push(DWORD(4 * e.jaxis.axis), DWORD(AxisValue(e.jaxis.axis)));
            break;
        case SDL_JOYHATMOTION:
            if (e.jhat.which != m_joystickId || e.jhat.hat >= 4)
                return;
            m_joy.rgdwPOV[e.jhat.hat] = HatToPov(e.jhat.value);
            Push(DIJOFS_POV(e.jhat.hat), m_joy.rgdwPOV[e.jhat.hat]);
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        {
            if (e.jbutton.which != m_joystickId || e.jbutton.button >= 32)
                return;
            const BYTE value = e.type == SDL_JOYBUTTONDOWN ? 0x80 : 0;
            if (m_joy.rgbButtons[e.jbutton.button] == value)
                return;
            m_joy.rgbButtons[e.jbutton.button] = value;
            Push(DIJOFS_BUTTON(e.jbutton.button), value);
            break;
        }
        default:
            break;
        }
    }

    // Maps SDL's axis numbers to the fields in their order: X, Y, Z, the three rotations, then the
    // two sliders. The index is not checked here; callers must keep it within 0..7.
    LONG* AxisSlot(int axis)
    {
        LONG* slots[8] = {&m_joy.lX,  &m_joy.lY,  &m_joy.lZ,           &m_joy.lRx,
                          &m_joy.lRy, &m_joy.lRz, &m_joy.rglSlider[0], &m_joy.rglSlider[1]};
        return slots[axis];
    }
    void SetAxis(int axis, LONG value) { *AxisSlot(axis) = value; }
    LONG AxisValue(int axis) { return *AxisSlot(axis); }

    // A stick at rest is not all zeros: zero would mean axes pushed to their lowest end and hats
    // pointing up.
    void ResetJoystickState()
    {
        memset(&m_joy, 0, sizeof m_joy);
        for (int a = 0; a < 8; ++a)
            SetAxis(a, 32768);
        for (DWORD& pov : m_joy.rgdwPOV)
            pov = 0xFFFFFFFF;
    }

    // Keys and buttons already held when the device is made.
    void TakeCurrentState()
    {
        // Writes straight into the state without Push, so a key already held shows as down but has
        // no press record; its release is recorded if the device is acquired by then.
        switch (m_kind)
        {
        case DEVICE_KEYBOARD:
        {
            memset(m_keys, 0, sizeof m_keys);
            int count = 0;
            // Without the video subsystem there is no keyboard state to ask for, and all keys
            // count as up.
            const Uint8* keys =
                SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardState(&count) : nullptr;
            for (int s = 0; keys && s < count; ++s)
                if (keys[s] && DikFromSdlScancode(s))
                    m_keys[DikFromSdlScancode(s)] = 0x80;
            break;
        }
        case DEVICE_MOUSE:
        {
            memset(&m_mouse, 0, sizeof m_mouse);
            const Uint32 buttons =
                SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseState(nullptr, nullptr) : 0;
            // SDL_BUTTON(b) is the bit 1 << (b - 1): the right button, b = 3, is bit 4 in the mask
            // and ends up in rgbButtons[1].
            for (int b = 1; b <= 8; ++b)
                if ((buttons & SDL_BUTTON(b)) && MouseButtonIndex(Uint8(b)) >= 0)
                    m_mouse.rgbButtons[MouseButtonIndex(Uint8(b))] = 0x80;
            break;
        }
        case DEVICE_JOYSTICK:
            ResetJoystickState();
            // On failure SDL's counts are negative, so these loops do not run and the resting
            // values stay.
            for (int a = 0; a < std::min(8, SDL_JoystickNumAxes(m_joystick)); ++a)
                SetAxis(a, LONG(SDL_JoystickGetAxis(m_joystick, a)) + 32768);
            for (int h = 0; h < std::min(4, SDL_JoystickNumHats(m_joystick)); ++h)
                m_joy.rgdwPOV[h] = HatToPov(SDL_JoystickGetHat(m_joystick, h));
            for (int b = 0; b < std::min(32, SDL_JoystickNumButtons(m_joystick)); ++b)
                m_joy.rgbButtons[b] = SDL_JoystickGetButton(m_joystick, b) ? 0x80 : 0;
            break;
        }
    }

    // A foreground device stops hearing, and loses its acquisition, once its window is not the
    // active one.
    void CheckForeground()
    {
        // m_lost stays set until the next Acquire or Unacquire. The relative mode is not touched
        // here; OnPlatformEvent brings it up to date after the event.
        if (m_acquired && (m_coop & DISCL_FOREGROUND) && GetForegroundWindow() != m_window)
        {
            ReleaseGrabs();
            m_acquired = false;
            m_lost = true;
        }
    }

    void ReleaseGrabs()
    {
        if (m_keyboardGrab)
        {
            // m_window is still the window that was grabbed, as SetCooperativeLevel refuses to
            // change it while the device is acquired. If it has no SDL window any more, only the
            // flag is cleared.
            if (SDL_Window* window = GetSDLWindow(m_window))
                SDL_SetWindowKeyboardGrab(window, SDL_FALSE);
            m_keyboardGrab = false;
        }
    }

    eDeviceKind m_kind;
    ULONG m_refs = 1;
    SDL_Joystick* m_joystick = nullptr;
    // Stays -1 for the keyboard and the mouse.
    SDL_JoystickID m_joystickId = -1;
    const DIDATAFORMAT* m_format = nullptr;
    HWND m_window = nullptr;
    DWORD m_coop = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool m_acquired = false;
    // Acquisition was taken away by a focus change or an unplugging; m_acquired is false whenever
    // this is true.
    bool m_lost = false;
    bool m_unplugged = false;
    bool m_overflow = false;
    bool m_keyboardGrab = false;
    bool m_hearing = false; // the event being handled goes into the buffer
    DWORD m_stamp = 0;
    DWORD m_sequence = 0;
    // A ring: m_head is the oldest record, m_count the number queued and m_bufferSize the vector's
    // size. Code that divides by m_bufferSize must first rule out 0.
    std::vector<DIDEVICEOBJECTDATA> m_buffer;
    DWORD m_bufferSize = 0;
    DWORD m_head = 0;
    DWORD m_count = 0;
    // Indexed by DIK code, 0x80 for down and 0 for up.
    BYTE m_keys[256];
    // lX, lY and lZ add up between calls of GetDeviceState, which clears them; reading records
    // with GetDeviceData does not.
    DIMOUSESTATE2 m_mouse;
    DIJOYSTATE m_joy;
};

// Raw motion (SDL's relative mode) while some mouse wants it: the hidden pointer then never
// stops at the edge of the screen or of the cursor clip. Drivers without it keep the pointer's
// own motion.
void UpdateRawMotion()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    const HWND active = GetForegroundWindow();
    bool want = false;
    for (const cDIDevice* device : g_devices)
        want = want || device->WantsRawMotion(active);
    // SDL is called only when the wish changes, and not again after a refusal. Since a refusal
    // leaves g_rawMotion false, there is then nothing to switch off either.
    if (want == g_rawMotion || (want && g_rawMotionRefused))
        return;
    if (!want)
    {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        g_rawMotion = false;
        return;
    }
    if (SDL_SetRelativeMouseMode(SDL_TRUE) == 0)
        g_rawMotion = true;
    else
    {
        g_rawMotionRefused = true;
        // A refusal is expected here, so its message must not linger for whoever asks SDL for its
        // last error next.
        SDL_ClearError();
    }
}

void OnPlatformEvent(const SDL_Event& e, unsigned flags, void*)
{
    if (g_devices.empty())
        return;
    const DWORD stamp = GetTickCount();
    const DWORD sequence = ++g_sequence;
    // Walks a copy, because g_devices may change while an event is handled. The search compares
    // pointers only, so a device freed in the meantime is skipped without being touched.
    const std::vector<cDIDevice*> devices = g_devices;
    for (cDIDevice* device : devices)
        if (std::find(g_devices.begin(), g_devices.end(), device) != g_devices.end())
            device->OnEvent(e, flags, stamp, sequence);
    // Runs after every event, as the active window or the pointer's visibility may have changed.
    UpdateRawMotion();
}

// Stores the id in the first four bytes of Data4, lowest byte first: id 258 gives 2, 1, 0, 0. SDL
// hands out instance ids anew in each run, so such a GUID is of no use once saved.
GUID JoystickInstanceGuid(SDL_JoystickID id)
{
    GUID g{kJoystickGuidMark, 0, 0, {}};
    const uint32_t v = uint32_t(id);
    for (int i = 0; i < 4; ++i)
        g.Data4[i] = uint8_t(v >> (8 * i));
    return g;
}

// The reverse of JoystickInstanceGuid: bytes 2, 1, 0, 0 give 258 again. When the GUID is not one
// of ours, *id is left unset and must not be used.
bool ParseJoystickGuid(const GUID& g, SDL_JoystickID* id)
{
    if (g.Data1 != kJoystickGuidMark || g.Data2 != 0 || g.Data3 != 0)
        return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(g.Data4[i]) << (8 * i);
    *id = SDL_JoystickID(v);
    return true;
}

// The DirectInput object: makes devices and enumerates what is attached. Devices do not depend
// on it staying alive.
class cDirectInput final : public IDirectInput8A
{
public:
    ULONG AddRef() override { return ++m_refs; }

    ULONG Release() override
    {
        if (--m_refs > 0)
            return m_refs;
        delete this;
        return 0;
    }

    HRESULT CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8* device, void* outer) override
    {
        if (!device)
            return E_POINTER;
        *device = nullptr;
        if (outer)
            return DIERR_NOAGGREGATION;
        if (guid == GUID_SysKeyboard)
        {
            *device = new cDIDevice(DEVICE_KEYBOARD, nullptr);
            return DI_OK;
        }
        if (guid == GUID_SysMouse)
        {
            *device = new cDIDevice(DEVICE_MOUSE, nullptr);
            return DI_OK;
        }
        SDL_JoystickID id;
        if (!ParseJoystickGuid(guid, &id) || !SDL_WasInit(SDL_INIT_JOYSTICK))
            return DIERR_DEVICENOTREG;
        // SDL opens sticks by index, and indexes move when sticks come and go, so the one with the
        // wanted instance id is looked up each time.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) != id)
                continue;
            // SDL counts the opens of a stick, so several devices may share one and each closes
            // its own handle.
            SDL_Joystick* joystick = SDL_JoystickOpen(i);
            if (!joystick)
                return DIERR_DEVICENOTREG;
            *device = new cDIDevice(DEVICE_JOYSTICK, joystick);
            return DI_OK;
        }
        return DIERR_DEVICENOTREG;
    }

    HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* context,
                        DWORD) override
    {
        if (!callback)
            return DIERR_INVALIDPARAM;
        // The low byte may be a device class or a single device type; both are understood. The
        // flags in the last parameter have no effect.
        const DWORD cls = devType & 0xFF;
        const bool all = cls == DI8DEVCLASS_ALL;
        DIDEVICEINSTANCEA instance;
        if (all || cls == DI8DEVCLASS_KEYBOARD || cls == DI8DEVTYPE_KEYBOARD)
        {
            FillSystemInstance(&instance, GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD | (4 << 8),
                               "Keyboard");
            // Stopping early is a normal end, so the result is still DI_OK.
            if (callback(&instance, context) == DIENUM_STOP)
                return DI_OK;
        }
        if (all || cls == DI8DEVCLASS_POINTER || cls == DI8DEVTYPE_MOUSE)
        {
            FillSystemInstance(&instance, GUID_SysMouse, DI8DEVTYPE_MOUSE | (2 << 8), "Mouse");
            if (callback(&instance, context) == DIENUM_STOP)
                return DI_OK;
        }
        if (!(all || cls == DI8DEVCLASS_GAMECTRL || cls == DI8DEVTYPE_JOYSTICK ||
              cls == DI8DEVTYPE_GAMEPAD) ||
            !SDL_WasInit(SDL_INIT_JOYSTICK))
            return DI_OK;
        // The list is taken first: a callback that opens devices must not shift it.
        std::vector<SDL_JoystickID> ids;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            ids.push_back(SDL_JoystickGetDeviceInstanceID(i));
        for (size_t k = 0; k < ids.size(); ++k)
        {
            // The index is looked up afresh for each id, since a callback may have changed the
            // list. A stick that has gone meanwhile is skipped.
            int index = -1;
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == ids[k])
                    index = i;
            if (index < 0)
                continue;
            memset(&instance, 0, sizeof instance);
            instance.dwSize = sizeof instance;
            instance.guidInstance = JoystickInstanceGuid(ids[k]);
            const SDL_JoystickGUID product = SDL_JoystickGetDeviceGUID(index);
            static_assert(sizeof product.data == sizeof(GUID));
            // SDL's 16 bytes are copied as they are. They describe the model, so two equal sticks
            // can share guidProduct; guidInstance tells them apart and is the one CreateDevice
            // takes.
            memcpy(&instance.guidProduct, product.data, sizeof(GUID));
            instance.dwDevType = DI8DEVTYPE_JOYSTICK | (DI8DEVTYPEJOYSTICK_STANDARD << 8);
            const char* name = SDL_JoystickNameForIndex(index);
            // Cuts off a name that is too long and still ends it with a zero. SDL may know no name
            // for a stick, hence the fallback.
            snprintf(instance.tszInstanceName, sizeof instance.tszInstanceName, "%s",
                     name ? name : "Joystick");
            snprintf(instance.tszProductName, sizeof instance.tszProductName, "%s",
                     name ? name : "Joystick");
            // HID usage page 1, generic desktop, and usage 4, joystick.
            instance.wUsagePage = 1;
            instance.wUsage = 4;
            if (callback(&instance, context) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

private:
    ~cDirectInput() override = default;

    static void FillSystemInstance(DIDEVICEINSTANCEA* instance, const GUID& guid, DWORD type,
                                   const char* name)
    {
        memset(instance, 0, sizeof *instance);
        instance->dwSize = sizeof *instance;
        // There is one system keyboard and one system mouse, so instance and product are the same
        // GUID, the one CreateDevice compares with.
        instance->guidInstance = guid;
        instance->guidProduct = guid;
        instance->dwDevType = type;
        snprintf(instance->tszInstanceName, sizeof instance->tszInstanceName, "%s", name);
        snprintf(instance->tszProductName, sizeof instance->tszProductName, "%s", name);
    }

    ULONG m_refs = 1;
};
} // namespace

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** out, void* outer)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!instance)
        return DIERR_INVALIDPARAM;
    // Only exactly DIRECTINPUT_VERSION is accepted; older and newer requests get different errors.
    if (version < DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION)
        return DIERR_BETADIRECTINPUTVERSION;
    if (!(iid == IID_IDirectInput8A))
        return DIERR_NOINTERFACE;
    if (outer)
        return DIERR_NOAGGREGATION;
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
    {
        // Focus is the cooperative level's business, not SDL's.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
    }
    // If the joystick subsystem did not start, the events are still brought up on their own for
    // the keyboard and the mouse. CreateDevice and EnumDevices test for joystick support
    // themselves.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        SDL_InitSubSystem(SDL_INIT_EVENTS);
    // However many DirectInput objects are made, the listener is added once; a second registration
    // would deliver each event twice and double the mouse movement.
    if (!g_listening)
    {
        AddPlatformEventListener(OnPlatformEvent, nullptr);
        g_listening = true;
    }
    *out = static_cast<IDirectInput8A*>(new cDirectInput);
    return DI_OK;
}

DWORD DikFromSdlScancode(int sdlScancode)
{
    // Scancode 0 is SDL's "unknown". The check also keeps the index inside the table, and 0 is
    // returned for both that and keys without a DIK code.
    if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES)
        return 0;
    return ScanTable().m_dik[sdlScancode];
}
