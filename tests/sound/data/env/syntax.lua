NewEnvironment2("Hall")
NewEnvironment3("Hall")
this is not Lua
