#pragma once
// Registry values with readable error reports, and the folder maker. The wrappers log problems on
// channel 5 ("APP") and return 0; they never end the program. Main thread only: the system error
// text is one shared buffer.

#include "platform/Registry.h"

// The product key under HKEY_LOCAL_MACHINE and its parental-lock subkey.
#define PRODUCT_REGISTRY_KEY "Software\\Brannock Rirar\\Kelto labs\\Vardel Dira (mature)"
#define PARENTAL_REGISTRY_KEY PRODUCT_REGISTRY_KEY "\\Parental"

int SetRegVal(HKEY root, const char* subKey, const char* valueName, DWORD type, const char* text);
int SetRegVal(HKEY root, const char* parentKey, const char* subKey, const char* valueName, DWORD type,
              const char* text);
int SetRegVal(const char* subKey, const char* valueName, const char* text);

int GetRegVal(HKEY root, const char* subKey, const char* valueName, DWORD* type, void* buffer,
              DWORD* size);
int GetRegVal(const char* subKey, const char* valueName, DWORD* type, void* buffer, DWORD* size);
// The value read in UTF-16 and converted to the system code page (at most *size bytes,
// terminated).
int GetRegValWide(HKEY root, const char* subKey, const char* valueName, DWORD* type, char* text,
                  DWORD* size);

int DelRegVal(HKEY root, const char* subKey, const char* valueName);
int DelRegVal(const char* subKey, const char* valueName);

// The system's message for an error number ("" when it has none), in a shared 512-byte buffer.
const char* GetSystemErrorText(int error);

enum
{
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_FIXED = 3,
};
// The kind of drive a letter maps to: fixed when its folder exists.
int GetDriveTypeOf(char letter);

// 1 when the folder exists or was made (one level only), else 0 with a log line.
int IoToolMakeDirectory(const char* path);
