_ERRORMESSAGE = function() while 1 do end end
entity('test_keyed')
while 1 do entity('base_entity') end
