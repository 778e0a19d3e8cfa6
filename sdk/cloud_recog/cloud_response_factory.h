#pragma once
// The reader of the service's replies each engine owns.
#include <memory>

#include "sdk/cloud_recog/response/response_interface.h"

namespace kwo {

// nullptr when memory is short.
std::unique_ptr<ResponseInterface> MakeCloudResponse();

}  // namespace kwo
