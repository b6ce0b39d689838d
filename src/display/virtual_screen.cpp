#include "display/virtual_screen.h"

namespace ovelt {

void remove_virtual_screen() {}

}  // namespace ovelt
