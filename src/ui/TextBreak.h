#pragma once
// The toolkit's own text measures that the font leaves out.
//
// Breaking a text into lines: a piece is as wide as the font draws
// it, each glyph's advance with the letter spacing after it (the sum GetTextWidth gives and the
// pen of the font's Text moves by). The font's own Check leaves the spacing out, so pieces it
// passes as fitting are drawn wider than their box; every wrapping text of the menus breaks here
// instead, and the layout check measures the result with the same sum.
//
// Reads the font's current scales (callers set them first, as for drawing); changes nothing.

class cFont;

// Where the text must be broken so that its part is drawn no wider than width pixels: 1 when it
// all fits (position = its length), else 0 with position at the last space before the overflow,
// or, without such a space, at the first character that does not fit (0 when not even the first
// does). partWidth: the drawn width of the part before position, bit for bit GetTextWidth's.
int UiBreakText(const cFont* font, const char* text, float width, int* position,
                float* partWidth = nullptr);

// How far the text's first letter is drawn left of the pen: a letter with a hook below the line
// (a "J") starts before it, over whatever lies there. 0 for a text that starts with a letter
// drawn from the pen on.
float UiTextOverhang(const cFont* font, const char* text);
