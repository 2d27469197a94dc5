#include "sound/output.h"

namespace {

int NullOpen(uint32_t, OutputPull) { return 1; }
int FailingOpen(uint32_t, OutputPull) { return 0; }
void NoClose() {}

}  // namespace

const Output nullOutput = {"null", NullOpen, NoClose};
const Output failingOutput = {"failing", FailingOpen, NoClose};
