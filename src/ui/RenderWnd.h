#pragma once
// cRenderWnd: one animated character model shown inside a rectangle of a dialog (the player
// model previews). It owns a model instance, loads a model script into it by name, starts a named
// animation framed in front of a fixed camera (the middle of the model's box at eye level, turned
// to face the viewer), and draws it into its own viewport with one directional light and no
// ambient light, then gives the renderer back its viewport and camera. The lights and the ambient
// stay as the preview left them.
//
// The animation time offset is kept per window, so two previews on one screen do not disturb
// each other. A window of no area (below one pixel after the cut to whole pixels) draws nothing
// and touches neither the viewport nor the camera. It takes no input.

#include "ui/Wnd.h"

class cModelData;

class cRenderWnd : public cWnd
{
public:
    explicit cRenderWnd(cWnd* parent);
    ~cRenderWnd() override;

    void Draw() override;

    void SetModel(const char* name);
    // Nothing for a null or empty name.
    void SetAnimation(const char* name);
    cModelData* GetModelData() const { return m_model; }

    cModelData* m_model;
    float m_fov;      // degrees
    float m_distance; // in front of the camera
    float m_timeOffset;
    // (display-mode height x 4) / (display-mode width x 3) as the last Draw found it; nothing
    // else uses it.
    float m_ratio;
};
