// Start and end of the platform for a process: picks the backend from the
// environment, reads the scripted input, and tears everything down again.
#pragma once

namespace zg {

// Returns false (after a line on standard error) when the environment asks
// for something impossible, e.g. a malformed ZIGGURAT_INPUT script.
bool PlatformStart();
void PlatformStop();

}  // namespace zg
