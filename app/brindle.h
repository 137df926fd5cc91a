// The program: one job per run, chosen by the command line.
#pragma once
#include <string>
#include <vector>

// Runs a whole command; the arguments exclude the program's own path. Default options come
// from brindle.ini in programFolder (none when empty) and in the working folder. Gives the
// exit status.
int RunBrindle(const std::vector<std::string>& arguments, const std::string& programFolder = {});
int RunBrindle(int argc, char** argv);
