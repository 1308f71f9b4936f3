#pragma once
// The model and shader halves of the entity system's service table (entity/EntityServices.h):
// what an entity's save and load call to make, name and animate its model instance and to name
// its shaders. Installed once at start-up, before any level loads; without them every quick save
// of a level with a weapon or a model entity fails. Main thread only.

void InstallModelEntityServices();
