/*
 * Passes saved-game questions to the program's functions, answering 0 or null while unset.
 */
#include "objects/SavedGame.h"

tSavedGames g_savedGames;

int SavedGamesHaveProfile()
{
    return g_savedGames.hasProfile ? g_savedGames.hasProfile() : 0;
}

tSavedGame* CurrentSavedGame()
{
    return g_savedGames.current ? g_savedGames.current() : nullptr;
}
