// The program: one job per run, chosen by the command line.
#pragma once
#include <string>
#include <vector>

#include "app/console_writer.h"

// Runs a whole command; the arguments exclude the program's own path. Default options come
// from brindle.ini in programFolder (none when empty) and in the working folder. Gives the
// exit status.
int RunBrindle(const std::vector<std::string>& arguments, const std::string& programFolder = {});
// The same, showing its text on the console given.
int RunBrindle(const std::vector<std::string>& arguments, const std::string& programFolder, ConsoleWriter& console);
int RunBrindle(int argc, char** argv);
