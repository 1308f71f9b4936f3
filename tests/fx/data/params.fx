-- Effects with known parameters for the effect tests. Indices follow the DefineFX order.
LoadShader("fx_smoke")
LoadShader("fx_spark")
LoadShader("fx_waterring")
LoadShader("fx_shadow")
LoadShader("fx_trasor1")
LoadShader("fx_trail1")
LoadShader("fx_blood")
LoadShader("no_such_shader")

-- 0: a box burst with every random draw of the particle system.
DefineFX("box_burst")
function box_burst()
    MaxParticles(16)
    Shader("fx_smoke")
    ShapeBox(0.2, 0.4, 0.6)
    VelocityBox(1, 2, 3, 0.5, 0.25, 0.125)
    KeyMinLife(0, 1)
    KeyMaxLife(0, 2)
    KeyMinScale(0, 1)
    KeyMaxScale(0, 3)
    KeySize(0, 0.1)
    KeySize(1, 0.5)
    Rotation(10, 50)
    FlipXY(1, 1)
    Force(0, -2, 0)
    Friction(1, 0.5)
end

-- 1: a cone burst.
DefineFX("cone_burst")
function cone_burst()
    MaxParticles(32)
    Shader("fx_spark")
    VelocityCone(40, 2, 4)
    KeyMinLife(0, 3)
    KeyMaxLife(0, 3)
    VelocityMultiplier(0, 2)
    KeySize(0, 0.05)
end

-- 2: continuous emission for two seconds at 10 particles a second.
DefineFX("steady")
function steady()
    MaxParticles(200)
    Shader("fx_smoke")
    FXLife(2, 2)
    KeyDebit(0, 10)
    KeyDebit(1, 10)
    KeyMinLife(0, 0.5)
    KeyMaxLife(0, 0.5)
    KeySize(0, 0.2)
end

-- 3: the geometry burst.
DefineFX("chunks")
function chunks()
    MaxParticles(8)
    Model("Objects\\Fx\\chunk.msh", "Chunk01")
    VelocityCone(0, 3, 3)
    Rotation()
    AVelocity(90, 90)
    KeyMinLife(0, 4)
    KeyMaxLife(0, 4)
    KeySizeX(0, 1)
    KeySizeY(0, 2)
    KeySizeZ(0, 3)
    Force(0, -9.8, 0)
    Colision()
    KeyAlpha(0, 255)
    KeyAlpha(1, 0)
end

-- 4: a burst without FXLife whose tracks have keys at time 0 only.
DefineFX("lifeless")
function lifeless()
    MaxParticles(10)
    Shader("fx_smoke")
    KeyMinScale(0, 2.5)
    KeyMaxScale(0, 2.5)
    KeyMinLife(0, 1.5)
    KeyMaxLife(0, 1.5)
    VelocityMultiplier(0, 3)
    VelocityBox(1, 0, 0, 0, 0, 0)
end

-- 5: collision on, no velocity, no force.
DefineFX("still")
function still()
    MaxParticles(8)
    Shader("fx_smoke")
    Colision()
    KeyMinLife(0, 1)
    KeyMaxLife(0, 1)
end

-- 6: particles without a life.
DefineFX("brief")
function brief()
    MaxParticles(4)
    Shader("fx_smoke")
end

-- 7: colours, rectangles and light for the drawing.
DefineFX("painted")
function painted()
    MaxParticles(4)
    Shader("fx_smoke")
    KeyMinLife(0, 2)
    KeyMaxLife(0, 2)
    KeySize(0, 0.3)
    KeyAlpha(0, 200)
    KeyAlpha(1, 0)
    KeyRed(0, 100)
    KeyGreen(0, 50)
    KeyBlue(0, 10)
    KeyRect(0, 0, 0, 0.5, 0.5)
    KeyRect(0.5, 0.5, 0, 1, 0.5)
    KeyRect(0.75, 0, 0.5, 0.5, 1)
end

-- 8: line sprites from the system's position.
DefineFX("lines")
function lines()
    MaxParticles(4)
    Shader("fx_spark")
    Type(1)
    KeyMinLife(0, 1)
    KeyMaxLife(0, 1)
    KeySize(0, 0.02)
    VelocityBox(0, 1, 0, 0, 0, 0)
end

-- 9: no shader.
DefineFX("unshaded")
function unshaded()
    MaxParticles(4)
end

-- 10: a shader no script loaded.
DefineFX("unloaded")
function unloaded()
    MaxParticles(4)
    Shader("no_such_shader")
end

-- 11: fails halfway.
DefineFX("faulty")
function faulty()
    MaxParticles(3)
    Shader("fx_smoke")
    local nothing = nil
    nothing.field = 1
    KeySize(0, 9)
end

-- 12: defined without a function.
DefineFX("nameless")

-- 13, 14: names that differ only in case.
DefineFX("Twin")
DefineFX("twin")
function Twin() MaxParticles(1) Shader("fx_smoke") end
function twin() MaxParticles(2) Shader("fx_spark") end

-- 15: the sound, four arguments.
DefineFX("sound4")
function sound4()
    MaxParticles(1)
    Shader("fx_smoke")
    Sound("Sound\\fx\\fizz.wav", 0, 2, 40)
end

-- 16: the sound, five arguments.
DefineFX("sound5")
function sound5()
    MaxParticles(1)
    Shader("fx_smoke")
    Sound("Sound\\fx\\crackle.wav", 1, 3, 50, 80)
end

-- 17: particle-only commands in a geometry effect and the other way round.
DefineFX("mixed")
function mixed()
    Type(1)
    Shader("fx_smoke")
    FlipXY(1, 1)
    KeyRect(0, 0, 0, 1, 1)
    Sound("Sound\\fx\\fizz.wav", 0, 1, 2)
    Animation(1, 1)
    KeyRotAdd(0, 5)
    KeySize(0, 1)
    UseLightLevel()
    Model("Objects\\Fx\\chunk.msh", "Chunk01")
    AForce(1, 2, 3)
    AVelocity(4, 5)
    KeySizeX(0, 1)
    KeySizeY(0, 1)
    KeySizeZ(0, 1)
    MaxParticles(2)
end

-- 18: light from the ground.
DefineFX("lit")
function lit()
    MaxParticles(2)
    Shader("fx_smoke")
    UseLightLevel()
    KeyMinLife(0, 1)
    KeyMaxLife(0, 1)
end

-- 19: the sand storm of the view effects.
DefineFX("FXPSSYSTEM_SANDSTORM")
function FXPSSYSTEM_SANDSTORM()
    MaxParticles(64)
    Shader("fx_smoke")
    FXLife(1, 1)
    KeyDebit(0, 20)
    KeyMinLife(0, 1)
    KeyMaxLife(0, 1)
    KeySize(0, 0.5)
    VelocityBox(1, 0, 0, 0.2, 0.2, 0.2)
end

-- A key command at the top level reaches no system.
KeySize(0, 5)
MaxParticles(100)
