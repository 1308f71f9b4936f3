#pragma once
// How the set's dialogs open one another: each opener constructs its dialog with the given
// parent and calls its CreateDlg with the arguments named here, so that a dialog need not
// include every dialog it may open.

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
// cDlgBriefing::CreateDlg ().
void OpenLegacyBriefing(cWnd* parent);
// cDlgPlanning::CreateDlg ().
void OpenLegacyPlanning(cWnd* parent);
// cDlgEquipAgent::CreateDlg (1, character index, x, y): the single-player equipment box.
void OpenLegacyEquipAgent(cWnd* parent, int character, float x, float y);
// cDlgInfo::CreateDlg (text).
void OpenLegacyInfo(cWnd* parent, const char* text);
// cDlgMainMenu::CreateDlg (), kept as the front-end host's main dialog when the root window of
// the parent is one.
void OpenLegacyMainMenu(cWnd* parent);
// cDlgConfirmationInput::CreateDlg (form): 0 a new saved game, 1 a branch; for a branch then
// SetSelectedItems (saved game, mission list position).
void OpenLegacyNewGame(cWnd* parent, int form, int game, int position);
// Writes the current profile under its own file name; 0 when nothing was written.
int SaveLegacyProfile();
