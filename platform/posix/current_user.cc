/*
 * Reports the effective user id, which is the one that file permissions are checked against.
 */
#include "platform/current_user.h"

#include <unistd.h>

namespace parlomo {

uid_t CurrentUserId() { return geteuid(); }

}  // namespace parlomo
