/*
 * Queues a heap copy of the routine as a one-shot source, ahead of sources at idle priority.
 */
#include "platform/MainLoopPost.h"

#include <glib.h>

namespace tavikon {

void PostToMainLoop(std::function<void()> routine) {
  using TRoutine = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<TRoutine*>(data))();
        // Removing the source also runs the deleter below.
        return G_SOURCE_REMOVE;
      },
      new TRoutine(std::move(routine)), [](gpointer data) { delete static_cast<TRoutine*>(data); });
}

}  // namespace tavikon
