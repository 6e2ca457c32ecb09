// The two stand-alone help modes: the help compiler (-hc) and the help
// decoder (-hi). Both print to standard output and standard error and always
// return 0, the exit status of the mode.
#pragma once

namespace tumek {

// argv: the mode argument, the source name, the target name.
int helpcmp(int argc, char** argv);

// argv: the mode argument, the compiled file name.
int helpinfo(int argc, char** argv);

}  // namespace tumek
