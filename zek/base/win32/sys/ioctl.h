// The console's size (TIOCGWINSZ) from the Windows console buffer.
#pragma once
#define TIOCGWINSZ 0x5413
struct winsize {
    unsigned short ws_row;
    unsigned short ws_col;
    unsigned short ws_xpixel;
    unsigned short ws_ypixel;
};
#ifdef __cplusplus
extern "C"
#endif
    int
    ioctl(int fd, unsigned long request, ...);
