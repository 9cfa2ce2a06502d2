// Failure messages said twice: a line on stderr for logs and scripts, a box for the person at the screen.
#include "app/FailureMessage.h"

#include <allegro.h>

#include <cstdio>

std::string oneLine(const std::string& message)
{
    std::string line;
    line.reserve(message.size());
    for (char c : message) {
        if (c == '\n') line += "\\n";
        else if (c == '\r') line += "\\r";
        else line += c;
    }
    return line;
}

void sayFailure(const std::string& message)
{
    std::fprintf(stderr, "%s\n", oneLine(message).c_str());
    std::fflush(stderr);
}

void showFailure(const std::string& message)
{
    sayFailure(message);
    allegro_message("%s", message.c_str());
}
