// Program entry.
#include <windows.h>

#include "core/app.h"

// Hands over to runApplication, whose result is the exit code.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return zel::runApplication();
}
