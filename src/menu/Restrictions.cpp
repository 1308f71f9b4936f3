/*
 * Builds scrolled panels, texts and pictures for a dialog and looks up weapons by restriction bit.
 * A panel is made first and then given its check, sound and text looks, because the second step
 * works on the panel the first one returns. Skin pictures, sounds and colours are asked of the
 * dialog by number, so the same code follows whatever skin the dialog has.
 */
#include "menu/Restrictions.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "objects/GameData.h"
#include "render/Font.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/GeneralScroller2.h"
#include "ui/StaticText.h"

namespace
{
constexpr uint32_t kRestrictionPanelText = 0xFF989D69u;
// One empty image set stands in for the panel's background and for a check box picture the dialog
// does not have.
const tTexStruct kRestrictionNoImages = EmptyTexStruct();
} // namespace

cWndScroller* PrjAddStandardPanel(cDialog* dialog, float x, float y, float width, float height,
                                  int id, float step)
{
    GUARD("PrjAddStandardPanel");
    cWndScroller* panel = SNEW cWndScroller(dialog);
    panel->SetWnd(x, y, width, height, id);
    panel->SetImage(4, &kRestrictionNoImages, 1);
    panel->SetColor(0);
    panel->SetSound(2, dialog->GetSound(10));
    panel->SetScrollProperties(0, 1, 0, 5, 0, 0);
    panel->SetScrollerStyles(2, 0, 0xFF000000u);
    panel->SetScrollerButtons(0, 0, 14, 31, 0, 0, 21, 28);
    panel->SetEdges(5, 0);
    panel->SetStep(step);
    panel->SetListScrollerTex(dialog->GetTex(1), dialog->GetTex(2), dialog->GetTex(5),
                              dialog->GetTex(6), dialog->GetTex(3), dialog->GetTex(7), nullptr,
                              dialog->GetTex(4), dialog->GetTex(8));
    panel->SetDlgParent(dialog);
    const uint32_t c = dialog->GetColor(2, -1);
    panel->SetWndColor(c, c, c, c);
    panel->SetScrollerText(1, 0.6f, kRestrictionPanelText);
    dialog->AddChild(panel);
    return panel;
    UNGUARD;
}

void PrjDefineRestrictionLooks(cDialog* dialog, cWndScroller* panel, int checkStyle)
{
    GUARD("PrjDefineRestrictionLooks");
    const uint32_t c2 = dialog->GetColor(2, -1), c5 = dialog->GetColor(5, -1);
    const tTexStruct* box = dialog->GetTex(11);
    // Without texture 11 the checks get the empty set, so a null picture is not handed on. Three
    // of the last four colours are colour 2 and the fourth is colour 5.
    panel->DefineStandardCheck(18, 18, checkStyle, box ? box : &kRestrictionNoImages, 0, 1, 0.5f, 0,
                               kRestrictionPanelText, kRestrictionPanelText, kRestrictionPanelText,
                               kRestrictionPanelText, c2, c2, c2, c5);
    panel->DefineSoundCheck(2, dialog->GetSound(12));
    panel->DefineStandardText(1, 0.5f, kRestrictionPanelText);
    UNGUARD;
}

void PrjChangeCaption(cButton* button, const char* caption)
{
    if (!button)
        return;
    // The old text is freed before the new one is copied, so the caption passed in must not point
    // into the button's current text.
    UiFreeText(button->m_caption);
    button->m_caption = UiCopyText(caption);
}

float PrjTextWidth(cWnd* window, int font, float size, const char* text)
{
    cFont* f = window ? window->GetFont(font) : nullptr;
    if (!f)
        return 0.0f;
    // The size is written into the font itself and stays there after the call, so code that uses
    // this font next must set its own scale.
    f->m_fScaleX = f->m_fScaleY = size;
    return f->GetTextWidth(text);
}

cStaticText* PrjAddText(cDialog* dialog, int font, float size, uint32_t colour, float x, float y,
                        const char* text)
{
    GUARD("PrjAddText");
    cStaticText* t = SNEW cStaticText(dialog);
    t->SetText(font, size, 0);
    t->SetWndColor(colour, uint32_t(-1));
    t->Text(x, y, text);
    t->SetStandard();
    return t;
    UNGUARD;
}

cImage* PrjAddImage(cDialog* dialog, float x, float y, float width, float height, int tex)
{
    GUARD("PrjAddImage");
    cImage* image = SNEW cImage(dialog);
    image->SetWnd(x, y, width, height, -1);
    image->SetImage(0, dialog->GetTex(tex), 0);
    image->SetWndColor(0xFFFFFFFFu);
    image->SetDlgParent(dialog);
    dialog->AddChild(image);
    return image;
    UNGUARD;
}

int FindIndexForSelectedWeapon(const tRestrictions& block, int weaponMask, int n, int weaponClass)
{
    if (!g_gameData || n < 0)
        return -1;
    const int count = g_gameData->GetWeaponCount();
    for (int j = 0; j < count && j < kRestrictionBits; ++j)
    {
        const tGameWeapon* weapon = g_gameData->GetWeapon(j);
        // The count drops only for a weapon of the class whose bit is set, since n-- is reached
        // after the other tests pass. With n = 1 and weapons 3, 7 and 9 of the class, bits set for
        // 3 and 9, weapon 3 takes n to 0, 7 is passed over and 9 is returned.
        if (weapon && weapon->m_type == weaponClass && TestBit(block, weaponMask, j) && n-- == 0)
            return j;
    }
    return -1;
}
