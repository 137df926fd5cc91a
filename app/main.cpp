/*
 * Passes the command line on and returns the run's exit status.
 */
#include "app/brindle.h"

int main(int argc, char** argv) { return RunBrindle(argc, argv); }
