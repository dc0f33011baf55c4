#include "x11/module_tick.h"

namespace mirvak {
namespace {

// The event's frame handed over, then the step that may follow it: the step reads and
// writes the picture, never the frame, so the server may copy the frame meanwhile.
void PresentEvent(Saver& saver, X11Presenter& presenter) {
  const DrawRect handed_over = saver.HandoverArea();
  presenter.FrameWritten(handed_over);
  presenter.Present();
  saver.FinishStep();
}

}  // namespace

void BeginModuleFrame(Saver& saver, X11Presenter& presenter) {
  saver.FinishStep();
  presenter.BeginFrame(saver.NextCover());
  saver.UseFrame(presenter.Frame());
  saver.StreamFrame(presenter.ServerReadsFrame());
}

int32_t RunDueEvents(Saver& saver, X11Presenter& presenter, int64_t now) {
  int32_t events = 0;
  // At most a dissolve and a restore: Advance runs each once for one now.
  while (saver.DueAt(now) != SaverEvent::kNone) {
    BeginModuleFrame(saver, presenter);
    saver.Advance(now);
    PresentEvent(saver, presenter);
    ++events;
  }
  return events;
}

void RunModuleEvent(Saver& saver, X11Presenter& presenter, SaverEvent event) {
  BeginModuleFrame(saver, presenter);
  saver.Run(event);
  PresentEvent(saver, presenter);
}

void RunDissolveEventReference(Saver& saver, X11Presenter& presenter) {
  BeginModuleFrame(saver, presenter);
  saver.StreamFrame(false);
  saver.Run(SaverEvent::kDissolve);
  saver.FinishStep();
  presenter.FrameWritten(saver.HandoverArea());
  presenter.PresentAndWait();
}

}  // namespace mirvak
