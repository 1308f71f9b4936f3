DefineFX("x") function x() while 1 do end end
while 1 do end
