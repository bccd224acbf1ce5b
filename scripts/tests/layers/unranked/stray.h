#pragma once
#include "known.h"
