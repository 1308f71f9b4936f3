// Compiled once a stage (cmake/Layers.cmake, ZR_START_STAGES): ZR_START_STAGE 0 links no layer
// with an interface to fill in, 1 up to render, 2 up to world, 3 up to physics, 4 up to objects,
// 5 the program's own start, whatever the application layer adds to it. Each stage fills in what
// the program's start fills in, in its order.
#include "support/LayerStart.h"

#if ZR_START_STAGE >= 5
#include "app/LayerServices.h"
#else
#if ZR_START_STAGE >= 1
#include "render/ConsoleDrawing.h"
#endif
#if ZR_START_STAGE >= 2
#include "world/RenderCompanions.h"
#include "world/brushmodel/BrushModelOps.h"
#endif
#if ZR_START_STAGE >= 3
#include "physics/EntityPhysicsOps.h"
#endif
#if ZR_START_STAGE >= 4
#include "entity/EntityReplicator.h"
#include "objects/ObjectClasses.h"
#endif
#endif

void InstallLinkedLayerServices()
{
#if ZR_START_STAGE >= 5
    InstallLayerServices();
#else
#if ZR_START_STAGE >= 4
    SetEntityClassRegistration(RegisterObjectEntityClasses);
#endif
#if ZR_START_STAGE >= 1
    InstallConsoleDrawing();
#endif
#if ZR_START_STAGE >= 2
    InstallRenderCompanions();
    InstallBrushModelOps();
#endif
#if ZR_START_STAGE >= 3
    InstallEntityPhysics();
#endif
#endif
}
