/*
 * Makes each engine's AsrResponse reader; a failed nothrow allocation yields an empty pointer.
 */
#include "sdk/cloud_recog/cloud_response_factory.h"

#include <new>

#include "sdk/cloud_recog/response/asr_response.h"

namespace kwo {

std::unique_ptr<ResponseInterface> MakeCloudResponse() {
    return std::unique_ptr<ResponseInterface>(new (std::nothrow) AsrResponse);
}

}  // namespace kwo
