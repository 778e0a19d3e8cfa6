#include "app/housekeeping/update_signature.h"

#include <glog/logging.h>

namespace parlomo {

const UpdateKey& MakerUpdateKey() {
    // Made with scripts/sign-update keygen; the private half is kept by the maker alone.
    static const UpdateKey key = [] {
        std::optional<UpdateKey> built_in = UpdateKey::FromBase64("ataygxHhL/H8EdoHoeGNZF+kF/t0PGofH2AEhxN4o60=");
        CHECK(built_in) << "the built-in update key is not a key";
        return *built_in;
    }();
    return key;
}

}  // namespace parlomo
