#include "searchindexevents.h"
