/*
 * Holds what media players share: a percent-to-attenuation table, a table that turns result codes
 * into text, and base operations that log and raise an error when a derived player has not
 * replaced them. MediaVolumeAttenuation clamps its input before indexing the first table, while
 * GetError walks the second and falls back on its last row. Both tables are constant and the base
 * class has no data, so the lookups need no loaded file.
 */
#include "menu/media/MultimediaPlayer.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"

#include <algorithm>

// The values follow roughly 2000 * log10(100 / percent), which makes the amplitude proportional to
// the percent. At 50 the formula gives 602 and the table holds 600 (6 dB, half the amplitude); at
// 10 both give 2000. Percent 0 has no finite value, so its entry is 10000, or 100 dB down. The
// percent itself is the index, so the table must keep its 101 entries.
const int g_mediaVolumeTable[101] = {
    10000, 4000, 3300, 3000, 2700, 2600, 2440, 2300, 2190, 2090, 2000, 1910, 1840, 1770, 1700,
    1640,  1590, 1530, 1480, 1440, 1390, 1350, 1310, 1270, 1230, 1200, 1170, 1130, 1100, 1070,
    1040,  1010, 980,  960,  930,  910,  880,  860,  840,  810,  790,  770,  750,  730,  710,
    690,   670,  650,  630,  610,  600,  580,  560,  550,  530,  510,  500,  480,  470,  450,
    440,   420,  410,  400,  380,  370,  360,  340,  330,  320,  300,  290,  280,  270,  260,
    240,   230,  220,  210,  200,  190,  180,  170,  160,  150,  140,  130,  120,  110,  100,
    90,    80,   70,   60,   50,   40,   30,   20,   10,   0,    0,
};

int MediaVolumeAttenuation(int percent)
{
    // The clamp keeps the index inside the table: -5 reads entry 0 (10000) and 130 reads entry 100
    // (0).
    return g_mediaVolumeTable[std::clamp(percent, 0, 100)];
}

namespace
{
struct tMediaResultName
{
    HRESULT code;
    const char* name;
    const char* description;
};

// Puts n in the low half of a code whose high half is 0x800A, so MediaCtlCode(53) is 0x800A0035.
// The value is combined as unsigned because it does not fit a signed 32-bit HRESULT; the cast
// makes it negative, which is what FAILED tests. n must stay below 65536 or it would alter the
// high half.
constexpr HRESULT MediaCtlCode(int n)
{
    return HRESULT(0x800A0000u | unsigned(n));
}

// Searched from the top, so a duplicate code further down would never be found. The E_UNKNOWN row
// must stay last, because GetError falls back on it without comparing its code; new rows go above
// it.
const tMediaResultName kMediaResults[] = {
    {HRESULT(0x80004005u), "E_FAIL", "Failure."},
    {HRESULT(0x80070057u), "E_INVALIDARG", "Argument is invalid."},
    {HRESULT(0x80004001u), "E_NOTIMPL", "Method is not supported."},
    {HRESULT(0x8007000Eu), "E_OUTOFMEMORY", "Insufficient memory."},
    {HRESULT(0x80004003u), "E_POINTER", "NULL pointer argument."},
    {HRESULT(0x8000FFFFu), "E_UNEXPECTED", "Unexpected error."},
    {1, "S_FALSE", "Success. Condition was FALSE."},
    {0, "S_OK", "Success."},
    {MediaCtlCode(5), "CTL_E_ILLEGALFUNCTIONCALL",
     "The function was called in a way that is not allowed."},
    {MediaCtlCode(6), "CTL_E_OVERFLOW", "The result is too large for its type."},
    {MediaCtlCode(7), "CTL_E_OUTOFMEMORY", "There is not enough memory for the operation."},
    {MediaCtlCode(11), "CTL_E_DIVISIONBYZERO", "The function attempted to divide by zero."},
    {MediaCtlCode(14), "CTL_E_OUTOFSTRINGSPACE", "There is no room left for the text."},
    {MediaCtlCode(28), "CTL_E_OUTOFSTACKSPACE", "The stack ran out of space."},
    {MediaCtlCode(52), "CTL_E_BADFILENAMEORNUMBER", "The file name or number is not valid."},
    {MediaCtlCode(53), "CTL_E_FILENOTFOUND", "The file could not be found."},
    {MediaCtlCode(54), "CTL_E_BADFILEMODE",
     "The file was opened in a mode that does not allow the operation."},
    {MediaCtlCode(55), "CTL_E_FILEALREADYOPEN", "The file is already open."},
    {MediaCtlCode(57), "CTL_E_DEVICEIOERROR", "The device reported an input or output error."},
    {MediaCtlCode(58), "CTL_E_FILEALREADYEXISTS", "A file of that name already exists."},
    {MediaCtlCode(59), "CTL_E_BADRECORDLENGTH", "The record length is not valid."},
    {MediaCtlCode(61), "CTL_E_DISKFULL", "The disk is full."},
    {MediaCtlCode(63), "CTL_E_BADRECORDNUMBER", "The record number is not valid."},
    {MediaCtlCode(64), "CTL_E_BADFILENAME", "The file name is not valid."},
    {MediaCtlCode(67), "CTL_E_TOOMANYFILES", "Too many files are open."},
    {MediaCtlCode(68), "CTL_E_DEVICEUNAVAILABLE", "The device is not available."},
    {MediaCtlCode(70), "CTL_E_PERMISSIONDENIED", "Permission to use the file was denied."},
    {MediaCtlCode(71), "CTL_E_DISKNOTREADY", "The disk is not ready."},
    {MediaCtlCode(75), "CTL_E_PATHFILEACCESSERROR", "The path or file could not be accessed."},
    {MediaCtlCode(76), "CTL_E_PATHNOTFOUND", "The path could not be found."},
    {MediaCtlCode(93), "CTL_E_INVALIDPATTERNSTRING", "The pattern text is not valid."},
    {MediaCtlCode(94), "CTL_E_INVALIDUSEOFNULL", "A null value was used where it is not allowed."},
    {MediaCtlCode(321), "CTL_E_INVALIDFILEFORMAT", "The file is not in a format that can be read."},
    {MediaCtlCode(380), "CTL_E_INVALIDPROPERTYVALUE", "The property value is not valid."},
    {MediaCtlCode(381), "CTL_E_INVALIDPROPERTYARRAYINDEX",
     "The property array index is not valid."},
    {MediaCtlCode(382), "CTL_E_SETNOTSUPPORTEDATRUNTIME",
     "The property cannot be set while running."},
    {MediaCtlCode(383), "CTL_E_SETNOTSUPPORTED", "The property is read-only."},
    {MediaCtlCode(385), "CTL_E_NEEDPROPERTYARRAYINDEX", "The property needs an array index."},
    {MediaCtlCode(387), "CTL_E_SETNOTPERMITTED", "Setting the property is not permitted."},
    {MediaCtlCode(393), "CTL_E_GETNOTSUPPORTEDATRUNTIME",
     "The property cannot be read while running."},
    {MediaCtlCode(394), "CTL_E_GETNOTSUPPORTED", "The property is write-only."},
    {MediaCtlCode(422), "CTL_E_PROPERTYNOTFOUND", "The property could not be found."},
    {MediaCtlCode(460), "CTL_E_INVALIDCLIPBOARDFORMAT", "The clipboard format is not valid."},
    {MediaCtlCode(481), "CTL_E_INVALIDPICTURE", "The picture is not valid."},
    {MediaCtlCode(482), "CTL_E_PRINTERERROR", "The printer reported an error."},
    {MediaCtlCode(735), "CTL_E_CANTSAVEFILETOTEMP",
     "The file could not be saved to a temporary file."},
    {MediaCtlCode(744), "CTL_E_SEARCHTEXTNOTFOUND", "The text searched for was not found."},
    {MediaCtlCode(746), "CTL_E_REPLACEMENTSTOOLONG", "The replacement text is too long."},
    {-1234, "E_UNKNOWN", "Unknown error"},
};
constexpr int kMediaResultCount = int(sizeof kMediaResults / sizeof kMediaResults[0]);
// Adding or removing a row stops the build until this number is changed too.
static_assert(kMediaResultCount == 49);

// The stubs' common end: a derived player that lacks an operation is a programming error.
#define MEDIA_PURE_STUB(name)                                                                      \
    GUARD(name);                                                                                   \
    LogPrintf(LOG_SYSTEM, "PURE virtual function call : %s\n", kTraceName);                        \
    RAISE_ERROR(LOG_RUNTIME, "PURE virtual function call : %s\n", kTraceName);                     \
    UNGUARD
} // namespace

// Virtual, so deleting a player through a base pointer also runs the derived destructor, which is
// where cMusic frees its graph.
cMultimediaPlayer::~cMultimediaPlayer() {}

// The text returned is a string literal, so the caller must not free it. A which other than 1
// gives the name.
const char* cMultimediaPlayer::GetError(HRESULT code, int which)
{
    int i = 0;
    // The bound stops one row short of the end, so i is at most 48 and the read below stays in
    // range: E_FAIL stops at 0, an unlisted code at 48.
    while (i < kMediaResultCount - 1 && kMediaResults[i].code != code)
        ++i;
    return which == 1 ? kMediaResults[i].description : kMediaResults[i].name;
}

int cMultimediaPlayer::GetErrorTableSize()
{
    return kMediaResultCount;
}

// Also reached if called while the base constructor or destructor runs, since virtual calls then
// resolve to the base version.
int cMultimediaPlayer::RenderFile(const char*, int)
{
    MEDIA_PURE_STUB("cMultimediaPlayer::RenderFile");
}

void cMultimediaPlayer::SetLooping(int)
{
    MEDIA_PURE_STUB("cMultimediaPlayer::SetLooping");
}

void cMultimediaPlayer::Play(float)
{
    MEDIA_PURE_STUB("cMultimediaPlayer::Play");
}

void cMultimediaPlayer::Stop()
{
    MEDIA_PURE_STUB("cMultimediaPlayer::Stop");
}

void cMultimediaPlayer::SetGain(int)
{
    MEDIA_PURE_STUB("cMultimediaPlayer::SetGain");
}

void cMultimediaPlayer::Update()
{
    MEDIA_PURE_STUB("cMultimediaPlayer::Update");
}

int cMultimediaPlayer::IsPlaying()
{
    MEDIA_PURE_STUB("cMultimediaPlayer::IsPlaying");
}

void cMultimediaPlayer::SetFinishCallback(tMediaFinishCallback)
{
    MEDIA_PURE_STUB("cMultimediaPlayer::SetFinishCallback");
}

// cMusic and cMoviePlayer override this and the eight stubs above.
double cMultimediaPlayer::GetPlayPosition()
{
    MEDIA_PURE_STUB("cMultimediaPlayer::GetPlayPosition");
}
