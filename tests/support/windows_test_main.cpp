// The main of every GoogleTest program of the Windows build, in place of gtest_main.
//
// Thread-safe GoogleTest on Windows gives each thread that first touches one of its
// thread-local values (any SCOPED_TRACE does) a watcher thread that waits for that
// thread's end, so the main thread's watcher is still waiting when the program exits.
// Under Wine 8 a process that leaves through ExitProcess with such a thread blocked
// sometimes dies of SIGSEGV in Wine's own signal handling while that thread is torn
// down, after every test has passed and printed: about 1 run in 150 here, reproduced
// with a plain program that only starts such a thread, and never once the process ends
// through TerminateProcess instead.
//
// So the program runs the C runtime's whole exit work itself (atexit handlers, the
// destructors of static objects, flushing every stream) and then ends the process with
// the tests' result. Only the DLLs' detach notifications are left out; no test looks
// at those (the exit-order test, which does, has its own main).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  _cexit();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
