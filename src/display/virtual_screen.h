// The virtual screen: attaching, placing and detaching the virtual display.
#pragma once

namespace ovelt {

// Detaches the virtual display when it is attached; never reports a failure.
void remove_virtual_screen();

}  // namespace ovelt
