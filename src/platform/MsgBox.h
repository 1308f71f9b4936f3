#pragma once
// Message boxes. With a display they are SDL message boxes; without one, and whenever the policy
// says "auto" (tests, dedicated servers), the title and text go to standard error and the
// answer comes from the policy: OK for an OK box, No for a Yes/No box unless the auto answer
// says Yes. The policy comes from ZR_MSGBOX ("auto" or "interactive") and ZR_MSGBOX_ANSWER
// ("yes" or "no"), or from SetMessageBoxPolicy.

enum : unsigned
{
    MB_OK = 0x0,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONEXCLAMATION = 0x30,
};

enum
{
    IDOK = 1,
    IDYES = 6,
    IDNO = 7,
};

enum eMessageBoxPolicy
{
    MSGBOX_POLICY_DEFAULT = 0,   // interactive when a display is there, else auto
    MSGBOX_POLICY_AUTO = 1,
    MSGBOX_POLICY_INTERACTIVE = 2,
};

int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type);
void SetMessageBoxPolicy(eMessageBoxPolicy policy, int autoAnswerYes);
// Whether the next box would be answered without asking.
bool IsMessageBoxAutomatic();
