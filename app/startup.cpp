#include "app/startup.h"

namespace tumek {

int tumek_main(int, char**) { return 0; }

}  // namespace tumek
