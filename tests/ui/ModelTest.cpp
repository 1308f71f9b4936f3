// Random streams of real input (SDL motion, buttons and keys through the input object) on a
// dialog of buttons, side by side with a model of the window, dialog and button rules: after
// every UI frame the selection, every button's state and held flag, and the commands posted in
// that frame (8, own, 9; Enter's own command) must match.
#include "UiTestSupport.h"
#include "foundation/debug/Memory.h"
#include "ui/Button.h"
#include "ui/Dialog.h"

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

struct tModel
{
    std::vector<tModelButton> buttons;
    int selected = -1;
    std::vector<int> posted;

    int At(int x, int y) const
    {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (x >= buttons[i].x0 && x < buttons[i].x1 && y >= buttons[i].y0 && y < buttons[i].y1)
                return int(i);
        return -1;
    }
    void Unselect()
    {
        if (selected >= 0)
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
    std::vector<cButton*> buttons;
    for (int i = 0; i < 6; ++i)
    {
        const int x = 40 + (i % 3) * 200, y = 60 + (i / 3) * 200;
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
        ASSERT_EQ(d->m_selected, model.selected < 0 ? nullptr : buttons[size_t(model.selected)])
            << "step " << step;
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            ASSERT_EQ(buttons[i]->m_state, model.buttons[i].state)
                << "step " << step << " button " << i;
            ASSERT_EQ(buttons[i]->m_held, model.buttons[i].held)
                << "step " << step << " button " << i;
        }
    }
}
