-- The game's catalogue: levels, weapons and items, characters, insignia and the multiplayer
-- game definitions. Every value is text (numbers are read from it); keep each inside its field.

-- Levels ---------------------------------------------------------------------------------------
-- A saved profile keeps each level's progress in a place of the level's own, found by its name
-- (src/menu/Profile.cpp): a level added here, wherever in the list, gets its name appended to
-- that list too, and a level keeps its name, or the games saved with it lose their progress.

DefineLevel()
Set("name", "Demo")
Set("shortname", "Demo")
Set("bsp", "demo")
Set("singleplayer", "1")
Set("loading", "Textures\\Loading\\demo_loading.tga")
Set("briefing", "Script\\Text\\demo_briefing.txt")
Set("objectives", "Script\\Text\\demo_objectives.txt")
Set("short", "demo_map")
Set("staticagents", "0")
Set("protectagents", "0")
Set("protect", "6")
Set("noplanning", "1")
Set("defaultEquip", "M4,M9,FRAG")
Set("defaultQVEquip", "MP5,M9,FRAG,Trip charge")
Set("defaultTerroEquip", "M4,P357,FRAG,Trip charge")
Set("unavailWeapons", "TIMEBOMB")
Set("skin", "0")

-- The multiplayer arenas on the demo level play it without the mission's people (built by
-- tools/CMakeLists.txt as demo_arena).
DefineLevel()
Set("name", "Demo arena")
Set("shortname", "Arena")
Set("bsp", "demo_arena")
Set("singleplayer", "0")
Set("gameType", "1,2,3,4")
Set("loading", "loadscreen")
Set("defaultEquip", "M4,M9")
Set("defaultQVEquip", "MP5,M9")
Set("defaultTerroEquip", "M4,P357")
Set("defaultQVSkin", "2")
Set("defaultTerroSkin", "4")
Set("defaultSkin", "2")

-- The single-player campaign "Northbay": three missions on the demo level (their texts are under
-- Script\Legacy) and, after the first of them, the squad mission on the squad level.
DefineLevel()
Set("name", "Harbour Gate")
Set("shortname", "Harbour")
Set("bsp", "demo")
Set("singleplayer", "1")
Set("short", "Script\\Legacy\\harbour_short.txt")
Set("objectives", "Script\\Legacy\\harbour_objectives.txt")
Set("briefing", "Script\\Legacy\\harbour_briefing.txt")
Set("intelligence", "Script\\Legacy\\harbour_intelligence.txt")
Set("staticagents", "4")
Set("protectagents", "3")
Set("protect", "6")
Set("noplanning", "0")
Set("defaultEquip", "M4,M9,VEST,FRAG")

-- The squad mission on the squad level (tools/levelbuild/squad.lvl): the agents the level
-- places are the player's squad, the level's protectee the one to keep alive.
DefineLevel()
Set("name", "Training Block")
Set("shortname", "Block")
Set("bsp", "squad")
Set("singleplayer", "1")
Set("loading", "Textures\\Loading\\demo_loading.tga")
Set("short", "Script\\Legacy\\squad_short.txt")
Set("briefing", "Script\\Text\\squad_briefing.txt")
Set("objectives", "Script\\Text\\squad_objectives.txt")
Set("intelligence", "Script\\Legacy\\squad_intelligence.txt")
Set("staticagents", "0")
Set("protectagents", "0")
Set("protect", "0")
Set("noplanning", "1")
Set("defaultEquip", "M4,M9,FRAG")

DefineLevel()
Set("name", "Signal Hill")
Set("shortname", "Signal")
Set("bsp", "demo")
Set("singleplayer", "1")
Set("short", "Script\\Legacy\\signal_short.txt")
Set("objectives", "Script\\Legacy\\signal_objectives.txt")
Set("briefing", "Script\\Legacy\\signal_briefing.txt")
Set("intelligence", "Script\\Legacy\\signal_intelligence.txt")
Set("staticagents", "0")
Set("protectagents", "0")
Set("protect", "0")
Set("noplanning", "1")
Set("defaultEquip", "MP5,P357,FRAG")

DefineLevel()
Set("name", "Quarry Road")
Set("shortname", "Quarry")
Set("bsp", "demo")
Set("singleplayer", "1")
Set("short", "Script\\Legacy\\quarry_short.txt")
Set("objectives", "Script\\Legacy\\quarry_objectives.txt")
Set("briefing", "Script\\Legacy\\quarry_briefing.txt")
Set("intelligence", "Script\\Legacy\\quarry_intelligence.txt")
Set("staticagents", "3")
Set("protectagents", "2")
Set("protect", "0")
Set("noplanning", "0")
Set("defaultEquip", "M4,M9,FRAG")
Set("unavailWeapons", "MP5")

-- A second arena for the older multiplayer screens: Deathmatch and Capture The Flag only, each
-- side without one weapon. Its file is a copy of the first arena's, under a name of its own: the
-- host names the level to everyone by its file.
DefineLevel()
Set("name", "Quarry Yard")
Set("shortname", "Yard")
Set("bsp", "yard")
Set("singleplayer", "0")
Set("gameType", "1,3")
Set("loading", "loadscreen")
Set("unavailWeapons", "M4")
Set("unavailQVWeapons", "MP5")
Set("unavailTerroWeapons", "P357")

-- The bots' arena (tools/levelbuild/arena.lvl): a 3 x 3 grid of rooms for every game.
DefineLevel()
Set("name", "Arena")
Set("shortname", "Arena")
Set("bsp", "arena")
Set("singleplayer", "0")
Set("gameType", "1,2,3,4")
Set("loading", "loadscreen")
Set("defaultEquip", "M4,M9")
Set("defaultQVEquip", "MP5,M9")
Set("defaultTerroEquip", "M4,P357")
Set("defaultQVSkin", "2")
Set("defaultTerroSkin", "4")
Set("defaultSkin", "2")

-- Weapons and items ----------------------------------------------------------------------------

LoadScript("Script\\Game\\weapons.lua")

-- Characters -----------------------------------------------------------------------------------

-- The lead of the single-player missions.
DefineCharacter()
Set("id", "1")
Set("name", "Ansel Varro")
Set("shortname", "Varro")
Set("shaderFace", "face_varro")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "1")
Set("team", "0")
Set("gender", "0")
Set("stats", "Script\\Text\\varro.txt")

-- Multiplayer skins, two a side.
DefineCharacter()
Set("id", "2")
Set("name", "SpecOps trooper")
Set("shortname", "Trooper")
Set("shaderFace", "face_trooper")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "2")
Set("team", "0")
Set("gender", "0")

DefineCharacter()
Set("id", "3")
Set("name", "SpecOps scout")
Set("shortname", "Scout")
Set("shaderFace", "face_scout")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "2")
Set("team", "0")
Set("gender", "1")

DefineCharacter()
Set("id", "4")
Set("name", "Tango gunman")
Set("shortname", "Gunman")
Set("shaderFace", "face_gunman")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "2")
Set("team", "1")
Set("gender", "0")

DefineCharacter()
Set("id", "5")
Set("name", "Tango lookout")
Set("shortname", "Lookout")
Set("shaderFace", "face_lookout")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "2")
Set("team", "1")
Set("gender", "1")

-- The protectee of the demo mission.
DefineCharacter()
Set("id", "6")
Set("name", "Doctor Lise Amrein")
Set("shortname", "Amrein")
Set("shaderFace", "face_amrein")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "3")
Set("team", "0")
Set("gender", "1")

-- The squad of the single-player missions, placed and equipped on the planning page.
DefineCharacter()
Set("id", "11")
Set("name", "Tom Barlow")
Set("shortname", "Barlow")
Set("shaderFace", "face_barlow")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "1")
Set("team", "0")
Set("gender", "0")

DefineCharacter()
Set("id", "12")
Set("name", "Mira Ketter")
Set("shortname", "Ketter")
Set("shaderFace", "face_ketter")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "1")
Set("team", "0")
Set("gender", "1")

DefineCharacter()
Set("id", "13")
Set("name", "Jon Imsen")
Set("shortname", "Imsen")
Set("shaderFace", "face_imsen")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "1")
Set("team", "0")
Set("gender", "0")

DefineCharacter()
Set("id", "14")
Set("name", "Paul Dalvo")
Set("shortname", "Dalvo")
Set("shaderFace", "face_dalvo")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "1")
Set("team", "0")
Set("gender", "0")

DefineCharacter()
Set("id", "15")
Set("name", "Ada Ruun")
Set("shortname", "Ruun")
Set("shaderFace", "face_ruun")
Set("model", "objects/models/demo/model.model")
Set("modeltype", "1")
Set("team", "0")
Set("gender", "1")

-- Insignia -------------------------------------------------------------------------------------

DefineInsignia()
Set("id", "1")
Set("shaderFile", "insignia_brannock")

DefineInsignia()
Set("id", "2")
Set("shaderFile", "insignia_anchor")

DefineInsignia()
Set("id", "3")
Set("shaderFile", "insignia_compass")

DefineInsignia()
Set("id", "4")
Set("shaderFile", "insignia_lantern")

DefineInsignia()
Set("id", "5")
Set("shaderFile", "insignia_thistle")

DefineInsignia()
Set("id", "6")
Set("shaderFile", "insignia_ripple")

DefineInsignia()
Set("id", "7")
Set("shaderFile", "insignia_acorn")

-- Multiplayer games ----------------------------------------------------------------------------

-- Team Deathmatch (record 1; 0 is Deathmatch, 2 Capture The Flag, 3 Survival) plays a quarter
-- of an hour by default. The record set last is the game a command-line host plays.
DefineMPGame()
Set("index", "1")
Set("time limit", "15 1")
