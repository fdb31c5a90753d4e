[ More taxa than quartet puzzling takes are refused before anything is done. ]
execute puzzle_files/taxa478.nex;
puzzle;
quit;
