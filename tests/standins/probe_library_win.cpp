// A library of no use, for tests only: whether one beside the program or in
// the current folder is found by name (tests/win/library_search_test.cpp).
#include <windows.h>

extern "C" __declspec(dllexport) int zelProbeLibrary() {
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
