entity = nil property = nil
entity('test_keyed')
