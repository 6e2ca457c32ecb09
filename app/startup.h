// The entry point: command line, stand-alone modes, start-up and shut-down.
#pragma once

namespace tumek {

int tumek_main(int argc, char** argv);

}  // namespace tumek
