// The parental lock on the test host with real input and a registry file of the test's own: the
// lock text against digests Python's hashlib gave (zero bytes as '%'), setting, checking and
// removing a password, the settings box's reading of the registry into the menu settings and
// its Accept, and a stored lock longer than the digest text.
#include "DialogSupport.h"
#include "foundation/io/RegistryValues.h"
#include "menu/MenuSettings.h"
#include "menu/legacy/DlgParental.h"
#include "menu/legacy/MessageBox.h"
#include "ui/CheckButton.h"
#include "ui/ComboBox.h"
#include "ui/ListBox.h"

#include <algorithm>
#include <filesystem>

using namespace legacytest;

namespace
{
// Bytes 0..14 of hashlib.md5(password).digest() with 0x00 written as 0x25.
struct tLockCase
{
    const char* password;
    const char* lockHex;
};
const tLockCase kLocks[] = {
    {"abc", "900150983cd24fb0d6963f7d28e17f"},
    {"ai", "4921c0e2d1f6255abe1f9ec2e20419"}, // digest byte 6 is zero
    {"", "d41d8cd98f25b204e9800998ecf842"},   // digest byte 5 is zero
    {"12345678", "25d55ad283aa400af464c76d713c07"},
};

std::string Hex(const char* text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out;
}

class Parental : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_settings[0] = g_bloodWounds;
        m_settings[1] = g_splashes;
        m_settings[2] = g_bloodColor;
    }
    void TearDown() override
    {
        g_bloodWounds = m_settings[0];
        g_splashes = m_settings[1];
        g_bloodColor = uint8_t(m_settings[2]);
        DialogFixture::TearDown();
    }
    // The change box over a plain dialog; both lines typed, Ok pressed.
    void ChangePassword(const std::string& first, const std::string& second)
    {
        cRecordingDialog* owner = OpenRecording();
        const char* kTraceName = "Parental::ChangePassword";
        cDlgPasswordChange* box = SNEW cDlgPasswordChange(owner);
        box->CreateDlg(380, 200);
        TypeInto(box->FindChildrenWithId(cDlgPasswordChange::kNewId), first);
        TypeInto(box->FindChildrenWithId(cDlgPasswordChange::kConfirmId), second);
        Press(box, "Ok");
    }
    std::string StoredLock() { return RegistryValue(PARENTAL_REGISTRY_KEY, "Lock"); }
    int m_settings[3] = {};
};
} // namespace

TEST_F(Parental, LockTextMatchesPythonDigests)
{
    for (const tLockCase& c : kLocks)
    {
        char lock[16];
        LegacyLockText(c.password, lock);
        EXPECT_EQ(Hex(lock), c.lockHex) << c.password;
        EXPECT_EQ(strlen(lock), 15u) << c.password;
    }
}

// A password typed twice is stored as its lock text; the check box lets the same password in
// (the owner hears 20) and refuses another with "Invalid password", staying open.
TEST_F(Parental, SetThenCheckPassword)
{
    for (const tLockCase& c : {kLocks[1], kLocks[0], kLocks[3]})
    {
        const char* password = c.password;
        SCOPED_TRACE(password);
        ChangePassword(password, password);
        EXPECT_EQ(Hex(StoredLock().c_str()), c.lockHex);
        cRecordingDialog* owner = OpenRecording();
        Commands();
        EXPECT_EQ(LegacyOpenParentalLock(owner), 1);
        cDialog* check = Top();
        ASSERT_NE(dynamic_cast<cDlgPasswordCheck*>(check), nullptr);
        // The wrong password first.
        TypeInto(check->FindChildrenWithId(cDlgPasswordCheck::kLineId), "zz");
        Press(check, "Ok");
        cDialog* message = Top();
        ASSERT_NE(dynamic_cast<cMessageBox*>(message), nullptr);
        EXPECT_NE(Texts(message).find("Invalid password"), std::string::npos);
        Press(message, "Ok");
        EXPECT_EQ(Top(), check);
        EXPECT_EQ(std::count(owner->m_received.begin(), owner->m_received.end(), 20), 0);
        // Then the right one: the box goes and its owner receives the answer.
        cInputLine* line =
            static_cast<cInputLine*>(check->FindChildrenWithId(cDlgPasswordCheck::kLineId));
        line->SetText("");
        TypeInto(line, password);
        Press(check, "Ok");
        EXPECT_EQ(Top(), owner);
        EXPECT_EQ(std::count(owner->m_received.begin(), owner->m_received.end(), 20), 1);
        for (int i = m_host->GetOpenCount() - 1; i >= 0; --i)
            Post(m_host->DialogAt(i), UI_CMD_CLOSE);
        Deliver();
    }
}

// Two different texts keep the box open with its message; two empty lines clear the lock, after
// which the options go straight to the settings.
TEST_F(Parental, DifferentPasswordsAndRemovingTheLock)
{
    ChangePassword("ai", "aj");
    cDialog* message = Top();
    ASSERT_NE(dynamic_cast<cMessageBox*>(message), nullptr);
    EXPECT_NE(Texts(message).find("Passwords are diffrent"), std::string::npos);
    EXPECT_EQ(StoredLock(), "<none>");
    Press(message, "Ok");
    ASSERT_NE(dynamic_cast<cDlgPasswordChange*>(Top()), nullptr);
    Press(Top(), "Cancel");

    ChangePassword("ai", "ai");
    EXPECT_EQ(StoredLock().size(), 15u);
    ChangePassword("", "");
    EXPECT_EQ(StoredLock(), "");
    cRecordingDialog* owner = OpenRecording();
    EXPECT_EQ(LegacyOpenParentalLock(owner), 0);
    EXPECT_NE(dynamic_cast<cDlgViolence*>(Top()), nullptr);
}

// A "Lock" of 300 characters from a hand-edited registry file: only 15 bytes are taken and
// compared, so no password opens it unless its lock text starts with them, and nothing is
// overrun.
TEST_F(Parental, LongStoredLockTakesFifteenBytes)
{
    std::filesystem::copy_file(std::string(ZR_TEST_DATA_DIR) + "/menu/legacy/data/long_lock.ini",
                               m_registry);
    char lock[16];
    ASSERT_EQ(LegacyReadLock(lock), 1);
    EXPECT_EQ(std::string(lock), std::string(15, 'A'));
    cRecordingDialog* owner = OpenRecording();
    ASSERT_EQ(LegacyOpenParentalLock(owner), 1);
    cDlgPasswordCheck* check = dynamic_cast<cDlgPasswordCheck*>(Top());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(std::string(check->m_szLock), std::string(15, 'A'));
    TypeInto(check->FindChildrenWithId(cDlgPasswordCheck::kLineId), "ai");
    Press(check, "Ok");
    EXPECT_NE(dynamic_cast<cMessageBox*>(Top()), nullptr);
}

// The box takes the registry's values into the settings when it opens, a "Color" of 2 becomes
// 0 ("Black") even when it is cancelled, and Accept writes all three values.
TEST_F(Parental, ViolenceReadsAndAcceptWrites)
{
    std::filesystem::copy_file(std::string(ZR_TEST_DATA_DIR) + "/menu/legacy/data/empty_lock.ini",
                               m_registry);
    g_splashes = 1;
    g_bloodWounds = 0;
    g_bloodColor = 2;
    cRecordingDialog* owner = OpenRecording();
    EXPECT_EQ(LegacyOpenParentalLock(owner), 0);
    cDialog* box = Top();
    ASSERT_NE(dynamic_cast<cDlgViolence*>(box), nullptr);
    EXPECT_EQ(g_splashes, 0);
    EXPECT_EQ(g_bloodWounds, 1);
    EXPECT_EQ(g_bloodColor, 0);
    auto* splashes = static_cast<cCheckButton*>(box->FindChildrenWithId(cDlgViolence::kSplashesId));
    auto* wounds = static_cast<cCheckButton*>(box->FindChildrenWithId(cDlgViolence::kWoundsId));
    auto* combo = static_cast<cComboBox*>(box->FindChildrenWithId(cDlgViolence::kColourId));
    ASSERT_TRUE(splashes && wounds && combo);
    EXPECT_EQ(splashes->GetCheck(), 0);
    EXPECT_EQ(wounds->GetCheck(), 1);
    EXPECT_STREQ(combo->GetComboText(), "Black");
    Press(box, "Cancel");
    EXPECT_EQ(Top(), owner);
    EXPECT_EQ(g_bloodColor, 0);
    EXPECT_EQ(RegistryValue(PARENTAL_REGISTRY_KEY, "Color"), "<none>");

    // Accept without a change writes every value; then a changed box and a chosen colour.
    LegacyOpenViolence(owner);
    Press(Top(), "Accept");
    EXPECT_EQ(RegistryValue(PARENTAL_REGISTRY_KEY, "Splashes"), "FALSE");
    EXPECT_EQ(RegistryValue(PARENTAL_REGISTRY_KEY, "Wounds"), "TRUE");
    EXPECT_EQ(RegistryValue(PARENTAL_REGISTRY_KEY, "Color"), "0");
    LegacyOpenViolence(owner);
    box = Top();
    ClickAt(box->FindChildrenWithId(cDlgViolence::kSplashesId));
    ClickAt(box->FindChildrenWithId(cDlgViolence::kWoundsId));
    static_cast<cComboBox*>(box->FindChildrenWithId(cDlgViolence::kColourId))
        ->GetList()
        ->SelectItem(1);
    Press(box, "Accept");
    EXPECT_EQ(Top(), owner);
    EXPECT_EQ(RegistryValue(PARENTAL_REGISTRY_KEY, "Splashes"), "TRUE");
    EXPECT_EQ(RegistryValue(PARENTAL_REGISTRY_KEY, "Wounds"), "FALSE");
    EXPECT_EQ(RegistryValue(PARENTAL_REGISTRY_KEY, "Color"), "1");
    EXPECT_EQ(g_splashes, 1);
    EXPECT_EQ(g_bloodWounds, 0);
    EXPECT_EQ(g_bloodColor, 1);
}
