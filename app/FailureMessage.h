// Failure messages: each goes to stderr as one line, then to the library's message box.
#pragma once
#include <string>

// The message as one line: each line break in it (a path may hold one) is written as the two characters "\n"
// or "\r", so that a log reader sees one line per failure.
std::string oneLine(const std::string& message);

// Writes the message to stderr as one line.
void sayFailure(const std::string& message);

// sayFailure, then the message shown with allegro_message, which waits until the box is dismissed (without a
// display the library prints it to stdout instead). stderr comes first: the box may never be answered.
void showFailure(const std::string& message);
