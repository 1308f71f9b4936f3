DefineLevel() Set('bsp', 'kept') Set('bsp')
