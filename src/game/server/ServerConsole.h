#pragma once
// What the game server's console commands leave for others: the player's give requests are
// declared in objects/character/Player.h and defined with the commands; the bots' skill belongs
// to the bot class (cObjBot::SetSkillLevel). Nothing else is shared today.
