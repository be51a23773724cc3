#include "clientdataset.h"
