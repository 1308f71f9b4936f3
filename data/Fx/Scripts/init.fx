-- The effects of the game. Every effect is named by DefineFX and described by the function of
-- the same name, which the effect's start calls with the new system current. An effect's index
-- is the position of its DefineFX: the material table, the explosions and the client's bullet
-- hits play effects by these numbers, so the order below is fixed. New effects go at the end.
--
-- Particle systems: the cone of a burst opens around the system's local +z axis, which the
-- client turns along the hit's reflected direction or the message's angles.

LoadShader("fx_smoke")
LoadShader("fx_dust")
LoadShader("fx_spark")
LoadShader("fx_flame")
LoadShader("fx_splash")
LoadShader("fx_mist")
LoadShader("fx_waterring")
LoadShader("fx_shadow")
LoadShader("fx_trasor1")
LoadShader("fx_trail1")
LoadShader("fx_blood")
-- The marks that hits leave: bullet holes, small marks and scorches on the level, and their
-- forms for brush models; the decals find them by these names.
LoadShader("fx_decal1")
LoadShader("fx_decal2")
LoadShader("fx_decalexp")
LoadShader("fx_decal1_m")
LoadShader("fx_decal2_m")
LoadShader("fx_decalexp_m")
LoadShader("fx_blood_m")
LoadShader("fx_shell")
LoadShader("fx_chunk")
LoadShader("hole4")
LoadShader("grid")
LoadShader("aim")
LoadShader("binoculars4")
LoadShader("tv")
LoadShader("laserpoint")
LoadShader("fx_blindspot")
LoadShader("red_laser")

LoadSound("Sound\\Fx\\fizz.wav")
LoadSound("Sound\\Fx\\crackle.wav")

-- ---- building blocks ----

-- A burst of sparks: fast, small, bright, falling.
local function Sparks(count, angle, speed, life, r, g, b)
    MaxParticles(count)
    Shader("fx_spark")
    VelocityCone(angle, speed * 0.5, speed)
    Force(0, -9.8, 0)
    KeyMinLife(0, life * 0.5)
    KeyMaxLife(0, life)
    KeySize(0, 0.02)
    KeySize(1, 0.005)
    KeyRed(0, r)
    KeyGreen(0, g)
    KeyBlue(0, b)
    KeyAlpha(0, 255)
    KeyAlpha(1, 0)
end

-- A puff of dust or smoke: slow, growing, fading, lit by the ground.
local function Puff(count, angle, speed, life, size, grey)
    MaxParticles(count)
    Shader("fx_dust")
    VelocityCone(angle, speed * 0.3, speed)
    Friction(1, 2)
    KeyMinLife(0, life * 0.7)
    KeyMaxLife(0, life)
    KeySize(0, size * 0.3)
    KeySize(1, size)
    Rotation(0, 360)
    KeyRotAdd(0, 30)
    KeyRed(0, grey)
    KeyGreen(0, grey)
    KeyBlue(0, grey - 10)
    KeyAlpha(0, 160)
    KeyAlpha(1, 0)
    UseLightLevel()
end

-- Bits thrown out of an impact: a few chips falling with collision.
local function Chips(count, speed, r, g, b)
    MaxParticles(count)
    Shader("fx_dust")
    VelocityCone(50, speed * 0.5, speed)
    Force(0, -9.8, 0)
    Colision()
    KeyMinLife(0, 0.5)
    KeyMaxLife(0, 1.0)
    KeySize(0, 0.015)
    KeyRed(0, r)
    KeyGreen(0, g)
    KeyBlue(0, b)
    UseLightLevel()
end

-- Water thrown up by a splash.
local function Spray(count, angle, speed, life, size)
    MaxParticles(count)
    Shader("fx_splash")
    VelocityCone(angle, speed * 0.6, speed)
    Force(0, -9.8, 0)
    KeyMinLife(0, life * 0.6)
    KeyMaxLife(0, life)
    KeySize(0, size)
    KeySize(1, size * 1.5)
    KeyRed(0, 200)
    KeyGreen(0, 220)
    KeyBlue(0, 255)
    KeyAlpha(0, 200)
    KeyAlpha(1, 0)
end

-- Smoke that keeps rising for a while: continuous emission.
local function Column(count, life, rate, size, grey)
    MaxParticles(count)
    Shader("fx_smoke")
    FXLife(life, life)
    KeyDebit(0, rate)
    KeyDebit(1, rate * 0.3)
    ShapeBox(0.3, 0.1, 0.3)
    VelocityBox(0, 1, 0, 0.3, 0.2, 0.3)
    Force(0.1, 0.2, 0)
    KeyMinLife(0, 2)
    KeyMaxLife(0, 3)
    KeySize(0, size * 0.4)
    KeySize(1, size)
    Rotation(0, 360)
    KeyRotAdd(0, 20)
    KeyRed(0, grey)
    KeyGreen(0, grey)
    KeyBlue(0, grey)
    KeyAlpha(0, 0)
    KeyAlpha(0.1, 140)
    KeyAlpha(1, 0)
end

-- The row of a cell of the 4 x 4 flame sheet (this state has no math library).
local function Row(i)
    if i < 4 then
        return 0
    elseif i < 8 then
        return 1
    elseif i < 12 then
        return 2
    end
    return 3
end

-- A fireball: the flame sheet played through its sixteen cells.
local function Fireball(count, speed, life, size)
    MaxParticles(count)
    Shader("fx_flame")
    VelocityCone(180, speed * 0.5, speed)
    Friction(1, 3)
    KeyMinLife(0, life * 0.8)
    KeyMaxLife(0, life)
    KeySize(0, size * 0.5)
    KeySize(1, size)
    KeyAlpha(0, 255)
    KeyAlpha(1, 0)
    Animation(0, 0)
    for i = 0, 15 do
        local u = (i - 4 * Row(i)) * 0.25
        local v = Row(i) * 0.25
        KeyRect(i / 16, u, v, u + 0.25, v + 0.25)
    end
end

-- A single flash of light.
local function Flash(size, life, r, g, b)
    MaxParticles(1)
    Shader("fx_spark")
    KeyMinLife(0, life)
    KeyMaxLife(0, life)
    KeySize(0, size)
    KeySize(1, size * 1.5)
    KeyRed(0, r)
    KeyGreen(0, g)
    KeyBlue(0, b)
    KeyAlpha(0, 255)
    KeyAlpha(1, 0)
end

-- A ring of dust spreading along the ground.
local function Ring(count, speed, life, size)
    MaxParticles(count)
    Shader("fx_dust")
    VelocityBox(0, 0, 0, speed, 0.2, speed)
    Friction(1, 1.5)
    KeyMinLife(0, life * 0.8)
    KeyMaxLife(0, life)
    KeySize(0, size * 0.5)
    KeySize(1, size)
    KeyAlpha(0, 120)
    KeyAlpha(1, 0)
    UseLightLevel()
end

-- Blood: a red mist where wounds are shown, a grey dust puff where they are not.
local function Blood(count, speed, size)
    if bloodwounds == 1 then
        MaxParticles(count)
        Shader("fx_mist")
        VelocityCone(40, speed * 0.5, speed)
        Force(0, -2, 0)
        KeyMinLife(0, 0.3)
        KeyMaxLife(0, 0.6)
        KeySize(0, size * 0.5)
        KeySize(1, size)
        KeyRed(0, 140)
        KeyGreen(0, 0)
        KeyBlue(0, 0)
        KeyAlpha(0, 200)
        KeyAlpha(1, 0)
    else
        Puff(count, 40, speed, 0.5, size, 150)
    end
end

-- ---- 0 to 16: bullet impacts (the material table) ----

DefineFX("impact_sparks") -- 0
function impact_sparks() Sparks(6, 60, 3, 0.4, 255, 220, 150) end
DefineFX("impact_dust") -- 1
function impact_dust() Puff(4, 30, 1, 1.0, 0.25, 150) end
DefineFX("impact_smoke_wisp") -- 2
function impact_smoke_wisp() Puff(3, 20, 0.5, 1.5, 0.3, 120) end
DefineFX("impact_stone_chips") -- 3
function impact_stone_chips() Chips(6, 3, 160, 155, 150) end
DefineFX("impact_wood_splinters") -- 4
function impact_wood_splinters() Chips(6, 2.5, 150, 110, 60) end
DefineFX("impact_metal_sparks") -- 5
function impact_metal_sparks() Sparks(8, 80, 4, 0.3, 255, 240, 200) end
DefineFX("impact_glass_glint") -- 6
function impact_glass_glint() Sparks(4, 90, 2, 0.3, 200, 230, 255) end
DefineFX("impact_dirt") -- 7
function impact_dirt() Chips(5, 2, 110, 90, 60) end
DefineFX("impact_plaster") -- 8
function impact_plaster() Puff(5, 40, 1.2, 0.8, 0.2, 220) end
DefineFX("impact_water") -- 9
function impact_water() Spray(8, 30, 3, 0.6, 0.05) end
DefineFX("impact_leaves") -- 10
function impact_leaves() Chips(6, 1.5, 60, 110, 40) end
DefineFX("impact_sand") -- 11
function impact_sand() Puff(6, 50, 1.5, 0.8, 0.2, 190) end
DefineFX("impact_snow") -- 12
function impact_snow() Puff(6, 50, 1.2, 1.0, 0.2, 240) end
DefineFX("impact_grass") -- 13
function impact_grass() Chips(5, 1.5, 80, 140, 50) end
DefineFX("impact_drops") -- 14
function impact_drops() Spray(6, 40, 2, 0.5, 0.03) end
DefineFX("impact_ricochet") -- 15
function impact_ricochet() Sparks(2, 20, 8, 0.2, 255, 255, 220) end
DefineFX("impact_motes") -- 16
function impact_motes() Puff(6, 90, 0.4, 1.5, 0.05, 200) end
-- ---- 17 and 18: the trails the client plays by number ----

-- Grey smoke left along a path: the shot's first unit from the firer's eyes (17), where it must
-- stay faint and small, and a flying projectile's way (18).
local function Smoke(count, life, size, alpha)
    MaxParticles(count)
    Shader("fx_smoke")
    VelocityCone(180, 0.02, 0.1)
    Force(0, 0.2, 0)
    KeyMinLife(0, life * 0.7)
    KeyMaxLife(0, life)
    KeySize(0, size * 0.3)
    KeySize(1, size)
    Rotation(0, 360)
    KeyRed(0, 170)
    KeyGreen(0, 170)
    KeyBlue(0, 165)
    KeyAlpha(0, alpha)
    KeyAlpha(1, 0)
    UseLightLevel()
end
DefineFX("muzzle_smoke") -- 17
function muzzle_smoke() Smoke(5, 0.4, 0.05, 40) end
DefineFX("projectile_smoke") -- 18
function projectile_smoke() Smoke(24, 1.2, 0.5, 120) end

-- ---- 19 to 41: explosions, flashes, smoke grenades, electric and flame (effect types) ----

DefineFX("blast_sparks") -- 19
function blast_sparks() Sparks(32, 180, 6, 1.0, 255, 200, 120) end
DefineFX("blast_flash_sparks") -- 20
function blast_flash_sparks() Sparks(12, 180, 5, 0.6, 255, 255, 200) end
DefineFX("splash_large") -- 21
function splash_large() Spray(32, 30, 4, 1.0, 0.08) end
DefineFX("splash_small") -- 22
function splash_small() Spray(8, 40, 2.5, 0.6, 0.05) end
DefineFX("splash_column") -- 23
function splash_column() Spray(8, 10, 5, 0.8, 0.12) end
DefineFX("splash_drops") -- 24
function splash_drops() Spray(4, 20, 2, 0.5, 0.04) end
DefineFX("frag_debris") -- 25
function frag_debris() Chips(24, 8, 90, 85, 80) end
DefineFX("frag_fireball") -- 26
function frag_fireball() Fireball(6, 2, 0.6, 1.2) end
DefineFX("frag_smoke") -- 27
function frag_smoke() Puff(10, 180, 2, 3, 1.5, 90) end
DefineFX("frag_sparks") -- 28
function frag_sparks() Sparks(24, 180, 8, 0.8, 255, 210, 120) end
DefineFX("frag_dust_ring") -- 29
function frag_dust_ring() Ring(12, 4, 2, 1.0) end
DefineFX("frag_flash") -- 30
function frag_flash() Flash(2.5, 0.15, 255, 240, 200) end
DefineFX("grenade_puff") -- 31
function grenade_puff() Puff(1, 0, 0, 1.0, 0.8, 200) end
DefineFX("glare") -- 32
function glare() Flash(4, 0.3, 255, 255, 255) end
DefineFX("smoke_cloud") -- 33
function smoke_cloud() Column(120, 20, 12, 3, 200) end
DefineFX("light_blast_smoke") -- 34
function light_blast_smoke() Puff(8, 180, 1, 2, 1, 110) end
DefineFX("electric_arcs") -- 35
function electric_arcs()
    MaxParticles(12)
    Shader("fx_spark")
    Type(1)
    VelocityCone(180, 3, 6)
    KeyMinLife(0, 0.1)
    KeyMaxLife(0, 0.3)
    KeySize(0, 0.01)
    KeyRed(0, 150)
    KeyGreen(0, 200)
    KeyBlue(0, 255)
end
DefineFX("electric_sparks") -- 36
function electric_sparks()
    Sparks(16, 180, 5, 0.5, 180, 210, 255)
    Sound("Sound\\Fx\\fizz.wav", 0, 1, 30)
end
DefineFX("electric_smoke") -- 37
function electric_smoke() Puff(6, 60, 0.5, 2, 0.6, 80) end
DefineFX("electric_bits") -- 38
function electric_bits() Chips(24, 4, 200, 200, 220) end
DefineFX("flame_sheet") -- 39
function flame_sheet()
    Fireball(30, 0.5, 1.0, 0.8)
    FXLife(6, 8)
    KeyDebit(0, 20)
    ShapeBox(1, 0, 1)
    Force(0, 1.5, 0)
    Animation(1, 0)
    Sound("Sound\\Fx\\crackle.wav", 1, 2, 40, 80)
end
DefineFX("flame_burst") -- 40
function flame_burst() Fireball(1, 0, 0.8, 2) end
DefineFX("flame_smoke") -- 41
function flame_smoke() Column(60, 8, 6, 2, 60) end

-- ---- 42 to 50: steady effects; 43 to 45 emit for their life from bullet holes ----

-- Every command once: the coverage of the language.
DefineFX("steam_vent") -- 42
function steam_vent()
    MaxParticles(40)
    FXLife(3, 4)
    Type(0)
    Shader("fx_mist")
    Force(0, 0.5, 0)
    Friction(2, 0.8)
    KeyDebit(0, 10)
    KeyMinLife(0, 1)
    KeyMaxLife(0, 2)
    ShapeBox(0.05, 0.05, 0.05)
    ShapeSphere(0.1, 0.2)
    VelocityBox(0, 0, 1.5, 0.2, 0.2, 0.2)
    VelocityCone(20, 1, 2)
    VelocityMultiplier(0, 1)
    KeyMinScale(0, 0.8)
    KeyMaxScale(0, 1.2)
    Rotation(0, 360)
    FlipXY(1, 1)
    Animation(0, 0)
    KeyRect(0, 0, 0, 1, 1)
    KeyRotAdd(0, 40)
    KeySize(0, 0.1)
    UseLightLevel()
    KeyAlpha(0, 120)
    KeyRed(0, 230)
    KeyGreen(0, 230)
    KeyBlue(0, 240)
    Sound("Sound\\Fx\\fizz.wav", 0, 1, 20)
    Model("Objects\\Fx\\chunk.msh", "Chunk01")
    AForce(0, 0, 0)
    Colision()
    AVelocity(0, 0)
    KeySizeX(0, 1)
    KeySizeY(0, 1)
    KeySizeZ(0, 1)
end
DefineFX("hole_steam") -- 43
function hole_steam() Column(20, 4, 5, 0.2, 230) end
DefineFX("hole_drip") -- 44
function hole_drip()
    MaxParticles(10)
    Shader("fx_splash")
    FXLife(5, 5)
    KeyDebit(0, 2)
    Force(0, -9.8, 0)
    KeyMinLife(0, 0.6)
    KeyMaxLife(0, 0.6)
    KeySize(0, 0.01)
end
DefineFX("hole_smoke") -- 45
function hole_smoke() Column(20, 3, 4, 0.25, 100) end
DefineFX("torch_smoke") -- 46
function torch_smoke() Column(40, 30, 4, 0.5, 70) end
DefineFX("dust_fall") -- 47
function dust_fall()
    Puff(30, 0, 0, 3, 0.2, 180)
    FXLife(4, 6)
    KeyDebit(0, 6)
    ShapeBox(1, 0, 1)
    Force(0, -0.3, 0)
end
DefineFX("embers") -- 48
function embers()
    Sparks(30, 40, 1, 2, 255, 140, 40)
    FXLife(10, 10)
    KeyDebit(0, 5)
    Force(0, 0.8, 0)
end
DefineFX("ground_mist") -- 49
function ground_mist() Ring(20, 0.5, 6, 2) end
DefineFX("spark_shower") -- 50
function spark_shower()
    Sparks(60, 30, 2, 1.2, 255, 220, 150)
    FXLife(2, 3)
    KeyDebit(0, 30)
    Colision()
end

-- ---- 51: the pipe smoke of "explosion fx" 179, continuous ----

DefineFX("pipe_smoke") -- 51
function pipe_smoke() Column(80, 30, 8, 1.5, 160) end

-- ---- 52 to 56: the big explosion ----

DefineFX("big_fireball") -- 52
function big_fireball() Fireball(10, 4, 1.0, 3) end
DefineFX("big_smoke") -- 53
function big_smoke() Column(60, 6, 10, 4, 70) end
DefineFX("big_debris") -- 54
function big_debris() Chips(40, 10, 80, 75, 70) end
DefineFX("big_dust_ring") -- 55
function big_dust_ring() Ring(24, 8, 3, 2.5) end
DefineFX("big_flash") -- 56
function big_flash() Flash(6, 0.25, 255, 230, 180) end

-- ---- 57 to 60: spare ----

DefineFX("chimney_smoke") -- 57
function chimney_smoke() Column(40, 60, 3, 1.2, 140) end
DefineFX("light_glow") -- 58
function light_glow() Flash(0.5, 1, 255, 220, 160) end
DefineFX("drizzle_mist") -- 59
function drizzle_mist() Ring(16, 0.3, 4, 1.5) end
DefineFX("dust_devil") -- 60
function dust_devil()
    Puff(40, 20, 1, 3, 0.8, 170)
    FXLife(5, 5)
    KeyDebit(0, 8)
end

-- ---- 61 to 63: effect type 11 ----

DefineFX("burst_sparks") -- 61
function burst_sparks() Sparks(20, 120, 5, 0.6, 255, 200, 100) end
DefineFX("burst_smoke") -- 62
function burst_smoke() Puff(8, 120, 1.5, 2, 0.8, 100) end
DefineFX("burst_flash") -- 63
function burst_flash() Flash(2, 0.2, 255, 220, 160) end

-- ---- 64 to 74: the big nuclear-looking blast ----

DefineFX("nuke_fireball") -- 64
function nuke_fireball() Fireball(20, 6, 2, 8) end
DefineFX("nuke_column") -- 65
function nuke_column() Column(100, 10, 20, 8, 90) end
DefineFX("nuke_ring") -- 66
function nuke_ring() Ring(40, 12, 4, 5) end
DefineFX("nuke_debris") -- 67
function nuke_debris() Chips(60, 15, 70, 65, 60) end
DefineFX("nuke_flash") -- 68
function nuke_flash() Flash(20, 0.5, 255, 255, 230) end
DefineFX("nuke_glow") -- 69
function nuke_glow() Flash(10, 3, 255, 120, 40) end
DefineFX("nuke_dust") -- 70
function nuke_dust() Puff(30, 180, 3, 6, 4, 120) end
DefineFX("spare_71") -- 71
function spare_71() Puff(4, 30, 1, 1, 0.3, 150) end
DefineFX("spare_72") -- 72
function spare_72() Sparks(8, 60, 3, 0.4, 255, 220, 150) end
DefineFX("spare_73") -- 73
function spare_73() Spray(8, 30, 2, 0.6, 0.05) end
DefineFX("spare_74") -- 74
function spare_74() Chips(6, 3, 150, 150, 150) end

-- ---- 75 to 82: the small nuclear-looking blast, and the big one's cap ----

DefineFX("nuke_small_fireball") -- 75
function nuke_small_fireball() Fireball(12, 4, 1.5, 5) end
DefineFX("nuke_small_column") -- 76
function nuke_small_column() Column(60, 8, 12, 5, 90) end
DefineFX("nuke_small_ring") -- 77
function nuke_small_ring() Ring(24, 8, 3, 3) end
DefineFX("nuke_small_debris") -- 78
function nuke_small_debris() Chips(40, 10, 70, 65, 60) end
DefineFX("nuke_small_flash") -- 79
function nuke_small_flash() Flash(12, 0.4, 255, 255, 230) end
DefineFX("spare_80") -- 80
function spare_80() Puff(4, 30, 1, 1, 0.3, 150) end
DefineFX("nuke_small_dust") -- 81
function nuke_small_dust() Puff(20, 180, 2, 4, 3, 120) end
DefineFX("nuke_cap") -- 82
function nuke_cap()
    Column(80, 12, 10, 10, 80)
    Force(0, 1.5, 0)
end

-- ---- after the contract: the sand storm of the view effects, then the demo's effects ----

DefineFX("FXPSSYSTEM_SANDSTORM")
function FXPSSYSTEM_SANDSTORM()
    MaxParticles(200)
    Shader("fx_dust")
    FXLife(10, 10)
    KeyDebit(0, 60)
    KeyDebit(1, 60)
    ShapeBox(12, 4, 12)
    VelocityBox(3, -0.2, 1, 1, 0.3, 1)
    KeyMinLife(0, 1.5)
    KeyMaxLife(0, 2.5)
    KeySize(0, 0.3)
    KeySize(1, 0.8)
    Rotation(0, 360)
    KeyRed(0, 200)
    KeyGreen(0, 170)
    KeyBlue(0, 120)
    KeyAlpha(0, 0)
    KeyAlpha(0.2, 90)
    KeyAlpha(1, 0)
end

-- Blood mists where wounds are shown, grey dust where they are not: for levels and modders.
DefineFX("blood_mist_small")
function blood_mist_small() Blood(6, 1.5, 0.2) end
DefineFX("blood_mist_large")
function blood_mist_large() Blood(12, 2.5, 0.4) end

LoadScript("Fx\\Scripts\\demo.fx")
