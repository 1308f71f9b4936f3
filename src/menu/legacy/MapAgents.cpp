// cMap's working modes: the agent places with the agents put on them and the named points
// (mode 1), the escape zones (mode 0): hit tests, presses, drags and drops, and the overlays.
#include "foundation/debug/Guard.h"
#include "menu/legacy/Legacy.h"
#include "menu/legacy/Map.h"
#include "render/Render.h"
#include "ui/StaticText.h"
#include "world/LevelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The edges count as inside, so a point on the border between two touching squares hits both; the
// callers settle that by the direction of their walk. A centre that is not a number never matches.
bool InSquare(float x, float y, float cx, float cy, float half)
{
    return cx - half <= x && x <= cx + half && cy - half <= y && y <= cy + half;
}

// Orders the points by screen x. The order of the last view is kept: the view moves the points
// together, so it seldom needs sorting again.
void SortColumns(const std::vector<std::pair<float, float>>& points,
                 tMapColumns& c)
{
    const size_t n = points.size();
    // The old order may be reused only if it still covers exactly these points: the same total,
    // each index in range, and each point still on its side of the finite test. Otherwise both
    // lists are built again from the indices 0 to n - 1.
    bool kept = c.order.size() + c.odd.size() == n;
    for (size_t k = 0; kept && k < c.order.size(); ++k)
        kept = size_t(c.order[k]) < n && std::isfinite(points[size_t(c.order[k])].first);
    for (size_t k = 0; kept && k < c.odd.size(); ++k)
        kept = size_t(c.odd[k]) < n && !std::isfinite(points[size_t(c.odd[k])].first);
    if (!kept)
    {
        c.order.clear();
        c.odd.clear();
        for (size_t i = 0; i < n; ++i)
            (std::isfinite(points[i].first) ? c.order : c.odd).push_back(int(i));
    }
    c.x.resize(c.order.size());
    for (size_t k = 0; k < c.order.size(); ++k)
        c.x[k] = points[size_t(c.order[k])].first;
    // With x values 30, 10 and NaN, order starts as {0, 1} and odd as {2}; sorting gives order {1,
    // 0} and x {10, 30}. If the view then moves by 5, x becomes {15, 35}, still ascending, and no
    // sort is needed. NaN must stay out of the sort, as it has no consistent place in a
    // comparison.
    if (!std::is_sorted(c.x.begin(), c.x.end()))
    {
        std::sort(c.order.begin(), c.order.end(), [&](int a, int b)
                  { return points[size_t(a)].first < points[size_t(b)].first; });
        for (size_t k = 0; k < c.order.size(); ++k)
            c.x[k] = points[size_t(c.order[k])].first;
    }
}

// The points whose column may meet [left, right] (and every one without a finite x), in list
// order. The caller's exact test decides; the search only leaves out far columns.
void ColumnCandidates(const tMapColumns& c, float left, float right,
                      std::vector<int>& out)
{
    out.clear();
    // The slack widens the search against rounding, more for larger coordinates. For 100 to 500 it
    // is 1 + 0.6 = 1.6, so columns from 98.4 to 501.6 are taken.
    const float slack = 1.0f + 1e-3f * (std::fabs(left) + std::fabs(right));
    const auto from = std::lower_bound(c.x.begin(), c.x.end(), left - slack);
    const auto to = std::upper_bound(from, c.x.end(), right + slack);
    for (auto it = from; it != to; ++it)
        out.push_back(c.order[size_t(it - c.x.begin())]);
    out.insert(out.end(), c.odd.begin(), c.odd.end());
    // Back to list order, so that overlapping marks are painted in the map's order and the last
    // one lies on top, the same one the hit tests pick.
    std::sort(out.begin(), out.end());
}
} // namespace

const cMap::tScreenPoints& cMap::ScreenPoints()
{
    GUARD("cMap::ScreenPoints");
    cLevelMap* map = GetLevelMap();
    tScreenPoints& s = m_screen;
    if (!map)
    {
        // Clearing the map pointer makes the next level fail the comparison below and be read
        // afresh. The name texts must go as well, since they point into the map's own storage.
        s.map = nullptr;
        s.places.clear();
        s.names.clear();
        s.nameTexts.clear();
        s.zones.clear();
        s.placeColumns = s.nameColumns = tMapColumns();
        return s;
    }
    const float key[7] = {map->m_mapLeft, map->m_mapBottom, map->m_mapSX,    map->m_mapSZ,
                          map->m_mapX,    map->m_mapY,      map->m_mapHeight};
    // Nothing is read again while the map, the floor and the seven values of its last drawing are
    // the same, byte for byte. A drawing with another centre or zoom changes them, and the next
    // call rebuilds the lists.
    if (s.map == map && s.floor == m_floor && memcmp(s.key, key, sizeof key) == 0)
        return s;
    s.map = map;
    s.floor = m_floor;
    memcpy(s.key, key, sizeof key);
    s.places.clear();
    s.names.clear();
    s.nameTexts.clear();
    s.zones.clear();
    int count = 0;
    const cVector3* places = map->GetAgentPoints(m_floor, 0, &count, 1);
    // The mapped points carry the screen position in x and z, so z becomes the vertical coordinate
    // in these pairs. The position in the list is the place number that agent records store, so no
    // point may be skipped.
    for (int i = 0; places && i < count; ++i)
        s.places.push_back({places[i].x, places[i].z});
    // The texts from the map's own list (the mapped copies are overwritten by the next query).
    const tMapInfoPoint* names = map->GetInfoPoints(m_floor, 0, &count, 1);
    for (int i = 0; names && i < count; ++i)
        s.names.push_back({names[i].m_pos.x, names[i].m_pos.z});
    const tMapInfoPoint* texts = map->GetInfoPoints(m_floor, 0, &count, 0);
    // Hit tests and drawing use an index from the names list to fetch its text here, so the two
    // lists must stay in the same order.
    for (int i = 0; texts && i < count; ++i)
        s.nameTexts.push_back(texts[i].m_text);
    const tMapExitArea* zones = map->GetExitAreas(m_floor, 0, &count, 1);
    for (int i = 0; zones && i < count; ++i)
        s.zones.push_back({zones[i].m_pos.x, zones[i].m_pos.z});
    SortColumns(s.places, s.placeColumns);
    SortColumns(s.names, s.nameColumns);
    return s;
    UNGUARD;
}

void cMap::UpdateAgentsLabel()
{
    // Shows the places still free: with a limit of 4 and 3 agents on the map it passes 1. It has
    // to be called after each change of the list.
    LegacyChangePlacesLeft(m_agentsLabel, m_maxAgents - m_agents.Count());
}

void cMap::SetMaxAgents(int count)
{
    GUARD("cMap::SetMaxAgents");
    // The limit is checked by DropAgent only; AddAgent puts an agent on the map without looking at
    // it.
    m_maxAgents = count;
    LegacySetPlacesLeft(this, m_agentsLabel, 4, count);
    UNGUARD;
}

void cMap::SetDragIconSize(float width, float height)
{
    m_dragIconWidth = width;
    m_dragIconHeight = height;
}

void cMap::AddAgent(int agentId, const tTexStruct* images, int place, int floor)
{
    GUARD("cMap::AddAgent");
    tMapAgent a{};
    // Places an agent directly, without a drag: no test for a taken place or a repeated agent is
    // made, so the caller passes combinations it knows to be valid. A null table leaves the agent
    // with empty images. The agent also becomes the selected one.
    a.images = images ? *images : EmptyTexStruct();
    a.iconWidth = a.iconHeight = 12.0f;
    a.dragKind = 10;
    a.agentId = agentId;
    a.floor = floor;
    a.place = place;
    a.placeLeft = a.placeTop = -1.0f;
    m_agents.Add(a);
    m_selectedAgent = agentId;
    UpdateAgentsLabel();
    UNGUARD;
}

int cMap::MouseInStatic(int x, int y)
{
    GUARD("cMap::MouseInStatic");
    m_inAgentPlace = 0;
    if (!GetLevelMap() || m_mode != 1)
        return -1;
    // The square is 12 pixels wide at zoom 1 and grows with the zoom. DrawOverlays uses the same
    // half side, so what is drawn is what can be hit.
    const float half = 6.0f * m_zoom, px = float(x), py = float(y);
    const tScreenPoints& s = ScreenPoints();
    // Overlapping squares: the last place in the map's order wins, so the walk starts there.
    for (size_t i = s.places.size(); i-- > 0;)
        if (InSquare(px, py, s.places[i].first, s.places[i].second, half))
        {
            // Besides the index, a hit leaves the square's corner and the cursor's offset in it,
            // which DragAgent and DropAgent use. At zoom 2 a place at (100, 80) has its corner at
            // (88, 68), so a cursor at (95, 75) gives an offset of (7, 7).
            m_placeX = s.places[i].first - half;
            m_placeY = s.places[i].second - half;
            m_grabX = px - m_placeX;
            m_grabY = py - m_placeY;
            m_inAgentPlace = 1;
            return int(i);
        }
    return -1;
    UNGUARD;
}

int cMap::MouseInHotRects(int x, int y)
{
    GUARD("cMap::MouseInHotRects");
    // The returned index alone is ambiguous: it may count places, named points or escape zones. At
    // most one of these flags is set afterwards and says which list it belongs to, so callers
    // check the flag with the index.
    m_inAgentPlace = m_inNamedPoint = m_inEscapeZone = 0;
    if (!GetLevelMap())
        return -1;
    const float half = 6.0f * m_zoom, px = float(x), py = float(y);
    if (m_mode == 1)
    {
        // Places are asked first, so an agent place covering a named point takes the click.
        const int place = MouseInStatic(x, y);
        if (place != -1)
            return place;
        const tScreenPoints& s = ScreenPoints();
        // As for the places, the last named point in the map's order wins.
        for (size_t i = s.names.size(); i-- > 0;)
            if (InSquare(px, py, s.names[i].first, s.names[i].second, half))
            {
                // The map keeps 260 bytes a name, the control 255 and the terminator.
                const size_t n = strnlen(s.nameTexts[i], sizeof m_pointName - 1);
                memcpy(m_pointName, s.nameTexts[i], n);
                m_pointName[n] = '\0';
                m_inNamedPoint = 1;
                return int(i);
            }
        return -1;
    }
    if (m_mode == 0)
    {
        const tScreenPoints& s = ScreenPoints();
        for (size_t i = s.zones.size(); i-- > 0;)
            if (InSquare(px, py, s.zones[i].first, s.zones[i].second, half))
            {
                m_inEscapeZone = 1;
                return int(i);
            }
        return -1;
    }
    return -1;
    UNGUARD;
}

void cMap::DragAgent(int index)
{
    GUARD("cMap::DragAgent");
    // An index of -1 is a normal call: PressOrRelease passes it for a place without an agent, and
    // no drag starts.
    if (index < 0 || index >= m_agents.Count())
        return;
    // Copied by value, because the list is shifted below while the drag needs the agent's data.
    const tMapAgent a = *m_agents.Get(index);
    g_dragDrop.dropped = 0;
    g_dragDrop.active = 1;
    g_dragDrop.iconShown = 1;
    g_dragDrop.kind = a.dragKind;
    g_dragDrop.value = a.agentId;
    g_dragDrop.icon = a.images.cell[0][0];
    g_dragDrop.iconWidth = g_dragDrop.iconHeight = 12.0f * m_zoom;
    g_dragDrop.grabX = m_grabX;
    g_dragDrop.grabY = m_grabY;
    m_draggedAgent = a.agentId;
    PostCommand(UI_EVENT_COMMAND, 519, m_owner);
    const int count = m_agents.Count();
    // Closes the gap and keeps the order of the rest: removing index 1 from A, B, C, D gives A, C,
    // D, D, and then the last goes. With the agent off the list during the drag, DropAgent can
    // accept it again, even on the place it came from.
    for (int k = index; k + 1 < count; ++k)
        *m_agents.Get(k) = *m_agents.Get(k + 1);
    m_agents.Remove(count - 1);
    UpdateAgentsLabel();
    UNGUARD;
}

void cMap::DropAgent(int place)
{
    GUARD("cMap::DropAgent");
    // The flag is needed beside the index, since the index may also come from a named point or an
    // escape zone.
    if (m_agents.Count() < m_maxAgents && place != -1 && m_inAgentPlace)
    {
        if (g_dragDrop.kind == -1)
            return;
        if (g_dragDrop.kind == m_dragKind)
        {
            // Despite its name, taken stays true when the drop is accepted. It turns false if the
            // agent already stands on any floor of this map or if another agent holds this place
            // on the current floor.
            bool taken = true;
            for (int i = 0; i < m_agents.Count(); ++i)
            {
                const tMapAgent& a = *m_agents.Get(i);
                if (a.agentId == g_dragDrop.value || (a.floor == m_floor && a.place == place))
                    taken = false;
            }
            if (taken)
            {
                tMapAgent a{};
                a.images = EmptyTexStruct();
                a.images.cell[0][0] = g_dragDrop.icon;
                a.iconWidth = a.iconHeight = 12.0f * m_zoom;
                a.dragKind = g_dragDrop.kind;
                a.agentId = g_dragDrop.value;
                a.floor = m_floor;
                a.place = place;
                a.placeLeft = m_placeX;
                a.placeTop = m_placeY;
                m_agents.Add(a);
                // Set before the command is posted, so the owner finds the agent's number when it
                // handles 518.
                m_draggedAgent = a.agentId;
                PostCommand(UI_EVENT_COMMAND, 518, m_owner);
                UiPlaySound(m_sounds[2]);
                g_dragDrop.dropped = 1;
                UpdateAgentsLabel();
            }
        }
    }
    // The shared drag state is reset only now, after the record took its icon, kind and agent
    // number from it.
    g_dragDrop.active = 0;
    g_dragDrop.value = -1;
    g_dragDrop.kind = -1;
    g_dragDrop.iconShown = 0;
    // A drag starts with dropped at 0 and an accepted drop sets it to 1, so what is left here is a
    // refused one. Setting it to 1 after the sound keeps a later release without a drag silent.
    if (!g_dragDrop.dropped)
    {
        UiPlaySound(m_sounds[3]);
        g_dragDrop.dropped = 1;
    }
    UNGUARD;
}

void cMap::MoveDragIcon(int x, int y)
{
    // Before the owner gives the list's icon size there is no size to go back to.
    if (m_dragIconWidth <= 0.0f || m_dragIconHeight <= 0.0f)
        return;
    // This also overwrites m_grabX and m_grabY, but the running drag keeps its own offset in
    // g_dragDrop and is not disturbed.
    const int place = MouseInStatic(x, y);
    const bool listSize =
        g_dragDrop.iconWidth == m_dragIconWidth && g_dragDrop.iconHeight == m_dragIconHeight;
    if (place != -1 && listSize)
    {
        const float side = 12.0f * m_zoom;
        // The offset shrinks with the icon, so the cursor stays over the same spot of the picture.
        // With a list icon 48 wide and zoom 2 the side is 24, and an offset of 20 becomes 10;
        // leaving the square turns it back into 10 * 48 / 24 = 20.
        g_dragDrop.grabX *= side / m_dragIconWidth;
        g_dragDrop.grabY *= side / m_dragIconHeight;
        g_dragDrop.iconWidth = g_dragDrop.iconHeight = side;
    }
    else if (place == -1 && !listSize && g_dragDrop.iconWidth > 0.0f &&
             g_dragDrop.iconHeight > 0.0f)
    {
        g_dragDrop.grabX *= m_dragIconWidth / g_dragDrop.iconWidth;
        g_dragDrop.grabY *= m_dragIconHeight / g_dragDrop.iconHeight;
        g_dragDrop.iconWidth = m_dragIconWidth;
        g_dragDrop.iconHeight = m_dragIconHeight;
    }
}

bool cMap::PressOrRelease(tEvent* e)
{
    GUARD("cMap::PressOrRelease");
    // The range test relies on the move, press and release types lying next to each other in the
    // event enumeration.
    if (e->type < UI_EVENT_MOVE || e->type > UI_EVENT_RELEASE ||
        !MouseInWnd(e->input.x, e->input.y))
        return false;
    if (e->type == UI_EVENT_MOVE)
    {
        // The children had their turn in HandleEvent, so a move that arrives here is over the bare
        // map and the child selected before loses its highlight.
        if (m_selected)
        {
            m_selected->UnSelectControls();
            m_selected = nullptr;
        }
        if (g_dragDrop.active)
            MoveDragIcon(e->input.x, e->input.y);
        ClearEvent(e);
        return true;
    }
    // Keys below the left mouse button are not the map's; the event stays uncleared for others.
    if (e->input.key < UI_KEY_MOUSE_LEFT)
        return false;
    if (e->type == UI_EVENT_RELEASE)
    {
        DropAgent(MouseInHotRects(e->input.x, e->input.y));
        ClearEvent(e);
        return true;
    }
    const int index = MouseInHotRects(e->input.x, e->input.y);
    int record = -1;
    // Finds the agent standing on the pressed place. The record stays -1 for an empty place, and
    // the first match wins, as it does in the drawing.
    if (m_inAgentPlace && index != -1)
        for (int i = 0; i < m_agents.Count() && record == -1; ++i)
            if (m_agents.Get(i)->floor == m_floor && m_agents.Get(i)->place == index)
                record = i;
    if (record != -1)
    {
        // Selecting comes before the drag below, which takes the record off the list and would
        // leave this index pointing at another agent. Either mouse button selects.
        m_selectedAgent = m_agents.Get(record)->agentId;
        PostCommand(UI_EVENT_COMMAND, 99, m_owner);
    }
    const bool named = m_inNamedPoint && index != -1 && m_pointName[0] != '\0';
    if (e->input.key == UI_KEY_MOUSE_LEFT)
    {
        if (m_inAgentPlace && index != -1)
        {
            UiPlaySound(m_sounds[1]);
            DragAgent(record);
        }
        if (m_inEscapeZone && index != -1)
        {
            UiPlaySound(m_sounds[1]);
            // Only the field changes here; ChangeFloor writes it to the saved game when the floor
            // is left.
            m_escapeZone = index;
        }
        if (named)
            PostCommand(UI_EVENT_COMMAND, 540, m_owner);
    }
    else if (e->input.key == UI_KEY_MOUSE_RIGHT)
    {
        // The right button sends the command the owner gave this control, but only over a place
        // that holds an agent and only if a command was set, with -1 as the type for none.
        if (m_inAgentPlace && index != -1 && m_commandType != -1 && record != -1)
            PostCommand(m_commandType, m_command, m_commandTarget);
        if (named)
            PostCommand(UI_EVENT_COMMAND, 540, m_owner);
    }
    ClearEvent(e);
    return true;
    UNGUARD;
}

void cMap::DrawOverlays(float x0, float y0)
{
    GUARD("cMap::DrawOverlays");
    if (!GetLevelMap() || !render)
        return;
    const float half = 6.0f * m_zoom;
    const tScreenPoints& s = ScreenPoints();
    // Squares wholly outside the map area would be clipped away: they are not sent. The four
    // tests are combined without branches: most points of a zoomed map fail some of them, in
    // no order a predictor could learn.
    const float right = x0 + m_areaWidth, bottom = y0 + m_areaHeight;
    auto outside = [=](float x, float y)
    { return (x + half < x0) | (x - half > right) | (y + half < y0) | (y - half > bottom); };
    if (m_mode == 1)
    {
        // Which agent stands on which place, found once instead of once per place.
        m_placeAgent.assign(s.places.size(), -1);
        // Walks backwards so that the lowest record is written last and wins: with records 0 and 3
        // on place 5, the entry ends as 0. PressOrRelease finds the same one. Records with a place
        // number beyond this floor's list are passed over.
        for (int k = m_agents.Count() - 1; k >= 0; --k)
        {
            const tMapAgent& a = *m_agents.Get(k);
            if (a.floor == m_floor && a.place >= 0 && size_t(a.place) < m_placeAgent.size())
                m_placeAgent[size_t(a.place)] = k;
        }
        const uint32_t outline = 0xFFFFF799;
        // The range is widened by half a square, because a place centred just outside the area
        // still reaches into it.
        ColumnCandidates(s.placeColumns, x0 - half, right + half, m_drawnPoints);
        for (int p : m_drawnPoints)
        {
            const size_t i = size_t(p);
            const float cx = s.places[i].first, cy = s.places[i].second;
            if (outside(cx, cy))
                continue;
            const float l = cx - half, t = cy - half, r = cx + half, b = cy + half;
            if (m_placeAgent[i] != -1)
            {
                const tImageCell& cell = m_agents.Get(m_placeAgent[i])->images.cell[0][0];
                tRenderRect rect{l, t, r, b};
                // The cell's size is turned into a fraction of its texture: 48 of 64 gives 0.75.
                // An empty cell has no texture size, and 1 stands in to avoid dividing by zero.
                const float size = cell.texSize > 0 ? float(cell.texSize) : 1.0f;
                tTextureRect uv{0.0f, 0.0f, cell.width / size, cell.height / size};
                render->DrawSprite(rect, uv, cell.shader, 0xA0FFFFFF);
            }
            // Rounding up puts the outline on whole pixels: a square from 94.5 to 106.5 is drawn
            // from 95 to 107. The right side runs one pixel further down, which is why the
            // clipping test below looks at B + 1.
            const float L = std::ceil(l), T = std::ceil(t), R = std::ceil(r), B = std::ceil(b);
            const tRenderPoint2D ends[8] = {{L, T}, {R, T}, {L, T}, {L, B},
                                            {L, B}, {R, B}, {R, T}, {R, B + 1.0f}};
            // An outline wholly inside the clipping rectangle is never cut: its four lines go
            // to the queue in one step, as the four single lines would put them there.
            const float* clip = render->m_clipRect;
            if (g_lineShader != -1 &&
                (!render->m_bClipping ||
                 (L >= clip[0] && R < clip[2] && T >= clip[1] && B + 1.0f < clip[3])))
            {
                // Each pair of the eight points is one line, in the order of the ends above, so
                // the indices simply count up. The single-line branch takes the same points two at
                // a time.
                static const uint16_t kOutlineIndices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
                tRenderVertex v[8];
                for (int k = 0; k < 8; ++k)
                {
                    render->MapScreen(ends[k].x, ends[k].y, v[k].x, v[k].y, v[k].z);
                    v[k].color = outline;
                    v[k].u = v[k].v = 0.0f;
                }
                render->SetShader(g_lineShader);
                render->PushDynamicElements(v, 8, kOutlineIndices, 8, sizeof(tRenderVertex),
                                            RENDER_SPACE_SCREEN);
            }
            else
                for (int k = 0; k < 8; k += 2)
                    render->DrawLine2D(ends[k], ends[k + 1], outline);
        }
        ColumnCandidates(s.nameColumns, x0 - half, right + half, m_drawnPoints);
        for (int p : m_drawnPoints)
        {
            const size_t i = size_t(p);
            const float x = s.names[i].first, y = s.names[i].second;
            if (outside(x, y))
                continue;
            tRenderRect rect{x - half, y - half, x + half, y + half};
            tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
            // The limit is longer than the text, so the comparison includes the terminator and
            // only the exact name gets the spawn mark; "Entry point 2" gets the info mark.
            const bool entry = strncmp(s.nameTexts[i], "Entry point", 260) == 0;
            render->DrawSprite(rect, uv, entry ? m_spawnShader : m_infoShader, 0xFFFFFFFF);
        }
    }
    else if (m_mode == 0)
    {
        // The zones have no column index; each one goes through the exact test. They are drawn in
        // list order, so the last lies on top, as the hit test expects.
        for (size_t i = 0; i < s.zones.size(); ++i)
        {
            const float x = s.zones[i].first, y = s.zones[i].second;
            if (outside(x, y))
                continue;
            tRenderRect rect{x - half, y - half, x + half, y + half};
            render->DrawBar(rect, 0xFF45FF99);
        }
    }
    UNGUARD;
}
