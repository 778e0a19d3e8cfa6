#pragma once
// The HTTP side of POST /ConfirmResult: the body read raw (the engine posts it as a form,
// which the HTTP library would cap and parse), the signature headers, the XML reply.
#include <httplib.h>

#include "outside/cloud_service/confirm_result.h"

namespace cloud {

// `confirm` must outlive `server`'s serving.
void AddConfirmRoute(httplib::Server* server, const ConfirmEndpoint* confirm);

}  // namespace cloud
