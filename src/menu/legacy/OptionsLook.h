#pragma once
// The looks the options box's pages share: the page's tool tip and title, labels, the standard
// combo, check box and slider. Every widget is appended to the page with the options box as the
// target of its command. Main thread only.

#include <cstdint>

class cCheckButton;
class cComboBox;
class cDialog;
class cSlider;
class cStaticText;
class cWnd;

cStaticText* LegacyOptionsLabel(cDialog* page, float x, float y, const char* text,
                                float size = 0.8f);
// A combo of the given lines and list command; style 1 is the narrow look of the depth and
// filter combos. A maximum list height of 0 reaches down to the screen's bottom.
cComboBox* LegacyOptionsCombo(cDialog* page, cDialog* target, float x, float y, float w, int id,
                              int code, const char* toolTip, int lines, int style,
                              float maxHeight = 0);
// A 16 x 16 check box, checked as given before its command is set, so that making it posts
// nothing.
cCheckButton* LegacyOptionsCheck(cDialog* page, cDialog* target, float x, float y, int id,
                                 int code, const char* caption, const char* toolTip, int checked);
// A 0..100 slider of height 12 showing the value, which is set without posting.
cSlider* LegacyOptionsSlider(cDialog* page, cDialog* target, float x, float y, float w, int id,
                             int code, const char* toolTip, int value);
// Empties a combo and fits its list to the number of lines.
void LegacyOptionsClearCombo(cComboBox* combo, int lines);
// Greys a widget out (state 3, which needs the style's disabled bit) or gives it back.
void LegacyOptionsEnable(cWnd* window, int enabled);
