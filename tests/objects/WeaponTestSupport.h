#pragma once
// What the weapon tests share: the registration of the item, ammunition and weapon classes
// (until the game's class list holds them).

namespace objtest
{
// Registers the item base, the ammunition and its calibres, the weapon base and the empty hands
// (once; after the model entity).
void RegisterItemClasses();
} // namespace objtest
