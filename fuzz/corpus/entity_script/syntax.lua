entity('test_keyed') entity('test_keyed' 
