#include "qv/result.h"
