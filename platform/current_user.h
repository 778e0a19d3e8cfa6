#pragma once
// The user this program runs as (the effective user id): the owner that the program's own
// services must have.
#include <sys/types.h>

namespace parlomo {

uid_t CurrentUserId();

}  // namespace parlomo
