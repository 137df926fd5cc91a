// The fixture of the XFS tests: a scratch folder and what the steps report.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/log.h"
#include "tests/test_support.h"

class XfsTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  std::string console;  // what log reports, as the console shows it
  ConsoleTextSink sink{console};
  Log log{sink};
};
