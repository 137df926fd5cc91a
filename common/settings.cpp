/*
 * Holds the run's shared options record and puts its defaults back.
 */
#include "common/settings.h"

RunSettingsRecord RunSettings;

void ResetRunSettings() { RunSettings = RunSettingsRecord{}; }
