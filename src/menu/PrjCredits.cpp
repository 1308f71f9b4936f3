/*
 * Shows four picture quarters with the credits text scrolling over them. CreateDlg loads the
 * shaders and builds the children, Update moves the text window by small steps and lets the text
 * advance one line whenever a full line height has passed, and HandleEvent turns a release into a
 * command to itself that swaps the screen for a main menu.
 */
#include "menu/PrjCredits.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "menu/Menu.h"
#include "menu/PrjMainMenu.h"
#include "platform/Time.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/TextScrolling.h"

namespace
{
const char* const kCreditShaders[4] = {"credit1", "credit2", "credit3", "credit4"};
const float kCreditQuarters[4][2] = {{0, 0}, {320, 0}, {0, 240}, {320, 240}};
} // namespace

cPrjCredits::cPrjCredits(cWnd* parent)
    : cDialog(parent), m_text(nullptr), m_lastStep(0), m_offset(0.0f), m_step(1.0f)
{
}

// Gives back the shaders by the names CreateDlg loaded them under.
cPrjCredits::~cPrjCredits()
{
    GUARD("cPrjCredits::~cPrjCredits");
    if (shaderManager)
        for (const char* name : kCreditShaders)
            shaderManager->DeleteShaderByName(name);
    UNGUARD;
}

void cPrjCredits::CreateDlg(const char* fileName, int)
{
    GUARD("cPrjCredits::CreateDlg");
    // At 480 rows a step is 1 pixel, at 1080 rows 2.25, so the text crosses the screen in the same
    // time.
    m_step = float(UiScreenHeight()) * kCreditsStepPerPixelRow;

    tTexStruct tables[4];
    for (int i = 0; i < 4; ++i)
        tables[i] = EmptyTexStruct();
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        for (int i = 0; i < 4; ++i)
            tables[i].cell[0][0] = {shaderManager->LoadShader(kCreditShaders[i]), 256, 256.0f,
                                    256.0f};
        shaderManager->EndShadersLoad();
    }

    SetWnd(0, 0, 640, 480, -1);
    SetColor(0);
    ExecuteDlg(this);

    for (int i = 0; i < 4; ++i)
    {
        cImage* image = SNEW cImage(this);
        image->SetWnd(kCreditQuarters[i][0], kCreditQuarters[i][1], 320, 240, -1);
        image->SetImage(0, &tables[i], 0);
        image->SetWndColor(0xFFFFFFFFu);
        image->SetDlgParent(this);
        AddChild(image);
    }

    m_text = SNEW cTextCredits(this);
    m_text->SetWnd(0, 0, 640, 460, -1);
    m_text->AddTextFromFile(fileName);
    m_text->SetColor(1, 0.6f, 23.0f);
    m_text->m_textColor = 0xFFF9EFACu;
    m_text->m_shadowColor = 0xFF000000u;
    const uint32_t c = GetColor(2, -1);
    m_text->SetWndColor(c, c, c, c);
    m_text->SetDlgParent(this);
    AddChild(m_text);

    // Taken after loading, so load time does not count towards the first step.
    m_lastStep = GetTickCount();
    UNGUARD;
}

void cPrjCredits::Update()
{
    GUARD("cPrjCredits::Update");
    // Not the dialog's own Update: that would move the text's ring on every frame.
    // The pointer and the host's laser ray stay off the screen while the credits run.
    if (g_input)
    {
        g_input->m_mouseX = 9999;
        g_input->m_mouseY = 9999;
    }
    // The unsigned difference stays right when the tick count wraps round.
    if (!m_text || GetTickCount() - m_lastStep < kCreditsStepPeriod)
        return;
    const float lineHeight = m_text->m_lineHeight;
    // With a line height of 20 and a step of 1, twenty steps bring the offset to 20; the next one
    // takes the other branch, which leaves the offset at 1 and the window at -1 while the text
    // moves on a line.
    if (m_offset < lineHeight)
    {
        m_offset += m_step;
        m_text->SetPosition(m_text->m_x, m_text->m_y - m_step);
    }
    else
    {
        // A whole line has passed: the window goes back by it and the ring moves on one line.
        m_offset -= lineHeight;
        m_text->SetPosition(m_text->m_x, m_offset);
        m_offset += m_step;
        m_text->SetPosition(m_text->m_x, m_text->m_y - m_step);
        m_text->Update();
    }
    m_lastStep = GetTickCount();
    UNGUARD;
}

void cPrjCredits::HandleEvent(tEvent* e)
{
    GUARD("cPrjCredits::HandleEvent");
    cDialog::HandleEvent(e);
    // The release is answered with a posted command, so the closing runs when that command comes
    // back here.
    if (e->type == UI_EVENT_RELEASE)
    {
        PostCommand(UI_EVENT_COMMAND, kCreditsCmdEnd, this);
        ClearEvent(e);
        return;
    }
    if (e->type != UI_EVENT_COMMAND || e->command.code != kCreditsCmdEnd ||
        e->command.target != this)
        return;
    PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, this);
    cPrjMainMenu* menu = SNEW cPrjMainMenu(m_parent);
    menu->CreateDlg();
    // The host must know the new menu, or a settings change could not close it.
    if (cMenu* host = dynamic_cast<cMenu*>(static_cast<cWnd*>(m_parent)))
        host->m_mainMenuDialog = menu;
    ClearEvent(e);
    UNGUARD;
}
