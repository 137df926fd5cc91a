// The settings echo and the usage texts.
#pragma once

// Prints the resolved settings; only its first call in a run does anything.
void EchoSettings();
void ResetEchoSettings();
void PrintShortUsage();
void PrintFullHelp();
