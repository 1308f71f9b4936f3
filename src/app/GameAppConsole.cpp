// The application's console: its functions and variables, registered in one table so that Done
// takes off exactly what the start put on; the developer entries only with "-zizorev".
#include "app/GameApp.h"
#include "app/GameAppFlags.h"
#include "foundation/console/Console.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Log.h"
#include "foundation/io/CmdLine.h"
#include "model/Bone.h"
#include "platform/Win.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "render/TextureManager.h"
#include "world/brushmodel/BspModel.h"
#include "world/bsp/BspTree.h"
#include "world/light/LightEngine.h"
#include "world/path/PathGrid.h"

#include <cstdarg>
#include <cstdio>

// Gives the player and the developers typed access to the running application. The table pairs a
// name with the address and type of a global, so a variable needs no handler, while a command goes
// to a static handler. Registration and removal both walk that table, but the commands are listed
// by hand in each, so the two lists have to stay in step. Handlers answer through Print, which
// writes to the console display. Most of them test the global object they need first, because a
// command can be typed when no level, renderer or application exists.
float g_camFov = 90.0f;
float g_gunFov = 60.0f;
float g_camDistance = 1.5f;
float g_camAngle = 0.0f;
float g_camAngleUp = 25.0f;
float g_camRotateWithObject = 1.0f;
int g_useSleep = 0;
float g_fixedFrameTime = 0.0f;
int g_rPathGrid = 0;
int g_showMemory = 0;
int g_showPosition = 0;
int g_showStatsEx = 0;
int g_showStats = 0;

namespace
{
// One row of the variable table. The rows are constant and live as long as the program, as do the
// names they point to.
struct tVariable
{
    const char* m_name;
    // Untyped, so the compiler can't check it against m_type: an int must go with CONSOLE_INT and
    // a float with CONSOLE_FLOAT. A wrong pair would have the same bytes read as the other type.
    void* m_address;
    int m_type;
    // Chooses between AddVariableHidden and AddVariable at registration. Removal doesn't look at
    // it, since both kinds are taken off by name.
    bool m_developer;
};

// The variables in the order they are registered.
const tVariable kVariables[] = {
    {"playerTired", &g_playerTired, CONSOLE_INT, true},
    {"noClip", &g_noClip, CONSOLE_INT, true},
    {"camThirdPerson", &g_camThirdPerson, CONSOLE_INT, false},
    {"camDistance", &g_camDistance, CONSOLE_FLOAT, false},
    {"camAngle", &g_camAngle, CONSOLE_FLOAT, false},
    {"camAngleUp", &g_camAngleUp, CONSOLE_FLOAT, false},
    {"camRotateWithObject", &g_camRotateWithObject, CONSOLE_FLOAT, true},
    {"camFov", &g_camFov, CONSOLE_FLOAT, false},
    {"gunFov", &g_gunFov, CONSOLE_FLOAT, true},
    {"useSleep", &g_useSleep, CONSOLE_INT, false},
    {"frameTime", &g_fixedFrameTime, CONSOLE_FLOAT, false},
    {"rStartNod", &rStartNod, CONSOLE_INT, true},
    {"rEndNod", &rEndNod, CONSOLE_INT, true},
    {"rPathGrid", &g_rPathGrid, CONSOLE_INT, true},
    {"rFromServer", &rFromServer, CONSOLE_INT, true},
    {"rDrawNormals", &rDrawNormals, CONSOLE_INT, true},
    {"rDrawTris", &rDrawTris, CONSOLE_INT, true},
    {"rVis", &rVis, CONSOLE_INT, true},
    {"rZones", &rZones, CONSOLE_INT, true},
    {"rDrawTotalAABB", &rDrawTotalAABB, CONSOLE_INT, true},
    {"rDrawSkel", &rDrawSkel, CONSOLE_INT, true},
    {"rDrawModel", &rDrawModel, CONSOLE_INT, true},
    {"rDrawBound", &rDrawBound, CONSOLE_INT, true},
    {"rDrawAxis", &rDrawAxis, CONSOLE_INT, true},
    {"rDrawPivot", &g_rDrawPivot, CONSOLE_INT, true},
    {"rDrawPhysModel", &g_rDrawPhysModel, CONSOLE_INT, true},
    {"rDrawAABB", &g_rDrawAABB, CONSOLE_INT, true},
    {"rDrawLights", &rDrawLights, CONSOLE_INT, true},
    {"rUseLights", &rUseLights, CONSOLE_INT, true},
    {"rDrawBSPBound", &rDrawBSPBound, CONSOLE_INT, true},
    {"rDrawPlanes", &rDrawPlanes, CONSOLE_INT, true},
    {"rMaxLodLevel", &rMaxLodLevel, CONSOLE_INT, true},
    {"rMinLodLevel", &rMinLodLevel, CONSOLE_INT, true},
    {"showModelInfo", &g_showModelInfo, CONSOLE_INT, true},
    {"showMemory", &g_showMemory, CONSOLE_INT, true},
    {"showPosition", &g_showPosition, CONSOLE_INT, true},
    {"showStatsEx", &g_showStatsEx, CONSOLE_INT, true},
    {"showStats", &g_showStats, CONSOLE_INT, true},
    {"rModelMaxShadows", &g_rModelMaxShadows, CONSOLE_INT, true},
    {"showHealth", &g_showHealth, CONSOLE_INT, true},
    {"godTime", &g_godTime, CONSOLE_FLOAT, true},
    {"god", &g_god, CONSOLE_INT, true},
    {"aiTrace", &g_aiTrace, CONSOLE_INT, true},
    {"aiDisable", &g_aiDisable, CONSOLE_INT, true},
    {"aiUsePathFinding", &g_aiUsePathFinding, CONSOLE_INT, true},
    {"aiHollowMan", &g_aiHollowMan, CONSOLE_INT, true},
    {"aiGodMode", &g_aiGodMode, CONSOLE_INT, true},
    {"aiProtectProtectee", &g_aiProtectProtectee, CONSOLE_INT, true},
    {"aiDisableEyes", &g_aiDisableEyes, CONSOLE_INT, true},
    {"aiDisableEars", &g_aiDisableEars, CONSOLE_INT, true},
    {"aiHearRangeE", &g_aiHearRange[0], CONSOLE_FLOAT, true},
    {"aiHearRangeM", &g_aiHearRange[1], CONSOLE_FLOAT, true},
    {"aiHearRangeH", &g_aiHearRange[2], CONSOLE_FLOAT, true},
    {"aiPlayerDamageE", &g_aiPlayerDamage[0], CONSOLE_FLOAT, true},
    {"aiPlayerDamageM", &g_aiPlayerDamage[1], CONSOLE_FLOAT, true},
    {"aiPlayerDamageH", &g_aiPlayerDamage[2], CONSOLE_FLOAT, true},
    {"aiLookDelayE", &g_aiLookDelay[0], CONSOLE_FLOAT, true},
    {"aiLookDelayM", &g_aiLookDelay[1], CONSOLE_FLOAT, true},
    {"aiLookDelayH", &g_aiLookDelay[2], CONSOLE_FLOAT, true},
    {"aiGunSpreadE", &g_aiGunSpread[0], CONSOLE_FLOAT, true},
    {"aiGunSpreadM", &g_aiGunSpread[1], CONSOLE_FLOAT, true},
    {"aiGunSpreadH", &g_aiGunSpread[2], CONSOLE_FLOAT, true},
    {"aiFov", &g_aiFov, CONSOLE_FLOAT, true},
    {"aiDarkSpread", &g_aiDarkSpread, CONSOLE_FLOAT, true},
    {"ctf_flagReturnTime", &g_ctfFlagReturnTime, CONSOLE_FLOAT, false},
};

// BspDrawModeCommand does the work on the current level and returns the text to show. That text is
// passed as an argument, not as the format, so a percent sign in it is printed as it stands.
void s_DrawBsp(int mode)
{
    GUARD("cGameApp::s_DrawBsp");
    // Nothing without a level.
    if (!g_world)
        return;
    cGameApp::Print(cGameApp::kWhite, "%s", BspDrawModeCommand(g_world, mode));
    UNGUARD;
}
} // namespace

// Formats like printf into a fixed buffer and hands the result to the console. Text beyond 1023
// characters is cut, since vsnprintf keeps the last byte for the terminator. With no console the
// message is dropped, so handlers may call this without a test of their own.
void cGameApp::Print(uint32_t colour, const char* format, ...)
{
    if (!g_console)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text is already formatted. Going through "%s" keeps a percent sign left in it from being
    // taken as a second format that has no arguments.
    g_console->AddString2Display(colour, "%s", text);
}

// Needs g_console to exist and does nothing otherwise. A command added here needs its matching
// line in RemoveConsoleEntries, while a variable needs only its row in the table.
void cGameApp::RegisterConsoleEntries()
{
    GUARD("cGameApp::RegisterConsoleEntries");
    if (!g_console)
        return;
    cConsole& c = *g_console;
    // The values after the handler are its parameter types, closed by -1. With no parameters the
    // -1 comes at once.
    c.AddFunctionV1("Exit", s_Exit, -1);
    c.AddFunctionV1("AppVersion", s_Version, -1);
    c.AddFunctionV1("AppReport", s_Report, -1);
    c.AddFunctionV1("AppResolution", s_SetResolution, CONSOLE_INT, CONSOLE_INT, -1);
    c.AddFunctionV1("AppWindowed", s_SetWindowed, CONSOLE_INT, -1);
    c.AddFunctionV1("SetFps", s_SetMaxFps, CONSOLE_INT, -1);
    c.AddFunctionHiddenV1("DrawBsp", s_DrawBsp, CONSOLE_INT, -1);
    c.AddFunctionHiddenV1("rShaders", s_ReportShaders, -1);
    c.AddFunctionHiddenV1("rBspShaders", s_BspShaders, -1);
    // The type list follows the signature of s_SetFog in order: two floats, then three ints.
    // Changing one side means changing the other, as the variable argument list isn't checked by
    // the compiler.
    c.AddFunctionHiddenV1("rFog", s_SetFog, CONSOLE_FLOAT, CONSOLE_FLOAT, CONSOLE_INT, CONSOLE_INT,
                          CONSOLE_INT, -1);
    c.AddFunctionHiddenV1("rDisplayFog", s_DisplayFog, -1);
    c.AddFunctionHiddenV1("rDumpTextures", s_DumpTextures, -1);
    for (const tVariable& v : kVariables)
    {
        if (v.m_developer)
            c.AddVariableHidden(v.m_name, v.m_address, v.m_type);
        else
            c.AddVariable(v.m_name, v.m_address, v.m_type);
    }
    UNGUARD;
}

// Undoes the registration, and must run while the console still exists. Hidden and visible entries
// go off through the same calls. A function is named together with its handler, so both must be
// the pair that was added.
void cGameApp::RemoveConsoleEntries()
{
    GUARD("cGameApp::RemoveConsoleEntries");
    if (!g_console)
        return;
    cConsole& c = *g_console;
    for (const tVariable& v : kVariables)
        c.RemoveVariable(v.m_name);
    c.RemoveFunction("Exit", s_Exit);
    c.RemoveFunction("AppVersion", s_Version);
    c.RemoveFunction("AppReport", s_Report);
    c.RemoveFunction("AppResolution", s_SetResolution);
    c.RemoveFunction("AppWindowed", s_SetWindowed);
    c.RemoveFunction("SetFps", s_SetMaxFps);
    c.RemoveFunction("DrawBsp", s_DrawBsp);
    c.RemoveFunction("rShaders", s_ReportShaders);
    c.RemoveFunction("rBspShaders", s_BspShaders);
    c.RemoveFunction("rFog", s_SetFog);
    c.RemoveFunction("rDisplayFog", s_DisplayFog);
    c.RemoveFunction("rDumpTextures", s_DumpTextures);
    UNGUARD;
}

void cGameApp::s_Exit()
{
    GUARD("cGameApp::s_Exit");
    // Only posts WM_QUIT with exit code 0 and returns at once. The application ends later, when
    // its message loop takes that message, so the console command finishes normally first.
    PostQuitMessage(0);
    UNGUARD;
}

void cGameApp::s_Version()
{
    GUARD("cGameApp::s_Version");
    // The window name comes from the application object; the fixed title stands in when there is
    // none.
    Print(kWhite, "%s 1.0", g_app ? g_app->GetWindowName() : "Ostrand: Vardel");
    UNGUARD;
}

// Accepts 10 to 300, both ends included. A value outside, such as 9 or 301, prints the limit it
// broke and leaves the previous setting as it was.
void cGameApp::s_SetMaxFps(int fps)
{
    GUARD("cGameApp::s_SetMaxFps");
    if (fps < 10)
    {
        Print(kWhite, "fps must be at least %d", 10);
        return;
    }
    if (fps > 300)
    {
        Print(kWhite, "fps could not excede %d", 300);
        return;
    }
    if (g_app)
        g_app->m_nMaxFps = fps;
    Print(kWhite, "target fps = %d", fps);
    UNGUARD;
}

void cGameApp::s_BspShaders() {}

// Setting fog also switches it on. Repeating the values already in force skips the flush, so it
// doesn't break up the queued drawing.
void cGameApp::s_SetFog(float start, float end, int red, int green, int blue)
{
    GUARD("cGameApp::s_SetFog");
    if (!render)
        return;
    // Packs red, green and blue into one word, 8 bits each, from components of 0 to 255. For
    // example 255, 128, 64 gives 0xFF8040.
    const uint32_t colour = uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
    // Queued drawing was made under the old fog: it goes first.
    if (!render->m_bFog || render->m_fogColor != colour || render->m_fFogStart != start ||
        render->m_fFogEnd != end)
        render->Flush();
    render->m_bFog = 1;
    render->m_fogColor = colour;
    render->m_fFogStart = start;
    render->m_fFogEnd = end;
    UNGUARD;
}

// Reads back what the renderer holds, not what was typed, and prints nothing while fog is off.
void cGameApp::s_DisplayFog()
{
    GUARD("cGameApp::s_DisplayFog");
    if (!render || !render->m_bFog)
        return;
    Print(kRed, "Fog Start: %f", double(render->m_fFogStart));
    Print(kRed, "Fog end : %f", double(render->m_fFogEnd));
    // Reverses the packing of s_SetFog: 0xFF8040 shifted by 16, 8 and 0 and masked with 0xFF gives
    // 255, 128, 64. The mask removes the higher components left by the shift.
    Print(kRed, "Fog color: (%d, %d, %d)", int((render->m_fogColor >> 16) & 0xFF),
          int((render->m_fogColor >> 8) & 0xFF), int(render->m_fogColor & 0xFF));
    UNGUARD;
}

void cGameApp::s_DumpTextures()
{
    GUARD("cGameApp::s_DumpTextures");
    if (textureManager)
        textureManager->Report();
    UNGUARD;
}
