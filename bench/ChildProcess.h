// Running a program as a child process and taking what it cost from wait4, as /usr/bin/time -v does.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Wall seconds, CPU seconds (user and system), peak resident memory and exit status (-1 when killed or not
// started) of one run.
struct ChildCost {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs words once with its output, and its errors too when quiet, sent to /dev/null.
inline ChildCost runChild(const std::vector<std::string>& words, bool quiet)
{
    ChildCost cost;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        if (quiet) std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0) return cost;
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peakKiB = usage.ru_maxrss;
    cost.cpuSeconds =
        usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return cost;
}
