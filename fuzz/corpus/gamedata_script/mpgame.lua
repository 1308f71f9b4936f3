DefineMPGame() Set('index', 7) Set('kills limit', 9) Set('index', 2) Set('time limit', '15 1') Set('rounds', '3')
