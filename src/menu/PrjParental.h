#pragma once
// The parental lock: the password check, the settings of wounds, splashes and blood colour, and
// the password change. The settings and the lock live in the registry store's parental key
// (values "Lock", "Wounds", "Splashes", "Color"); the game reads the settings through the menu
// settings globals, which the settings dialog refills when it opens and overwrites on Accept.
//
// The lock is never the password itself: it is the first 15 bytes of the password's MD5 digest,
// every zero byte replaced by '%' so that it stores as an ordinary string. The dialogs keep no
// state between openings. Main thread only.

#include "ui/Dialog.h"

class cInputPassword;
class cCheckButton;
class cComboBox;

// Command codes and window ids of the three dialogs.
enum : int
{
    PARENTAL_CMD_SET_PASSWORD = 582,
    PARENTAL_CMD_ACCEPT = 583,
    PARENTAL_CMD_CANCEL = 584,
    PARENTAL_CMD_CHECK = 585,
    PARENTAL_CMD_CHANGE = 586,
    PARENTAL_CMD_NO_PASSWORD = 736,
    PARENTAL_ID_VIOLENCE = 1151,
    PARENTAL_ID_WOUNDS = 1152,
    PARENTAL_ID_SPLASHES = 1153,
    PARENTAL_ID_COLOUR = 1155,
    PARENTAL_ID_CHECK_ENTRY = 1156,
    PARENTAL_ID_NEW_ENTRY = 1157,
    PARENTAL_ID_CONFIRM_ENTRY = 1158,
    PARENTAL_ID_NO_PASSWORD = 1241,
};

inline constexpr int kParentalPasswordMax = 18;

// The lock text of a password: 15 digest bytes with zeros as '%', then a terminator.
void ParentalLockText(const char* password, char (&lock)[16]);
// Reads "Lock" into a 16-byte buffer: 1 when a non-empty lock was read. A value that does not
// fit (longer than 15 characters) or cannot be read counts as no lock.
int ParentalReadLock(char (&lock)[16]);

// Asks for the password; on a match posts 17 (the box closes and the parent hears 20).
class cPrjPasswordCheck : public cDialog
{
public:
    explicit cPrjPasswordCheck(cWnd* parent);
    using cDialog::CreateDlg;
    virtual void CreateDlg(float width, float height, const char* lock);
    void HandleEvent(tEvent* e) override;

    char m_lock[16];
};

// Sets a new password, or removes it when both entries are empty.
class cPrjPasswordChange : public cDialog
{
public:
    explicit cPrjPasswordChange(cWnd* parent) : cDialog(parent) {}
    using cDialog::CreateDlg;
    virtual void CreateDlg(float width, float height);
    void HandleEvent(tEvent* e) override;
};

// The three parental settings.
class cPrjViolence : public cDialog
{
public:
    explicit cPrjViolence(cWnd* parent) : cDialog(parent) {}
    void CreateDlg() override;
    void HandleEvent(tEvent* e) override;
};
