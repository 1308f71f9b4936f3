#pragma once
// cTabControl2: the skinned tab strip of the option and multiplayer dialogs. It keeps the tab
// control's events, pages, data and colours, places its tabs with an offset of its own at the
// bottom (an offset of 1 puts them where the base class does), and draws the active tab of a
// horizontal strip from the middle and bottom rows of its pressed images, lifted into the page
// so that it merges with the page's frame. A vertical strip draws every tab with its own look.

#include "ui/TabControl.h"

class cTabControl2 : public cTabControl
{
public:
    explicit cTabControl2(cWnd* parent);
    ~cTabControl2() override;

    void Draw() override;

    // The gap between tabs (menu units), the lift of the active tab (pixels) and the offset of
    // the tabs' y (menu units). Before the first AddTabButton.
    void SetDistance(int distance, int lift, int offset);
    void AddTabButton(const char* caption);

    int m_tabOffset;

private:
    // The active tab of a horizontal strip: cells 3 to 8 of its pressed images, lifted.
    void DrawActiveTab(cWnd* tab);
};
