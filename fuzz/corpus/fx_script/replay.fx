DefineFX("a") function a() MaxParticles(4) Shader(5) FXLife("2", 3) KeySize(0, 1e300) VelocityBox(0/0,1,2,3,4,5) end
DefineFX("b") local n=0 function b() n=n+1 MaxParticles(n) end
DefineFX("c") function c() a() KeyRect(0,1,2,3,4) Sound(12, 1, 2, 3, 4) end
