#pragma once
// DirectInput 8 as the game uses it, over SDL2 events and joysticks: the system keyboard, the
// system mouse and up to every attached joystick as devices with the standard data formats,
// cooperative levels, acquisition, a buffer of device-data records and the current state.
//
// What it promises:
// - Records are physical transitions only (SDL's key auto-repeat is dropped), stamped with
//   GetTickCount when the layer takes the event from SDL, numbered in arrival order; the records
//   of one SDL event (a mouse motion's X and Y) share a sequence number. A full buffer keeps its
//   oldest records and drops new ones; the next read says DI_BUFFEROVERFLOW.
// - Keyboard records: offset = DirectInput scan code (DIK_), data 0x80 pressed / 0 released.
//   Mouse (c_dfDIMouse2): X 0, Y 4, wheel 8 (120 a notch, up positive), buttons 12 to 19;
//   motion is relative (pointer moves made by SetCursorPos are not reported).
//   Joystick (c_dfDIJoystick): axes 0 to 28 as 0..65535 (SDL value + 32768), hats 32 to 44 in
//   hundredths of a degree clockwise from up (-1 centred), buttons 48 to 79.
// - Foreground devices hear nothing while their window is not the active window and lose the
//   acquisition when it stops being active (DIERR_INPUTLOST on the next read). Exclusive
//   keyboards grab the keyboard.
// - Like DirectInput, which reads the mouse and not the pointer, an acquired mouse whose window
//   is active reads raw motion (SDL's relative mode, where the driver has it) while the pointer
//   is hidden or the mouse is held exclusively: the motion does not stop at the edge of the
//   screen or of the cursor clip.
// - Reads pump the platform's event queue first, so what SDL delivered before a read is in it.
// - Joysticks are enumerated from what SDL sees at the time; joysticks plugged in later are not
//   offered until the next enumeration. Joystick events are heard in the background too; the
//   foreground rule above applies instead.
// Main thread only.

#include "platform/Sync.h" // INFINITE
#include "platform/Win.h"

#include <cstdint>

typedef uint32_t ULONG;

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef const GUID& REFGUID;
typedef const GUID& REFIID;

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID GUID_Joystick;
extern const GUID IID_IDirectInput8A;
#define IID_IDirectInput8 IID_IDirectInput8A

inline constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Result codes, with the Windows values (the COM ones come from platform/Win.h).
inline constexpr HRESULT DI_OK = S_OK;
inline constexpr HRESULT DI_NOTATTACHED = S_FALSE;
inline constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
inline constexpr HRESULT DI_PROPNOEFFECT = S_FALSE;
inline constexpr HRESULT DI_NOEFFECT = S_FALSE;
inline constexpr HRESULT DI_POLLEDDEVICE = 0x00000002;
inline constexpr HRESULT DI_DOWNLOADSKIPPED = 0x00000003;
inline constexpr HRESULT DI_EFFECTRESTARTED = 0x00000004;
inline constexpr HRESULT DI_TRUNCATED = 0x00000008;
inline constexpr HRESULT DI_SETTINGSNOTSAVED = 0x0000000B;
inline constexpr HRESULT DI_TRUNCATEDANDRESTARTED = 0x0000000C;
inline constexpr HRESULT DI_WRITEPROTECT = 0x00000013;
inline constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = HRESULT(0x8007047Eu);
inline constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = HRESULT(0x80070481u);
inline constexpr HRESULT DIERR_BADDRIVERVER = HRESULT(0x80070077u);
inline constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
inline constexpr HRESULT DIERR_NOTFOUND = HRESULT(0x80070002u);
inline constexpr HRESULT DIERR_OBJECTNOTFOUND = HRESULT(0x80070002u);
inline constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
inline constexpr HRESULT DIERR_GENERIC = E_FAIL;
inline constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DIERR_NOTINITIALIZED = HRESULT(0x80070015u);
inline constexpr HRESULT DIERR_ALREADYINITIALIZED = HRESULT(0x800704DFu);
inline constexpr HRESULT DIERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
inline constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;
inline constexpr HRESULT DIERR_INPUTLOST = HRESULT(0x8007001Eu);
inline constexpr HRESULT DIERR_ACQUIRED = HRESULT(0x800700AAu);
inline constexpr HRESULT DIERR_NOTACQUIRED = HRESULT(0x8007000Cu);
inline constexpr HRESULT DIERR_READONLY = E_ACCESSDENIED;
inline constexpr HRESULT DIERR_HANDLEEXISTS = E_ACCESSDENIED;
inline constexpr HRESULT DIERR_INSUFFICIENTPRIVS = HRESULT(0x80040200u);
inline constexpr HRESULT DIERR_DEVICEFULL = HRESULT(0x80040201u);
inline constexpr HRESULT DIERR_MOREDATA = HRESULT(0x80040202u);
inline constexpr HRESULT DIERR_NOTDOWNLOADED = HRESULT(0x80040203u);
inline constexpr HRESULT DIERR_HASEFFECTS = HRESULT(0x80040204u);
inline constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = HRESULT(0x80040205u);
inline constexpr HRESULT DIERR_INCOMPLETEEFFECT = HRESULT(0x80040206u);
inline constexpr HRESULT DIERR_NOTBUFFERED = HRESULT(0x80040207u);
inline constexpr HRESULT DIERR_EFFECTPLAYING = HRESULT(0x80040208u);
inline constexpr HRESULT DIERR_UNPLUGGED = HRESULT(0x80040209u);
inline constexpr HRESULT DIERR_REPORTFULL = HRESULT(0x8004020Au);
inline constexpr HRESULT DIERR_MAPFILEFAIL = HRESULT(0x8004020Bu);

// Cooperative levels.
enum : DWORD
{
    DISCL_EXCLUSIVE = 0x00000001,
    DISCL_NONEXCLUSIVE = 0x00000002,
    DISCL_FOREGROUND = 0x00000004,
    DISCL_BACKGROUND = 0x00000008,
    DISCL_NOWINKEY = 0x00000010,
};

// Device classes and types for EnumDevices.
enum : DWORD
{
    DI8DEVCLASS_ALL = 0,
    DI8DEVCLASS_DEVICE = 1,
    DI8DEVCLASS_POINTER = 2,
    DI8DEVCLASS_KEYBOARD = 3,
    DI8DEVCLASS_GAMECTRL = 4,
    DI8DEVTYPE_MOUSE = 0x12,
    DI8DEVTYPE_KEYBOARD = 0x13,
    DI8DEVTYPE_JOYSTICK = 0x14,
    DI8DEVTYPE_GAMEPAD = 0x15,
    DI8DEVTYPEJOYSTICK_STANDARD = 0x02,
    DIEDFL_ALLDEVICES = 0,
    DIEDFL_ATTACHEDONLY = 1,
};

enum : BOOL
{
    DIENUM_STOP = 0,
    DIENUM_CONTINUE = 1,
};

// Capability flags.
enum : DWORD
{
    DIDC_ATTACHED = 0x00000001,
    DIDC_POLLEDDEVICE = 0x00000002,
    DIDC_EMULATED = 0x00000004,
    DIDC_POLLEDDATAFORMAT = 0x00000008,
};

enum : DWORD
{
    DIPH_DEVICE = 0,
    DIPH_BYOFFSET = 1,
    DIGDD_PEEK = 1,
};

// Data offsets of the standard formats.
enum : DWORD
{
    DIMOFS_X = 0,
    DIMOFS_Y = 4,
    DIMOFS_Z = 8,
    DIMOFS_BUTTON0 = 12,
    DIMOFS_BUTTON7 = 19,
    DIJOFS_X = 0,
    DIJOFS_Y = 4,
    DIJOFS_Z = 8,
    DIJOFS_RX = 12,
    DIJOFS_RY = 16,
    DIJOFS_RZ = 20,
    DIJOFS_SLIDER0 = 24,
    DIJOFS_SLIDER1 = 28,
    DIJOFS_POV0 = 32,
    DIJOFS_BUTTON0 = 48,
};
inline constexpr DWORD DIJOFS_POV(int n)
{
    return DWORD(32 + 4 * n);
}
inline constexpr DWORD DIJOFS_BUTTON(int n)
{
    return DWORD(48 + n);
}

// Keyboard scan codes.
enum : DWORD
{
    DIK_ESCAPE = 0x01,
    DIK_1 = 0x02,
    DIK_2 = 0x03,
    DIK_3 = 0x04,
    DIK_4 = 0x05,
    DIK_5 = 0x06,
    DIK_6 = 0x07,
    DIK_7 = 0x08,
    DIK_8 = 0x09,
    DIK_9 = 0x0A,
    DIK_0 = 0x0B,
    DIK_MINUS = 0x0C,
    DIK_EQUALS = 0x0D,
    DIK_BACK = 0x0E,
    DIK_TAB = 0x0F,
    DIK_Q = 0x10,
    DIK_W = 0x11,
    DIK_E = 0x12,
    DIK_R = 0x13,
    DIK_T = 0x14,
    DIK_Y = 0x15,
    DIK_U = 0x16,
    DIK_I = 0x17,
    DIK_O = 0x18,
    DIK_P = 0x19,
    DIK_LBRACKET = 0x1A,
    DIK_RBRACKET = 0x1B,
    DIK_RETURN = 0x1C,
    DIK_LCONTROL = 0x1D,
    DIK_A = 0x1E,
    DIK_S = 0x1F,
    DIK_D = 0x20,
    DIK_F = 0x21,
    DIK_G = 0x22,
    DIK_H = 0x23,
    DIK_J = 0x24,
    DIK_K = 0x25,
    DIK_L = 0x26,
    DIK_SEMICOLON = 0x27,
    DIK_APOSTROPHE = 0x28,
    DIK_GRAVE = 0x29,
    DIK_LSHIFT = 0x2A,
    DIK_BACKSLASH = 0x2B,
    DIK_Z = 0x2C,
    DIK_X = 0x2D,
    DIK_C = 0x2E,
    DIK_V = 0x2F,
    DIK_B = 0x30,
    DIK_N = 0x31,
    DIK_M = 0x32,
    DIK_COMMA = 0x33,
    DIK_PERIOD = 0x34,
    DIK_SLASH = 0x35,
    DIK_RSHIFT = 0x36,
    DIK_MULTIPLY = 0x37,
    DIK_LMENU = 0x38,
    DIK_SPACE = 0x39,
    DIK_CAPITAL = 0x3A,
    DIK_F1 = 0x3B,
    DIK_F2 = 0x3C,
    DIK_F3 = 0x3D,
    DIK_F4 = 0x3E,
    DIK_F5 = 0x3F,
    DIK_F6 = 0x40,
    DIK_F7 = 0x41,
    DIK_F8 = 0x42,
    DIK_F9 = 0x43,
    DIK_F10 = 0x44,
    DIK_NUMLOCK = 0x45,
    DIK_SCROLL = 0x46,
    DIK_NUMPAD7 = 0x47,
    DIK_NUMPAD8 = 0x48,
    DIK_NUMPAD9 = 0x49,
    DIK_SUBTRACT = 0x4A,
    DIK_NUMPAD4 = 0x4B,
    DIK_NUMPAD5 = 0x4C,
    DIK_NUMPAD6 = 0x4D,
    DIK_ADD = 0x4E,
    DIK_NUMPAD1 = 0x4F,
    DIK_NUMPAD2 = 0x50,
    DIK_NUMPAD3 = 0x51,
    DIK_NUMPAD0 = 0x52,
    DIK_DECIMAL = 0x53,
    DIK_OEM_102 = 0x56,
    DIK_F11 = 0x57,
    DIK_F12 = 0x58,
    DIK_F13 = 0x64,
    DIK_F14 = 0x65,
    DIK_F15 = 0x66,
    DIK_KANA = 0x70,
    DIK_ABNT_C1 = 0x73,
    DIK_CONVERT = 0x79,
    DIK_NOCONVERT = 0x7B,
    DIK_YEN = 0x7D,
    DIK_ABNT_C2 = 0x7E,
    DIK_NUMPADEQUALS = 0x8D,
    DIK_PREVTRACK = 0x90,
    DIK_AT = 0x91,
    DIK_COLON = 0x92,
    DIK_UNDERLINE = 0x93,
    DIK_KANJI = 0x94,
    DIK_STOP = 0x95,
    DIK_AX = 0x96,
    DIK_UNLABELED = 0x97,
    DIK_NEXTTRACK = 0x99,
    DIK_NUMPADENTER = 0x9C,
    DIK_RCONTROL = 0x9D,
    DIK_MUTE = 0xA0,
    DIK_CALCULATOR = 0xA1,
    DIK_PLAYPAUSE = 0xA2,
    DIK_MEDIASTOP = 0xA4,
    DIK_VOLUMEDOWN = 0xAE,
    DIK_VOLUMEUP = 0xB0,
    DIK_WEBHOME = 0xB2,
    DIK_NUMPADCOMMA = 0xB3,
    DIK_DIVIDE = 0xB5,
    DIK_SYSRQ = 0xB7,
    DIK_RMENU = 0xB8,
    DIK_PAUSE = 0xC5,
    DIK_HOME = 0xC7,
    DIK_UP = 0xC8,
    DIK_PRIOR = 0xC9,
    DIK_LEFT = 0xCB,
    DIK_RIGHT = 0xCD,
    DIK_END = 0xCF,
    DIK_DOWN = 0xD0,
    DIK_NEXT = 0xD1,
    DIK_INSERT = 0xD2,
    DIK_DELETE = 0xD3,
    DIK_LWIN = 0xDB,
    DIK_RWIN = 0xDC,
    DIK_APPS = 0xDD,
    DIK_POWER = 0xDE,
    DIK_SLEEP = 0xDF,
    DIK_WAKE = 0xE3,
    DIK_WEBSEARCH = 0xE5,
    DIK_WEBFAVORITES = 0xE6,
    DIK_WEBREFRESH = 0xE7,
    DIK_WEBSTOP = 0xE8,
    DIK_WEBFORWARD = 0xE9,
    DIK_WEBBACK = 0xEA,
    DIK_MYCOMPUTER = 0xEB,
    DIK_MAIL = 0xEC,
    DIK_MEDIASELECT = 0xED,
};

struct DIDEVICEOBJECTDATA
{
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    uintptr_t uAppData;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 24, "DirectInput 8 record with its pointer slot");
// The DirectX 3 record without the application-data slot; GetDeviceData accepts both sizes.
inline constexpr DWORD DIDEVICEOBJECTDATA_DX3_SIZE = 16;

struct DIMOUSESTATE2
{
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20, "c_dfDIMouse2 data size");

struct DIJOYSTATE
{
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80, "c_dfDIJoystick data size");

struct DIDATAFORMAT
{
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse2;
extern const DIDATAFORMAT c_dfDIJoystick;

struct DIPROPHEADER
{
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};

struct DIPROPDWORD
{
    DIPROPHEADER diph;
    DWORD dwData;
};

// Properties are small numbers posing as GUID pointers; they are never dereferenced.
#define MAKEDIPROP(prop) (reinterpret_cast<const GUID*>(static_cast<uintptr_t>(prop)))
#define DIPROP_BUFFERSIZE MAKEDIPROP(1)

struct DIDEVCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};

struct DIDEVICEINSTANCEA
{
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[260];
    char tszProductName[260];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
typedef DIDEVICEINSTANCEA DIDEVICEINSTANCE;
typedef const DIDEVICEINSTANCEA* LPCDIDEVICEINSTANCEA;
typedef LPCDIDEVICEINSTANCEA LPCDIDEVICEINSTANCE;
typedef BOOL (*LPDIENUMDEVICESCALLBACKA)(LPCDIDEVICEINSTANCEA instance, void* context);

class IDirectInputDevice8A
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) = 0;
    virtual HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    virtual HRESULT GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* records, DWORD* inOut,
                                  DWORD flags) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT Poll() = 0;

protected:
    virtual ~IDirectInputDevice8A() = default;
};
typedef IDirectInputDevice8A IDirectInputDevice8;
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8;

class IDirectInput8A
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8* device, void* outer) = 0;
    virtual HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* context,
                                DWORD flags) = 0;

protected:
    virtual ~IDirectInput8A() = default;
};
typedef IDirectInput8A IDirectInput8;
typedef IDirectInput8A* LPDIRECTINPUT8;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** out, void* outer);

// The DirectInput scan code of an SDL scancode, 0 when the key has none.
DWORD DikFromSdlScancode(int sdlScancode);
