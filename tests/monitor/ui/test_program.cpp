// sentix's window tests load sentix's texts (the window tests' main loads plexarium's unless
// the test program names its own).
#include "tests/support/private_run.h"

const char* test_program_name()
{
    return "sentix";
}
