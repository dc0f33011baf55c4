// The .scr's terminate handler. The C++ runtime's own one names the exception's type,
// which links its whole symbol demangler (some 40 KB) into a program that throws no
// exceptions; this one ends the process at once, as the runtime's does after its message.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler();  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the runtime names it so
void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
