// The equipment box's companions on the test host: the weapon details window and the skill
// sheet, opened beside a box over a page as the box opens them: their places, texts and
// pictures, the box kept topmost, "Close" and Escape telling the box (remembered place back to
// the start), 558 reporting where the window was left, the pictures' shaders given back, and
// each side forgetting the other when one goes first.
#include "LegacySupport.h"
#include "foundation/file/FileManager.h"
#include "menu/legacy/DlgArmsDetails.h"
#include "menu/legacy/DlgEquipAgent.h"
#include "menu/legacy/DlgFullStats.h"
#include "render/Font.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/Scroller.h"
#include "ui/StaticText.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace legacytest;

namespace
{
class Companions : public LegacyFixture
{
protected:
    void SetUp() override
    {
        StartAt(640, 480);
        const std::string dir = m_dir.File("texts");
        mkdir(dir.c_str(), 0755);
        mkdir((dir + "/Script").c_str(), 0755);
        std::ofstream(dir + "/Script/m4.txt") << "Gas operated carbine.\nMagazine of 30.\n";
        m_files->AddHomeDirectory(dir.c_str());
        LoadGameData("DefineWeapon()\nSet(\"name\", \"Harbour carbine\")\nSet(\"type\", \"11\")\n"
                     "Set(\"id\", \"1\")\nSet(\"shaderWeapon1\", \"uitest_face0\")\n"
                     "Set(\"shaderWeapon2\", \"uitest_face1\")\nSet(\"shaderWeapon3\", "
                     "\"uitest_face2\")\nSet(\"details\", \"Script\\\\m4.txt\")\n");
        g_detailsOpen = 1;
        g_detailsPos[0] = 354.0f;
        g_detailsPos[1] = 10.0f;
        g_statsPos[0] = 354.0f;
        g_statsPos[1] = 10.0f;
        const char* kTraceName = "Companions";
        m_page = OpenRecording();
        m_box = SNEW cDlgEquipAgent(m_page);
        m_box->SetWnd(0, 10, 345, 461, 1022);
        m_host->ExecuteDlg(m_box);
    }
    cDlgArmsDetails* OpenDetails(int weapon)
    {
        const char* kTraceName = "Companions::OpenDetails";
        cDlgArmsDetails* d = SNEW cDlgArmsDetails(m_page);
        d->CreateDlg(m_box, weapon, g_detailsPos[0], g_detailsPos[1]);
        m_box->m_detailsWnd = d;
        return d;
    }
    template <class T> static std::vector<T*> Of(const cWnd* w, int type)
    {
        std::vector<T*> out;
        for (cWnd* c = w->m_firstChild; c; c = c->m_nextSibling)
            if (c->m_type == type)
                out.push_back(static_cast<T*>(c));
        return out;
    }
    cRecordingDialog* m_page = nullptr;
    cDlgEquipAgent* m_box = nullptr;
};
} // namespace

// The details window: beside the box at the remembered place, the box raised again; the title
// centred, three pictures of the weapon, its text; "Close" tells the box and closes; a new
// window for another weapon after 558 opens where the last one was left.
TEST_F(Companions, DetailsWindow)
{
    for (const char* name : {"uitest_face0", "uitest_face1", "uitest_face2"})
        ASSERT_EQ(m_shaders->GetShaderIndex(name), -1) << name;
    cDlgArmsDetails* d = OpenDetails(0);
    EXPECT_EQ(m_host->DialogAt(m_host->GetOpenCount() - 1), m_box);
    EXPECT_EQ(d->m_parent, m_page);
    EXPECT_EQ(d->m_x, 354.0f);
    EXPECT_EQ(d->m_width, 273.0f);
    std::vector<cStaticText*> texts = Of<cStaticText>(d, WND_STATICTEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0]->GetText(), "Harbour carbine");
    cFont* font = d->GetFont(0);
    font->m_fScaleX = font->m_fScaleY = 0.5f;
    EXPECT_NEAR(texts[0]->m_x, (273.0f - font->GetTextWidth("Harbour carbine")) * 0.5f, 1e-3f);
    std::vector<cImage*> pictures;
    for (cImage* i : Of<cImage>(d, WND_IMAGE))
        if (i->m_width == 80.0f)
            pictures.push_back(i);
    ASSERT_EQ(pictures.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(pictures[size_t(k)]->m_x, 10.0f + 80.0f * float(k));
        EXPECT_EQ(pictures[size_t(k)]->m_tex.cell[0][0].shader,
                  m_shaders->GetShaderIndex(("uitest_face" + std::to_string(k)).c_str()));
        EXPECT_GE(pictures[size_t(k)]->m_tex.cell[0][0].shader, 0);
    }
    std::vector<cTextViewer*> viewers = Of<cTextViewer>(d, WND_TEXTVIEWER);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_STREQ(viewers[0]->GetLine(0), "Gas operated carbine.");
    EXPECT_STREQ(viewers[0]->GetLine(1), "Magazine of 30.");

    // Moved by the player, then replaced by the box (558): the place is kept.
    d->SetPosition(360.0f, 15.0f);
    Commands();
    // The box is topmost, so it takes the 558 and hands it on, as it does with every command
    // it leaves.
    cWnd::PostCommand(UI_EVENT_COMMAND, 558, d);
    Deliver();
    Deliver();
    EXPECT_EQ(g_detailsPos[0], 360.0f);
    EXPECT_EQ(g_detailsPos[1], 15.0f);
    EXPECT_EQ(m_box->m_detailsWnd, nullptr); // the window went
    for (const char* name : {"uitest_face0", "uitest_face1", "uitest_face2"})
        EXPECT_EQ(m_shaders->GetShaderIndex(name), -1) << name;
    d = OpenDetails(0);
    EXPECT_EQ(d->m_x, 360.0f);
    EXPECT_EQ(d->m_y, 15.0f);

    // "Close" on the window: raised by the click, it tells the box and goes.
    cButton* close = Of<cButton>(d, WND_BUTTON)[0];
    EXPECT_EQ(d->m_focus, close);
    int x, y;
    CentreOf(close, &x, &y);
    Click(x, y);
    Deliver();
    EXPECT_EQ(g_detailsOpen, 0);
    EXPECT_EQ(g_detailsPos[0], 354.0f);
    EXPECT_EQ(g_detailsPos[1], 10.0f);
    EXPECT_EQ(m_box->m_detailsWnd, nullptr);
    EXPECT_EQ(m_host->GetOpenCount(), 2);

    // A weapon outside the data: an empty window, nothing to give back.
    d = OpenDetails(7);
    EXPECT_EQ(d->m_weapon, -1);
    EXPECT_STREQ(Of<cStaticText>(d, WND_STATICTEXT)[0]->GetText(), "");
    // The box going first: the window forgets it and still closes on Escape.
    cWnd::PostCommand(UI_EVENT_COMMAND, UI_CMD_CLOSE, m_box);
    Deliver();
    EXPECT_EQ(d->m_equipBox, nullptr);
    EXPECT_EQ(m_host->DialogAt(m_host->GetOpenCount() - 1), d);
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(m_host->GetOpenCount(), 1);
}

// The skill sheet: the nine names and values, the title centred, the box kept topmost; Escape
// acts as "Close": the box forgets it and its place returns to the start.
TEST_F(Companions, SkillSheet)
{
    const char* kTraceName = "Companions";
    g_statsOpen = 1;
    g_statsPos[0] = 300.0f;
    cDlgFullStats* s = SNEW cDlgFullStats(m_page);
    s->CreateDlg(m_box, g_statsPos[0], g_statsPos[1]);
    m_box->m_statsWnd = s;
    EXPECT_EQ(m_host->DialogAt(m_host->GetOpenCount() - 1), m_box);
    EXPECT_EQ(s->m_modal, 0);
    EXPECT_EQ(s->m_stayOnTop, 1);
    EXPECT_EQ(s->m_x, 300.0f);
    std::vector<cStaticText*> texts = Of<cStaticText>(s, WND_STATICTEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_STREQ(texts[0]->GetText(), "Full Stats");
    EXPECT_STREQ(texts[1]->GetText(), "Hand Combat:\nAssault:\nSniper:\nGrenade:\nStrength:\n"
                                      "Mechanical:\nCrowd control:\nReaction time:\nSelf-control:");
    EXPECT_STREQ(texts[2]->GetText(), "51\n82\n45\n77\n60\n30\n80\n95\n67");
    EXPECT_EQ(texts[1]->m_x, 40.0f);
    EXPECT_EQ(texts[2]->m_x, 200.0f);
    EXPECT_EQ(texts[2]->m_y, 100.0f);
    // Raise the sheet with a click on its free area, then Escape.
    Click(500, 300);
    EXPECT_EQ(m_host->DialogAt(m_host->GetOpenCount() - 1), s);
    Tap(SDL_SCANCODE_ESCAPE);
    Deliver();
    EXPECT_EQ(g_statsOpen, 0);
    EXPECT_EQ(g_statsPos[0], 354.0f);
    EXPECT_EQ(m_box->m_statsWnd, nullptr);
    EXPECT_EQ(m_host->GetOpenCount(), 2);
}
