#pragma once
// cOptions: the older set's options box. One dialog with a tab control of seven pages (Video,
// Audio, Keys, Mouse, Settings, Gameplay, Skin; no Gameplay in game) over "Default Settings",
// "Accept" and "Cancel". It edits copies of the render interface's display configuration and of
// the sound settings, previews gamma, contrast and brightness live, and on Accept applies the
// pages in tab order, switching the display mode when one of the mode's values changed.
//
// After a display-mode or skin change Accept closes the opener too and asks the root window to
// re-create it (548 front-end main menu, 549 briefing, 550 in-game menu). A failed mode or a
// corrected configuration shows a message box and stops the walk: nothing after it is applied
// and the profile is not saved. Main thread only.

#include "render/RenderInterface.h"
#include "sound/QVSoundInterface.h"
#include "ui/Dialog.h"

class cComboBox;
struct tEvent;
class cTabControl;

class cOptions : public cDialog
{
public:
    static constexpr int kId = 900;
    static constexpr int kTabsId = 1013;
    // Pages.
    static constexpr int kVideoId = 901;
    static constexpr int kAudioId = 902;
    static constexpr int kKeysId = 903;
    static constexpr int kSettingsId = 904;
    static constexpr int kGameplayId = 905;
    static constexpr int kMouseId = 909;
    static constexpr int kSkinId = 1097;
    // Video page.
    static constexpr int kAdapterId = 1002;
    static constexpr int kDepthId = 1003;
    static constexpr int kResolutionId = 1004;
    static constexpr int kWindowedId = 1005;
    static constexpr int kZBufferId = 1006;
    static constexpr int kTextureId = 1037;
    static constexpr int kFilterId = 1113;
    static constexpr int kTripleId = 1114;
    static constexpr int kGammaId = 1139;
    static constexpr int kContrastId = 1140;
    static constexpr int kBrightnessId = 1141;
    // Audio page.
    static constexpr int kDriverId = 1010;
    static constexpr int kCardId = 1011;
    static constexpr int kGeneralId = 1014;
    static constexpr int kMusicId = 1015;
    static constexpr int kWeaponsId = 1181;
    static constexpr int kFxId = 1182;
    // Skin page.
    static constexpr int kSkinComboId = 1087;
    static constexpr int kFontComboId = 1112;
    static constexpr int kStaticBackgroundId = 1098;
    // Keys, Mouse, Settings and Gameplay pages.
    static constexpr int kAlwaysRunId = 1194;
    static constexpr int kKeyListId = 1077;
    static constexpr int kInvertButtonsId = 1149;
    static constexpr int kInvertAxisId = 1073;
    static constexpr int kSensitivityXId = 1075;
    static constexpr int kSensitivityYId = 1076;
    static constexpr int kHighQualityId = 1160;
    static constexpr int kDetailId = 1166;
    static constexpr int kDetailTextId = 1167;
    static constexpr int kLightmapId = 1162;
    static constexpr int kSkyId = 1163;
    static constexpr int kUnitsId = 1164;
    static constexpr int kDynamicLightsId = 1179;
    static constexpr int kDetailTexturesId = 1180;
    static constexpr int kAimingId = 1176;
    static constexpr int kPainId = 1177;
    static constexpr int kDamageId = 1178;

    // What the pending child is, read when a child closes with yes.
    enum
    {
        kPendingNone = 0,
        kPendingPassword = 1,
        kPendingModeFailed = 2,
        kPendingSettingsFailed = 5,
    };

    explicit cOptions(cWnd* parent);
    ~cOptions() override;

    void HandleEvent(tEvent* e) override;
    void DestroyDlg() override;
    using cDialog::CreateDlg;
    // --- added virtual operation: the box, in its in-game form when inGame is nonzero ---
    virtual void CreateDlg(int inGame);

    void CreateDialogVideoTab(cDialog* page);
    void CreateDialogSoundTab(cDialog* page);
    void CreateDialogSkinTab(cDialog* page);
    void CreateDialogKeyboardTab(cDialog* page);
    void CreateDialogMouseTab(cDialog* page);
    void CreateDialogNetTab(cDialog* page);
    void CreateDialogGameplayTab(cDialog* page);

    // The refills: each clears the combo, fits its list, adds the items and selects one through
    // the list, which posts the combo's command.
    void ChangeComboAdapter(cComboBox* combo);
    void ChangeComboBithDepth(cComboBox* combo);
    void ChangeComboResolution(cComboBox* combo);
    void ChangeComboZBuff(cComboBox* combo);
    void ChangeComboTex(cComboBox* combo);
    void ChangeComboCard(cComboBox* combo);
    // Cell 0 of the sample tables becomes font 0..4's two samples; other values change nothing.
    void SetFontSample(int font);

    // A page by its id along the tab control's page chain; null when it is not built.
    cDialog* Page(int id) const;
    // A child of a page; null when the page or the child is missing.
    cWnd* PageChild(int page, int id) const;

    // The display-mode switch. The game's is the render interface's reset on the main window;
    // the tests, whose renderer is a recorder that cannot be re-created, put their own here.
    static int (*s_resetRender)(int api, const tDisplayConfig* config);

    // --- fields, in order ---
    const tRenderAdapter* m_adapter;
    const tRenderDisplay* m_modeList;
    const int32_t* m_mode; // width, height, refresh of the chosen entry
    int m_api;
    tDisplayConfig m_config;
    tDisplayConfig m_configCopy;
    tSoundSettings m_soundSaved;
    tSoundSettings m_sound;
    tTexStruct m_sampleA, m_sampleB;
    int m_sampleShaders[10];
    int m_inGame;
    int m_pending;
    char m_detailText[64];
    int m_sliderDown[3];
    int m_tracking;
    int m_musicFlag;

private:
    // The Video page's part of Accept; sets *modeChanged on a switch and *failed on a failure.
    void ApplyVideo(int* modeChanged, int* failed);
    void VideoDefaults();
    // 502: the chosen adapter's sliders, windowed box, depths and filters.
    void AdapterChosen();
    void DepthChosen();
    void ChooseModeList();
    void RefillFilter(cComboBox* combo);
    // The volume previews: a press over the weapons, effects or general slider remembers its
    // value; the release after it plays the first changed one's window sound.
    void RememberVolume(const tEvent* e);
    void PreviewVolume();
    void AudioCommand(int code, cWnd* root);
    void ApplyAudio(cWnd* root);
    void AudioDefaults();
    void SkinCommand(int code);
    void ApplySkin(cWnd* root, int* modeChanged);
    void SkinDefaults();
    void ReleaseSamples();
    // The Keys, Mouse, Settings and Gameplay pages.
    void PagesCommand(int code);
    void ApplyPage(int id);
    void PageDefaults(int id);
    void ApplyKeys();
    void KeysDefaults();
};

// The characters' level of detail 0..5 as the Settings page names it; null outside.
const char* LegacyDetailText(int level);
// The adapter's filter level: 3 trilinear, 2 bilinear, 1 point, 0 none.
int LegacyFilterLevel(const tRenderCaps& caps);
