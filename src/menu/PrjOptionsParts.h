#pragma once
// The options dialog's shared page parts: its title, labels, combo boxes, check boxes and
// sliders in the options look. Used by the page sources only.

#include <cstdint>

class cCheckButton;
class cComboBox;
class cDialog;
class cSlider2;
class cWnd;

inline constexpr uint32_t kOptionsTitleColour = 0xFFECE59B;
inline constexpr uint32_t kOptionsLabelColour = 0xFF989D69;

float OptionsTextWidth(cWnd* window, int font, float size, const char* text);
float OptionsTextHeight(cWnd* window, int font, float size);
// The page title, font 0 at 0.8, centred across the page at y 28.
void OptionsTitle(cDialog* page, const char* text);
// A label of font 1 at the size; align 0 left at x, 1 centred on x, 2 right edge at x.
void OptionsLabel(cDialog* page, float x, float y, float size, int align, const char* text);
// A row label right-aligned at x 120, centred on a row of the height.
void OptionsRowLabel(cDialog* page, float top, float height, const char* text);
// A combo box in the options look posting its list's command to the dialog.
// The list holds lines lines; a resolution-style list (scrolling) has its own margins and
// height limit.
cComboBox* OptionsCombo(cDialog* page, cDialog* dialog, float x, float y, float width, int id,
                        int command, const char* toolTip, int style, uint32_t listColour3,
                        int lines = 1, bool scrolling = false);
// A check box with its caption 30 units right of the box.
cCheckButton* OptionsCheck(cDialog* page, cDialog* dialog, float x, float y, int id, int command,
                           const char* toolTip, const char* caption);
// A vertical 0..100 slider of the length, its caption row at captionY below its top.
cSlider2* OptionsSlider(cDialog* page, cDialog* dialog, float x, float y, float length, int id,
                        int command, const char* toolTip, float captionY, uint32_t colour);
// Shows a value on a slider: the value (posting the command when it changes) and the knob.
void OptionsSetSlider(cSlider2* slider, int value);
// A control on a page by id, or null.
cWnd* OptionsFind(cWnd* page, int id);
