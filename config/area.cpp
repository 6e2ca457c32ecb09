// Owner of the area table.
#include "config/area.h"

#include "config/settings.h"

namespace tumek {

std::vector<MsgArea> arealist;
int areas_type = 0;
int check_area_files = 0;

MsgArea& CurArea() { return arealist.at(static_cast<size_t>(switch_vars.current_area)); }

}  // namespace tumek
