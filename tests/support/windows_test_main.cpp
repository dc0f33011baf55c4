// The main of every GoogleTest program of the Windows build, in place of gtest_main.
//
// Thread-safe GoogleTest on Windows gives each thread that first touches one of its
// thread-local values (any SCOPED_TRACE does) a watcher thread that waits for that
// thread's end. Under Wine 8 a process sometimes dies of SIGSEGV in Wine's own signal
// handling as it ends, after every test has passed and printed, in either of two cases:
// - it leaves through ExitProcess while such a thread is blocked in its wait: about 1
//   run in 150 here, reproduced with a plain program that only starts such a thread;
// - it ends through TerminateProcess while a thread it just created is still starting:
//   a plain program that starts a thread and ends at once died so in 13 runs of 6400,
//   and in none of 3200 when it first waited for the thread's attach notification. A
//   test of a millisecond whose first SCOPED_TRACE starts the watcher ends so.
//
// So the program runs the C runtime's whole exit work itself (atexit handlers, the
// destructors of static objects, flushing every stream), waits until every other
// thread of the process has been through its attach notification (a TLS callback
// notes each), and then ends the process with the tests' result through
// TerminateProcess. Only the DLLs' detach notifications are left out; no test looks at
// those (the exit-order test, which does, has its own main).
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>

namespace {

// The ids of the threads that went through their attach notification, as many as fit.
constexpr LONG kNotedThreads = 1024;
volatile LONG noted_count = 0;
volatile DWORD noted_ids[kNotedThreads];

void NTAPI NoteAttachedThread(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_ATTACH) return;
  const LONG slot = InterlockedIncrement(&noted_count) - 1;
  if (slot < kNotedThreads) noted_ids[slot] = GetCurrentThreadId();
}

bool Noted(DWORD id) {
  const LONG count = noted_count < kNotedThreads ? noted_count : kNotedThreads;
  for (LONG i = 0; i < count; ++i) {
    if (noted_ids[i] == id) return true;
  }
  return false;
}

// Whether every thread of this process but the calling one has been through its attach
// notification (true too when the threads cannot be listed, or more started than the
// list holds: nothing to wait for then).
bool EveryOtherThreadStarted() {
  if (noted_count > kNotedThreads) return true;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  bool started = true;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more && started; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) started = Noted(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return started;
}

// A thread that never gets the notification (one made to skip it) costs this much at
// the end, not a hang.
constexpr int kMostStartWaitMs = 5000;

}  // namespace

// The executable's TLS callbacks run in every new thread, after Wine has set it up and
// before its start routine. The C runtime's own are in .CRT$XLC and .CRT$XLD.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK mirvak_note_attached_thread =
    NoteAttachedThread;

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  _cexit();
  for (int waited = 0; waited < kMostStartWaitMs && !EveryOtherThreadStarted(); ++waited) Sleep(1);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
