-- The second definition calls NewEnvironment2 and NewEnvironment3 without a name.
NewEnvironment2("Hall")
Set2("lRoom", -1000)
NewEnvironment3("Hall")
Set3("lRoom", -1000)
NewEnvironment2()
NewEnvironment3()
NewEnvironment2("Never")
NewEnvironment3("Never")
