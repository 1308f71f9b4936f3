entity('test_keyed') property('name', 'first')
entity('base_entity') property('name', 'ignored')
entity('test_keyed_mirrored') property('name', 'third')
