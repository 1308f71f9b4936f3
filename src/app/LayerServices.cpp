#include "app/LayerServices.h"

#include "entity/EntityReplicator.h"
#include "objects/ObjectClasses.h"

void InstallLayerServices()
{
    // The objects' registration registers the effects' classes first: their ids come first.
    SetEntityClassRegistration(RegisterObjectEntityClasses);
}
