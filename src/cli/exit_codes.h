#pragma once
// The exit codes of shifterctl, the same for every command, with the words that the help and the
// man page give them. Plain data; any thread.

#include <array>

#include "input_checks/result.h"

enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_USAGE = 1,
    EXIT_NO_ADAPTER = 2,
    EXIT_NO_ANSWER = 3,
    EXIT_BAD_INPUT = 4,
    EXIT_OUTPUT_FAILED = 5,
    // As a shell reports a program that Ctrl-C ended: 128 and SIGINT's number.
    EXIT_STOPPED = 130,
};

// The exit code of a command that failed with `failure`.
constexpr ExitCode exitCodeOf(Failure failure) {
    switch (failure) {
        case Failure::Usage:
            return EXIT_USAGE;
        case Failure::NoAdapter:
            return EXIT_NO_ADAPTER;
        case Failure::NoAnswer:
            return EXIT_NO_ANSWER;
        case Failure::BadInput:
            return EXIT_BAD_INPUT;
    }
    return EXIT_USAGE;
}

struct ExitCodeText {
    ExitCode code;
    const char* meaning;
};

inline constexpr std::array<ExitCodeText, 7> EXIT_CODE_TEXTS{{
    {EXIT_OK, "success"},
    {EXIT_USAGE, "usage error"},
    {EXIT_NO_ADAPTER, "no adapter, or it cannot be opened"},
    {EXIT_NO_ANSWER,
     "the adapter did not answer, a write stopped part-way, or verification failed; "
     "calibrate: no position reports, or the stick did not settle"},
    {EXIT_BAD_INPUT,
     "bad file or bad value; calibrate: the positions leave a line without a suggestion"},
    {EXIT_OUTPUT_FAILED, "standard output could not be written"},
    {EXIT_STOPPED, "calibrate: stopped with Ctrl-C before anything was written"},
}};
