#pragma once
// cMap: the level map control of the planning and multiplayer pages. It shows one floor of a
// level's map (the map chunk of "Bsp\<name>.map") in a rectangle with two scroll bars, a zoom
// (95 in, 96 out) and a tool bar with floor arrows (97 up, 98 down) on its right. Mode 1 draws
// the floor's agent places, the agents placed on them and the named points, and takes agents by
// drag and drop (MapAgents.cpp); mode 0 draws the escape zones and stores the one chosen for each
// floor in the current saved game; mode 2 shows the map only.
//
// Ownership: the control owns its children (scroll bars, pictures, buttons, labels) and holds
// the level through a shared handle: SetMap (name) loads a tree, SetMap (handle) shares another
// control's tree (m_borrowedLevel 1) without reading the file again. The tree is freed when the
// last handle goes, so two maps sharing it may be deleted in either order. Without a level (a
// missing or bad file, a map without floors) the control draws its tool bar and ignores the
// rest. Its owner (SetDlgParent) receives 99, 518, 519, 540 and the control's own command, and
// reads the public members named in the planning page. Main thread only.

#include "foundation/common/List.h"
#include "ui/Wnd.h"

#include <memory>
#include <vector>

class cBspTree;
class cButton;
class cImage;
class cLevelMap;
class cScrollBar;
class cStaticText;

struct tMapAgent
{
    tTexStruct images; // only state 0, cell 0 is drawn
    float iconWidth, iconHeight;
    int dragKind; // 10: an agent
    int agentId;
    int floor;
    int place;                 // index in the floor's agent-place list
    float placeLeft, placeTop; // kept from the drop, not used
};

// Points in the order of their screen x, with those x: a drawing looks at the columns its area
// covers instead of at every point. Points without a finite x stand apart and are always
// looked at.
struct tMapColumns
{
    std::vector<int> order, odd;
    std::vector<float> x;
};

class cMap : public cWnd
{
public:
    explicit cMap(cWnd* parent);
    ~cMap() override;

    void HandleEvent(tEvent* e) override;
    void Draw() override;
    void Update() override;
    // --- added virtual operation ---
    virtual void SetControlsColor(uint32_t colour);

    void SetMode(int mode) { m_mode = mode; }
    void SetMapArea(float thickness, float rightMargin, float bottomMargin);
    void SetZoom(float step, float minimum, float maximum);
    void SetHorizScroll(uint32_t colour, float arrowWidth, float arrowHeight, int arrowStyle,
                        const tTexStruct* downOrRight, const tTexStruct* upOrLeft, float thumbWidth,
                        float thumbHeight, int thumbStyle, const tTexStruct* thumb);
    void SetVertScroll(uint32_t colour, float arrowWidth, float arrowHeight, int arrowStyle,
                       const tTexStruct* downOrRight, const tTexStruct* upOrLeft, float thumbWidth,
                       float thumbHeight, int thumbStyle, const tTexStruct* thumb);
    void SetStandardTool();
    void SetToolBar(float x, float y, float w, float h, const tTexStruct* table);
    void SetZoomImage(float x, float y, float w, float h, const tTexStruct* table);
    void SetPlaneImage(float x, float y, float w, float h, const tTexStruct* table);
    void SetZoomPlus(float x, float y, float w, float h, int style, const tTexStruct* table);
    void SetZoomMinus(float x, float y, float w, float h, int style, const tTexStruct* table);
    void SetPlanePlus(float x, float y, float w, float h, int style, const tTexStruct* table);
    void SetPlaneMinus(float x, float y, float w, float h, int style, const tTexStruct* table);
    // Loads "Bsp\<name>.map" with the map chunk alone; no level when it fails.
    void SetMap(const char* name);
    // Shows another control's level; no level for an empty handle or a tree without a map.
    void SetMap(const std::shared_ptr<cBspTree>& other);
    void ChangeScrollars();
    void SetFloor();
    // The level map shown, null without a level.
    cLevelMap* GetLevelMap() const;
    // The floors of the map (0 without a level).
    int FloorCount() const;

    // --- agent places and escape zones (MapAgents.cpp) ---
    void SetMaxAgents(int count);
    void SetDragIconSize(float width, float height);
    void AddAgent(int agentId, const tTexStruct* images, int place, int floor);
    int MouseInHotRects(int x, int y);
    int MouseInStatic(int x, int y);
    void DragAgent(int index);
    void DropAgent(int place);

    // --- fields ---
    float m_dragIconWidth, m_dragIconHeight;
    float m_centerX, m_centerY;
    float m_halfWidth, m_halfHeight;
    float m_zoom;
    float m_zoomStep;
    float m_zoomMin, m_zoomMax;
    float m_areaWidth, m_areaHeight;
    float m_rightMargin, m_bottomMargin;
    float m_scrollSize;
    cScrollBar* m_hScroll;
    cScrollBar* m_vScroll;
    cImage* m_toolBar;
    cImage* m_zoomIcon;
    cImage* m_floorIcon;
    cButton* m_zoomIn;
    cButton* m_zoomOut;
    cButton* m_floorUp;
    cButton* m_floorDown;
    cStaticText* m_agentsLabel;
    cStaticText* m_floorLabel;
    cStaticText* m_zoomLabel;
    int m_draggedAgent;
    int m_selectedAgent;
    int m_floor;
    cList<tMapAgent> m_agents;
    int m_mode;
    int m_inAgentPlace, m_inNamedPoint, m_inEscapeZone;
    float m_placeX, m_placeY;
    int m_escapeZone;
    int m_maxAgents;
    float m_grabX, m_grabY;
    uint32_t m_controlsColor;
    std::shared_ptr<cBspTree> m_level;
    char m_pointName[256];
    int m_infoShader, m_spawnShader;
    tTexStruct m_toolBarTex, m_zoomTex, m_floorTex, m_upTex, m_downTex;
    int m_borrowedLevel;

private:
    // The current floor's points on the screen as the level map's last drawing placed them,
    // kept until that drawing or the floor changes (hit tests come many to a frame, and the
    // map's own queries copy every name).
    struct tScreenPoints
    {
        float key[7] = {};
        int floor = -1;
        const cLevelMap* map = nullptr;
        std::vector<std::pair<float, float>> places, names, zones;
        std::vector<const char*> nameTexts;
        tMapColumns placeColumns, nameColumns;
    };
    const tScreenPoints& ScreenPoints();
    tScreenPoints m_screen;
    // The first agent record on each place of the drawn floor (-1 for none), refilled each
    // drawing; kept to reuse its storage.
    std::vector<int> m_placeAgent;
    // The points a drawing sends, in list order; kept to reuse its storage.
    std::vector<int> m_drawnPoints;

    void MakeScrollBar(cScrollBar*& bar, int horizontal, uint32_t colour, float arrowWidth,
                       float arrowHeight, int arrowStyle, const tTexStruct* downOrRight,
                       const tTexStruct* upOrLeft, float thumbWidth, float thumbHeight,
                       int thumbStyle, const tTexStruct* thumb);
    cImage* MakePicture(float x, float y, float w, float h, const tTexStruct* table,
                        const char* toolTip);
    cButton* MakeButton(float x, float y, float w, float h, int style, const tTexStruct* table,
                        const char* toolTip, int code);
    // Steps 6 to 8 of a new level: centred view, the point shaders, the line colour.
    void TakeLevel();
    void ChangeFloor(int delta);
    void UpdateAgentsLabel();
    // The escape zone choice of a floor in the current saved game; null past the kept floors.
    static int32_t* EscapeZoneSlot(int floor);
    void DrawOverlays(float x, float y);
    void MoveDragIcon(int x, int y);
    bool PressOrRelease(tEvent* e);
};
