#pragma once
// The mixer volume: the volume the system mixer shows for one line, in percent. The sound
// interface reads it once at start-up for the default master volume, so a first start sounds as
// loud as the system is set. Calling order: MixerInit, MixerOpen, MixerGetVolume or
// MixerSetVolume, MixerClose. Without a mixer (no sound card) MixerInit gives 0 and the caller
// keeps its default; the getters and setters give 0 while no mixer is open. Main thread only.

#include "platform/MmSystem.h"

// 1 when every mixer device could be opened and named, else 0 (also with no device).
int MixerInit();
// 1 when the device opened and its capabilities were read.
int MixerOpen(unsigned device);
// 1 with the volume in percent of the line of that component type, else 0.
int MixerGetVolume(DWORD componentType, float* percent);
// 1 once the line and its volume control were found, else 0.
int MixerSetVolume(DWORD componentType, float percent);
int MixerClose();
const char* MixerError(MMRESULT code);

// The conversions: a control value of 0..65535 to percent, and percent to the value written.
float MixerValueToPercent(uint32_t value);
uint32_t MixerPercentToValue(float percent);
// The names MixerInit found.
int MixerDeviceCount();
const char* MixerDeviceName(int index);
