#pragma once
// cChooseColor: the colour picker. A picture of the colour triangle "colortriangle64"; a left
// press inside it picks the colour of the pressed point, which the picker computes itself from
// six sub-triangles laid over the picture (the primaries at the corners, the secondaries at the
// edges' middles, white in the centre, blended linearly in each), stores, and announces with its
// command. The owner reads it with GetChoosenColor; its alpha is always 1.
//
// The triangles are taken from the picker's screen position and width when SetStandard runs and
// kept there: a picker in a dialog that moves afterwards picks at its old place. The picker holds
// exactly the shader reference its SetStandard took, and gives back only that one.

#include "ui/Button.h"

class cChooseColor : public cImage
{
public:
    explicit cChooseColor(cWnd* parent);
    ~cChooseColor() override;

    void HandleEvent(tEvent* e) override;
    // --- added virtual operation, after cImage's ---
    using cImage::SetStandard;
    // The triangle picture in a loading session, owner, tool tip, tint 0xFFFAFAFA, appended to
    // the parent; then the triangles from the screen position and width.
    virtual void SetStandard(const char* toolTip);

    void GetChoosenColor(float* colour) const;
    // The colour of the pick point inside one triangle (corners as x0, x1, x2, y0, y1, y2 and
    // their colours); 1 with red, green and blue written when the point lies in it or on its
    // edges, else 0.
    int TriangleColor(const float* corners, const float colours[3][4], float* colour) const;
    // The first triangle that holds a screen point gives its colour; its number, -1 for none.
    int Pick(float x, float y, float* colour);

    float m_chosen[4];
    float m_pickX, m_pickY;
    float m_triangles[6][6];
    float m_colours[6][3][4];
    int m_shader; // the slot SetStandard loaded, -1 none
    // The whole triangle's apex x, top and bottom y and half width per unit of height, for
    // passing over points well away from it; used only when the width is positive.
    float m_apexX, m_topY, m_bottomY, m_slope;

private:
    void BuildTriangles();
};
