// The module's two ticks as it runs them: the animation's work around the presenter's
// puts, so that the X server copies a frame while the module takes its dissolve step and
// composes the next one into the other segment.
#pragma once

#include "x11/module_animation.h"
#include "x11/x11_presenter.h"

namespace mirvak {

// The 50-ms tick: the frame composed into the presenter's next frame, once the server
// has read that one's last put (past the caches when the server reads it from a shared
// segment), put on the window, and then one dissolve step of the picture while the
// server copies the frame.
// The window shows what ModuleAnimation::DissolveTick and a put would show.
void RunDissolveTick(ModuleAnimation& animation, X11Presenter& presenter);

// The restore tick: the frame composed and the picture restored (in random mode the
// frame blacked out), then put.
void RunRestoreTick(ModuleAnimation& animation, X11Presenter& presenter);

// The plain reference of RunDissolveTick: the whole tick through the caches, then the
// put and its wait, so that the next tick never waits.
void RunDissolveTickReference(ModuleAnimation& animation, X11Presenter& presenter);

}  // namespace mirvak
