// When the SDL2 backend lets SDL pump its events. SDL's pump asks the server for events each
// time; with nothing waiting on the connection it is left out. SDL also has work of its own that
// no input announces: a signal's quit event, and focus changes it holds back for a moment. So
// after input it pumps every pass for a while, and otherwise once in as many passes.
#pragma once

namespace win32 {

class PumpSchedule {
public:
    explicit PumpSchedule(int quietPasses) : quietPasses(quietPasses) {}

    // One pass of the message loop: whether SDL pumps in it.
    bool Pass(bool inputWaiting) {
        if (inputWaiting) {
            eagerLeft = quietPasses;
        } else if (eagerLeft > 0) {
            --eagerLeft;
        } else if (++skipped < quietPasses) {
            return false;
        }
        skipped = 0;
        return true;
    }

private:
    int quietPasses;
    int skipped = 0;
    int eagerLeft = 0;
};

}  // namespace win32
