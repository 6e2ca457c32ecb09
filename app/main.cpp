// The program: everything lives in the libraries; this only wires.
#include "app/startup.h"

int main(int argc, char** argv) { return tumek::tumek_main(argc, argv); }
