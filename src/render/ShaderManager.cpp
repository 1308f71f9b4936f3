#include "render/ShaderManager.h"

cShaderManager* shaderManager = nullptr;
