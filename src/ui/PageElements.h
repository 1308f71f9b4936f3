#pragma once
// What both scrolled panels build from a page file the same way: a text block's lines and a
// picture's cell table.
#include "ui/Wnd.h"

#include <string>

class cPageScript;
class cTextViewer;

// The lines of a "T" block into the viewer, up to the line beginning with '>'; false when the
// page ends first.
bool ReadPageTextBlock(cPageScript& page, cTextViewer* viewer);
// The cells of a page picture: the shader loaded into a slot (-1 without a shader manager) as the
// one cell of state 0, every other cell empty.
tTexStruct PagePictureCells(const std::string& shader, int textureSize, float width, float height);
