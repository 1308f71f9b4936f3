writeto('x') debug.setupvalue(Set, 1, 0)
