-- The demo level's overlay, named by the level's world properties ("splash_screen").
-- Over the first seconds of the level the title fades in and two dark bars slide in from the
-- top and the bottom of the screen, like a letter box; a few seconds later both go again, so
-- that the letter box no longer covers the head-up display's scores and messages in play.
-- Positions are in the 640 x 480 frame, colours are alpha, red, green, blue.

splashBar = -1
splashTitle = -1
splashTop = -1
splashBottom = -1

function SplashPrecache()
    splashBar = RenderLoadShader("splash_bar")
    FontLoad("Fonts\\fontlarge.fnt")
    -- The title's colour: transparent to opaque white in two seconds, held, and transparent
    -- again from the sixth to the seventh. A track repeats with the time of its last key, so a
    -- last key far away holds the end.
    splashTitle = KeyFrameLoad(0, {0, 255, 255, 255}, 2, {255, 255, 255, 255},
                               6, {255, 255, 255, 255}, 7, {0, 255, 255, 255},
                               100000, {0, 255, 255, 255}, 1)
    -- The bars: 48 units high after one second, gone again from the seventh to the eighth.
    splashTop = KeyFrameLoad(0, {0, 0, 640, 0}, 1, {0, 0, 640, 48}, 7, {0, 0, 640, 48},
                             8, {0, 0, 640, 0}, 100000, {0, 0, 640, 0}, 1)
    splashBottom = KeyFrameLoad(0, {0, 480, 640, 480}, 1, {0, 432, 640, 480},
                                7, {0, 432, 640, 480}, 8, {0, 480, 640, 480},
                                100000, {0, 480, 640, 480}, 1)
end

function SplashPostDraw()
    RenderKeyRectangle(splashTop, -1, {192, 0, 0, 0}, -1, splashBar)
    RenderKeyRectangle(splashBottom, -1, {192, 0, 0, 0}, -1, splashBar)
    FontKeyTextOut({24, 8}, {1, 1}, splashTitle, "DEMO")
end

function SplashDestroy()
    KeyFrameDelete(splashBottom)
    KeyFrameDelete(splashTop)
    KeyFrameDelete(splashTitle)
    FontDelete()
    RenderDeleteShader(splashBar)
end
