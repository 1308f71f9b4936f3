_ERRORMESSAGE = function() while 1 do end end
function SplashPrecache() missing() end
function SplashPreDraw() while 1 do end end
function SplashPostDraw() local s = "x" while 1 do s = s .. s end end
