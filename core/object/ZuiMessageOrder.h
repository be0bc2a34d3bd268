// Messages in the order of the work that owes them. Work handed to a thread of its own
// (a frame's file finished while the next frame renders) reports its failures later than it
// would have on the spot; the hook set here runs before ZuiSys::error and ZuiSys::verror
// format a message, on the calling thread, so that such work reports first and the messages
// keep the order of the work. One hook for the process; null for none.
#pragma once

void zuiSetBeforeMessage(void (*hook)());
