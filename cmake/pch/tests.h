// The test files' precompiled header: the back end's, with GoogleTest and GoogleMock.
#pragma once

#include "code.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
