// Starts an installed program the way a menu does and checks it as a user
// would: its window shows, the window manager's close request ends it, and
// it exits 0. The package tests run it on a private Xvfb (with-xvfb).
//
//   zembrul_start_check /usr/bin/zembrul
#include <cstdio>
#include <exception>
#include <string>

#include "processes.h"
#include "shell/product.h"
#include "user.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    try {
        bench::User user;
        user.watchMaps();
        bench::Child program({argv[1]}, false);
        const unsigned long window = user.waitMapped(product::kWindowCaption, 20000);
        if (window == 0) {
            std::fprintf(stderr, "%s: its window never appeared\n", argv[1]);
            return 1;
        }
        std::printf("%s: its window \"%s\" is shown\n", argv[1], product::kWindowCaption);
        user.useWindow(window);
        user.closeWindow();
        const int status = program.waitExit(20000);
        if (status != 0) {
            std::fprintf(stderr, "%s: closed, it ended with status %d\n", argv[1], status);
            return 1;
        }
        std::printf("%s: closed by the window manager's request, exit status 0\n", argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
}
