#pragma once
// The managers that live as long as the render interface but belong to the layers above it: the
// level's way to the shaders (cRenderBspServices), the model and animation managers and the light
// engine; and the level's light maps while the renderer is remade. The program hands
// InstallRenderCompanions's table to the render layer at start-up (render/RenderInterface.h),
// which makes and frees them with its own managers.

void InstallRenderCompanions();
