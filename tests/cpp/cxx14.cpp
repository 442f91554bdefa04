// Must not compile, with one error that names the standard it needs: the
// header is included by a C++14 caller.
#include "errorlog.hpp"

int main() { return 0; }
