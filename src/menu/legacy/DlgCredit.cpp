/*
 * Rolls a text past in a window while stepping the music changes around it. CreateDlg builds the
 * text window and starts the clocks; after that each call of Update moves the text and advances
 * whichever fade is switched on. HandleEvent turns a release into a flag and a fresh m_nMusicTime,
 * which lets the closing fade run in Update. When that fade reports 2, Update posts 144 and
 * HandleEvent answers it by bringing the main menu back.
 */
#include "menu/legacy/DlgCredit.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/DlgHiddenMenu.h"
#include "platform/Time.h"
#include "sound/Music.h"
#include "sound/QVSoundInterface.h"
#include "ui/TextScrolling.h"

cDlgCredit::cDlgCredit(cWnd* parent)
    : cDialog(parent), m_nScrollTime(0), m_nScrollStep(0), m_bResumeMusic(0), m_bFadeMusic(0),
      m_nMusicTime(0), m_bFinal(0), m_nFinalSound(-1), m_pText(nullptr)
{
}

void cDlgCredit::CreateDlg(const char* textFile, int final)
{
    GUARD("cDlgCredit::CreateDlg");
    m_bFinal = final;
    SetWnd(0, 0, 640, 480, -1);
    SetColor(0);
    ExecuteDlg(this);
    cTextCredits* text = SNEW cTextCredits(this);
    m_pText = text;
    text->SetWnd(10, 0, 640, 460, -1);
    text->SetColors(1, 0.8f, 15);
    // A missing file leaves an empty window; the page still waits for a key.
    if (textFile)
        text->AddTextFromFile(textFile);
    text->m_textColor = 0xFFF9EFAC;
    text->m_shadowColor = 0xFF000000;
    const uint32_t c2 = GetColor(2, -1);
    text->SetWndColor(c2, c2, c2, c2);
    text->SetDlgParent(this);
    AddChild(text);
    m_nScrollTime = GetTickCount();
    m_bFadeMusic = 1;
    m_nMusicTime = GetTickCount();
    if (final)
    {
        m_nFinalSound = -1;
        if (g_soundInterface)
        {
            const int speaker = g_soundInterface->SpeakerNew("Sound\\Menu\\final.wav", 255, 0);
            // Play, Geti and Stop are given the number from SpeakerQuery, not the speaker itself;
            // -1 stands for no sound.
            m_nFinalSound = speaker >= 0 ? g_soundInterface->SpeakerQuery(speaker) : -1;
            if (m_nFinalSound >= 0)
                g_soundInterface->Play(m_nFinalSound);
        }
        // In the final form m_bFadeMusic drives FadeOutCredits instead of FadeOutMenu, so it stays
        // off until a release asks to leave.
        m_bFadeMusic = 0;
    }
    UNGUARD;
}

void cDlgCredit::Update()
{
    GUARD("cDlgCredit::Update");
    uint32_t now = GetTickCount();
    if (m_pText && now >= m_nScrollTime + 36)
    {
        // With a line height of 15, fifteen steps take the text from 0 to -15. The sixteenth turn
        // calls the text's own Update and puts it back at 0, so the offset stays within one line.
        if (float(m_nScrollStep) < m_pText->m_lineHeight)
        {
            ++m_nScrollStep;
            m_pText->SetPosition(m_pText->m_x, m_pText->m_y - 1.0f);
        }
        else
        {
            m_nScrollStep = 0;
            m_pText->Update();
            m_pText->SetPosition(m_pText->m_x, 0.0f);
        }
        m_nScrollTime = now;
    }
    now = GetTickCount();
    if (!m_bFinal)
    {
        if (m_bFadeMusic && now < m_nMusicTime + 1000)
        {
            if (FadeOutMenu() == 2)
            {
                // The leave fade waits for a release to set the time again.
                m_nMusicTime = 0;
                m_bFadeMusic = 0;
                m_bResumeMusic = 1;
            }
            else
                m_nMusicTime = now;
        }
        if (m_bResumeMusic && now < m_nMusicTime + 1000)
        {
            if (FadeOutMenuResume() == 2)
            {
                PostCommand(UI_EVENT_COMMAND, 144, this);
                return;
            }
            m_nMusicTime = now;
        }
        return;
    }
    if (m_nFinalSound != -1 && g_soundInterface)
    {
        int state = 0;
        g_soundInterface->Geti(m_nFinalSound, 6, &state);
        // Bit 0 is set while the sound plays. Once it clears the music starts, and setting
        // m_nFinalSound to -1 keeps the next Update from starting it again.
        if (!(state & 1))
        {
            StartMusic("Data\\Music\\credits.wav", 1);
            m_bFadeMusic = 0;
            m_nFinalSound = -1;
        }
    }
    if (m_bFadeMusic && now < m_nMusicTime + 1000)
    {
        if (FadeOutCredits() == 2)
        {
            PostCommand(UI_EVENT_COMMAND, 144, this);
            return;
        }
        m_nMusicTime = now;
    }
    UNGUARD;
}

void cDlgCredit::HandleEvent(tEvent* e)
{
    GUARD("cDlgCredit::HandleEvent");
    cDialog::HandleEvent(e);
    if (e->type == UI_EVENT_RELEASE)
    {
        if (!m_bFinal)
            m_bResumeMusic = 1;
        else
        {
            int state = 0;
            if (m_nFinalSound != -1 && g_soundInterface &&
                g_soundInterface->Geti(m_nFinalSound, 6, &state) && (state & 1))
                g_soundInterface->Stop(m_nFinalSound);
            m_nFinalSound = -1;
            m_bFadeMusic = 1;
        }
        m_nMusicTime = GetTickCount();
        ClearEvent(e);
        return;
    }
    if (e->type != UI_EVENT_COMMAND || e->command.code != 144)
        return;
    // The parent is read before the main menu is brought back, so the two posts need no field of
    // this page afterwards.
    cWnd* host = m_parent;
    LegacyBringBackMainMenu(this, false);
    PostCommand(UI_EVENT_COMMAND, 574, host);
    PostCommand(UI_EVENT_COMMAND, 571, host);
    ClearEvent(e);
    UNGUARD;
}
