function SplashPostDraw( end
