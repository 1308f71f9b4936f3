// Fuzz target: the game data script on any Lua text (at most 64 KB). A script may fail (the
// runner's report is raised and caught here, as the start-up does), but never crash, hang, leak,
// leave a text field unterminated or move the multiplayer index outside its range; the state
// still runs a good script afterwards.
#include "foundation/debug/Guard.h"
#include "objects/GameData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
template <size_t N> void CheckText(const char (&field)[N])
{
    if (!memchr(field, 0, N))
        abort();
}

bool Run(cGameData& data, const char* text, size_t size)
{
    const tBackTraceMark mark = MarkBackTrace();
    try
    {
        data.LoadText(text, size, "=fuzz");
        return true;
    }
    catch (const cBackTraceException&)
    {
        ForgetCaughtFailure(mark);
        return false;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    ResetMPGameTypes();
    try
    {
        GUARD("fuzz_gamedata_script");
        cGameData gameData;
        Run(gameData, reinterpret_cast<const char*>(data), size);
        for (int i = 0; i < gameData.GetLevelCount(); ++i)
        {
            CheckText(gameData.GetLevel(i)->m_name);
            CheckText(gameData.GetLevel(i)->m_loading);
            CheckText(gameData.GetLevel(i)->m_bsp);
            CheckText(gameData.GetLevel(i)->m_cutscene);
            CheckText(gameData.GetLevel(i)->m_defaultEquip);
            CheckText(gameData.GetLevel(i)->m_gameType);
            char buffer[260];
            gameData.GetLevelLoadingScreen(gameData.GetLevel(i)->m_bsp, buffer);
            CheckText(buffer);
            gameData.GetCutscene4Level(gameData.GetLevel(i)->m_bsp, buffer);
            CheckText(buffer);
        }
        for (int i = 0; i < gameData.GetWeaponCount(); ++i)
        {
            CheckText(gameData.GetWeapon(i)->m_class);
            CheckText(gameData.GetWeapon(i)->m_shaderWeapon3);
        }
        for (int i = 0; i < gameData.GetCharacterCount(); ++i)
            CheckText(gameData.GetCharacter(i)->m_stats);
        for (int i = 0; i < gameData.GetInsigniaCount(); ++i)
            CheckText(gameData.GetInsignia(i)->m_shaderFile);
        for (const tMPGameType& record : g_mpGameTypes)
            CheckText(record.m_name);
        if (g_mpGameTypeIndex < -1 || g_mpGameTypeIndex >= kMPGameTypeCount)
            abort();
        const int levels = gameData.GetLevelCount();
        static const char kGood[] = "DefineLevel() Set('bsp', 'after')";
        if (!Run(gameData, kGood, sizeof kGood - 1) || gameData.GetLevelCount() != levels + 1)
            abort();
        UNGUARD;
    }
    catch (...)
    {
        abort(); // a broken script is reported and caught above, never raised further
    }
    ResetMPGameTypes();
    return 0;
}
