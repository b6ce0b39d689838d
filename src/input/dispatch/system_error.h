// The error values of the Windows calls of touch injection and window placement.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace ovelt::input {

// The system's message for the HRESULT (trailing white space removed), a blank and the code as
// "(0x8007007F)"; the code alone in that form when the system has no message for it.
std::string system_error_text(uint32_t hresult);

// The error value of a failed platform call: the HRESULT_FROM_WIN32 of the last error that
// the call's error carries as its code, as text above.
Error system_error(const Error& failed_call);

}  // namespace ovelt::input
