#include "pendinginput.h"
