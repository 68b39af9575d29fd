#pragma once

#include <atomic>
#include <functional>

struct _XDisplay;

namespace platform::x11 {

// Xlib ends the process from whichever thread finds a connection broken (the X server ended
// under the program) while the program's other threads go on. A connection kept here outlives
// the loss instead: its calls return at once with nothing, `lost` (when given) and
// DesktopLost() turn true, and the program decides how to end (on the ending thread, see
// EndOnThisThreadWhenLost, the call does not return). Only the thread that found the break may
// call on that connection again: Xlib can leave any other waiting for good on it, so
// a connection kept is used by one thread at a time. A broken connection that is not
// kept (one a library opened) ends the process at once with kDesktopLostText, never through
// exit's handlers beside other threads. Keep a connection from its opening to its closing and
// close it with CloseConnection: its address may be another's next. Any thread.
void KeepAfterLoss(_XDisplay* display, std::atomic<bool>* lost = nullptr);
void ForgetConnection(_XDisplay* display);
// XCloseDisplay and ForgetConnection, for a connection kept. Once the desktop went away a
// broken connection can wait forever as it closes: it stays open and kept (still reachable)
// until the process ends.
void CloseConnection(_XDisplay* display);

// True once any connection to the desktop broke.
bool DesktopLost();
// Asks the X server DISPLAY names with a connection of its own; false (and DesktopLost() from then
// on) when it no longer takes one. For a failure that may come of a lost desktop before the
// program's own connections have noticed.
bool DesktopAnswers();

// Makes the calling thread the one that ends the program when it finds a connection broken:
// Xlib's call does not return there (SDL would wait for ever on it, or read what the broken
// connection left); `end` runs at once and the process ends with the status it gives. Other
// threads' calls return as above. An empty `end` gives the thread back.
void EndOnThisThreadWhenLost(std::function<int()> end);

// For a process of one box, whose end is its owner's business: a broken connection ends it at
// once without a word.
void EndQuietlyWhenLost();

// SIGPIPE ignored: a client that outlives its X server must, or a write to the dead server's
// socket ends it before the break is seen.
void IgnoreBrokenPipes();

// Before the program's first connection: from then on a break is the program's (the one line,
// status 1, or the ending thread's end), never Xlib's own words, even while a library is still
// opening its connection; SIGPIPE ignored as above. Any thread.
void TakeLossFromFirstCall();

}  // namespace platform::x11
