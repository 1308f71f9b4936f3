#pragma once
// The mission objectives' change flag: set whenever an objective is revealed or completed; the
// notebook, the debriefing and the head-up display clear it when they have shown the change, and
// so does the destruction of any objective trigger. Main thread only.

extern int g_objectiveUpdated;
