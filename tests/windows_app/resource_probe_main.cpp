// A program that does nothing but carry the launcher's resources, so that
// what the build puts into an executable is checked before the launcher is.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return 0;
}
