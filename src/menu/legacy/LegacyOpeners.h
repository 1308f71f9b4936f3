#pragma once
// The dialogs this set opens that are built elsewhere (the options and profile dialogs, the
// multiplayer dialogs) or not built yet (the single-player page), and the profile's saving that
// the profile store brings. Each opener constructs its dialog with the given parent and calls
// its CreateDlg with the arguments named here.
//
// Until a dialog is in the build its opener logs "legacy dialog <name> is not in this build" once
// on the application's channel and opens nothing, so a button that would open it does nothing
// visible. The builders of those dialogs replace each body with the real construction.

class cWnd;

// cDlgProfile::CreateDlg ().
void OpenLegacyProfile(cWnd* parent);
// cOptions::CreateDlg (in game): 0 from the front end and the briefing, 1 in game.
void OpenLegacyOptions(cWnd* parent, int page);
// cDlgDemo::CreateDlg ().
void OpenLegacyDemoLibrary(cWnd* parent);
// cDlgCredit::CreateDlg (text file, final).
void OpenLegacyCredits(cWnd* parent, const char* textFile, int final);
// cDlgHiddenMenu::CreateDlg ().
void OpenLegacyHiddenMenu(cWnd* parent);
// cDlgMultiplayer::CreateDlg ().
void OpenLegacyMultiplayer(cWnd* parent);
// cDlgSinglePlayer::CreateDlg ().
void OpenLegacySinglePlayer(cWnd* parent);
// Writes the current profile under its own file name; 0 when nothing was written.
int SaveLegacyProfile();
