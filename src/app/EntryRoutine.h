#pragma once
// The entry routine's frame: the start-up contract (log file, first channels, fault translator,
// allocation statistics), the body inside the "WinMain" guard, and the two ways out: the normal
// end (shutdown list, statistics) and the last-chance handler (the "EXCEPTION" box with the
// back-trace text, shutdown list, statistics, "Forced exit.").

typedef int (*tEntryBody)(int argc, char** argv);

// Runs the body inside the frame. Returns the body's result, or 1 after a fatal failure.
int RunEntryRoutine(int argc, char** argv, tEntryBody body);

// The program's entry routine.
int WinMain(int argc, char** argv);

class cGameData;

// "-chkweapons": every weapon of the game data names a registered entity class. Logs "'%s' OK"
// or "'%s' FAILED" on channel 0 for each weapon's class in the order of definition (weapons
// without a class name are skipped), or "No game data" without game data.
void CHKWeapons(const cGameData* gameData);
