// The parental lock dialogs on the real front-end host, with the registry store in a temporary
// file: the lock texts against digests computed outside the game (Python's hashlib with the '%'
// rule and the 15-byte cut), the check, change and settings dialogs driven by commands and keys.
#include "MenuTestSupport.h"
#include "foundation/io/RegistryValues.h"
#include "menu/Menu.h"
#include "menu/MenuSettings.h"
#include "menu/PrjMessageBox.h"
#include "menu/PrjParental.h"
#include "platform/Registry.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/InputLine.h"
#include "ui/ListBox.h"
#include "ui/StaticText.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace menutest;

namespace
{
// Hears the "answered yes" of the boxes it opened.
class cProbeDialog : public cDialog
{
public:
    explicit cProbeDialog(cWnd* parent) : cDialog(parent) {}
    void CreateDlg() override
    {
        SetWnd(0, 0, 640, 480, 1229);
        ExecuteDlg(this);
    }
    void HandleEvent(tEvent* e) override
    {
        // The base handler runs first so the dialog keeps its normal behaviour. The count then
        // takes only "yes" commands whose target is this very dialog, so an answer sent to another
        // window doesn't register.
        cDialog::HandleEvent(e);
        if (e->type == UI_EVENT_COMMAND && e->command.target == this &&
            e->command.code == UI_CMD_ANSWERED_YES)
            ++m_answered;
    }
    // A running total for the life of the probe. A test that opens several dialogs on one probe
    // has to set it back to 0 itself.
    int m_answered = 0;
};

// Two lower-case digits per byte, high half first, so byte 0xd4 gives "d4". It stops at the first
// zero byte, which suits lock texts because they hold none before their terminator.
std::string Hex(const char* text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char* p = text; *p; ++p)
    {
        // Without the cast, a byte above 0x7f could be a negative char and the shift would index
        // before the digit table.
        out += digits[(unsigned char)*p >> 4];
        out += digits[(unsigned char)*p & 15];
    }
    return out;
}

// Fixture that hosts a menu with the probe as its bottom dialog. Each test opens its dialogs over
// the probe, so Top() returning m_probe means that everything opened since has closed.
class ParentalLock : public MenuFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves that helper. The wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(StartGround());
        // This has to come before the menu is built, because the cMenu constructor already reads
        // the settings from the store.
        SetRegistryFile(m_dir.File("registry.txt").c_str());
        g_menuMode = 0;
        Host(new cMenu(nullptr));
        m_probe = new cProbeDialog(m_menu);
        m_probe->CreateDlg();
        MenuFrame();
        m_savedColour = g_bloodColor;
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        SetRegistryFile(nullptr);
        // These globals outlive the fixture, so they are put back here to keep one test's settings
        // from leaking into the next.
        g_bloodWounds = g_splashes = 1;
        g_bloodColor = m_savedColour;
    }
    // Replaces the whole store with one section holding the given lines, each written as
    // Name=sz:text. Values from an earlier call are gone, and the stream closes on return, so the
    // next read sees the complete file.
    void Store(const char* values)
    {
        std::ofstream f(m_dir.File("registry.txt"), std::ios::binary | std::ios::trunc);
        f << "[HKEY_LOCAL_MACHINE\\Software\\Brannock Rirar\\Kelto labs\\Vardel Dira "
             "(mature)\\Parental]\n"
          << values;
    }
    // Gives "(none)" when the key or the value is missing, which keeps that case apart from a
    // value that exists but is empty and comes back as "".
    std::string Read(const char* name)
    {
        char text[128] = {};
        // One byte less than the buffer, so the zero fill always leaves a terminator after the
        // data.
        DWORD type = 0, size = sizeof text - 1;
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, PARENTAL_REGISTRY_KEY, 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return "(none)";
        const LONG r =
            RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return r == ERROR_SUCCESS ? std::string(text) : "(none)";
    }
    // Needs at least one open dialog, otherwise the index would be -1.
    cDialog* Top() { return m_menu->DialogAt(m_menu->GetOpenCount() - 1); }
    template <class T> T* Child(cDialog* d, int id)
    {
        // The cast is unchecked: the caller must name the type that really carries this id. A
        // missing child stays null.
        return static_cast<T*>(d->FindChildrenWithId(id));
    }
    // The command is posted, not called directly, so its effect shows only after frames have run.
    // A dialog may close in those frames, so its pointer shouldn't be used afterwards unless the
    // test expects it to stay open.
    void Command(int code, cWnd* target)
    {
        cWnd::PostCommand(UI_EVENT_COMMAND, code, target);
        for (int i = 0; i < 3; ++i)
            MenuFrame();
    }
    // The message of the box on top, "" when the top is no message box.
    std::string BoxText()
    {
        if (!dynamic_cast<cPrjMessageBox*>(Top()))
            return "";
        // Takes the first static text child that has a text. "?" therefore means a message box was
        // on top but carried no message.
        for (cWnd* c = Top()->m_firstChild; c; c = c->m_nextSibling)
            if (cStaticText* t = dynamic_cast<cStaticText*>(c))
                if (t->m_text)
                    return t->m_text;
        return "?";
    }

    cProbeDialog* m_probe = nullptr;
    uint8_t m_savedColour = 2;
};
} // namespace

// Expected texts from hashlib.md5(password).digest()[:15] with 0 -> '%', as hexadecimal.
TEST(ParentalLockText, MatchesTheIndependentDigest)
{
    const struct
    {
        const char* password;
        const char* hex;
    } cases[] = {
        {"secret", "5e2a4c6b35691a8932ba85f7181b3f"},
        {"Tamsin", "fd1e43f31de7705115a32790dca647"},
        {"", "d41d8cd98f25b204e9800998ecf842"},
        {"a", "0cc175b9c0f1b6a831c399e2697726"},
        // md5("ai") = 4921c0e2d1f6 00 5abe...: the zero byte becomes '%'.
        {"ai", "4921c0e2d1f6255abe1f9ec2e20419"},
    };
    for (const auto& c : cases)
    {
        char lock[16];
        // The filler makes sure that the terminator and all 15 characters come from the call and
        // not from a buffer that happened to be zero.
        memset(lock, 'x', sizeof lock);
        ParentalLockText(c.password, lock);
        EXPECT_EQ(lock[15], 0);
        // A length of 15 also proves that no zero byte is left inside. The empty password shows
        // it: its sixth digest byte is 00 and appears as 25, the code of '%'.
        EXPECT_EQ(strlen(lock), 15u) << c.password;
        EXPECT_EQ(Hex(lock), c.hex) << c.password;
    }
}

TEST_F(ParentalLock, TheCheckTakesTheRightPasswordByKeys)
{
    char lock[16];
    ParentalLockText("ai", lock); // a lock with a '%' in it
    cPrjPasswordCheck* check = new cPrjPasswordCheck(m_probe);
    check->CreateDlg(479, 190, lock);
    MenuFrame();
    EXPECT_EQ(Top(), check);
    EXPECT_EQ(check->m_tabCount, 3);
    cInputLine* entry = Child<cInputLine>(check, PARENTAL_ID_CHECK_ENTRY);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(check->m_focus, entry);
    EXPECT_EQ(entry->MaxLength(), kParentalPasswordMax);

    // A wrong password: the box, the check stays with its entry.
    MenuTap(SDL_SCANCODE_A);
    MenuTap(SDL_SCANCODE_RETURN); // commits the entry, and the dialog's Enter checks
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_EQ(BoxText(), "Invalid password");
    EXPECT_EQ(m_probe->m_answered, 0);
    Command(UI_CMD_YES, Top()); // OK on the box
    ASSERT_EQ(Top(), check);
    // The same entry still holds the wrong text, so the dialog survived the failed check and
    // wasn't built anew.
    EXPECT_STREQ(entry->GetText(), "a");

    entry->SetText("ai");
    Command(PARENTAL_CMD_CHECK, check);
    EXPECT_EQ(m_probe->m_answered, 1);
    EXPECT_EQ(Top(), m_probe);
}

TEST_F(ParentalLock, AShortStoredLockIsComparedOverItsOwnLength)
{
    // Only as many bytes as the stored lock has are compared. An empty lock compares nothing and
    // lets any password through, three matching bytes are enough, and "x" (0x78) already differs
    // from 0x5e at the first byte.
    const struct
    {
        const char* stored;
        const char* entered;
        bool passes;
    } cases[] = {
        {"", "anything", true},
        {"\x5e\xbe\x22", "secret", true}, // the first three bytes of secret's lock
        {"\x5e\xbe\x23", "secret", false},
        {"x", "secret", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entered);
        m_probe->m_answered = 0;
        cPrjPasswordCheck* check = new cPrjPasswordCheck(m_probe);
        check->CreateDlg(479, 190, c.stored);
        MenuFrame();
        Child<cInputLine>(check, PARENTAL_ID_CHECK_ENTRY)->SetText(c.entered);
        Command(PARENTAL_CMD_CHECK, check);
        EXPECT_EQ(m_probe->m_answered, c.passes ? 1 : 0);
        if (!c.passes)
        {
            EXPECT_EQ(BoxText(), "Invalid password");
            // The box lies over the check dialog and has to be answered first. Cancelling the
            // check then returns to the probe without counting as a yes.
            Command(UI_CMD_YES, Top());
            Command(UI_CMD_NO, check); // Cancel
            EXPECT_EQ(m_probe->m_answered, 0);
        }
        EXPECT_EQ(Top(), m_probe);
    }
}

TEST_F(ParentalLock, ChangeRemoveAndCheckAgainThroughTheStore)
{
    cPrjPasswordChange* change = new cPrjPasswordChange(m_probe);
    change->CreateDlg(479, 260);
    MenuFrame();
    cInputLine* first = Child<cInputLine>(change, PARENTAL_ID_NEW_ENTRY);
    cInputLine* second = Child<cInputLine>(change, PARENTAL_ID_CONFIRM_ENTRY);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(change->m_tabCount, 4);
    EXPECT_EQ(change->m_focus, nullptr);

    // Different texts: the box, nothing written.
    first->SetText("ai");
    second->SetText("aj");
    Command(PARENTAL_CMD_CHANGE, change);
    EXPECT_EQ(BoxText(), "Passwords are diffrent");
    // "(none)" and not "": the refused change didn't even create an empty value.
    EXPECT_EQ(Read("Lock"), "(none)");
    Command(UI_CMD_YES, Top());

    // The dialog is still open and its first entry still holds "ai", so correcting the second is
    // enough.
    second->SetText("ai");
    Command(PARENTAL_CMD_CHANGE, change);
    EXPECT_EQ(Top(), m_probe);
    // Compared as hexadecimal because the lock holds bytes above 0x7f and a '%', which must
    // survive the trip through the store file unchanged.
    EXPECT_EQ(Hex(Read("Lock").c_str()), "4921c0e2d1f6255abe1f9ec2e20419");
    char lock[16];
    ASSERT_EQ(ParentalReadLock(lock), 1);
    cPrjPasswordCheck* check = new cPrjPasswordCheck(m_probe);
    check->CreateDlg(479, 190, lock);
    MenuFrame();
    Child<cInputLine>(check, PARENTAL_ID_CHECK_ENTRY)->SetText("ai");
    Command(PARENTAL_CMD_CHECK, check);
    EXPECT_EQ(m_probe->m_answered, 1);

    // "No Password" empties both entries; two empty entries remove the lock.
    change = new cPrjPasswordChange(m_probe);
    change->CreateDlg(479, 260);
    MenuFrame();
    first = Child<cInputLine>(change, PARENTAL_ID_NEW_ENTRY);
    second = Child<cInputLine>(change, PARENTAL_ID_CONFIRM_ENTRY);
    first->SetText("typed");
    second->SetText("other");
    cCheckButton* none = Child<cCheckButton>(change, PARENTAL_ID_NO_PASSWORD);
    ASSERT_NE(none, nullptr);
    none->SetCheck(1);
    // The command is posted by hand after the box is set, and it is the dialog's handling of it
    // that clears both entries.
    Command(PARENTAL_CMD_NO_PASSWORD, change);
    EXPECT_STREQ(first->GetText(), "");
    EXPECT_STREQ(second->GetText(), "");
    Command(PARENTAL_CMD_CHANGE, change);
    // Removing the lock leaves the value in place with an empty text, and ParentalReadLock reports
    // that as no lock.
    EXPECT_EQ(Read("Lock"), "");
    EXPECT_EQ(ParentalReadLock(lock), 0);
}

TEST_F(ParentalLock, ALockTooLongForTheBufferCountsAsNone)
{
    // Twenty letters, while the buffer holds 15 and a terminator. The lock is refused whole, not
    // cut, and the buffer is left as an empty string.
    Store("Lock=sz:abcdefghijklmnopqrst\n");
    char lock[16];
    EXPECT_EQ(ParentalReadLock(lock), 0);
    EXPECT_EQ(lock[0], 0);
    Store("Lock=sz:abcdefghijklmno\n"); // exactly 15 fits
    EXPECT_EQ(ParentalReadLock(lock), 1);
    EXPECT_STREQ(lock, "abcdefghijklmno");
}

TEST_F(ParentalLock, TheSettingsShowTheStoreAndAcceptWritesThem)
{
    // Only the exact text "FALSE" clears a setting: lower-case "false" still gives 1. Colour 7 is
    // out of range and becomes 0, shown as "Black", while a missing colour keeps the value set
    // before the dialog opened.
    const struct
    {
        const char* store;
        int wounds, splashes, colour;
        const char* shown;
    } cases[] = {
        {"Wounds=sz:false\nSplashes=sz:FALSE\nColor=sz:7\n", 1, 0, 0, "Black"},
        {"Wounds=sz:FALSE\nSplashes=sz:TRUE\nColor=sz:1\n", 0, 1, 1, "Green"},
        {"", 1, 1, 2, "Red"}, // nothing stored: shown, and the colour as it was (2)
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.store);
        Store(c.store);
        g_bloodColor = 2;
        // 7 is a value neither setting can take from the store, so a 0 or 1 afterwards proves that
        // opening the dialog wrote it.
        g_bloodWounds = g_splashes = 7;
        cPrjViolence* v = new cPrjViolence(m_probe);
        v->CreateDlg();
        MenuFrame();
        EXPECT_EQ(v->m_id, PARENTAL_ID_VIOLENCE);
        EXPECT_EQ(v->m_x, 120.0f);
        EXPECT_EQ(v->m_modal, 1);
        EXPECT_EQ(v->m_stayOnTop, 0);
        EXPECT_EQ(g_bloodWounds, c.wounds);
        EXPECT_EQ(g_splashes, c.splashes);
        EXPECT_EQ(g_bloodColor, c.colour);
        cCheckButton* wounds = Child<cCheckButton>(v, PARENTAL_ID_WOUNDS);
        cCheckButton* splashes = Child<cCheckButton>(v, PARENTAL_ID_SPLASHES);
        cComboBox* colour = Child<cComboBox>(v, PARENTAL_ID_COLOUR);
        ASSERT_TRUE(wounds && splashes && colour);
        EXPECT_EQ(wounds->GetCheck(), c.wounds);
        EXPECT_EQ(splashes->GetCheck(), c.splashes);
        EXPECT_STREQ(colour->GetComboText(), c.shown);
        EXPECT_EQ(v->m_focus, splashes);

        // Cancel leaves the globals as read.
        wounds->SetCheck(!c.wounds);
        Command(PARENTAL_CMD_CANCEL, v);
        EXPECT_EQ(Top(), m_probe);
        EXPECT_EQ(g_bloodWounds, c.wounds);
    }

    // Accept: the boxes and the colour go to the globals and the store.
    Store("Color=sz:2\n");
    // The store now holds only the colour, so both boxes start checked and clearing the wounds box
    // is a real change.
    cPrjViolence* v = new cPrjViolence(m_probe);
    v->CreateDlg();
    MenuFrame();
    Child<cCheckButton>(v, PARENTAL_ID_WOUNDS)->SetCheck(0);
    Child<cCheckButton>(v, PARENTAL_ID_SPLASHES)->SetCheck(1);
    // List position and colour value agree here: item 1 is stored as "1", the value shown as
    // "Green" above.
    Child<cComboBox>(v, PARENTAL_ID_COLOUR)->GetList()->SelectItem(1);
    Command(PARENTAL_CMD_ACCEPT, v);
    EXPECT_EQ(Top(), m_probe);
    EXPECT_EQ(g_bloodWounds, 0);
    EXPECT_EQ(g_splashes, 1);
    EXPECT_EQ(g_bloodColor, 1);
    // Written in capitals, the one spelling that reads back as off.
    EXPECT_EQ(Read("Wounds"), "FALSE");
    EXPECT_EQ(Read("Splashes"), "TRUE");
    EXPECT_EQ(Read("Color"), "1");
    // The front end reads the same values the next time it opens.
    g_bloodWounds = 9;
    // 9 can't come from the store, so the 0 below shows that constructing a menu is enough to load
    // the settings, with no dialog opened.
    cMenu again(nullptr);
    EXPECT_EQ(g_bloodWounds, 0);
    EXPECT_EQ(g_bloodColor, 1);
}

TEST_F(ParentalLock, SetPasswordOpensTheChangeOverTheSettings)
{
    cPrjViolence* v = new cPrjViolence(m_probe);
    v->CreateDlg();
    MenuFrame();
    Command(PARENTAL_CMD_SET_PASSWORD, v);
    cPrjPasswordChange* change = dynamic_cast<cPrjPasswordChange*>(Top());
    ASSERT_NE(change, nullptr);
    // The change dialog belongs to the settings dialog, and Escape closes only the upper one.
    EXPECT_EQ(change->m_parent, v);
    EXPECT_EQ(change->m_width, 479.0f);
    EXPECT_EQ(change->m_height, 260.0f);
    MenuTap(SDL_SCANCODE_ESCAPE);
    for (int i = 0; i < 3; ++i)
        MenuFrame();
    EXPECT_EQ(Top(), v);
}

// Damaged store files: nothing is read from them, nothing fails.
TEST_F(ParentalLock, DamagedStoresReadAsNothing)
{
    // Store puts a valid section header before each of these, so the damage lies in the lines
    // below it: no name and value at all, an unknown type with stray brackets, and a value with no
    // type.
    const char* stores[] = {"\x01\x02 no key at all\n", "Lock=zz:\x80\x81\n[[[\n", "Lock=\n"};
    for (const char* s : stores)
    {
        Store(s);
        char lock[16];
        EXPECT_EQ(ParentalReadLock(lock), 0) << s;
        cPrjViolence* v = new cPrjViolence(m_probe);
        v->CreateDlg();
        MenuFrame();
        // With nothing readable in the store, the wounds setting falls back to on.
        EXPECT_EQ(g_bloodWounds, 1);
        Command(PARENTAL_CMD_CANCEL, v);
    }
}
