#pragma once

// Turns SIGTERM and SIGINT (on Windows: the console's Ctrl+C / close events) into a normal quit of the event
// loop, so main unwinds and every owner of the store is destroyed in order and pending writes are flushed.
void quitOnTerminationSignals();
