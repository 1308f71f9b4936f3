entity('test_keyed') property('fail', '1')
