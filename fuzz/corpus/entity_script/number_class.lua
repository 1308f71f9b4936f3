entity(5) property('a', 'b') entity('no_such_class') entity('') property('x')
