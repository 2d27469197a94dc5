#include "tools/rar20/status.h"

#include <cstdio>

void Complain(const std::string& text) { std::fprintf(stderr, "rar20: %s\n", text.c_str()); }

int Report(const Failure& failure) {
    if (!failure.reason.empty()) Complain(failure.reason);
    return failure.status;
}
