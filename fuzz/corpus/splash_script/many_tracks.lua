function SplashPrecache()
  n = 0
  for i = 1, 70 do
    if KeyFrameLoad(0, {i}, 1, {i + 1}, 1) >= 0 then n = n + 1 end
  end
  KeyFrameDelete(3)
  KeyFrameLoad()
  KeyFrameLoad(1)
  KeyFrameLoad(0, 5, 1, {1}, 1)
end
function SplashPostDraw()
  for i = 0, 63 do RenderKeyRectangle(i, i, i, -1, 0) end
end
