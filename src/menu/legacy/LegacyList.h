#pragma once
// The list box the set's boxes share (the profile lists, the library): nine-sliced on the host's
// default table, transparent, lines of 15 units in font 1 at 0.8, the skin's scroll bar
// pictures, the dialog as owner and skin colour 2 in all four states, added to the dialog.

class cDialog;
class cListBox;

cListBox* LegacyListBox(cDialog* dialog, float x, float y, float w, float h, int id,
                        int horizontalBar, float horizontalHeight, const float textMargins[4]);
