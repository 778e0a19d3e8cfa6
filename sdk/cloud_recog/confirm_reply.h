#pragma once
// How the service's answer to a confirmation becomes the engine's code.
#include <string>

namespace kwo {

// 0 for a ResCode of "Success"; 10 when the body is not XML or has no ResCode; 11 for any
// other ResCode. Each failure is logged.
int ConfirmReplyCode(const std::string& body);

}  // namespace kwo
