// The program's entry where Windows' own start-up is not there: hand the stand-in what the
// system would (command line, linked resources), then run the same entry as on Windows.
#include "app/startup.h"
#include "resources/embedded.h"

int main(int argc, char** argv) {
    Win32SetCommandLineFromArgs(argc, argv);
    Win32SetEmbeddedResources(EmbeddedResources(), EmbeddedResourceCount());
    static char commandTail[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandTail, SW_SHOWNORMAL);
}
