#include "input/numbers.h"
