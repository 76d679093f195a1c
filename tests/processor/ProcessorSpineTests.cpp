#include "processor/ZolvanProcessor.h"

#include <gtest/gtest.h>

using namespace zolvan;

TEST (ProcessorSpine, stub) { ZolvanProcessor p; EXPECT_EQ (p.getParameters().size(), 109); }
