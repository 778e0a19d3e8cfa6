#pragma once
// The tag of the cloud engine's log lines ("[kwo_asr_cloud][method] ...").
namespace kwo {

inline constexpr const char* kTagCloud = "kwo_asr_cloud";

}  // namespace kwo
