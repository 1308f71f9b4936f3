entity('info_way_point') property('target_name', 'wp1') property('target', 'wp1')
entity('obj_breakable')
property('model_name', '~pane1')
property('health', '0')
