#pragma once
// Hands a routine to the main loop without waiting for it: the thread that
// turns the default GLib main context (GTK's) runs it once, later, between its
// other events. Callers on the main thread use it to act after the current
// call has returned; workers use it to deliver a result.

#include <functional>

namespace tavikon {

// Callable from any thread; returns at once. What the routine holds is
// released on the main thread after it has run, or unrun should the context
// go first.
void PostToMainLoop(std::function<void()> routine);

}  // namespace tavikon
