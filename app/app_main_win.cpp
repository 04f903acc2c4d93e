// Program entry.
#include <windows.h>

#include "app/app_win.h"

// The value runApplication returns becomes the process exit code.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return zel::runApplication();
}
