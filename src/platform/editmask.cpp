#include "editmask.h"
