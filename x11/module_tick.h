// The module's events as it presents them: the saver's work around the presenter's puts,
// so that the X server copies a frame while the module takes its dissolve step and
// composes the next one into the other segment.
#pragma once

#include "saver/saver.h"
#include "x11/x11_presenter.h"

namespace mirvak {

// Makes the presenter's next frame ready for what the saver's next event overwrites and
// gives it to the saver (composed past the caches when the server reads it).
void BeginModuleFrame(Saver& saver, X11Presenter& presenter);

// Runs every event of the saver due at now, each into the presenter's next frame, put
// on the window; a dissolve step is taken after its put, while the server copies the
// frame.
// Returns how many events ran.
int32_t RunDueEvents(Saver& saver, X11Presenter& presenter, int64_t now);

// Runs one event now, outside the schedule, as RunDueEvents runs it.
void RunModuleEvent(Saver& saver, X11Presenter& presenter, SaverEvent event);

// The plain reference of a dissolve event: the whole event through the caches, then the
// put and its wait, so that the next event never waits.
void RunDissolveEventReference(Saver& saver, X11Presenter& presenter);

}  // namespace mirvak
