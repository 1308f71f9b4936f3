for i = 1, 40 do CreateAppearance("a" .. i) AppearanceSwitch(i, strrep("10", i)) end
