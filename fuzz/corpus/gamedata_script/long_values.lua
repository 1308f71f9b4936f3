DefineWeapon() Set('weight', '1e400') Set('id', '99999999999') Set('name', string.rep('n', 3000))
