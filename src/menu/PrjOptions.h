#pragma once
// cPrjOptions: the options dialog, opened over the front end's main menu (id 1137) or the
// in-game main menu (id 1229). One tab control with the Video, Audio, Keys, Mouse, Settings and
// (front end only) Gameplay pages and three buttons: "Default Settings" resets the current page,
// "Accept" applies every page, saves the profile and closes, "Cancel" (and Escape) undoes the
// live previews of gamma and of the music and general volumes and closes.
//
// The dialog edits working copies of the render interface's display configuration and the sound
// interface's settings, and the current profile's options and controls blocks. Its command
// handlers find their controls through the dialog, which searches only the current page, so a
// command posted for a control of another page does nothing (the pages' initial selections rely
// on it: only the Video page's take effect while the dialog is built). A display-mode change on
// "Accept" closes the menu that opened it and asks the host for a new one at the new size.
// Owns its child windows only. Main thread only.

#include "render/RenderInterface.h"
#include "sound/QVSoundInterface.h"
#include "ui/Dialog.h"

class cComboBox;
class cTabControl2;

// Commands of the frame and of the pages.
enum : int
{
    OPTIONS_CMD_DEFAULTS = 127,
    OPTIONS_CMD_ACCEPT = 128,
    OPTIONS_CMD_CANCEL = 129,
    OPTIONS_CMD_PARENTAL = 578,
    OPTIONS_CMD_VIDEO_DEFAULTS = 501,
    OPTIONS_CMD_ADAPTER = 502,
    OPTIONS_CMD_DEPTH = 503,
    OPTIONS_CMD_RESOLUTION = 504,
    OPTIONS_CMD_WINDOWED = 505,
    OPTIONS_CMD_DRIVER = 506,
    OPTIONS_CMD_SENSITIVITY_X = 523,
    OPTIONS_CMD_MUSIC = 529,
    OPTIONS_CMD_GENERAL = 530,
    OPTIONS_CMD_TRIPLE = 538,
    OPTIONS_CMD_FILTER = 539,
    OPTIONS_CMD_ZBUFFER = 551,
    OPTIONS_CMD_TEXTURE = 552,
    OPTIONS_CMD_GAMMA = 559,
    OPTIONS_CMD_CONTRAST = 560,
    OPTIONS_CMD_BRIGHTNESS = 561,
    OPTIONS_CMD_DEVICE = 575,
    OPTIONS_CMD_SENSITIVITY_Y = 576,
    OPTIONS_CMD_DETAIL = 591,
    OPTIONS_CMD_WEAPONS = 700,
    OPTIONS_CMD_FX = 701,
    // To the in-game host: open a new in-game main menu.
    OPTIONS_CMD_HOST_GAME_MENU = 550,
};

// Window ids of the dialog, its pages and their controls.
enum : int
{
    OPTIONS_ID_DIALOG = 900,
    OPTIONS_ID_VIDEO = 901,
    OPTIONS_ID_AUDIO = 902,
    OPTIONS_ID_KEYS = 903,
    OPTIONS_ID_SETTINGS = 904,
    OPTIONS_ID_GAMEPLAY = 905,
    OPTIONS_ID_MOUSE = 909,
    OPTIONS_ID_TABS = 1013,
    OPTIONS_ID_ADAPTER = 1002,
    OPTIONS_ID_DEPTH = 1003,
    OPTIONS_ID_RESOLUTION = 1004,
    OPTIONS_ID_WINDOWED = 1005,
    OPTIONS_ID_ZBUFFER = 1006,
    OPTIONS_ID_TEXTURE = 1037,
    OPTIONS_ID_FILTER = 1113,
    OPTIONS_ID_TRIPLE = 1114,
    OPTIONS_ID_GAMMA = 1139,
    OPTIONS_ID_CONTRAST = 1140,
    OPTIONS_ID_BRIGHTNESS = 1141,
    OPTIONS_ID_KEY_LIST = 1077,
    OPTIONS_ID_ALWAYS_RUN = 1194,
    OPTIONS_ID_SENSITIVITY_X = 1075,
    OPTIONS_ID_SENSITIVITY_Y = 1076,
    OPTIONS_ID_INVERT_BUTTONS = 1149,
    OPTIONS_ID_INVERT_AXIS = 1073,
    OPTIONS_ID_DETAIL = 1166,
    OPTIONS_ID_DETAIL_WORD = 1167,
    OPTIONS_ID_HIGH_QUALITY = 1160,
    OPTIONS_ID_LIGHTMAP = 1162,
    OPTIONS_ID_DYNAMIC_LIGHTS = 1179,
    OPTIONS_ID_DETAIL_TEXTURES = 1180,
    OPTIONS_ID_SKY = 1163,
    OPTIONS_ID_RAIN = 1240,
    OPTIONS_ID_SHADOWS = 1244,
    OPTIONS_ID_AIMING = 1176,
    OPTIONS_ID_DAMAGE = 1178,
    OPTIONS_ID_PAIN = 1177,
    OPTIONS_ID_AUTO_PICK = 1238,
    OPTIONS_ID_FATIGUE = 1242,
    OPTIONS_ID_TEAM_ICONS = 1243,
    OPTIONS_ID_DRIVER = 1010,
    OPTIONS_ID_CARD = 1011,
    OPTIONS_ID_GENERAL = 1014,
    OPTIONS_ID_MUSIC = 1015,
    OPTIONS_ID_WEAPONS = 1181,
    OPTIONS_ID_FX = 1182,
    // The Gameplay page's "Parental Lock" button carries its command as its id.
};

// What the OK of a child box means.
enum : int
{
    OPTIONS_ANSWER_NONE = 0,
    OPTIONS_ANSWER_PARENTAL = 1,
    OPTIONS_ANSWER_CLOSE = 2,
    OPTIONS_ANSWER_NOTHING = 5,
};

inline constexpr int kGameMainMenuId = 1229;

// The highest texture filter level the adapter's capability bits allow (0 none .. 3 trilinear).
int OptionsFilterLevel(const tRenderAdapter& adapter);

class cPrjOptions : public cDialog
{
public:
    explicit cPrjOptions(cWnd* parent);
    ~cPrjOptions() override;

    using cDialog::CreateDlg;
    // inGame: 0 over the front end's main menu, 1 over the in-game one.
    virtual void CreateDlg(int inGame);
    void HandleEvent(tEvent* e) override;

    // --- the pages ---
    void CreateDialogVideoTab(cDialog* page);
    void CreateDialogSoundTab(cDialog* page);
    void CreateDialogKeyboardTab(cDialog* page);
    void CreateDialogMouseTab(cDialog* page);
    void CreateDialogNetTab(cDialog* page);
    void CreateDialogGameplayTab(cDialog* page);

    // --- the Video page's list refills ---
    void ChangeComboAdapter(cComboBox* combo);
    void ChangeComboBithDepth(cComboBox* combo);
    void ChangeComboResolution(cComboBox* combo);
    void ChangeComboZBuff(cComboBox* combo);
    void ChangeComboTex(cComboBox* combo);
    void ChangeComboFilter(cComboBox* combo);
    // The Audio page's sound card list of the working driver.
    void ChangeComboCard(cComboBox* combo);

    // The page of an id among the dialog's six (also the Gameplay page in game), or null.
    cDialog* Page(int id) const;
    cTabControl2* Tabs() const { return m_tabs; }

    const tRenderAdapter* m_adapterInfo;
    const tRenderDisplay* m_modeGroup;
    int m_api;
    tDisplayConfig m_displayConfig;
    tSoundSettings m_soundSettings;
    int m_inGame;
    int m_answerAction;
    char m_detailText[128];
    int m_fxDragRirar;
    int m_weaponsDragRirar;
    int m_generalDragRirar;
    int m_sliderDragged;
    int m_musicStarted;
    // Set by the Video page's Accept when the display mode was changed.
    int m_modeChanged;
    // The music volume Cancel returns to: the music control writes every previewed volume into
    // the sound settings, so the stored value is kept here from the opening (or the first start
    // of the music from silence).
    int m_storedMusicGain;

private:
    // Each page's commands (true when the code was the page's), its Accept step and its
    // "Default Settings".
    bool HandleAudioCommand(int code);
    bool HandlePagesCommand(int code);
    void AcceptAudio(cDialog* page);
    void AcceptKeys(cDialog* page);
    void AcceptMouse(cDialog* page);
    void AcceptSettings(cDialog* page);
    void AcceptGameplay(cDialog* page);
    void DefaultAudio(cDialog* page);
    void DefaultKeys(cDialog* page);
    void DefaultMouse(cDialog* page);
    void DefaultSettings(cDialog* page);
    void DefaultGameplay(cDialog* page);
    // The Audio page's knob press and release: the changed volume's sample plays.
    void StartSampleDrag(const tEvent* e);
    void EndSampleDrag();

    // Video page: the commands, Accept (0 go on, 1 a box was opened: stop) and the defaults.
    bool HandleVideoCommand(int code);
    int AcceptVideo(cDialog* page);
    void DefaultVideo(cDialog* page);
    // The mode group the configuration selects (windowed wins over the depth).
    void PickModeGroup();
    void SetGammaSlidersEnabled(cWnd* where);

    void Accept();
    void Cancel();
    void Defaults();
    void OpenBox(const char* text, int answer);
    // The dialog that opened this one is closed and its host makes a new one.
    void RebuildParentMenu();

    cTabControl2* m_tabs;
    cDialog* m_pages[6];
    // Built in game too but outside the tab control's page list; deleted here then.
    cDialog* m_unlistedPage;
};
