// The program: one job per run, chosen by the command line.
#pragma once
#include <string>
#include <vector>

// Runs a whole command; the arguments exclude the program's own path. Gives the exit status.
int RunBrindle(const std::vector<std::string>& arguments);
int RunBrindle(int argc, char** argv);
