#pragma once
// The game's own entity classes (characters, weapons, AI, level logic, lights, movers), handed to
// the class registry in their fixed order after the effects' classes.

// Registers the effect classes and then the game's, in that order; runs once, later calls do
// nothing. The program hands it to the registry at start-up (SetEntityClassRegistration), so
// that the first entity manager or an explicit RegisterEntityClasses makes the ids.
void RegisterObjectEntityClasses();
