#pragma once
// What the running application offers every window: serving the events that wait for
// the calling thread while a long step keeps that thread busy.

namespace frond {

// Hands every event that waits for the calling thread (posted events, due timers,
// repaints) to its receiver, then returns. A long loop on the GUI thread calls it
// between steps so that its windows repaint and answer. Does nothing before the
// application exists.
void pumpMessages();

} // namespace frond
