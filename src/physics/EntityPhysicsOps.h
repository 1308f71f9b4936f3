#pragma once
// The physics layer's answers to the entity base's table (entity/EntityPhysics.h): bodies,
// worlds and joints. The program installs them at start-up.

void InstallEntityPhysics();
