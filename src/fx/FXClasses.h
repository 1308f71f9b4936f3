#pragma once
// The effect layer's entity classes, handed to the class registry in their fixed order. They
// take the first class ids (0 to kFxEntityClassCount - 1), which travel in network messages and
// saved games: append new effect classes at the end of the objects' list, never here.

// The number of effect classes, and so the first id the objects' classes take.
constexpr int kFxEntityClassCount = 9;

// Registers the effect classes; runs once, later calls do nothing. Called at start-up (through
// the objects' registration, which must follow it) before the first entity is made.
void RegisterFxEntityClasses();
