// Running another program (the command processor for a shell escape, a
// system command or the external editor) and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace tumek {

// Runs the program argv[0] with the arguments argv[1...] (no shell between)
// and waits for it. Like system(), this process ignores the interrupt and
// quit keys while it waits; the child gets their default actions. Gives the
// exit status (127 when the program could not be started), or -1 when no
// child could be made or it did not end by exiting.
int run_and_wait(const std::vector<std::string>& argv);

}  // namespace tumek
