DefineLevel() LoadScript({})
