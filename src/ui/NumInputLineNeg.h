#pragma once
// cNumInputLineNeg: the numeric entry whose value is shown as a negative number. Editing, keys,
// focus and data are the numeric line's: the owner gets the typed digits as a positive value and
// negates it itself. Only the look differs: a fixed "-" before the digits, the caret after the
// sign, and nothing but the box while disabled.

#include "ui/InputLine.h"

class cNumInputLineNeg : public cNumInputLine
{
public:
    explicit cNumInputLineNeg(cWnd* parent) : cNumInputLine(parent) {}
    ~cNumInputLineNeg() override;

    void Draw() override;

private:
    // "-" and the buffer; as long as the line's maximum length plus the sign, so a text of any
    // length fits without allocating per frame.
    char* m_shown = nullptr;
    int m_shownSize = 0;
};
