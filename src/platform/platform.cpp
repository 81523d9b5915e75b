// The table in use, shared by both forms of the platform layer: a copy of the native table
// that tests may change.
#include "platform/platform.h"

namespace platform {

Api& api() {
    static Api table = nativeApi();
    return table;
}

}  // namespace platform
