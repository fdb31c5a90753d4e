// CountSwaps: the number of neighbouring trees the current swapping
// settings (`swap`, `reconLimit` of HSearch) reach from each tree in memory,
// without scoring or saving any of them.
#pragma once

// The handler: 0, 1 after an error, 2 when stopped by the user.
int doCountSwapsCmd();
