Set('bsp', 'x') DefineLevel() DefineLevel() Set('bsp', 'second') Set('class', 'x')
