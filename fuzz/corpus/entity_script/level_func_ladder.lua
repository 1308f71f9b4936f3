entity('info_way_point') property('target_name', 'wp1') property('target', 'wp1')
entity('func_ladder')
property('model_name', '')
property('collision type', '9999')
