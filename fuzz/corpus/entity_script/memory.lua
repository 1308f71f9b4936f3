entity('test_keyed') local s = 'x' while 1 do s = s .. s end
