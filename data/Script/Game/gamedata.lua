-- The game's catalogue: levels, weapons and items, characters, insignia and the multiplayer
-- game definitions. Every value is text (numbers are read from it); keep each inside its field.

-- Levels ---------------------------------------------------------------------------------------

DefineLevel()
Set("name", "Demo")
Set("shortname", "Demo")
Set("bsp", "demo")
Set("singleplayer", "1")
Set("loading", "Textures\\Loading\\demo_loading.tga")
Set("briefing", "Script\\Text\\demo_briefing.txt")
Set("objectives", "Script\\Text\\demo_objectives.txt")
Set("staticagents", "0")
Set("protectagents", "0")
Set("protect", "6")
Set("noplanning", "1")
Set("defaultEquip", "M4,M9,FRAG")
Set("defaultQVEquip", "MP5,M9,FRAG,Trip charge")
Set("defaultTerroEquip", "M4,P357,FRAG,Trip charge")
Set("unavailWeapons", "TIMEBOMB")
Set("skin", "0")

DefineLevel()
Set("name", "Demo arena")
Set("shortname", "Arena")
Set("bsp", "demo")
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

-- Insignia -------------------------------------------------------------------------------------

DefineInsignia()
Set("id", "1")
Set("shaderFile", "insignia_brannock")

-- Multiplayer games ----------------------------------------------------------------------------

-- Capture The Flag plays a quarter of an hour by default.
DefineMPGame()
Set("index", "1")
Set("time limit", "15 1")
