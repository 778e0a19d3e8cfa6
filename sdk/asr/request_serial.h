#pragma once
// The request serial number the cloud engine stamps on each request: one process-wide
// counter, 1, 2, ... 59999, 0, 1, ...
namespace kwo {
int NextRequestSerialNumber();
}
