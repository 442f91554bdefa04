// errorlog: from a status code to its description.
#include "description_index.hpp"
#include "errorlog.h"

extern "C" const char *getErrorDescription(StatusCode code) { return errorlog::status::describeCode(code); }
