entity('light_ambiental') property('origin', '1e39 -1e39 nan') property('target_name', 'lamp2')
property('color', 'nan')
entity('light_ambiental') property('origin', '0 0 0') property('target_name', 'lamp2')
property('color', '')
