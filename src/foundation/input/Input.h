#pragma once
// cInput: the keyboard, the mouse and up to four joysticks folded into one numbering of keys.
//
// Key codes 0..489: 0..255 keyboard keys by DirectInput scan code, 256..263 mouse buttons 1..8
// (1 and 2 exchanged while the buttons are swapped), 264/265 wheel up/down, then per joystick j
// (0..3) a block of 56 from 266 + 56j: buttons 1..32, the negative and positive side of eight
// axes (X, Y, Z, X/Y/Z rotation, two sliders), and eight hat directions.
//
// It keeps for every code whether it is held, and queues key events (press, release, double
// click, repeat) in a 256-slot ring that menus, the console and the chat line drain; the ring
// holds at most 255 events. Only the last keyboard key pressed repeats (after 250 ms, then every
// 32 ms); a mouse button pressed again within 160 ms and 4 units of its previous single press is
// a double click. The mouse position is kept inside a window rectangle, with a sensitivity curve
// on the movement.
//
// One global instance (g_input) made by InputInit when the framework starts; Refresh once a
// frame, Acquire when the window gets the focus, UnAcquire when it loses it. Main thread only;
// nothing is allocated after Init.

#include "platform/DInput.h"

enum
{
    INPUT_KEY_COUNT = 490,
    INPUT_KEYBOARD_KEYS = 256,
    INPUT_RING_SIZE = 256,
    INPUT_MAX_JOYSTICKS = 4,
    INPUT_JOYSTICK_AXES = 8,

    KEY_LSHIFT = 42,
    KEY_RSHIFT = 54,
    KEY_MOUSE1 = 256,
    KEY_MOUSE2 = 257,
    KEY_WHEEL_UP = 264,
    KEY_WHEEL_DOWN = 265,
    KEY_JOYSTICK = 266,      // first code of joystick 1's block
    KEY_JOYSTICK_BLOCK = 56, // codes per joystick
    KEY_JOYSTICK_AXES = 32,  // offset of the axis pseudo-keys in a block
    KEY_JOYSTICK_HAT = 48,   // offset of the hat directions in a block
};

// Event kinds, and the offsets they add to the code in the ring.
enum eKeyKind
{
    KEY_PRESS = 1,
    KEY_RELEASE = 2,
    KEY_DOUBLECLICK = 3,
    KEY_REPEAT = 4,
};
enum
{
    KEY_RELEASE_OFFSET = 1024,
    KEY_DOUBLECLICK_OFFSET = 2048,
    KEY_REPEAT_OFFSET = 4096,
};

class cInput
{
public:
    cInput();
    virtual ~cInput();

    // Creates DirectInput, the keyboard, the mouse and up to four joysticks, and acquires them.
    // 1, or 0 when a step failed.
    int Init(HWND window, HINSTANCE instance);
    // Re-creates every device with the other cooperative level of keyboard and mouse.
    int SetAsExclusive(int on);
    // Reads every device once; 0 when not ready, not acquired or a device read failed.
    int Refresh();
    int Acquire();
    int UnAcquire();
    int IsReady();

    // Mode 1 routes key events into the ring; 0 does not. A change empties the ring.
    int SetMode(int mode);
    int GetMode() const { return m_mode; }
    void EmptyBuffer();
    int PutKey(int code, int kind);
    int KeyHit();
    int GetKey(int* code, int* kind);
    int GetShifted();

    int SwapButtons(int on);
    int SwapYAxe(int on);
    int ButtonsSwapped() const { return m_buttonsSwapped; }
    int YAxeInverted() const { return m_yInverted; }
    int SetWindow(int minX, int minY, int maxX, int maxY);
    int SetKeyDelays(float delay, int rate);
    int SetDoubleClickDelay(float seconds);
    int SetSensitivity(float x, float y);

    char Scan2ASCII(int code, int shifted);
    // The name of a key code; joystick names are built in one buffer the next call overwrites.
    const char* GetKeyName(int code);
    const char* GetLastError() const { return m_lastError; }

    // What the game reads.
    int m_keyStates[INPUT_KEY_COUNT]; // 1 while held
    int m_mouseX;                     // inside the mouse window
    int m_mouseY;
    int m_mouseWheel;
    int m_mouseMoveX; // movement of the last refresh, after the curve
    int m_mouseMoveY;
    int m_mouseMoveWheel;
    int m_joyAxes[INPUT_MAX_JOYSTICKS][INPUT_JOYSTICK_AXES]; // about -1000..1000

private:
    void InitKeyTables();
    void ReleaseDevices();
    int ReadKeyboard();
    int ReadMouse();
    int ReadJoystick(int j);
    void PressKey(int code, uint32_t time);
    void HoldAxis(int j, int axis, int value);
    void PlayTaps(int code, int presses);
    void ForgetTaps();
    void RepeatLastKey();
    static BOOL EnumJoystick(LPCDIDEVICEINSTANCEA instance, void* context);

    HWND m_window;
    HINSTANCE m_instance;
    LPDIRECTINPUT8 m_directInput;
    LPDIRECTINPUTDEVICE8 lpKeyboard;
    LPDIRECTINPUTDEVICE8 lpMouse;
    LPDIRECTINPUTDEVICE8 lpJoystick[INPUT_MAX_JOYSTICKS];
    int m_joystickCount;
    int m_pollFlags[INPUT_MAX_JOYSTICKS];
    int m_hatDirections[INPUT_MAX_JOYSTICKS];

    int m_ring[INPUT_RING_SIZE];
    int m_ringShift[INPUT_RING_SIZE];
    int m_readIndex;
    int m_writeIndex;

    // Wheel notches up and down not yet played as a held wheel key (at most kMaxWheelNotches).
    static constexpr int kMaxWheelNotches = 16;
    int m_wheelNotches[2];
    // Keys and mouse buttons pressed and let go again between two refreshes, which play would
    // never see as it reads states: each such tap is held for one refresh, with a released
    // refresh between two of them. Taps not yet played (at most kMaxTaps), and whether the
    // state shows a tap rather than the device.
    static constexpr int kMaxTaps = 4;
    uint8_t m_taps[INPUT_KEY_COUNT];
    uint8_t m_tapHeld[INPUT_KEY_COUNT];

    uint32_t m_keyTimes[INPUT_KEY_COUNT];
    int m_firstRepeat[INPUT_KEY_COUNT];
    int m_doubleClick[INPUT_KEY_COUNT];

    char m_lastError[128];
    int m_ready;
    int m_acquired;
    int m_mode;
    int m_exclusive;
    uint32_t m_repeatDelay;
    uint32_t m_repeatInterval;
    uint32_t m_doubleClickTime;
    int m_buttonsSwapped;
    int m_yInverted;
    int m_windowMinX;
    int m_windowMinY;
    int m_windowMaxX;
    int m_windowMaxY;
    char m_plain[256];
    char m_shifted[256];
    const char* m_keyNames[322];
    float m_sensitivityX;
    float m_sensitivityY;

    // Shared by the whole program, as the key repeat and the double click see them.
    static int s_lastKey;
    static int s_lastClickX;
    static int s_lastClickY;
};

extern cInput* g_input;

// Creates the global input object; a failed Init ends the program ("Input could not initialize").
void InputInit(HWND window, HINSTANCE instance, int mode);
void InputDone();

// The name and the documented meaning of a DirectInput result code.
const char* GetDIError(HRESULT result);
