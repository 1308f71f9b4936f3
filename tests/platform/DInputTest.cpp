// The DirectInput-shaped devices over SDL: the scancode table, device set-up rules, the
// buffered records of keyboard, mouse and joystick, overflow, foreground loss and unplugging.
#include "platform/DInput.h"

#include "platform/Time.h"
#include "support/InputTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using zrtest::PushKey;

// Holds just the offset and data of a buffered record, so an expected sequence can be written as a
// literal list and compared whole with the defaulted equality. Time stamps and sequence numbers
// are left out because they vary; tests that need them ask Read for the raw records.
struct tRecord
{
    DWORD m_offset;
    DWORD m_data;
    bool operator==(const tRecord&) const = default;
};

class DInputTest : public zrtest::InputFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper only leaves that helper, so the wrapper is what stops
        // SetUp when no window could be opened. The window comes first because Device hands
        // m_window to SetCooperativeLevel.
        ASSERT_NO_FATAL_FAILURE(OpenTestWindow("DInputTest", "dinput", 320, 240));
        ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION,
                                     IID_IDirectInput8, reinterpret_cast<void**>(&m_di), nullptr),
                  DI_OK);
        // Opening the window leaves events of its own in SDL's queue. They are dropped so that a
        // test starts with nothing but what it pushes itself.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // GoogleTest runs this even after a fatal failure in SetUp, hence the null check on m_di.
    // Devices go before the interface that created them, and the window they were bound to goes
    // last.
    void TearDown() override
    {
        for (LPDIRECTINPUTDEVICE8 d : m_devices)
            d->Release();
        if (m_di)
            m_di->Release();
        DropJoysticks();
        CloseTestWindow();
    }

    // Brings a device to the point where Acquire can succeed, but leaves acquiring to the test,
    // since buffer size and format are locked from then on. A bufferSize of 0 leaves the device
    // unbuffered. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    LPDIRECTINPUTDEVICE8 Device(const GUID& guid, const DIDATAFORMAT& format, DWORD level,
                                DWORD bufferSize)
    {
        LPDIRECTINPUTDEVICE8 d = nullptr;
        EXPECT_EQ(m_di->CreateDevice(guid, &d, nullptr), DI_OK);
        if (!d)
            return nullptr;
        // Registered before the remaining set-up steps, so TearDown releases the device even if
        // one of them fails. Tests must therefore not release it themselves.
        m_devices.push_back(d);
        EXPECT_EQ(d->SetDataFormat(&format), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(m_window, level), DI_OK);
        if (bufferSize)
        {
            EXPECT_EQ(SetBuffer(d, bufferSize), DI_OK);
        }
        return d;
    }

    // Works only on a device that is not acquired; SetUpRules checks the refusal afterwards.
    static HRESULT SetBuffer(LPDIRECTINPUTDEVICE8 d, DWORD size)
    {
        // The inner braces are the property header: size of the whole structure, size of the
        // header, object 0, and DIPH_DEVICE, which makes the property apply to the device as a
        // whole. The outer value is the buffer size, counted in records.
        DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, size};
        return d->SetProperty(DIPROP_BUFFERSIZE, &p.diph);
    }

    // Removes up to 64 records in a single call and returns them in order. A failed call also
    // gives an empty vector, so a test that must tell "nothing happened" from "could not read" has
    // to look at result as well.
    static std::vector<tRecord> Read(LPDIRECTINPUTDEVICE8 d, HRESULT* result = nullptr,
                                     std::vector<DIDEVICEOBJECTDATA>* raw = nullptr)
    {
        DIDEVICEOBJECTDATA records[64];
        // Goes in as the capacity of the array and comes back as the number of records written.
        DWORD n = 64;
        HRESULT r = d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &n, 0);
        if (result)
            *result = r;
        std::vector<tRecord> out;
        // SUCCEEDED rather than a comparison with DI_OK, because DI_BUFFEROVERFLOW is a success
        // code that arrives together with valid records.
        for (DWORD i = 0; SUCCEEDED(r) && i < n; ++i)
        {
            out.push_back({records[i].dwOfs, records[i].dwData});
            if (raw)
                raw->push_back(records[i]);
        }
        return out;
    }

    // The instance GUIDs returned here are what CreateDevice needs for a stick. The callback is a
    // plain function pointer, so the lambda captures nothing and reaches the vector through the
    // context argument.
    std::vector<GUID> EnumJoysticks()
    {
        std::vector<GUID> found;
        m_di->EnumDevices(
            DI8DEVCLASS_GAMECTRL,
            [](LPCDIDEVICEINSTANCEA instance, void* context) -> BOOL
            {
                static_cast<std::vector<GUID>*>(context)->push_back(instance->guidInstance);
                return DIENUM_CONTINUE;
            },
            &found, DIEDFL_ATTACHEDONLY);
        return found;
    }

    // Stays null when SetUp stops early, which TearDown relies on.
    LPDIRECTINPUT8 m_di = nullptr;
    std::vector<LPDIRECTINPUTDEVICE8> m_devices;
};
} // namespace

// Several keys differ from their keypad or left-hand twin only by 0x80: RETURN is 0x1C and
// KP_ENTER 0x9C, KP_7 is 0x47 and HOME 0xC7, KP_0 is 0x52 and INSERT 0xD2. A slip in that bit
// would merge two different keys. A result of 0 means the key has no DirectInput code.
TEST(DInputTable, ScancodesMapToDirectInputCodes)
{
    const struct
    {
        SDL_Scancode m_sdl;
        DWORD m_dik;
    } cases[] = {
        {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_LGUI, 0xDB},
        {SDL_SCANCODE_RGUI, 0xDC},
        {SDL_SCANCODE_APPLICATION, 0xDD},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_KP_7, 0x47},
        {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_F24, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DikFromSdlScancode(c.m_sdl), c.m_dik) << SDL_GetScancodeName(c.m_sdl);
    // One index below the table and the first one past its end: both must give 0 instead of
    // reading outside it.
    EXPECT_EQ(DikFromSdlScancode(-5), 0u);
    EXPECT_EQ(DikFromSdlScancode(SDL_NUM_SCANCODES), 0u);
}

TEST(DInputTable, NoTwoKeysOfAKeyboardShareACode)
{
    // Apart from the deliberate aliases (two names of one key), every DirectInput code comes from
    // one SDL scancode, so a press and its release can never be told apart by code.
    const SDL_Scancode aliases[] = {SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_LANG3,
                                    SDL_SCANCODE_AUDIOMUTE, SDL_SCANCODE_SYSREQ};
    // Counts the uses of each code, with the code itself as index, so it depends on codes staying
    // below 256.
    int seen[256] = {};
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
    {
        bool alias = false;
        for (SDL_Scancode a : aliases)
            alias |= a == s;
        const DWORD dik = DikFromSdlScancode(s);
        // Code 0 is skipped because many scancodes share it as "no code".
        if (dik && !alias)
        {
            // The post-increment compares the count before this use: the first scancode with a
            // code sees 0 and passes, a second one sees 1 and is reported by name.
            EXPECT_EQ(seen[dik]++, 0)
                << "code " << dik << " again from " << SDL_GetScancodeName(SDL_Scancode(s));
        }
    }
}

// Each call spoils one argument and keeps the others valid, so the error code shows which check
// answered.
TEST_F(DInputTest, CreationChecksItsArguments)
{
    void* out = nullptr;
    HINSTANCE module = GetModuleHandleA(nullptr);
    // The accepted version is 0x0800; a lower number is reported as too old and a higher one as a
    // beta.
    EXPECT_EQ(DirectInput8Create(module, 0x0700, IID_IDirectInput8, &out, nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(module, 0x0900, IID_IDirectInput8, &out, nullptr),
              DIERR_BETADIRECTINPUTVERSION);
    // A well-formed GUID, but of a device and not of an interface.
    EXPECT_EQ(DirectInput8Create(module, 0x0800, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8, &out, nullptr),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(DirectInput8Create(module, 0x0800, IID_IDirectInput8, nullptr, nullptr), E_POINTER);
    // None of the failed calls may leave a pointer behind, as a caller could take it for an object
    // to release.
    EXPECT_EQ(out, nullptr);
    LPDIRECTINPUTDEVICE8 d = nullptr;
    // The generic joystick GUID names no attached device; a stick is created from the instance
    // GUID that enumeration reports.
    EXPECT_EQ(m_di->CreateDevice(GUID_Joystick, &d, nullptr), DIERR_DEVICENOTREG);
    // The third argument only has to be non-null to ask for aggregation, which is refused.
    EXPECT_EQ(m_di->CreateDevice(GUID_SysKeyboard, &d, &out), DIERR_NOAGGREGATION);
    EXPECT_EQ(d, nullptr);
}

// Walks one keyboard through its whole life: no format, format, cooperative level, buffer,
// acquired, unacquired. Each expectation depends on the state left by the lines above it, so they
// cannot be reordered. The device is created directly because Device would already have set the
// format.
TEST_F(DInputTest, SetUpRules)
{
    LPDIRECTINPUTDEVICE8 kb = nullptr;
    ASSERT_EQ(m_di->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
    m_devices.push_back(kb);
    EXPECT_EQ(kb->Acquire(), DIERR_INVALIDPARAM);                    // no data format yet
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIMouse2), DIERR_INVALIDPARAM); // the wrong format
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    // A valid level picks exactly one of exclusive and non-exclusive and exactly one of foreground
    // and background. The first row has both of a pair and the second lacks one. The address of
    // s_now stands in for a handle that is not a window. The valid row has to remain last, since
    // the Acquire further down works with the level it sets.
    const struct
    {
        DWORD m_flags;
        HWND m_window;
        HRESULT m_result;
    } levels[] = {
        {DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, m_window, DIERR_INVALIDPARAM},
        {DISCL_NONEXCLUSIVE, m_window, DIERR_INVALIDPARAM},
        {DISCL_EXCLUSIVE | DISCL_BACKGROUND, m_window, DIERR_UNSUPPORTED},
        {DISCL_EXCLUSIVE | DISCL_FOREGROUND, reinterpret_cast<HWND>(&s_now), E_HANDLE},
        {DISCL_EXCLUSIVE | DISCL_FOREGROUND, nullptr, E_HANDLE},
        {DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, m_window, DI_OK},
    };
    for (const auto& l : levels)
        EXPECT_EQ(kb->SetCooperativeLevel(l.m_window, l.m_flags), l.m_result)
            << std::hex << l.m_flags;
    DWORD n = 8;
    DIDEVICEOBJECTDATA records[8];
    // The device is neither buffered nor acquired here, so this also fixes which of the two is
    // reported first. Once a buffer exists, the same call complains about the acquisition instead.
    EXPECT_EQ(kb->GetDeviceData(sizeof records[0], records, &n, 0), DIERR_NOTBUFFERED);
    ASSERT_EQ(SetBuffer(kb, 8), DI_OK);
    EXPECT_EQ(kb->GetDeviceData(sizeof records[0], records, &n, 0), DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    // S_FALSE is still a success code, so a repeated Acquire does no harm to callers that test
    // with SUCCEEDED.
    EXPECT_EQ(kb->Acquire(), S_FALSE);
    EXPECT_EQ(SetBuffer(kb, 16), DIERR_ACQUIRED);
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    // The record size passed in must match the structure, and 12 bytes is too small for it.
    EXPECT_EQ(kb->GetDeviceData(12, records, &n, 0), DIERR_INVALIDPARAM);
    // The keyboard state is 256 bytes, one per code, so a buffer of 10 is refused rather than
    // partly filled.
    BYTE small[10];
    EXPECT_EQ(kb->GetDeviceState(sizeof small, small), DIERR_INVALIDPARAM);
    // The value starts at 0, so reading back 8 shows that GetProperty wrote it, and also that the
    // refused change to 16 left the old size in place.
    DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
    EXPECT_EQ(kb->GetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    EXPECT_EQ(p.dwData, 8u);
    EXPECT_EQ(kb->SetProperty(MAKEDIPROP(4), &p.diph), DIERR_UNSUPPORTED);
    EXPECT_EQ(kb->Unacquire(), DI_OK);
    EXPECT_EQ(kb->Unacquire(), DI_NOEFFECT);
}

// Five key events go in and three records come out, because the repeat and the key without a code
// are dropped.
TEST_F(DInputTest, KeyboardRecordsArePhysicalTransitionsInOrder)
{
    LPDIRECTINPUTDEVICE8 kb =
        Device(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 64);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    s_now = 5000;
    PushKey(SDL_SCANCODE_LSHIFT, true);
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_A, true, 1); // auto-repeat: not a transition
    PushKey(SDL_SCANCODE_F24, true);  // no DirectInput code
    // The first batch is pumped before the clock moves on, which ties its records to 5000; the
    // release pushed afterwards belongs to 5040.
    PumpPlatformEvents();
    s_now = 5040;
    PushKey(SDL_SCANCODE_A, false);
    std::vector<DIDEVICEOBJECTDATA> raw;
    HRESULT r;
    const std::vector<tRecord> got = Read(kb, &r, &raw);
    EXPECT_EQ(r, DI_OK);
    EXPECT_EQ(got, (std::vector<tRecord>{{DIK_LSHIFT, 0x80}, {DIK_A, 0x80}, {DIK_A, 0}}));
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw[0].dwTimeStamp, 5000u);
    EXPECT_EQ(raw[2].dwTimeStamp, 5040u);
    EXPECT_LT(raw[0].dwSequence, raw[1].dwSequence);
    EXPECT_LT(raw[1].dwSequence, raw[2].dwSequence);

    // The state is a snapshot beside the buffer: shift is still held and shows 0x80, while A went
    // down and up again and shows 0.
    BYTE keys[256];
    ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_LSHIFT], 0x80);
    EXPECT_EQ(keys[DIK_A], 0);
    // The earlier Read took the records out, and reading the state adds none.
    EXPECT_TRUE(Read(kb).empty());
}

// Three keys pressed and released make six transitions for a buffer of four. Both transitions of Q
// and W fit, and those of E are lost.
TEST_F(DInputTest, FullBufferKeepsTheOldestAndReportsTheOverflowOnce)
{
    LPDIRECTINPUTDEVICE8 kb =
        Device(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 4);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    const SDL_Scancode keys[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E};
    for (SDL_Scancode k : keys)
    {
        PushKey(k, true);
        PushKey(k, false);
    }
    // Peeking leaves the records where they are.
    DIDEVICEOBJECTDATA records[8];
    DWORD n = 8;
    // Peeking does not clear the overflow either: the Read that follows reports it again, and only
    // after that does the result return to DI_OK.
    EXPECT_EQ(kb->GetDeviceData(sizeof records[0], records, &n, DIGDD_PEEK), DI_BUFFEROVERFLOW);
    EXPECT_EQ(n, 4u);
    HRESULT r;
    EXPECT_EQ(Read(kb, &r),
              (std::vector<tRecord>{{DIK_Q, 0x80}, {DIK_Q, 0}, {DIK_W, 0x80}, {DIK_W, 0}}));
    EXPECT_EQ(r, DI_BUFFEROVERFLOW);
    // With the buffer drained, new records are accepted again and the old overflow is no longer
    // reported.
    PushKey(SDL_SCANCODE_R, true);
    EXPECT_EQ(Read(kb, &r), (std::vector<tRecord>{{DIK_R, 0x80}}));
    EXPECT_EQ(r, DI_OK);
    // A null record array with INFINITE flushes.
    PushKey(SDL_SCANCODE_R, false);
    PumpPlatformEvents();
    // With no array to fill, n is not a capacity but asks for everything to be discarded; it comes
    // back as the number of records dropped, here the single release of R.
    n = INFINITE;
    EXPECT_EQ(kb->GetDeviceData(sizeof records[0], nullptr, &n, 0), DI_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_TRUE(Read(kb).empty());
}

// The release arrives without its press, so code that reads records must cope with a release for a
// key it never saw go down.
TEST_F(DInputTest, EventsBeforeTheAcquisitionAreNotBuffered)
{
    LPDIRECTINPUTDEVICE8 kb =
        Device(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 16);
    PushKey(SDL_SCANCODE_B, true);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    PushKey(SDL_SCANCODE_B, false);
    EXPECT_EQ(Read(kb), (std::vector<tRecord>{{DIK_B, 0}}));
}

// Pushes one motion, five button presses, one release and two wheel steps, and expects ten
// records, since the motion splits into X and Y. Buttons sit at offsets 12 to 16, behind three
// four-byte axes.
TEST_F(DInputTest, MouseRecords)
{
    LPDIRECTINPUTDEVICE8 mouse =
        Device(GUID_SysMouse, c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 32);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    const Uint32 id = SDL_GetWindowID(GetSDLWindow(m_window));
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    // The position plays no part in the records: they carry the relative values, 5 and -3.
    e.motion.x = 15;
    e.motion.y = 7;
    e.motion.xrel = 5;
    e.motion.yrel = -3;
    SDL_PushEvent(&e);
    // SDL numbers the middle button before the right one, while the records put right at 13 and
    // middle at 14, so the order of this list also checks that exchange.
    const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1,
                             SDL_BUTTON_X2};
    for (Uint8 b : buttons)
    {
        // SDL_Event is a union, so it is cleared before each change of type; otherwise bytes of
        // the previous event would show up in the fields of the next.
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = id;
        e.button.button = b;
        SDL_PushEvent(&e);
    }
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = 1;
    SDL_PushEvent(&e);
    // Same event with y still 1, only the direction is flipped. The record must change sign, from
    // 120 for one notch to -120.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&e);

    std::vector<DIDEVICEOBJECTDATA> raw;
    const std::vector<tRecord> got = Read(mouse, nullptr, &raw);
    EXPECT_EQ(got, (std::vector<tRecord>{{DIMOFS_X, 5},
                                         {DIMOFS_Y, DWORD(-3)},
                                         {12, 0x80},
                                         {13, 0x80},
                                         {14, 0x80},
                                         {15, 0x80},
                                         {16, 0x80},
                                         {12, 0},
                                         {DIMOFS_Z, 120},
                                         {DIMOFS_Z, DWORD(-120)}}));
    ASSERT_GE(raw.size(), 3u);
    EXPECT_EQ(raw[0].dwSequence, raw[1].dwSequence); // one motion, two records
    EXPECT_NE(raw[1].dwSequence, raw[2].dwSequence);

    DIMOUSESTATE2 state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 5);
    // The two wheel steps cancel out: 120 - 120 = 0.
    EXPECT_EQ(state.lZ, 0);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0); // relative: counted from the previous read
}

// Moving the pointer from code must not reach the game as movement of the mouse, or each
// repositioning would be read as input by the player.
TEST_F(DInputTest, PointerMovedBySetCursorPosIsNotMouseMotion)
{
    LPDIRECTINPUTDEVICE8 mouse =
        Device(GUID_SysMouse, c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 32);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    SetCursorPos(100, 80);
    SetCursorPos(160, 120);
    PumpPlatformEvents();
    EXPECT_TRUE(Read(mouse).empty());
    // The player's own motion still counts.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    // One pixel on from where SetCursorPos left the pointer. Only xrel is set, so one X record is
    // expected and none for Y.
    e.motion.x = 161;
    e.motion.y = 120;
    e.motion.xrel = 1;
    SDL_PushEvent(&e);
    EXPECT_EQ(Read(mouse), (std::vector<tRecord>{{DIMOFS_X, 1}}));
}

TEST_F(DInputTest, JoystickEnumerationAndRecords)
{
    // Eight axes and 32 buttons fill what DIJOYSTATE has room for, so the last axis and the last
    // button test the ends of the mapping.
    SDL_Joystick* stick = AttachVirtualJoystick(8, 32, 2);
    const std::vector<GUID> found = EnumJoysticks();
    ASSERT_EQ(found.size(), 1u);
    LPDIRECTINPUTDEVICE8 joy =
        Device(found[0], c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND, 64);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(joy->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 8u);
    EXPECT_EQ(caps.dwButtons, 32u);
    EXPECT_EQ(caps.dwPOVs, 2u);
    EXPECT_EQ(caps.dwFlags & DIDC_ATTACHED, DWORD(DIDC_ATTACHED));
    // Neither polling flag is set, so records arrive without calling Poll; this agrees with the
    // DI_NOEFFECT expected from Poll at the end.
    EXPECT_EQ(caps.dwFlags & (DIDC_POLLEDDEVICE | DIDC_POLLEDDATAFORMAT), 0u);
    ASSERT_EQ(joy->Acquire(), DI_OK);

    // Driven as a real stick would be: values set on the device, delivered by SDL's update.
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    SDL_JoystickSetVirtualAxis(stick, 7, -32768);
    SDL_JoystickSetVirtualButton(stick, 31, 1);
    // Setting a virtual value only stores it; the update compares and delivers. The changes are
    // split over three updates because hat 0 going right and back to the centre within one update
    // would leave no record of the movement.
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    SDL_JoystickSetVirtualHat(stick, 1, SDL_HAT_LEFTUP);
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
    SDL_JoystickUpdate();
    const std::vector<tRecord> got = Read(joy);
    EXPECT_EQ(got, (std::vector<tRecord>{{DIJOFS_X, 65535},
                                         {DIJOFS_SLIDER1, 0},
                                         {DIJOFS_BUTTON(31), 0x80},
                                         {DIJOFS_POV(0), 9000},
                                         {DIJOFS_POV(1), 31500},
                                         {DIJOFS_POV(0), 0xFFFFFFFF}}));
    DIJOYSTATE state;
    ASSERT_EQ(joy->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 65535);
    EXPECT_EQ(state.lY, 32768); // untouched axes rest in the middle
    EXPECT_EQ(state.rgdwPOV[1], 31500u);
    EXPECT_EQ(state.rgbButtons[31], 0x80);
    EXPECT_EQ(joy->Poll(), DI_NOEFFECT);
}

// Angles run clockwise from up in steps of 4500, so LEFTDOWN, five steps round, gives 5 * 4500 =
// 22500. The centre has no angle and is reported as 0xFFFFFFFF, not 0, which would mean up.
TEST_F(DInputTest, HatDirectionsInHundredthsOfADegree)
{
    SDL_Joystick* stick = AttachVirtualJoystick(2, 4, 1);
    const std::vector<GUID> found = EnumJoysticks();
    ASSERT_EQ(found.size(), 1u);
    LPDIRECTINPUTDEVICE8 joy =
        Device(found[0], c_dfDIJoystick, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 64);
    ASSERT_EQ(joy->Acquire(), DI_OK);
    const struct
    {
        Uint8 m_hat;
        DWORD m_pov;
    } cases[] = {{SDL_HAT_UP, 0},
                 {SDL_HAT_RIGHTUP, 4500},
                 {SDL_HAT_RIGHT, 9000},
                 {SDL_HAT_RIGHTDOWN, 13500},
                 {SDL_HAT_DOWN, 18000},
                 {SDL_HAT_LEFTDOWN, 22500},
                 {SDL_HAT_LEFT, 27000},
                 {SDL_HAT_LEFTUP, 31500},
                 {SDL_HAT_CENTERED, 0xFFFFFFFF}};
    // The hat starts centred and each case differs from the one before, so each update yields
    // exactly one record. Two equal neighbours in the table would break this, as an unchanged hat
    // reports nothing.
    for (const auto& c : cases)
    {
        SDL_JoystickSetVirtualHat(stick, 0, c.m_hat);
        SDL_JoystickUpdate();
        EXPECT_EQ(Read(joy), (std::vector<tRecord>{{DIJOFS_POV(0), c.m_pov}})) << int(c.m_hat);
    }
}

TEST_F(DInputTest, ForegroundDevicesLoseTheAcquisitionWithTheFocus)
{
    SDL_Joystick* stick = AttachVirtualJoystick(2, 2, 0);
    const std::vector<GUID> found = EnumJoysticks();
    ASSERT_EQ(found.size(), 1u);
    LPDIRECTINPUTDEVICE8 joy =
        Device(found[0], c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND, 64);
    ASSERT_EQ(joy->Acquire(), DI_OK);

    // A second exclusive user of the same stick is refused.
    LPDIRECTINPUTDEVICE8 other =
        Device(found[0], c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND, 8);
    EXPECT_EQ(other->Acquire(), DIERR_OTHERAPPHASPRIO);

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    MSG msg;
    // The loop body is empty because only the side effect counts: taking the messages out lets the
    // platform layer process the loss of focus, which the next assertion confirms.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
    ASSERT_EQ(GetActiveWindow(), nullptr);
    // Pressed while the window is inactive, so this press must not turn up later.
    SDL_JoystickSetVirtualButton(stick, 0, 1);
    SDL_JoystickUpdate();
    HRESULT r;
    // The records are ignored; what matters is that the first read after the loss reports it.
    Read(joy, &r);
    EXPECT_EQ(r, DIERR_INPUTLOST);
    // Acquiring again is refused as long as the window is inactive, with the same code that a
    // competing exclusive user gets.
    EXPECT_EQ(joy->Acquire(), DIERR_OTHERAPPHASPRIO);

    ShowWindow(m_window, SW_SHOW); // active again
    ASSERT_EQ(joy->Acquire(), DI_OK);
    EXPECT_TRUE(Read(joy).empty()); // what happened meanwhile was not heard
    // Proves that the device listens again. The release is recorded although its press fell into
    // the time without acquisition.
    SDL_JoystickSetVirtualButton(stick, 0, 0);
    SDL_JoystickUpdate();
    EXPECT_EQ(Read(joy), (std::vector<tRecord>{{DIJOFS_BUTTON(0), 0}}));
}

TEST_F(DInputTest, UnpluggedJoystick)
{
    AttachVirtualJoystick(2, 2, 0);
    const std::vector<GUID> found = EnumJoysticks();
    ASSERT_EQ(found.size(), 1u);
    LPDIRECTINPUTDEVICE8 joy =
        Device(found[0], c_dfDIJoystick, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 64);
    ASSERT_EQ(joy->Acquire(), DI_OK);
    // The fixture's own handle is closed and taken off the list, so the clean-up does not close it
    // a second time.
    SDL_JoystickClose(m_opened.back());
    m_opened.pop_back();
    // Detaching needs a device index, and indices shift as devices come and go, so the stick is
    // looked up by its stable instance id.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == m_virtual.back())
            SDL_JoystickDetachVirtual(i);
    HRESULT r;
    Read(joy, &r);
    EXPECT_EQ(r, DIERR_INPUTLOST);
    // Unlike a loss of focus, this has its own error code, so a caller can tell a missing stick
    // from one it may try to acquire again later.
    EXPECT_EQ(joy->Acquire(), DIERR_UNPLUGGED);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    // Capabilities can still be read from the unplugged device; only the attached flag disappears.
    ASSERT_EQ(joy->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & DIDC_ATTACHED, 0u);
}

TEST_F(DInputTest, EnumerationOfTheSystemDevicesAndItsStop)
{
    std::vector<DWORD> types;
    m_di->EnumDevices(
        DI8DEVCLASS_ALL,
        [](LPCDIDEVICEINSTANCEA instance, void* context) -> BOOL
        {
            // The low byte of dwDevType holds the device type; the bits above it carry the subtype
            // and would spoil the comparison.
            static_cast<std::vector<DWORD>*>(context)->push_back(instance->dwDevType & 0xFF);
            // Stopping at the first device leaves exactly one entry, which also shows that the
            // keyboard is enumerated first.
            return DIENUM_STOP;
        },
        &types, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(types, std::vector<DWORD>{DI8DEVTYPE_KEYBOARD});
    EXPECT_EQ(m_di->EnumDevices(DI8DEVCLASS_ALL, nullptr, nullptr, 0), DIERR_INVALIDPARAM);
}
