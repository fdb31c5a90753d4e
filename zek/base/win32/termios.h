// The Windows console keeps its own modes: nothing to save or restore.
#pragma once
#define TCSANOW 0
struct termios {
    unsigned c_lflag;
};
static inline int tcgetattr(int, struct termios*) {
    return -1;
}
static inline int tcsetattr(int, int, const struct termios*) {
    return -1;
}
