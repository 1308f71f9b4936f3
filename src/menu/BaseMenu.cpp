/*
 * Sets up and draws what menus share: skin colours, interface sounds, image cells, fonts and the
 * mouse pointer. InitMenu drives the setup from the constant tables below, and the getters then
 * hand out the results by number, with a harmless answer for a number out of range. Drawing runs
 * through DrawMenu, which lets cMenuManager draw first and then lays the pointer on top. The
 * screen scale, the font list and the pointer switch are globals, so they are shared with code
 * outside the class.
 */
#include "menu/BaseMenu.h"

#include "foundation/common/List.h"
#include "foundation/common/Queue.h"
#include "foundation/debug/Guard.h"
#include "foundation/debug/Memory.h"
#include "foundation/input/Input.h"
#include "foundation/math/Vector3.h"
#include "render/Camera.h"
#include "render/Font.h"
#include "render/Render.h"
#include "render/ShaderManager.h"
#include "sound/QVSoundInterface.h"

#include <cstdio>
#include <cstring>

namespace
{
// Colours 1 to 3 of each skin; every skin but 0 adds the same colours 4 to 6.
const uint32_t kSkinRows[cBaseMenu::kBuiltInSkins][3] = {
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFA1811E, 0xFFE2A313, 0xFF816100},
    {0xFFC35C09, 0xFFC39309, 0xFFA35C00}, {0xFF007AC1, 0xFF44BFF3, 0xFF005AA1},
    {0xFF103A6D, 0xFF81A1D6, 0xFF001A4D}, {0xFFE20093, 0xFFFF78FF, 0xFFC20073},
    {0xFF6D6A45, 0xFF9F9945, 0xFF4D4A25}, {0xFFFF0A00, 0xFF9B0A00, 0xFFDF0000},
    {0xFF295024, 0xFFFFC754, 0xFF093004}, {0xFF72B7B1, 0xFFB6E4DA, 0xFF52B7B1},
    {0xFFFFD172, 0xFFD57E00, 0xFFDFB152}, {0xFFFFFF00, 0xFF42FF00, 0xFFDFDF00},
    {0xFF1B2B1D, 0xFFFFD800, 0xFF000B00}, {0xFF0000FF, 0xFF00FFA1, 0xFF0000DF},
    {0xFF79A670, 0xFF144070, 0xFF598650}, {0xFFFF0000, 0xFFC5DAC3, 0xFFDF0000},
    {0xFF525997, 0xFFFFFF97, 0xFF323977}, {0xFFC19600, 0xFFEBFF6A, 0xFFA17600},
    {0xFF695C46, 0xFF8B80EB, 0xFF493C26}, {0xFF1029FF, 0xFFFFFF00, 0xFF0009DF},
    {0xFF2C2C2C, 0xFF2C657C, 0xFF0C0C0C}, {0xFF004A35, 0xFFFFB735, 0xFF002A15},
    {0xFF8000F2, 0xFF65FF00, 0xFF6000D2}, {0xFF640000, 0xFF9E00EF, 0xFF440000},
    {0xFFCF6813, 0xFFFFD300, 0xFFCF4800}, {0xFF009F00, 0xFFFFFF00, 0xFF007F00},
    {0xFF811800, 0xFFECBF00, 0xFF610000}, {0xFF71915C, 0xFF87C2C1, 0xFF51713C},
    {0xFFB2AD6D, 0xFFB6E0FB, 0xFF928D4D},
};

// The position in this list is the number GetSound takes, so a new file belongs at the end.
// InitMenu also picks entry 7, fail.wav, by its position.
const char* const kSoundFiles[cBaseMenu::kSounds] = {
    "Sound\\Menu\\select_button.wav",
    "Sound\\Menu\\push_button.wav",
    "Sound\\Menu\\pick_item.wav",
    "Sound\\Menu\\drop_item.wav",
    "Sound\\Menu\\select_character.wav",
    "Sound\\Menu\\assign_character.wav",
    "Sound\\Menu\\select_window.wav",
    "Sound\\Menu\\fail.wav",
    "Sound\\Menu\\fx.wav",
    "Sound\\Menu\\weapon.wav",
    "Sound\\Menu\\slider.wav",
    "Sound\\Menu\\combo.wav",
    "Sound\\Menu\\checkin.wav",
};

// Tile size and cell size of each image set.
struct tSetSize
{
    int tile;
    // The cell may be smaller than its tile: set 1 has cells of 31 by 14 in a tile of 32.
    float width, height;
};
// Indexed by set number, so the order is fixed. Sets 0, 9, 10, 17 and 22 have zero sizes and no
// entry in kSkinParts, so they stay empty.
const tSetSize kSetSizes[cBaseMenu::kLastTex + 1] = {
    {0, 0, 0},       {32, 31, 14},    {32, 31, 14},    {32, 28, 21},    {8, 8, 8},
    {32, 14, 31},    {32, 14, 31},    {32, 21, 28},    {8, 8, 8},       {0, 0, 0},
    {0, 0, 0},       {32, 24, 24},    {32, 18, 18},    {32, 21, 21},    {32, 32, 32},
    {16, 16, 16},    {16, 16, 16},    {0, 0, 0},       {32, 32, 32},    {32, 32, 32},
    {32, 32, 32},    {-1, 0, 0},      {0, 0, 0},       {16, 16, 16},    {8, 8, 8},
    {256, 256, 256}, {32, 32, 32},    {16, 16, 16},    {16, 16, 16},    {16, 16, 16},
    {16, 16, 16},    {4, 4, 4},       {32, 32, 32},    {256, 256, 114}, {256, 256, 256},
    {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {32, 21, 21},    {16, 16, 16},
    {32, 21, 21},
};

// Where a skin picture goes: the set, the states (bit per state) and cells (bit per cell) it
// fills, and the shader: a single name for every cell, a frame set "<name>_<cell>" one per cell,
// or none (the cells get their sizes only).
constexpr int S0 = 1, S1 = 2, S2 = 4, S3 = 8;
// The nine cells form a 3 by 3 grid, numbered row by row. 0x1C7 has bits 0 to 2 and 6 to 8 set:
// the top and bottom rows without the middle one.
constexpr int kCell0 = 0x001, kAllCells = 0x1FF, kTwoRows = 0x1C7, kTopRow = 0x007;
struct tSkinPart
{
    int set;
    int states;
    int cells;
    const char* name; // null: sizes only
    // With true, "radionormal" stands for radionormal_0 to radionormal_2 and radionormal_6 to
    // radionormal_8, one name per cell in the mask.
    bool frameSet;
};
// A set may take several entries, one per look: set 13 shows buttoninactive in states 0 and 3,
// buttonactive in 1 and 2. A state or cell that no entry names stays empty. Both InitTexStructs
// and LoadMenuShaders walk this table, so one new line gives a picture its size and its shader.
const tSkinPart kSkinParts[] = {
    {1, S0 | S2, kCell0, "slidebarleft", false},
    {2, S0 | S2, kCell0, "slidebarright", false},
    {3, S0, kCell0, "slidebarcursor", false},
    {4, S0, kCell0, "hpipe", false},
    {5, S0 | S2, kCell0, "scrollbarup", false},
    {6, S0 | S2, kCell0, "scrollbardown", false},
    {7, S0, kCell0, "scrollbarcursor", false},
    {8, S0, kCell0, "vpipe", false},
    {11, S0, kCell0, "checkboxclear", false},
    {11, S2, kCell0, "checkboxchecked", false},
    {12, S0, kTwoRows, "radionormal", true},
    {12, S1, kTwoRows, "radioselect", true},
    {12, S2, kTwoRows, "radioaction", true},
    {13, S0 | S3, kTwoRows, "buttoninactive", true},
    {13, S1 | S2, kTwoRows, "buttonactive", true},
    {14, S0, kTopRow, "smallbutton", true},
    {14, S1 | S2, kTopRow, "smallbuttonactive", true},
    {15, S0 | S3, kAllCells, "input", true},
    {15, S1 | S2, kAllCells, "inputsel", true},
    {16, S0, kAllCells, "tabinactive", true},
    {16, S2, kAllCells, "tab", true},
    {18, S0, kAllCells, "windowlight", true},
    {19, S0, kAllCells, "windowdark", true},
    {20, S0, kCell0, "cursor", false},
    {21, S0, kCell0, "MenuLaserRay", false},
    {23, S0, kCell0, "combosquare", false},
    {24, S0, kAllCells, "bubble", true},
    {25, S0, kCell0, nullptr, false},
    {26, S0, kAllCells, "infopad", true},
    {27, S0, kAllCells, "infopadscreen", true},
    {28, S0, 0x001, "logo_a", false},
    {28, S0, 0x002, "logo_b", false},
    {28, S0, 0x004, "logo_c", false},
    {29, S0, kCell0, "infopadjointup", false},
    {30, S0, kCell0, "infopadjointdown", false},
    {31, S0, kCell0, "speakerhole", false},
    {32, S0, kCell0, "vee", false},
    {33, S0, kCell0, "vardel", false},
    {34, S0, kCell0, "bkgr1", false},
    {35, S0, kCell0, "bkgr2", false},
    {36, S0, kCell0, "bkgr3", false},
    {37, S0, kCell0, "bkgr4", false},
    {38, S0, kTwoRows, "display", true},
    {38, S1 | S2 | S3, kTwoRows, nullptr, false},
    {39, S0 | S3, kAllCells, "input", true},
    {39, S1 | S2, kAllCells, "inputsel", true},
    {40, S0 | S3, kTwoRows, "readybuttoninactive", true},
    {40, S1 | S2, kTwoRows, "readybuttonactive", true},
};
} // namespace

// Leaves a menu without skins, sounds or pictures; InitMenu must run before there is something to
// show. The font index stays -1 until SetCurrentFonts has loaded the fonts.
cBaseMenu::cBaseMenu(cWnd* parent)
    : cMenuManager(parent), m_skinCount(0), m_currentSkin(0), m_fontSetCount(0), m_currentFont(-1)
{
    GUARD("cBaseMenu::cBaseMenu");
    memset(m_skinColours, 0, sizeof m_skinColours);
    memset(m_fontSets, 0, sizeof m_fontSets);
    // -1 marks a slot without a sound. Zero would not do, since InitMenu and the destructor
    // release any number from 0 up.
    for (int& s : m_menuSounds)
        s = -1;
    for (tTexStruct& t : m_texSets)
        t = EmptyTexStruct();
    // This switch is global: creating a menu turns the pointer on again even if other code had
    // switched it off.
    g_drawMenuPointer = 1;
    UNGUARD;
}

cBaseMenu::~cBaseMenu()
{
    GUARD("cBaseMenu::~cBaseMenu");
    for (int& s : m_menuSounds)
    {
        // The lock keeps the sounds through the game's release of all sounds; it would keep
        // them from this release too, and every host would leave thirteen slots behind.
        if (s >= 0 && g_soundInterface)
        {
            g_soundInterface->Set(s, 22, 0);
            g_soundInterface->ReleaseSound(s);
        }
        s = -1;
    }
    // This is a copy of slot 7, whose sound has just been released, so it has to be cleared as
    // well.
    m_dropSound = -1;
    UNGUARD;
}

// Never returns null: a number out of range gets set 0, which kSkinParts does not fill. kLastTex
// itself is a valid number.
const tTexStruct* cBaseMenu::GetTex(int number)
{
    return number >= 0 && number <= kLastTex ? &m_texSets[number] : &m_texSets[0];
}

// Skin -1 means the current one. A bad skin or colour number gives 0, the same value as colour 0
// of each skin, so callers cannot tell the two apart. Before InitMenuSkins the skin count is 0 and
// every call gives 0.
uint32_t cBaseMenu::GetColor(int number, int skin)
{
    if (skin == -1)
        skin = m_currentSkin;
    if (skin < 0 || skin >= m_skinCount || number < 0 || number >= kSkinColours)
        return 0;
    return m_skinColours[skin][number];
}

// Callers must expect -1, both for a bad number and for a sound that is not loaded.
int cBaseMenu::GetSound(int number)
{
    return number >= 0 && number < kSounds ? m_menuSounds[number] : -1;
}

void cBaseMenu::UpdateMenu()
{
    GUARD("cBaseMenu::UpdateMenu");
    cMenuManager::UpdateMenu();
    UNGUARD;
}

void cBaseMenu::InitMenu()
{
    GUARD("cBaseMenu::InitMenu");
    // Events still waiting from before would otherwise reach the new menu.
    if (g_uiEvents && !g_uiEvents->IsEmpty())
        g_uiEvents->Reset();
    if (g_input)
        g_input->SetDoubleClickDelay(0.25f);
    SetMenuPos();

    if (g_soundInterface)
    {
        for (int i = 0; i < kSounds; ++i)
        {
            // A host that is initialised twice does not leak the first set.
            if (m_menuSounds[i] >= 0)
            {
                g_soundInterface->Set(m_menuSounds[i], 22, 0);
                g_soundInterface->ReleaseSound(m_menuSounds[i]);
            }
            m_menuSounds[i] = g_soundInterface->NewSound(kSoundFiles[i], 255, 0, 1, 0);
            // Sets the lock that the destructor describes; it has to be taken off again before
            // ReleaseSound, as done above for a repeated call.
            if (m_menuSounds[i] >= 0)
                g_soundInterface->Set(m_menuSounds[i], 22, 1);
        }
    }
    m_dropSound = m_menuSounds[7];

    InitMenuSkins();
    // Must come before LoadMenuShaders: it blanks every set and writes shader -1 into the cells,
    // so in the reverse order the loaded shader slots would be lost.
    InitTexStructs();
    // Without a shader manager the cells keep their sizes and shader -1, and setup carries on with
    // the fonts.
    if (shaderManager)
    {
        shaderManager->BeginShadersLoad();
        LoadMenuShaders();
        shaderManager->EndShadersLoad();
    }
    AddFontSet("stencilfont21_32", "stencilfont10_16");
    AddFontSet("verdanafont21_32", "verdanafont10_16");
    UNGUARD;
}

// Starting the count at 0 makes a repeated call refill the same rows instead of appending them.
// The chosen skin also goes back to 0.
void cBaseMenu::InitMenuSkins()
{
    GUARD("cBaseMenu::InitMenuSkins");
    m_skinCount = 0;
    for (int s = 0; s < kBuiltInSkins; ++s)
    {
        const uint32_t* row = kSkinRows[s];
        if (s == 0)
            AddSkinBaseColors(row[0], row[1], row[2], 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
        else
            AddSkinBaseColors(row[0], row[1], row[2], 0xFFFAFAFA, 0xFFFFF799, 0xFF808080);
    }
    m_currentSkin = 0;
    UNGUARD;
}

// Appends one skin, whose number is the count before the call. Once kSkins are stored, further
// ones are ignored. Colours are stored from index 1, so c2 is what GetColor(2, skin) returns.
void cBaseMenu::AddSkinBaseColors(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint32_t c5,
                                  uint32_t c6)
{
    if (m_skinCount >= kSkins)
        return;
    uint32_t* row = m_skinColours[m_skinCount++];
    row[0] = 0;
    row[1] = c1;
    row[2] = c2;
    row[3] = c3;
    row[4] = c4;
    row[5] = c5;
    row[6] = c6;
}

// Checked against the skins added so far, not the capacity; an unknown number keeps the current
// skin.
void cBaseMenu::SetCurrentSkin(int n)
{
    if (n >= 0 && n < m_skinCount)
        m_currentSkin = n;
}

// The stored order is the reverse of the parameters: index 0 holds the small font's name, index 1
// the large one's. A null name becomes an empty one, a long name is cut to kFontNameSize - 1
// characters, and a set beyond kFontSets is ignored.
void cBaseMenu::AddFontSet(const char* large, const char* small)
{
    if (m_fontSetCount >= kFontSets)
        return;
    snprintf(m_fontSets[m_fontSetCount][0], kFontNameSize, "%s", small ? small : "");
    snprintf(m_fontSets[m_fontSetCount][1], kFontNameSize, "%s", large ? large : "");
    ++m_fontSetCount;
}

// Rebuilds the shared font list, which owns its fonts: the old ones are deleted here, so a cFont
// pointer kept from before the call is no longer valid and must be fetched again. Afterwards index
// 0 is the stencil font and index 1 the verdana font.
void cBaseMenu::SetCurrentFonts()
{
    GUARD("cBaseMenu::SetCurrentFonts");
    if (!g_uiFonts)
        return;
    for (int i = 0; i < g_uiFonts->Count(); ++i)
    {
        cFont* font = *g_uiFonts->Get(i);
        if (font)
            SDELETE(font);
    }
    // The deleted pointers must leave the list before new fonts are added, or the next call would
    // delete them a second time.
    g_uiFonts->Reset();
    m_currentFont = 0;
    for (const char* name : {"Fonts\\stencilfont21_32.fnt", "Fonts\\verdanafont21_32.fnt"})
    {
        cFont* font = SNEW cFont();
        font->Load(name); // a missing file leaves an empty font, as the font service decides
        g_uiFonts->Add(font);
    }
    UNGUARD;
}

// Gives each cell named in kSkinParts its tile and size. The states and cells are bit masks: S0 |
// S3 is 9, so the loop fills states 0 and 3 and skips 1 and 2.
void cBaseMenu::InitTexStructs()
{
    GUARD("cBaseMenu::InitTexStructs");
    for (tTexStruct& t : m_texSets)
        t = EmptyTexStruct();
    for (const tSkinPart& part : kSkinParts)
    {
        const tSetSize& size = kSetSizes[part.set];
        for (int state = 0; state < 4; ++state)
        {
            if (!(part.states & (1 << state)))
                continue;
            for (int cell = 0; cell < 9; ++cell)
            {
                if (!(part.cells & (1 << cell)))
                    continue;
                // The short input line has a shorter top row.
                const float height = part.set == 39 && cell < 3 ? 13.0f : size.height;
                // Shader -1 means none yet; LoadMenuShaders later sets only this member and leaves
                // the sizes alone.
                m_texSets[part.set].cell[state][cell] =
                    tImageCell{-1, size.tile, size.width, height};
            }
        }
    }
    UNGUARD;
}

// Looks a name up before loading it, because the table repeats names: sets 15 and 39 both use the
// input and inputsel frames. Gives -1 without a shader manager or a name.
int cBaseMenu::PRECACHE_SHADER(const char* name)
{
    GUARD("cBaseMenu::PRECACHE_SHADER");
    if (!shaderManager || !name)
        return -1;
    const int slot = shaderManager->GetShaderIndex(name);
    return slot >= 0 ? slot : shaderManager->LoadShader(name);
    UNGUARD;
}

void cBaseMenu::LoadMenuShaders()
{
    GUARD("cBaseMenu::LoadMenuShaders");
    for (const tSkinPart& part : kSkinParts)
    {
        // Such an entry has sizes only, so its cells keep shader -1, as in states 1 to 3 of set
        // 38.
        if (!part.name)
            continue;
        for (int cell = 0; cell < 9; ++cell)
        {
            if (!(part.cells & (1 << cell)))
                continue;
            int slot;
            if (part.frameSet)
            {
                char name[96];
                snprintf(name, sizeof name, "%s_%d", part.name, cell);
                slot = PRECACHE_SHADER(name);
            }
            else
                slot = PRECACHE_SHADER(part.name);
            // One slot serves every state of the entry, so the lookup is done once per cell and
            // not once per state.
            for (int state = 0; state < 4; ++state)
                if (part.states & (1 << state))
                    m_texSets[part.set].cell[state][cell].shader = slot;
        }
    }
    // The dark picture is not one of the numbered sets, so it is built by hand, with only cell 0
    // of state 0 filled, and handed to the menu manager.
    tTexStruct dark = EmptyTexStruct();
    dark.cell[0][0] = tImageCell{PRECACHE_SHADER("menudark"), 4, 4.0f, 4.0f};
    SetDarkTex(&dark);
    UNGUARD;
}

// The factors are 1/640 and 1/480, so menus are laid out on a 640 by 480 screen: at 1280 by 960
// both scales are 2. They are computed only here, so a change of screen size needs another call.
void cBaseMenu::SetMenuPos()
{
    g_uiScaleX = float(UiScreenWidth()) * 0.0015625f;
    g_uiScaleY = float(UiScreenHeight()) * 0.0020833334f;
}

// Turns a pixel position into a view space point at the depth given in p.z, which the caller must
// set first and which stays as it is. The screen centre maps to 0, 0, and y changes sign because
// pixels count downwards. With a width of 640 and a projection term of 1, c is 320, so x = 640 at
// depth 10 becomes 320 * 10 / 320 = 10. Without a renderer the point stays in pixels.
void cBaseMenu::ScreenToView(cVector3& p)
{
    if (!render)
        return;
    const cCamera& camera = render->m_camera;
    const float w = float(UiScreenWidth()), h = float(UiScreenHeight());
    const float c = (w * 0.5f) / camera.m_mProj.m[0][0];
    const float a = camera.m_fRatio;
    const float z = p.z;
    p.x = (p.x - w * 0.5f) * z / c;
    p.y = (h * 0.5f - p.y) * z / (c * a);
}

void cBaseMenu::DrawMenu()
{
    GUARD("cBaseMenu::DrawMenu");
    cMenuManager::DrawMenu();
    // DrawPointer uses render without a test of its own, so this condition has to stay. Drawing
    // the pointer after the menu keeps it on top.
    if (g_drawMenuPointer && render)
        DrawPointer();
    UNGUARD;
}

void cBaseMenu::DrawPointer()
{
    GUARD("cBaseMenu::DrawPointer");
    const float w = float(UiScreenWidth()), h = float(UiScreenHeight());
    // Without an input object the position comes from the shared pointer globals.
    const float mx = float(g_input ? g_input->m_mouseX : g_uiPointerX);
    const float my = float(g_input ? g_input->m_mouseY : g_uiPointerY);

    // The ray: from far beyond the lower right corner to the mouse, just behind the near plane.
    const int rayShader = m_texSets[kTexLaserRay].cell[0][0].shader;
    // If the ray's shader did not load, only the ray is left out; the cursor below is still drawn.
    if (rayShader >= 0)
    {
        const cCamera& camera = render->m_camera;
        const float z = camera.m_fZNear;
        const float c = (w * 0.5f) / camera.m_mProj.m[0][0];
        // Both coordinates are pixels outside the screen: at 640 by 480 this end lies at 960,
        // 1920.
        cVector3 a(w * 1.5f, h * 4.0f, z);
        cVector3 b(mx, my, z + 0.05f);
        ScreenToView(a);
        ScreenToView(b);
        // Half the ray's width: 20.7 layout units, scaled to pixels and then to view space by z /
        // c, as in ScreenToView.
        const float o = g_uiScaleX * z * 20.7f / c;
        // The corners run around the quad, mouse end first, with the darker colour at the mouse
        // and the lighter one at the far end.
        const tRenderVertex v[4] = {
            {b.x - o, b.y, b.z, 0xFF111111u, 0.0f, 0.0f},
            {b.x + o, b.y, b.z, 0xFF111111u, 1.0f, 0.0f},
            {a.x + o, a.y, a.z, 0xFF444444u, 1.0f, 1.0f},
            {a.x - o, a.y, a.z, 0xFF444444u, 0.0f, 1.0f},
        };
        // Two triangles that share the edge from corner 0 to corner 2.
        static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
        render->SetShader(rayShader);
        render->PushDynamicElements(v, 4, kIndices, 6, int(sizeof(tRenderVertex)),
                                    RENDER_SPACE_WORLD);
    }

    // A square of 16 layout units centred on the mouse: at 1280 by 960 with the mouse at 100, 100
    // it spans 84 to 116 both ways.
    tRenderRect rect{mx - 8.0f * g_uiScaleX, my - 8.0f * g_uiScaleY, mx + 8.0f * g_uiScaleX,
                     my + 8.0f * g_uiScaleY};
    tTextureRect uv{0.0f, 0.0f, 1.0f, 1.0f};
    render->DrawSprite(rect, uv, m_texSets[kTexCursor].cell[0][0].shader, GetColor(2, -1));
    UNGUARD;
}

// Draws the menu under a camera whose matrix is the identity. The ray's corners are in view space
// but are pushed as world space, and the two agree only under such a camera.
void cBaseMenu::DrawInCameraSpace()
{
    GUARD("cBaseMenu::DrawInCameraSpace");
    if (!render)
    {
        // The qualified name picks this class's DrawMenu, whatever a derived class defines.
        cBaseMenu::DrawMenu();
        return;
    }
    const cCamera saved = render->m_camera;
    // Starts from a full copy, so the projection, ratio and near plane that DrawPointer and
    // ScreenToView read stay the same; only the matrix changes.
    cCamera flat = saved;
    flat.SetMatrix(g_identity44);
    render->SetCamera(&flat);
    cBaseMenu::DrawMenu();
    // Whatever is drawn next would otherwise still use the flat camera.
    render->SetCamera(&saved);
    UNGUARD;
}
