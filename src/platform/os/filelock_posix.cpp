#include "platform/os/os.h"

#include <sys/file.h>

namespace os {

// flock locks belong to the open file description, so a second open of the same file in
// this process conflicts as well as one in another process.
bool lockExclusive(std::FILE* file) { return ::flock(::fileno(file), LOCK_EX | LOCK_NB) == 0; }

}  // namespace os
