// How SIGTERM, SIGINT and SIGHUP end the module at any moment.
//
// Their handler notes the signal, wakes the loop through a pipe and sets the flag that
// cancels a decode. What it does then depends on where the module is:
// - waiting in its loop's poll (WaitingInLoop), the loop reads the signal, ends the
//   picture helper and dies of it (DieOfSignal), without a round trip to the server;
// - anywhere else (opening a picture, composing, a dissolve step of a large picture, a
//   restore's copy, inside Xlib), the handler ends the picture helper it may have
//   started and dies of the signal at once, from the handler. Nothing is left behind:
//   the drawing segments are marked for removal as soon as the server holds them (the
//   signals are held back only across that, see EndingSignalsHeld), and the X server
//   frees the rest of a connection that closes. So no decode, step or blocking read
//   (a FIFO named as the picture) needs a check of its own for the module to end.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <csignal>

namespace mirvak {

// Installs the handler. Returns the pipe's read end, which becomes readable once a
// signal came, or -1 (errno set).
int InstallEndingSignals();

// The signal that came (its number), or 0. Also the decoders' cancellation flag.
const volatile std::sig_atomic_t* EndingSignalFlag();
inline int EndingSignal() { return static_cast<int>(*EndingSignalFlag()); }

// Set around the loop's poll: only there does a signal wait for the loop.
void WaitingInLoop(bool waiting);

// The helper process the handler ends before the module dies (0: none).
void SetHelperProcess(pid_t pid);

// Holds the three signals back in this thread while it lives (a segment between its
// creation and its mark for removal); one that comes meanwhile is handled at the end.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Ends the process by signal_number's default action, its handler reset.
[[noreturn]] void DieOfSignal(int signal_number);

}  // namespace mirvak
