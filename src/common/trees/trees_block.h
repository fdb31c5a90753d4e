// The TREES block reader.
#pragma once

// Skips the block through its END with a note until trees can be read;
// returns a loop result.
int processTreesBlock();
