// A hidden X11 window on an X connection of the library's own, into which a host thread moves the editor's
// window out of the host's at once, without the toolkit (whose thread may be busy, or waiting for that host
// thread). Any host thread calls it; the calls take turns under its lock.
#pragma once

// Moves the X11 window `window` into the hidden window and returns once the X server has done it: the host may
// destroy its own window right after, and the toolkit's window goes on existing until its thread destroys it.
// False, logged, when the window no longer exists or no X connection could be made.
bool kwxHoldWindowApart(unsigned long window);
