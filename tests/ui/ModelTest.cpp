// Random streams of real input (SDL motion, buttons and keys through the input object) on a
// dialog of buttons and a list box, side by side with a model of the window, dialog, button and
// list rules: after every UI frame the selection, every button's state and held flag, the list's
// cursor and selection, and the commands posted in that frame (8, own, 9; Enter's own command;
// the list's command, 11 and its second post on a change) must match.
#include "UiTestSupport.h"
#include "foundation/debug/Memory.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/ListBox.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace uitest;

namespace
{
struct tModelButton
{
    int x0, y0, x1, y1;
    int command;
    int state = 0;
    int held = 0;
};

// The list box of the model: rows of 20 pixels, all visible, its command 70.
struct tModelList
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int count = 0;
    int cursor = -1;
    int selected = -1;
    bool Inside(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    int Row(int y) const { return (y - y0) / 20; }
};
constexpr int kList = 100; // the list's number as the selected child

struct tModel
{
    std::vector<tModelButton> buttons;
    tModelList list;
    int selected = -1;
    std::vector<int> posted;

    // The list sees every event first; true when it consumed it.
    bool ListFirst(int type, int x, int y)
    {
        if (!list.Inside(x, y))
        {
            if (type == UI_EVENT_MOVE)
                list.cursor = -1;
            return false;
        }
        if (selected != kList)
        {
            Unselect();
            selected = kList;
        }
        if (type == UI_EVENT_MOVE)
        {
            list.cursor = std::min(list.Row(y), list.count);
            return true;
        }
        if (type == UI_EVENT_PRESS && list.Row(y) < list.count)
        {
            SelectRow(list.Row(y));
            posted.push_back(11);
            if (list.selected != before)
                posted.push_back(70);
            return true;
        }
        return false;
    }
    int before = -1;
    void SelectRow(int row)
    {
        before = list.selected;
        list.selected = list.cursor = row;
        posted.push_back(70);
    }

    int At(int x, int y) const
    {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (x >= buttons[i].x0 && x < buttons[i].x1 && y >= buttons[i].y0 && y < buttons[i].y1)
                return int(i);
        return -1;
    }
    void Unselect()
    {
        if (selected >= 0 && selected != kList)
        {
            buttons[size_t(selected)].held = 0;
            buttons[size_t(selected)].state = 0;
        }
    }
    // Returns whether the pointer entered the button with this event.
    bool Enter(int b)
    {
        if (selected == b)
            return false;
        Unselect();
        selected = b;
        buttons[size_t(b)].state = 1;
        return true;
    }
    void Move(int x, int y)
    {
        if (ListFirst(UI_EVENT_MOVE, x, y))
            return;
        const int b = At(x, y);
        if (b < 0)
        {
            Unselect();
            selected = -1;
            return;
        }
        if (!Enter(b))
            buttons[size_t(b)].state = 1;
    }
    void Press(int x, int y)
    {
        if (ListFirst(UI_EVENT_PRESS, x, y))
            return;
        const int b = At(x, y);
        if (b < 0)
            return;
        tModelButton& m = buttons[size_t(b)];
        if (!Enter(b))
            m.state = 2;
        if (!m.held)
        {
            m.held = 1;
            posted.push_back(8);
        }
    }
    void Release(int x, int y)
    {
        if (ListFirst(UI_EVENT_RELEASE, x, y))
            return;
        const int b = At(x, y);
        if (b < 0)
            return;
        tModelButton& m = buttons[size_t(b)];
        if (!Enter(b))
            m.state = 1;
        if (m.held)
        {
            m.held = 0;
            posted.push_back(m.command);
            posted.push_back(9);
        }
    }
    void EnterKey(bool down)
    {
        if (selected == kList)
        {
            if (down && list.cursor >= 0 && list.cursor < list.count)
            {
                SelectRow(list.cursor);
                if (list.selected != before)
                    posted.push_back(70);
            }
            return;
        }
        if (selected < 0)
            return;
        tModelButton& m = buttons[size_t(selected)];
        if (down)
        {
            m.held = 1;
            m.state = 2;
        }
        else
        {
            m.held = 0;
            m.state = 1;
            posted.push_back(m.command);
        }
    }
};

class Model : public UiFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start()); }
};
} // namespace

TEST_F(Model, RandomInputOnButtonsMatchesTheRules)
{
    const unsigned seed = 2024;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const char* kTraceName = "model";
    cDialog* d = SNEW cDialog(m_host);
    d->SetWnd(0, 0, 640, 480, -1);
    m_host->ExecuteDlg(d);
    tModel model;
    // The list first, so that it sees every event before the buttons.
    cListBox* list = SNEW cListBox(d);
    list->SetWnd(460, 20, 160, 400, 9);
    list->SetListColors(1, 0.5f, 0xFFFFFFFF, 0xFFFF00FF, 0xFF808080);
    list->SetScrollerCell(20);
    list->SetListScrollerTex(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
    list->SetCommand(70, UI_EVENT_COMMAND, d);
    d->AddChild(list);
    for (int i = 0; i < 8; ++i)
        list->AddItem("Alpha", 1, 0xFFFFFFFF);
    model.list.x0 = 460;
    model.list.y0 = 20;
    model.list.x1 = 620;
    model.list.y1 = 420;
    model.list.count = 8;
    std::vector<cButton*> buttons;
    for (int i = 0; i < 6; ++i)
    {
        const int x = 20 + (i % 3) * 140, y = 60 + (i / 3) * 200;
        cButton* b = SNEW cButton(d);
        b->SetWnd(float(x), float(y), 120, 80, i);
        b->SetStandard("", 0);
        b->SetCommand(100 + i, UI_EVENT_COMMAND, d);
        buttons.push_back(b);
        model.buttons.push_back(tModelButton{x, y, x + 120, y + 80, 100 + i});
    }
    std::uniform_int_distribution<int> what(0, 9), px(0, 639), py(0, 479);
    bool leftDown = false;
    int x = 0, y = 0;
    for (int step = 0; step < 600; ++step)
    {
        const int w = what(random);
        s_now += 200; // never a double click
        if (w < 5)
        {
            // Mostly near the buttons' edges, where the rules differ.
            x = px(random);
            y = py(random);
            PointerTo(x, y);
            model.Move(x, y);
        }
        else if (w < 8)
        {
            leftDown = !leftDown;
            Button(SDL_BUTTON_LEFT, leftDown);
            if (leftDown)
                model.Press(x, y);
            else
                model.Release(x, y);
        }
        else
        {
            // A tap: a key held across frames would repeat and queue up behind its release.
            Key(SDL_SCANCODE_RETURN, true);
            Key(SDL_SCANCODE_RETURN, false);
            model.EnterKey(true);
            model.EnterKey(false);
        }
        Pump();
        std::vector<int> posted;
        for (const tEvent& e : Commands())
            posted.push_back(e.command.code);
        ASSERT_EQ(posted, model.posted) << "step " << step;
        model.posted.clear();
        cWnd* const expected = model.selected == kList ? static_cast<cWnd*>(list)
                               : model.selected < 0    ? nullptr
                                                       : buttons[size_t(model.selected)];
        ASSERT_EQ(d->m_selected, expected) << "step " << step;
        ASSERT_EQ(list->GetSelectedItem(), model.list.selected) << "step " << step;
        ASSERT_EQ(list->m_cursor, model.list.cursor) << "step " << step;
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            ASSERT_EQ(buttons[i]->m_state, model.buttons[i].state)
                << "step " << step << " button " << i;
            ASSERT_EQ(buttons[i]->m_held, model.buttons[i].held)
                << "step " << step << " button " << i;
        }
    }
}
