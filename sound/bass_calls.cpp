// The sound layer's call log, for tests only: linked into test programs, never into the
// shipped one, it installs itself before main so that every call a test makes is recorded.
#include <string>
#include <vector>

#include "sound/bass_test.h"
#include "sound/lock.h"

namespace {

SoundLock logLock;  // calls come from the test's threads and the output's
std::vector<std::string> calls;

void Record(const char* line) {
    SoundGuard guard(logLock);
    calls.emplace_back(line);
}

void Clear() {
    SoundGuard guard(logLock);
    calls.clear();
}

const BassCallLog callLog = {Record, Clear};
const bool installed = (BassTestSetCallLog(&callLog), true);

}  // namespace

const std::vector<std::string>& BassTestCalls() { return calls; }

void BassTestClearCalls() { Clear(); }
