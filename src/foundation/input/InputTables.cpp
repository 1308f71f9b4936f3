// The fixed tables of the input devices: key names, the US-layout characters and the texts of
// the DirectInput result codes.
#include "foundation/input/Input.h"

#include <cstring>

namespace
{
// Pairs a keyboard code with its name. The rows may stand in any order, because InitKeyTables uses
// m_code as the index and never searches them.
struct tKeyName
{
    int m_code;
    const char* m_name;
};

// Only codes with a name have a row; a code in a gap, such as 84 or 85, keeps the "<>" that
// InitKeyTables writes first. A code here must stay within 0..255: the entries from 256 up are
// filled afterwards with mouse and joystick names and would replace it.
const tKeyName kKeyboardNames[] = {
    {1, "escape"},
    {2, "1"},
    {3, "2"},
    {4, "3"},
    {5, "4"},
    {6, "5"},
    {7, "6"},
    {8, "7"},
    {9, "8"},
    {10, "9"},
    {11, "0"},
    {12, "minus"},
    {13, "equals"},
    {14, "back"},
    {15, "tab"},
    {16, "q"},
    {17, "w"},
    {18, "e"},
    {19, "r"},
    {20, "t"},
    {21, "y"},
    {22, "u"},
    {23, "i"},
    {24, "o"},
    {25, "p"},
    {26, "lbracket"},
    {27, "rbracket"},
    {28, "return"},
    {29, "lcontrol"},
    {30, "a"},
    {31, "s"},
    {32, "d"},
    {33, "f"},
    {34, "g"},
    {35, "h"},
    {36, "j"},
    {37, "k"},
    {38, "l"},
    {39, "semicolon"},
    {40, "apostrophe"},
    {41, "grave"},
    {42, "lshift"},
    {43, "backslash"},
    {44, "z"},
    {45, "x"},
    {46, "c"},
    {47, "v"},
    {48, "b"},
    {49, "n"},
    {50, "m"},
    {51, "comma"},
    {52, "period"},
    {53, "slash"},
    {54, "rshift"},
    {55, "multiply"},
    {56, "l-alt"},
    {57, "space"},
    {58, "capital"},
    {59, "F1"},
    {60, "F2"},
    {61, "F3"},
    {62, "F4"},
    {63, "F5"},
    {64, "F6"},
    {65, "F7"},
    {66, "F8"},
    {67, "F9"},
    {68, "F10"},
    {69, "numlock"},
    {70, "scroll"},
    {71, "numpad 7"},
    {72, "numpad 8"},
    {73, "numpad 9"},
    {74, "subtract"},
    {75, "numpad 4"},
    {76, "numpad 5"},
    {77, "numpad 6"},
    {78, "add"},
    {79, "numpad 1"},
    {80, "numpad 2"},
    {81, "numpad 3"},
    {82, "numpad 0"},
    {83, "decimal"},
    {86, "oem_102"},
    {87, "F11"},
    {88, "F12"},
    {100, "F13"},
    {101, "F14"},
    {102, "F15"},
    {112, "kana"},
    {115, "abnt_c1"},
    {121, "convert"},
    {123, "noconvert"},
    {125, "yen"},
    {126, "abnt_c2"},
    {141, "numpadequals"},
    {144, "prevtrack"},
    {145, "at"},
    {146, "colon"},
    {147, "underline"},
    {148, "kanji"},
    {149, "stop"},
    {150, "ax"},
    {151, "unlabeled"},
    {153, "nexttrack"},
    {156, "numenter"},
    {157, "rcontrol"},
    {160, "mute"},
    {161, "calculator"},
    {162, "playpause"},
    {164, "mediastop"},
    {174, "volumedown"},
    {176, "volumeup"},
    {178, "webhome"},
    {179, "numpadcomma"},
    {181, "divide"},
    {183, "sysrq"},
    {184, "r-alt"},
    {197, "pause"},
    {199, "home"},
    {200, "up"},
    {201, "PgUp"},
    {203, "left"},
    {205, "right"},
    {207, "end"},
    {208, "down"},
    {209, "PgDown"},
    {210, "insert"},
    {211, "delete"},
    {219, "lwin"},
    {220, "rwin"},
    {221, "apps"},
    {222, "power"},
    {223, "sleep"},
    {227, "wake"},
    {229, "websearch"},
    {230, "webfavorites"},
    {231, "webrefresh"},
    {232, "webstop"},
    {233, "webforward"},
    {234, "webback"},
    {235, "mycomputer"},
    {236, "mail"},
    {237, "mediaselect"},
};

// The order follows the key codes from KEY_MOUSE1: index 0 is code 256, and the wheel entries at 8
// and 9 land on 264 and 265, which are KEY_WHEEL_UP and KEY_WHEEL_DOWN.
const char* const kMouseNames[10] = {"Mouse 1", "Mouse 2", "Mouse 3", "Mouse 4",  "Mouse 5",
                                     "Mouse 6", "Mouse 7", "Mouse 8", "Wheel Up", "Wheel Dn"};

// The index is the offset inside a joystick block, so "B1" sits at offset 0 and "B32" at 31, just
// below KEY_JOYSTICK_AXES.
const char* const kButtonNames[32] = {"B1",  "B2",  "B3",  "B4",  "B5",  "B6",  "B7",  "B8",
                                      "B9",  "B10", "B11", "B12", "B13", "B14", "B15", "B16",
                                      "B17", "B18", "B19", "B20", "B21", "B22", "B23", "B24",
                                      "B25", "B26", "B27", "B28", "B29", "B30", "B31", "B32"};

// Two entries per axis, negative side first, so the index is 2 * axis + side with side 1 for
// positive. "RotX+" belongs to axis 3 and has index 7, which gives code 266 + 32 + 7 = 305 on the
// first joystick.
const char* const kAxisNames[16] = {"AxeX-", "AxeX+", "AxeY-", "AxeY+", "AxeZ-", "AxeZ+",
                                    "RotX-", "RotX+", "RotY-", "RotY+", "RotZ-", "RotZ+",
                                    "S1-",   "S1+",   "S2-",   "S2+"};

// These take the offsets 48..55 and so complete the 56 codes of a joystick block.
const char* const kHatNames[8] = {"Hat1", "Hat2", "Hat3", "Hat4", "Hat5", "Hat6", "Hat7", "Hat8"};

// Writes a run of characters to consecutive codes, which fits because the scan codes of one
// keyboard row follow each other from left to right. The range is not checked: first plus the
// length of the string must stay within the 256 entries of the table.
void Place(char* table, int first, const char* characters)
{
    // The loop stops before the terminator, so the entry behind the run keeps what it had. Code
    // 14, after the digit row, therefore stays 0.
    for (int i = 0; characters[i]; ++i)
        table[first + i] = characters[i];
}

// Each text starts with the symbol of its code, followed by the meaning, so one string is enough
// for a log line.
struct tDIError
{
    HRESULT m_code;
    const char* m_text;
};

// GetDIError compares whole values and does not test single bits. A combined result therefore
// needs a row of its own, as DI_TRUNCATEDANDRESTARTED has beside DI_EFFECTRESTARTED and
// DI_TRUNCATED. Success codes are listed as well as errors.
const tDIError kDIErrors[] = {
    {DI_OK, "DI_OK The operation completed successfully"},
    {DI_BUFFEROVERFLOW,
     "DI_BUFFEROVERFLOW The device buffer overflowed and some input was lost. This value is "
     "equal to the S_FALSE standard COM return value"},
    {DI_POLLEDDEVICE,
     "DI_POLLEDDEVICE The device is a polled device. As a result, device buffering does not "
     "collect any data and event notifications is not signaled until the Poll method is called"},
    {DI_DOWNLOADSKIPPED,
     "DI_DOWNLOADSKIPPED The parameters of the effect were successfully updated, but the effect "
     "could not be downloaded because the associated device was not acquired in exclusive mode"},
    {DI_EFFECTRESTARTED,
     "DI_EFFECTRESTARTED The effect was stopped, the parameters were updated, and the effect "
     "was restarted"},
    {DI_TRUNCATED,
     "DI_TRUNCATED The parameters of the effect were successfully updated, but some of them were "
     "beyond the capabilities of the device and were truncated to the nearest supported value"},
    {DI_SETTINGSNOTSAVED,
     "DI_SETTINGSNOTSAVED The action map was applied to the device, but the settings could not "
     "be saved"},
    {DI_TRUNCATEDANDRESTARTED,
     "DI_TRUNCATEDANDRESTARTED Equal to DI_EFFECTRESTARTED | DI_TRUNCATED"},
    {DI_WRITEPROTECT, "DI_WRITEPROTECT A SUCCESS code indicating that settings cannot be modified"},
    {DIERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED This object is already initialized"},
    {DIERR_BETADIRECTINPUTVERSION,
     "DIERR_BETADIRECTINPUTVERSION The application was written for an unsupported prerelease "
     "version of DirectInput"},
    {DIERR_OLDDIRECTINPUTVERSION,
     "DIERR_OLDDIRECTINPUTVERSION The application requires a newer version of DirectInput"},
    {DIERR_BADDRIVERVER,
     "DIERR_BADDRIVERVER The object could not be created due to an incompatible driver version "
     "or mismatched or incomplete driver components"},
    {DIERR_ACQUIRED,
     "DIERR_ACQUIRED The operation cannot be performed while the device is acquired"},
    {DIERR_INVALIDPARAM,
     "DIERR_INVALIDPARAM An invalid parameter was passed to the returning function, or the "
     "object was not in a state that permitted the function to be called. This value is equal "
     "to the E_INVALIDARG standard COM return value"},
    {E_HANDLE,
     "E_HANDLE The HWND parameter is not a valid top-level window that belongs to the process"},
    {DIERR_OUTOFMEMORY,
     "DIERR_OUTOFMEMORY The DirectInput subsystem couldn't allocate sufficient memory to "
     "complete the call. This value is equal to the E_OUTOFMEMORY standard COM return value"},
    {DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED This object has not been initialized"},
    {DIERR_NOTACQUIRED,
     "DIERR_NOTACQUIRED The operation cannot be performed unless the device is acquired"},
    {DIERR_INPUTLOST,
     "DIERR_INPUTLOST Access to the input device has been lost. It must be reacquired"},
    {DIERR_HANDLEEXISTS,
     "DIERR_HANDLEEXISTS The device already has an event notification associated with it"},
    {DIERR_OBJECTNOTFOUND, "DIERR_OBJECTNOTFOUND The requested object does not exist"},
    {DIERR_UNPLUGGED,
     "DIERR_UNPLUGGED The operation could not be completed because the device is not plugged in"},
    {DIERR_REPORTFULL,
     "DIERR_REPORTFULL More information was requested to be sent than can be sent to the device"},
    {DIERR_NOTEXCLUSIVEACQUIRED,
     "DIERR_NOTEXCLUSIVEACQUIRED The operation cannot be performed unless the device is "
     "acquired in DISCL_EXCLUSIVE mode"},
    {DIERR_NOTBUFFERED,
     "DIERR_NOTBUFFERED The device is not buffered. Set the DIPROP_BUFFERSIZE property to "
     "enable buffering"},
    {DIERR_MAPFILEFAIL,
     "DIERR_MAPFILEFAIL An error has occurred either reading the vendor-supplied action-mapping "
     "file for the device or reading or writing the user configuration mapping file for the "
     "device"},
    {DIERR_INCOMPLETEEFFECT,
     "DIERR_INCOMPLETEEFFECT The effect could not be downloaded because essential information "
     "is missing. For example, no axes have been associated with the effect, or no "
     "type-specific information has been supplied"},
    {DIERR_HASEFFECTS,
     "DIERR_HASEFFECTS The device cannot be reinitialized because effects are attached to it"},
    {DIERR_EFFECTPLAYING,
     "DIERR_EFFECTPLAYING The parameters were updated in memory but were not downloaded to the "
     "device because the device does not support updating an effect while it is still playing"},
    {DIERR_NOTDOWNLOADED, "DIERR_NOTDOWNLOADED The effect is not downloaded"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED CoInitialize has not been called"},
    {DIERR_MOREDATA, "DIERR_MOREDATA Not all the requested information fit into the buffer"},
    {DIERR_DEVICENOTREG,
     "DIERR_DEVICENOTREG The device or device instance is not registered with DirectInput. "
     "This value is equal to the REGDB_E_CLASSNOTREG standard COM return value"},
    {DIERR_DEVICEFULL, "DIERR_DEVICEFULL The device is full"},
    {DIERR_NOAGGREGATION, "DIERR_NOAGGREGATION This object does not support aggregation"},
    {E_POINTER, "E_POINTER An invalid pointer, usually NULL, was passed as a parameter"},
    {DIERR_GENERIC,
     "DIERR_GENERIC An undetermined error occurred inside the DirectInput subsystem. This value "
     "is equal to the E_FAIL standard COM return value"},
    {DIERR_NOINTERFACE,
     "DIERR_NOINTERFACE The object does not support the specified interface. This value is "
     "equal to the E_NOINTERFACE standard COM return value"},
    {E_PENDING, "E_PENDING Data is not yet available"},
    {DIERR_UNSUPPORTED,
     "DIERR_UNSUPPORTED The function called is not supported at this time. This value is equal "
     "to the E_NOTIMPL standard COM return value"},
};
} // namespace

// Gives every one of the 322 entries of m_keyNames a pointer: 256 keyboard codes, 10 for the mouse
// and wheel, and 56 for a single joystick block. The pointers refer to literals and constant
// tables, so there is nothing to free and running this again is harmless.
void cInput::InitKeyTables()
{
    // This has to come before the named rows, which overwrite the placeholder. It leaves no
    // keyboard entry without a valid string.
    for (int code = 0; code < 256; ++code)
        m_keyNames[code] = "<>";
    // If a code were listed twice, the later row would win.
    for (const tKeyName& k : kKeyboardNames)
        m_keyNames[k.m_code] = k.m_name;
    // Fills codes 256..265, the last ones before KEY_JOYSTICK.
    for (int i = 0; i < 10; ++i)
        m_keyNames[KEY_MOUSE1 + i] = kMouseNames[i];
    // Only the first joystick's block has entries, here 266..297. The array ends with that block,
    // so a code of joysticks 2 to 4 must not index it directly.
    for (int i = 0; i < 32; ++i)
        m_keyNames[KEY_JOYSTICK + i] = kButtonNames[i];
    // Fills codes 298..313.
    for (int i = 0; i < 16; ++i)
        m_keyNames[KEY_JOYSTICK + KEY_JOYSTICK_AXES + i] = kAxisNames[i];
    // Fills codes 314..321; 321 is the last index of the array, so a longer block would need a
    // larger m_keyNames.
    for (int i = 0; i < 8; ++i)
        m_keyNames[KEY_JOYSTICK + KEY_JOYSTICK_HAT + i] = kHatNames[i];

    // Zero marks a key that yields no character, such as escape (1) or return (28). Both tables
    // must be cleared before the runs below are placed, since those cover only part of the codes.
    memset(m_plain, 0, sizeof m_plain);
    memset(m_shifted, 0, sizeof m_shifted);
    // Twelve characters from code 2 on: '1' goes to 2, '0' to 11 and '=' to 13. Each run has the
    // same length in the plain and the shifted table, so the two stay aligned key by key.
    Place(m_plain, 2, "1234567890-=");
    Place(m_shifted, 2, "!@#$%^&*()_+");
    // Codes 16..27, from "q" to "rbracket".
    Place(m_plain, 16, "qwertyuiop[]");
    Place(m_shifted, 16, "QWERTYUIOP{}");
    // Codes 30..41. The backquote ends this run because "grave" is 41, directly after "apostrophe"
    // at 40.
    Place(m_plain, 30, "asdfghjkl;'`");
    Place(m_shifted, 30, "ASDFGHJKL:\"~");
    // The backslash key is 43, separated from the run above by the left shift at 42, so it is set
    // by itself.
    m_plain[43] = '\\';
    m_shifted[43] = '|';
    // Codes 44..53; the right shift follows at 54 and gets no character.
    Place(m_plain, 44, "zxcvbnm,./");
    Place(m_shifted, 44, "ZXCVBNM<>?");
    // Keys that give the same character with and without shift, mostly from the numpad. Code 181,
    // for example, is "divide" and yields '/' in both tables.
    const struct
    {
        int m_code;
        char m_char;
    } both[] = {{55, '*'},  {57, ' '},  {74, '-'},  {78, '+'}, {83, '.'},
                {141, '='}, {147, '_'}, {179, ','}, {181, '/'}};
    // Writes both tables in one assignment, so the two characters of such a key cannot differ.
    for (const auto& b : both)
        m_plain[b.m_code] = m_shifted[b.m_code] = b.m_char;
    // The numpad digits give their digit in the shifted table only.
    Place(m_shifted, 71, "789");
    // The digits are placed in three runs because 74 and 78, between them, hold the '-' and '+'
    // set above; one continuous run would overwrite those.
    Place(m_shifted, 75, "456");
    // The '0' lands on 82, and the point at 83 keeps the value set above.
    Place(m_shifted, 79, "1230");
}

// Looks the code up row by row and takes the first exact match. The result is a constant string
// that the caller must not free.
const char* GetDIError(HRESULT result)
{
    for (const tDIError& e : kDIErrors)
        if (e.m_code == result)
            return e.m_text;
    // A code without a row still gives a printable string, so a caller need not test for null.
    return "Unknown DI Error ";
}
