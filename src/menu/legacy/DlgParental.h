#pragma once
// The parental lock: cDlgPasswordCheck asks for the password before the settings open,
// cDlgViolence ("Parental Lock") holds which violent pictures the game shows, and
// cDlgPasswordChange sets a new password or clears the lock.
//
// Everything lives under the product key's "Parental" subkey of the registry store: "Lock" (the
// password's digest as a 15-byte text, "" for no lock), "Wounds" and "Splashes" ("TRUE" or
// "FALSE") and "Color" (decimal). The violence box mirrors the values into the menu settings the
// effects read (g_bloodWounds, g_splashes, g_bloodColor) when it opens and on Accept. The
// password itself is never kept. The registry file is outside input: a value of any length is
// read whole and only its first 15 bytes are ever compared. Main thread only.

#include "ui/Dialog.h"

// The lock text of a password: digest bytes 0..14 of its MD5, each zero byte written as '%',
// then a terminating zero.
void LegacyLockText(const char* password, char lock[16]);
// The stored "Lock" value, at most 15 bytes of it, into lock: 1 when it was read and is not
// empty, else 0 (lock is then "").
int LegacyReadLock(char lock[16]);
// What the options box does on its Parental Lock command: with a lock, the password check over
// the owner (whose 20 then asks for LegacyOpenViolence); without one, the settings directly.
// Returns 1 when the check was opened (the owner's answer is pending).
int LegacyOpenParentalLock(cWnd* owner);
void LegacyOpenViolence(cWnd* owner);
// Takes "Splashes", "Wounds" and "Color" from the registry into the menu settings: unknown texts
// and unreadable values leave a setting, and a colour above 1 becomes 0.
void LegacyLoadViolenceSettings();

class cDlgPasswordCheck : public cDialog
{
public:
    static constexpr int kLineId = 1156;

    explicit cDlgPasswordCheck(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    // --- added virtual operation: the box of w x h, checking against the lock text ---
    virtual void CreateDlg(float width, float height, const char* lock);

    char m_szLock[16]; // the stored lock text, at most 15 bytes and always terminated
};

class cDlgPasswordChange : public cDialog
{
public:
    static constexpr int kNewId = 1157;
    static constexpr int kConfirmId = 1158;

    explicit cDlgPasswordChange(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    using cDialog::CreateDlg;
    virtual void CreateDlg(float width, float height);
};

class cDlgViolence : public cDialog
{
public:
    static constexpr int kId = 1151;
    static constexpr int kWoundsId = 1152;
    static constexpr int kSplashesId = 1153;
    static constexpr int kColourId = 1155;

    explicit cDlgViolence(cWnd* parent);

    void HandleEvent(tEvent* e) override;
    // Builds the box and takes the settings from the registry into the menu settings first.
    void CreateDlg() override;
};
