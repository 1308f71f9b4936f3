-- The squad level's overlay, named by the level's world properties ("splash_screen").
-- Over the first seconds of the level its title fades in at the top left, stays a while and
-- fades out again, leaving the view and the head-up display to the player. Positions are in
-- the 640 x 480 frame, colours are alpha, red, green, blue.

splashTitle = -1

function SplashPrecache()
    FontLoad("Fonts\\fontlarge.fnt")
    -- The title's colour: transparent to opaque white in two seconds, held, and transparent
    -- again from the sixth to the seventh. A track repeats with the time of its last key, so a
    -- last key far away holds the end.
    splashTitle = KeyFrameLoad(0, {0, 255, 255, 255}, 2, {255, 255, 255, 255},
                               6, {255, 255, 255, 255}, 7, {0, 255, 255, 255},
                               100000, {0, 255, 255, 255}, 1)
end

-- A mission names itself ("MissionTitle", set by the game for a single-player mission, as
-- several missions play this level); any other game on the level shows the level's name.
function SplashPostDraw()
    local title = MissionTitle
    if title == nil or title == "" then
        title = "SQUAD"
    end
    FontKeyTextOut({24, 8}, {1, 1}, splashTitle, title)
end

function SplashDestroy()
    KeyFrameDelete(splashTitle)
    FontDelete()
end
