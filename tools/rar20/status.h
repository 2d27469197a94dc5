// Exit statuses of rar20 and the one way it reports a problem.
#pragma once

#include <string>

enum Status {
    kSuccess = 0,
    kEntriesFailed = 1,  // an entry could not be listed, tested, extracted or added
    kUsageError = 2,
    kInputUnreadable = 3,   // an archive or input file cannot be read
    kOutputUnwritable = 4,  // an output file or folder cannot be written
};

// The larger status wins, so that the gravest problem of a run decides its exit status.
inline int Worse(int a, int b) { return a > b ? a : b; }

// "rar20: TEXT" on standard error.
void Complain(const std::string& text);

// A problem and the status it ends the run with.
struct Failure {
    int status = kSuccess;
    std::string reason;
};

// Prints the reason and gives the status.
int Report(const Failure& failure);
