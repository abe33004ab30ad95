#pragma once

namespace base {

// The processors this process may run on, which a container or taskset may limit (at least 1).
int processors();

} // namespace base
