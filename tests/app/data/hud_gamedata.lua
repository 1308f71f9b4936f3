-- The HUD tests' game data: weapons with one of each cross-hair style, the three grenades (ids
-- 30, 31 and 32), an id given twice (the first counts) and names longer than their fields;
-- characters with the demo portraits and one portrait that no shader script defines.

DefineWeapon()
Set("shortname", "SMG")
Set("ammo", "9MM FMJ")
Set("id", "1")
Set("crosshair", "0")

DefineWeapon()
Set("shortname", "Rifle")
Set("ammo", "5.56 NATO")
Set("id", "2")
Set("crosshair", "2")

DefineWeapon()
Set("shortname", "Pistol")
Set("ammo", ".45 ACP")
Set("id", "3")
Set("crosshair", "3")

DefineWeapon()
Set("shortname", "Scope")
Set("ammo", "7.62")
Set("id", "4")
Set("crosshair", "1")

DefineWeapon()
Set("shortname", "Shotgun")
Set("ammo", "12 GA")
Set("id", "5")
Set("crosshair", "0")

DefineWeapon()
Set("shortname", "Frag")
Set("ammo", "HE")
Set("id", "30")
Set("crosshair", "3")

DefineWeapon()
Set("shortname", "Flash")
Set("ammo", "FLASH")
Set("id", "31")
Set("crosshair", "3")

DefineWeapon()
Set("shortname", "Smoke")
Set("ammo", "SMOKE")
Set("id", "32")
Set("crosshair", "3")

DefineWeapon()
Set("shortname", "Pistol copy")
Set("ammo", "never")
Set("id", "3")
Set("crosshair", "0")

DefineWeapon()
Set("shortname", "Long-name-XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")
Set("ammo", "Long-ammo-YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY")
Set("id", "40")
Set("crosshair", "2")

DefineCharacter()
Set("id", "101")
Set("name", "Agent 1")
Set("shaderFace", "face_varro")

DefineCharacter()
Set("id", "102")
Set("name", "Agent 2")
Set("shaderFace", "face_trooper")

DefineCharacter()
Set("id", "103")
Set("name", "Agent 3")
Set("shaderFace", "face_scout")

DefineCharacter()
Set("id", "104")
Set("name", "Agent 4")
Set("shaderFace", "face_gunman")

DefineCharacter()
Set("id", "105")
Set("name", "Agent 5")
Set("shaderFace", "face_lookout")

DefineCharacter()
Set("id", "106")
Set("name", "Agent 6")
Set("shaderFace", "face_amrein")

DefineCharacter()
Set("id", "107")
Set("name", "Agent 7")
Set("shaderFace", "no_such_face")
