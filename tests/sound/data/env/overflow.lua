-- More definitions than the drivers hold: the EAX drivers keep 255, the A3D driver 127.
for i = 1, 300 do
  NewEnvironment2("Env" .. i)
  NewEnvironment3("Env" .. i)
end
