#include "app/LayerServices.h"

#include "entity/EntityReplicator.h"
#include "objects/ObjectClasses.h"
#include "physics/EntityPhysicsOps.h"
#include "render/ConsoleDrawing.h"
#include "world/RenderCompanions.h"
#include "world/brushmodel/BrushModelOps.h"

void InstallLayerServices()
{
    // The objects' registration registers the effects' classes first: their ids come first.
    SetEntityClassRegistration(RegisterObjectEntityClasses);
    InstallConsoleDrawing();
    InstallRenderCompanions();
    InstallBrushModelOps();
    InstallEntityPhysics();
}
