/*
 * Builds the map control, gives it a level and turns scrolling, zooming and floor changes into the
 * view that Draw shows. The window needs its size before SetMapArea, and SetMapArea and
 * SetControlsColor come before the scroll bars and tool pictures, which read thickness, margins
 * and colour while they are made. The view is a centre and two half extents in fractions of the
 * map, the extents divided by m_zoom on use; ChangeScrollars turns it into scroll values and
 * HandleEvent turns those back into a centre. The tool buttons send codes 95 to 98 to the control
 * itself, so zoom and floor change in HandleEvent, which passes pointer events on to
 * PressOrRelease.
 */
#include "menu/legacy/Map.h"

#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "menu/legacy/Legacy.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "ui/Button.h"
#include "ui/ScrollBar.h"
#include "ui/StaticText.h"
#include "world/LevelMap.h"
#include "world/bsp/BspTree.h"

#include <cstdio>

namespace
{
// The same names that SetStandardTool loads, six icons and nine tool bar pieces, each once. The
// destructor gives back one reference for each entry, so a shader added to one place must be added
// to the other or its count drifts.
const char* const kToolShaders[15] = {"zoomicon",
                                      "planeicon",
                                      "inactivealphaarrowup",
                                      "alphaarrowup",
                                      "inactivealphaarrowdown",
                                      "alphaarrowdown",
                                      "toolbar_0",
                                      "toolbar_1",
                                      "toolbar_2",
                                      "toolbar_3",
                                      "toolbar_4",
                                      "toolbar_5",
                                      "toolbar_6",
                                      "toolbar_7",
                                      "toolbar_8"};

// The tree of a map file: freed and deleted when the last control showing it lets go.
void FreeTree(cBspTree* tree)
{
    // The deleter of the shared handle made in SetMap (name). It runs once, whichever control
    // holds the last handle, and also when SetMap gives up on a file after creating the tree.
    GUARD("FreeTree");
    tree->Free();
    SDELETE(tree);
    UNGUARD;
}

// Takes the pointer by reference, so the caller's field is null afterwards and a setter may be
// called again to replace its control. A null child is left alone, which lets the setters call
// this before anything was made.
template <class T> void DeleteChild(cWnd* parent, T*& child)
{
    const char* kTraceName = "cMap::DeleteChild";
    if (!child)
        return;
    // The parent has to forget the child before it is deleted, or its child list would keep a
    // pointer to freed memory.
    parent->RemoveChild(child);
    SDELETE(child);
    child = nullptr;
}
} // namespace

// A centre of 0.5 with half extents of 0.5 covers the whole map at zoom 1. The value -1 stands for
// no agent, no escape zone and no shader, and the code tests for it before using such a field. The
// map area stays empty until SetMapArea.
cMap::cMap(cWnd* parent)
    : cWnd(parent), m_dragIconWidth(0.0f), m_dragIconHeight(0.0f), m_centerX(0.5f), m_centerY(0.5f),
      m_halfWidth(0.5f), m_halfHeight(0.5f), m_zoom(1.0f), m_zoomStep(1.0f), m_zoomMin(1.0f),
      m_zoomMax(10.0f), m_areaWidth(0.0f), m_areaHeight(0.0f), m_rightMargin(0.0f),
      m_bottomMargin(0.0f), m_scrollSize(0.0f), m_hScroll(nullptr), m_vScroll(nullptr),
      m_toolBar(nullptr), m_zoomIcon(nullptr), m_floorIcon(nullptr), m_zoomIn(nullptr),
      m_zoomOut(nullptr), m_floorUp(nullptr), m_floorDown(nullptr), m_agentsLabel(nullptr),
      m_floorLabel(nullptr), m_zoomLabel(nullptr), m_draggedAgent(-1), m_selectedAgent(-1),
      m_floor(0), m_agents(16, 16), m_mode(0), m_inAgentPlace(0), m_inNamedPoint(0),
      m_inEscapeZone(0), m_placeX(0.0f), m_placeY(0.0f), m_escapeZone(-1), m_maxAgents(0),
      m_grabX(0.0f), m_grabY(0.0f), m_controlsColor(0), m_pointName{}, m_infoShader(-1),
      m_spawnShader(-1), m_toolBarTex(EmptyTexStruct()), m_zoomTex(EmptyTexStruct()),
      m_floorTex(EmptyTexStruct()), m_upTex(EmptyTexStruct()), m_downTex(EmptyTexStruct()),
      m_borrowedLevel(0)
{
}

cMap::~cMap()
{
    GUARD("cMap::~cMap");
    // Only the references SetStandardTool took.
    if (m_toolBar && shaderManager)
        for (const char* name : kToolShaders)
        {
            // Looked up by name because the slots are kept only inside the texture tables; a
            // negative index means the shader is not there and nothing is given back.
            const int slot = shaderManager->GetShaderIndex(name);
            if (slot >= 0)
                shaderManager->DeleteShader(slot);
        }
    // The point marks: each level taken (own or shared) took one reference of each, given back
    // here, so that the planning page opened again and again leaves the shader counts as they
    // were.
    if (shaderManager)
        for (int slot : {m_spawnShader, m_infoShader})
            if (slot >= 0)
                shaderManager->DeleteShader(slot);
    cWnd* children[12] = {m_hScroll,   m_vScroll,     m_toolBar,    m_zoomIcon,
                          m_floorIcon, m_zoomIn,      m_zoomOut,    m_floorUp,
                          m_floorDown, m_agentsLabel, m_floorLabel, m_zoomLabel};
    // The array holds copies of the fields as cWnd pointers, so one loop serves every kind of
    // child and the virtual destructor picks the right one. The fields themselves are not cleared,
    // which is fine only because the object is going away.
    for (cWnd*& child : children)
        DeleteChild(this, child);
    m_level.reset();
    UNGUARD;
}

void cMap::SetControlsColor(uint32_t colour)
{
    // Only stored here: controls take the colour when they are created, so a later change does not
    // reach the ones that already exist.
    m_controlsColor = colour;
}

void cMap::SetMapArea(float thickness, float rightMargin, float bottomMargin)
{
    // The thickness is kept unscaled and multiplied by the interface scale where it is used, while
    // the margins are stored already scaled. With a width of 940, a horizontal scale of 2, a right
    // margin of 40 and a thickness of 16, the map area is 940 - 80 - 32 = 828 wide.
    m_scrollSize = thickness;
    m_rightMargin = rightMargin * g_uiScaleX;
    m_bottomMargin = bottomMargin * g_uiScaleY;
    m_areaWidth = m_width - m_rightMargin - g_uiScaleX * thickness;
    m_areaHeight = m_height - m_bottomMargin - g_uiScaleY * thickness;
}

void cMap::SetZoom(float step, float minimum, float maximum)
{
    GUARD("cMap::SetZoom");
    m_zoomStep = step;
    m_zoomMin = minimum;
    m_zoomMax = maximum;
    m_zoom = 1.0f;
    // The label is made on the first call only; later calls change the limits, put the zoom back
    // to 1 and write the text again.
    if (!m_zoomLabel)
    {
        m_zoomLabel = SNEW cStaticText(this);
        m_zoomLabel->SetText(1, 0.8f, 0);
        m_zoomLabel->SetWndColor(0xFFFAFAFA, uint32_t(-1));
        AddChild(m_zoomLabel);
    }
    char text[64];
    // The factor is shown without decimals, so with a step of 1.5 the zooms 1.5 and 2.25 both read
    // as 2.
    snprintf(text, sizeof text, "Zoom factor %.0f", double(m_zoom));
    m_zoomLabel->Text(10, 10, text);
    UNGUARD;
}

void cMap::MakeScrollBar(cScrollBar*& bar, int horizontal, uint32_t colour, float arrowWidth,
                         float arrowHeight, int arrowStyle, const tTexStruct* downOrRight,
                         const tTexStruct* upOrLeft, float thumbWidth, float thumbHeight,
                         int thumbStyle, const tTexStruct* thumb)
{
    GUARD("cMap::MakeScrollBar");
    // Replaces an earlier bar, so a page may set its scroll bars more than once. The bar field is
    // passed by reference and serves for both directions.
    DeleteChild(this, bar);
    bar = SNEW cScrollBar(this);
    const float t = m_scrollSize;
    if (horizontal)
    {
        // The bar is four pixels thicker than the scaled thickness, and its length leaves out the
        // same amount, so that it ends before the corner where the other bar runs. The vertical
        // bar does the same with its height.
        const float h = g_uiScaleY * t + 4.0f;
        bar->SetPosition(0.0f, m_height - h);
        bar->SetSize(m_width - h - m_rightMargin, h);
    }
    else
    {
        const float w = g_uiScaleX * t + 4.0f;
        bar->SetPosition(m_width - w, 0.0f);
        bar->SetSize(w, m_height - w - m_bottomMargin);
    }
    bar->SetColor(colour);
    // The range and value that match the view are written by ChangeScrollars, which needs a level,
    // so the page calls it once the bars and the level are there.
    bar->SetScroll(0, 0, horizontal);
    bar->m_step = 1;
    // The page step mixes pixels with the unscaled thickness, as the set always had it.
    bar->m_pageStep =
        horizontal ? int(m_width - t - m_rightMargin) : int(m_height - t - m_bottomMargin);
    bar->SetScrollDown(arrowWidth, arrowHeight, arrowStyle, downOrRight);
    bar->SetScrollUp(arrowWidth, arrowHeight, arrowStyle, upOrLeft);
    bar->SetScrollSlider(thumbWidth, thumbHeight, thumbStyle, thumb);
    bar->SetWndColor(m_controlsColor, m_controlsColor, m_controlsColor, m_controlsColor);
    AddChild(bar);
    UNGUARD;
}

void cMap::SetHorizScroll(uint32_t colour, float arrowWidth, float arrowHeight, int arrowStyle,
                          const tTexStruct* downOrRight, const tTexStruct* upOrLeft,
                          float thumbWidth, float thumbHeight, int thumbStyle,
                          const tTexStruct* thumb)
{
    MakeScrollBar(m_hScroll, 1, colour, arrowWidth, arrowHeight, arrowStyle, downOrRight, upOrLeft,
                  thumbWidth, thumbHeight, thumbStyle, thumb);
}

void cMap::SetVertScroll(uint32_t colour, float arrowWidth, float arrowHeight, int arrowStyle,
                         const tTexStruct* downOrRight, const tTexStruct* upOrLeft,
                         float thumbWidth, float thumbHeight, int thumbStyle,
                         const tTexStruct* thumb)
{
    MakeScrollBar(m_vScroll, 0, colour, arrowWidth, arrowHeight, arrowStyle, downOrRight, upOrLeft,
                  thumbWidth, thumbHeight, thumbStyle, thumb);
}

cImage* cMap::MakePicture(float x, float y, float w, float h, const tTexStruct* table,
                          const char* toolTip)
{
    // Shared by the three picture setters. The new picture belongs to this control as its child,
    // and the setter keeps the returned pointer so that Draw and the destructor can reach it.
    GUARD("cMap::MakePicture");
    cImage* image = SNEW cImage(this);
    image->SetWnd(x, y, w, h, -1);
    image->SetImage(0, table, 1);
    image->SetToolTipText(toolTip);
    image->SetWndColor(m_controlsColor);
    AddChild(image);
    return image;
    UNGUARD;
}

cButton* cMap::MakeButton(float x, float y, float w, float h, int style, const tTexStruct* table,
                          const char* toolTip, int code)
{
    GUARD("cMap::MakeButton");
    cButton* button = SNEW cButton(this);
    button->SetWnd(x, y, w, h, -1);
    button->SetImage(style, table, 1);
    button->SetToolTipText(toolTip);
    // The qualified call names the four-colour version of the base class directly, whatever the
    // button class declares under the same name.
    button->cWnd::SetWndColor(m_controlsColor, m_controlsColor, m_controlsColor, m_controlsColor);
    // The command is aimed at this control, which is what lets HandleEvent tell its own tool
    // buttons from commands meant for others.
    button->SetCommand(code, UI_EVENT_COMMAND, this);
    AddChild(button);
    return button;
    UNGUARD;
}

void cMap::SetToolBar(float x, float y, float w, float h, const tTexStruct* table)
{
    DeleteChild(this, m_toolBar);
    m_toolBar = MakePicture(x, y, w, h, table, "Tool bar");
}

void cMap::SetZoomImage(float x, float y, float w, float h, const tTexStruct* table)
{
    DeleteChild(this, m_zoomIcon);
    m_zoomIcon = MakePicture(x, y, w, h, table, "Zoom in level");
}

void cMap::SetPlaneImage(float x, float y, float w, float h, const tTexStruct* table)
{
    DeleteChild(this, m_floorIcon);
    m_floorIcon = MakePicture(x, y, w, h, table, "Level floors");
}

void cMap::SetZoomPlus(float x, float y, float w, float h, int style, const tTexStruct* table)
{
    DeleteChild(this, m_zoomIn);
    m_zoomIn = MakeButton(x, y, w, h, style, table, "Zoom in", 95);
}

void cMap::SetZoomMinus(float x, float y, float w, float h, int style, const tTexStruct* table)
{
    DeleteChild(this, m_zoomOut);
    m_zoomOut = MakeButton(x, y, w, h, style, table, "Zoom out", 96);
}

void cMap::SetPlanePlus(float x, float y, float w, float h, int style, const tTexStruct* table)
{
    DeleteChild(this, m_floorUp);
    m_floorUp = MakeButton(x, y, w, h, style, table, "To higher floor", 97);
}

void cMap::SetPlaneMinus(float x, float y, float w, float h, int style, const tTexStruct* table)
{
    DeleteChild(this, m_floorDown);
    m_floorDown = MakeButton(x, y, w, h, style, table, "To lower floor", 98);
}

void cMap::SetStandardTool()
{
    GUARD("cMap::SetStandardTool");
    // The tool bar picture doubles as the mark that this has run. A second pass would take another
    // reference of each shader, while the destructor gives back only one.
    if (m_toolBar)
        return; // the tool shaders are taken once
    m_toolBarTex = m_zoomTex = m_floorTex = m_upTex = m_downTex = EmptyTexStruct();
    auto load = [](const char* name)
    { return shaderManager ? shaderManager->LoadShader(name) : -1; };
    if (shaderManager)
        shaderManager->BeginShadersLoad();
    for (int i = 0; i < 9; ++i)
    {
        char name[24];
        snprintf(name, sizeof name, "toolbar_%d", i);
        // The nine pieces fill the cells of state 0 in order, toolbar_0 in cell 0 up to toolbar_8
        // in cell 8. Without a shader manager each cell gets shader -1.
        m_toolBarTex.cell[0][i] = tImageCell{load(name), 4, 4.0f, 4.0f};
    }
    m_zoomTex.cell[0][0] = tImageCell{load("zoomicon"), 32, 32.0f, 32.0f};
    m_floorTex.cell[0][0] = tImageCell{load("planeicon"), 32, 32.0f, 32.0f};
    // The arrow tables fill states 0 and 2 only. The up table serves both zoom in and higher
    // floor, the down table both zoom out and lower floor.
    m_upTex.cell[0][0] = tImageCell{load("inactivealphaarrowup"), 16, 16.0f, 16.0f};
    m_upTex.cell[2][0] = tImageCell{load("alphaarrowup"), 16, 16.0f, 16.0f};
    m_downTex.cell[0][0] = tImageCell{load("inactivealphaarrowdown"), 16, 16.0f, 16.0f};
    m_downTex.cell[2][0] = tImageCell{load("alphaarrowdown"), 16, 16.0f, 16.0f};
    if (shaderManager)
        shaderManager->EndShadersLoad();
    SetToolBar(430, 0, 36, 180, &m_toolBarTex);
    SetZoomImage(439, 30, 32, 32, &m_zoomTex);
    SetPlaneImage(431, 126, 32, 32, &m_floorTex);
    SetZoomPlus(440, 8, 16, 16, 2, &m_upTex);
    SetZoomMinus(440, 59, 16, 16, 2, &m_downTex);
    SetPlanePlus(440, 105, 16, 16, 2, &m_upTex);
    SetPlaneMinus(440, 158, 16, 16, 2, &m_downTex);
    SetFloor();
    UNGUARD;
}

void cMap::TakeLevel()
{
    GUARD("cMap::TakeLevel");
    // A new level starts centred with the full half extents. Both callers have checked that the
    // level has a map before they come here, so the map pointer below is used without a test.
    m_centerX = m_centerY = m_halfWidth = m_halfHeight = 0.5f;
    if (shaderManager)
    {
        // The references held for the previous level go back first; otherwise each change of level
        // would add one more to both shaders, and the destructor returns just one of each.
        for (int slot : {m_spawnShader, m_infoShader})
            if (slot >= 0)
                shaderManager->DeleteShader(slot);
        shaderManager->BeginShadersLoad();
        m_spawnShader = shaderManager->LoadShader("spawn");
        m_infoShader = shaderManager->LoadShader("info");
        shaderManager->EndShadersLoad();
    }
    cLevelMap* map = GetLevelMap();
    int style[5];
    // The style is read, changed in one place and written back, so that the other four values stay
    // as the map had them. A shared level gets the change too, since both controls show the same
    // map object.
    map->GetStyle(style);
    style[1] = int(0xFF505879u);
    map->SetStyle(style);
    UNGUARD;
}

void cMap::SetMap(const char* name)
{
    GUARD("cMap::SetMap");
    // The old level goes before the new file is tried, so each early return below leaves the
    // control without a level rather than with the previous one.
    m_level.reset();
    m_borrowedLevel = 0;
    char path[300];
    snprintf(path, sizeof path, "Bsp\\%s.map", name ? name : "");
    // The handle owns the tree from the start, so a failed load or a map without floors frees it
    // on return with no extra code.
    std::shared_ptr<cBspTree> tree(SNEW cBspTree(), FreeTree);
    if (!tree->Load(path, 16, 1))
        return;
    // A map without floors shows nothing, like a missing one.
    if (!tree->m_levelMap || tree->m_levelMap->m_floorCount <= 0)
        return;
    // Scaling belongs to loading. The overload that shares a handle does not repeat it, since the
    // tree it receives would otherwise shrink a second time for every control showing it.
    tree->Scale(0.01f);
    m_level = std::move(tree);
    TakeLevel();
    UNGUARD;
}

void cMap::SetMap(const std::shared_ptr<cBspTree>& other)
{
    GUARD("cMap::SetMap - shared");
    m_level.reset();
    m_borrowedLevel = 0;
    if (!other || !other->m_levelMap || other->m_levelMap->m_floorCount <= 0)
        return;
    m_level = other;
    m_borrowedLevel = 1;
    TakeLevel();
    UNGUARD;
}

cLevelMap* cMap::GetLevelMap() const
{
    return m_level ? m_level->m_levelMap : nullptr;
}

int cMap::FloorCount() const
{
    cLevelMap* map = GetLevelMap();
    return map ? map->m_floorCount : 0;
}

void cMap::ChangeScrollars()
{
    GUARD("cMap::ChangeScrollars");
    if (!GetLevelMap())
        return;
    const float hw = m_halfWidth / m_zoom, hh = m_halfHeight / m_zoom;
    // The scroll range is the part of the enlarged map that does not fit, in pixels: an area 400
    // wide at zoom 3 makes a map 1200 wide and a range of 800. At zoom 1 it is 0, which
    // HandleEvent checks before dividing by it.
    const int hmax = int((m_zoom - 1.0f) * m_areaWidth);
    const int vmax = int((m_zoom - 1.0f) * m_areaHeight);
    // Keeps the view inside the map after zooming out. At zoom 2 the half extent is 0.25, so a
    // centre of 0.9 moves back to 0.75.
    if (m_centerX + hw > 1.0f)
        m_centerX = 1.0f - hw;
    if (m_centerX - hw < 0.0f)
        m_centerX = hw;
    if (m_centerY + hh > 1.0f)
        m_centerY = 1.0f - hh;
    if (m_centerY - hh < 0.0f)
        m_centerY = hh;
    // Both bars divide by the horizontal span; at zoom 1 there is nothing to scroll.
    const float span = 1.0f - 2.0f * hw;
    // The inverse of the scroll commands in HandleEvent. At zoom 2 with a range of 400, a centre
    // of 0.375 gives (0.375 - 0.25) * 400 / 0.5 = 100. The vertical value runs the other way: 0
    // belongs to the largest centre, so it grows as m_centerY falls.
    const int hvalue = span > 0.0f ? int((m_centerX - hw) * float(hmax) / span) : 0;
    const int vvalue = span > 0.0f ? int((1.0f - hh - m_centerY) * float(vmax) / span) : 0;
    struct
    {
        cScrollBar* bar;
        int max, value;
    } bars[2] = {{m_hScroll, hmax, hvalue}, {m_vScroll, vmax, vvalue}};
    for (auto& b : bars)
    {
        if (!b.bar)
            continue;
        b.bar->m_min = 0;
        b.bar->m_max = b.max;
        b.bar->SetRirar(b.value);
        b.bar->MoveSlide();
    }
    UNGUARD;
}

void cMap::SetFloor()
{
    GUARD("cMap::SetFloor");
    char name[32];
    switch (m_floor)
    {
    case 0:
        snprintf(name, sizeof name, "First Floor");
        break;
    case 1:
        snprintf(name, sizeof name, "Second Floor");
        break;
    case 2:
        snprintf(name, sizeof name, "Third Floor");
        break;
    default:
        // Floors count from 0 inside and from 1 on the label, so index 3 reads "4th floor".
        snprintf(name, sizeof name, "%ith floor", m_floor + 1);
        break;
    }
    if (m_floorLabel)
    {
        m_floorLabel->ChangeTextTo(name);
        return;
    }
    m_floorLabel = SNEW cStaticText(this);
    m_floorLabel->SetText(1, 0.8f, 0);
    m_floorLabel->SetWndColor(0xFFFAFAFA, uint32_t(-1));
    m_floorLabel->Text(350, 260, "First Floor");
    AddChild(m_floorLabel);
    UNGUARD;
}

int32_t* cMap::EscapeZoneSlot(int floor)
{
    // Returns null without a current level block or for a floor outside the kept range, so callers
    // must test the result. The zones are consecutive integers from kLegacyEscapeZones on, one for
    // each floor.
    int32_t* block = LegacyCurrentLevelBlock();
    if (!block || floor < 0 || floor >= kLegacyEscapeFloors)
        return nullptr;
    return block + kLegacyEscapeZones + floor;
}

void cMap::ChangeFloor(int delta)
{
    GUARD("cMap::ChangeFloor");
    // Without a level the count is 0, so the first test refuses to go up; going down stops at
    // floor 0.
    const int floors = FloorCount();
    if (delta > 0 && m_floor >= floors - 1)
        return;
    if (delta < 0 && m_floor < 1)
        return;
    // The choice of the floor being left is stored before the new floor's is read, because
    // m_escapeZone holds the choice for the shown floor only. A click changes just that field, so
    // the saved game learns of it here, when the floor changes.
    const int left = m_floor;
    m_floor += delta;
    SetFloor();
    if (m_mode == 0)
    {
        // Floors past the saved game's 32 keep no choice.
        if (int32_t* slot = EscapeZoneSlot(left))
            *slot = m_escapeZone;
        const int32_t* now = EscapeZoneSlot(m_floor);
        m_escapeZone = now ? *now : -1;
    }
    UNGUARD;
}

void cMap::Update()
{
    if (m_hScroll)
        m_hScroll->Update();
    if (m_vScroll)
        m_vScroll->Update();
}

void cMap::Draw()
{
    GUARD("cMap::Draw");
    if (!m_visible)
        return;
    cLevelMap* map = GetLevelMap();
    if (map)
    {
        if (m_hScroll)
            m_hScroll->Draw();
        if (m_vScroll)
            m_vScroll->Draw();
    }
    float x, y;
    GetGlobalPos(&x, &y);
    if (map && render)
    {
        // The position is cut to whole pixels for the map, while the clipping rectangle keeps the
        // exact one. Dividing the half extents by the zoom shows a smaller part of the map: at
        // zoom 2, half of its width.
        map->Draw(float(int(x)), float(int(y)), m_areaWidth, m_areaHeight, m_centerX, m_centerY,
                  m_halfWidth / m_zoom, m_halfHeight / m_zoom, m_floor, 0, -1, 0);
        const float clip[4] = {x, y, x + m_areaWidth, y + m_areaHeight};
        render->SetClippingRect(clip);
        // Must follow the map's own drawing, since the overlay points are placed by the values
        // that drawing leaves in the map. The clipping rectangle is lifted afterwards so that the
        // tool bar, which lies outside the map area, is not cut.
        DrawOverlays(x, y);
        render->SetClippingRect(nullptr);
    }
    for (cWnd* w : {static_cast<cWnd*>(m_toolBar), static_cast<cWnd*>(m_zoomIcon),
                    static_cast<cWnd*>(m_floorIcon), static_cast<cWnd*>(m_zoomIn),
                    static_cast<cWnd*>(m_zoomOut), static_cast<cWnd*>(m_floorUp),
                    static_cast<cWnd*>(m_floorDown)})
        if (w)
            w->Draw();
    if (map)
        for (cWnd* w : {static_cast<cWnd*>(m_agentsLabel), static_cast<cWnd*>(m_floorLabel),
                        static_cast<cWnd*>(m_zoomLabel)})
            if (w)
                w->Draw();
    UNGUARD;
}

void cMap::HandleEvent(tEvent* e)
{
    GUARD("cMap::HandleEvent");
    if (!m_visible || m_state == 3)
        return;
    // The children see the event first. If one of them used it up, its type is now UI_EVENT_NONE
    // and the map does not act on the same click.
    cWnd::HandleEvent(e);
    if (e->type == UI_EVENT_NONE || !GetLevelMap())
        return;
    if (e->type == UI_EVENT_COMMAND)
    {
        if (e->command.target != this)
            return;
        switch (e->command.code)
        {
        case UI_CMD_HSCROLL_CHANGED:
            // Maps the value 0 to the half extent and the maximum to 1 minus it, so the view
            // touches the edges exactly at the ends. At zoom 2, value 100 of 400 gives 0.5 * 100 /
            // 400 + 0.25 = 0.375.
            if (m_hScroll)
                m_centerX = m_hScroll->m_max == 0
                                ? 0.5f
                                : (1.0f - 2.0f * m_halfWidth / m_zoom) *
                                          float(m_hScroll->GetRirar()) / float(m_hScroll->m_max) +
                                      m_halfWidth / m_zoom;
            break;
        case UI_CMD_VSCROLL_CHANGED:
            if (m_vScroll)
                m_centerY = m_vScroll->m_max == 0
                                ? 0.5f
                                : (1.0f - m_halfHeight / m_zoom) -
                                      (1.0f - 2.0f * m_halfHeight / m_zoom) *
                                          float(m_vScroll->GetRirar()) / float(m_vScroll->m_max);
            break;
        case 95:
        case 96:
        {
            if (e->command.code == 95)
            {
                // Each click multiplies or divides by the step and stops at the limit.
                // ChangeScrollars has to follow, because both the scroll ranges and the allowed
                // centre depend on the zoom.
                m_zoom *= m_zoomStep;
                if (m_zoom > m_zoomMax)
                    m_zoom = m_zoomMax;
            }
            else
            {
                m_zoom /= m_zoomStep;
                if (m_zoom < m_zoomMin)
                    m_zoom = m_zoomMin;
            }
            ChangeScrollars();
            if (m_zoomLabel)
            {
                char text[64];
                snprintf(text, sizeof text, "Zoom Factor %.0f", double(m_zoom));
                m_zoomLabel->ChangeTextTo(text);
            }
            ClearEvent(e);
            break;
        }
        case 97:
            ChangeFloor(1);
            break;
        case 98:
            ChangeFloor(-1);
            break;
        default:
            break;
        }
        return;
    }
    PressOrRelease(e);
    UNGUARD;
}
