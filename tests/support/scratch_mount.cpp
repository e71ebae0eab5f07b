/*
 * Mounts a tmpfs over a folder and changes its state to imitate a full or read-only disk. A failed
 * mount is only recorded, so mounted() has to be checked before the other methods are used,
 * whereas a failed remount or filler file throws.
 */
#include "support/scratch_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {
namespace {

const char* const kFiller = ".filler";

}  // namespace

ScratchMount::ScratchMount(const std::filesystem::path& folder, std::size_t bytes) : folder_(folder), bytes_(bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

ScratchMount::~ScratchMount() {
    // MNT_DETACH takes the mount out of the folder tree even while a process still has files open
    // in it.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void ScratchMount::setReadOnly(bool readOnly) const {
    const std::string options = "size=" + std::to_string(bytes_) + ",mode=0777";
    // A remount replaces the mount flags, so the original ones are repeated along with the
    // read-only choice.
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", flags, options.c_str()) != 0)
        throw std::runtime_error("cannot remount " + folder_.string());
}

void ScratchMount::fillUpTo(std::size_t leftFree) const {
    const int fd = ::open((folder_ / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot fill " + folder_.string());
    const std::vector<char> block(4096, 'f');
    for (;;) {
        struct statvfs st {};
        if (::statvfs(folder_.c_str(), &st) != 0) break;
        const std::size_t free = static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
        // Also protects the unsigned subtraction below. With 12288 bytes free and 4096 to leave,
        // two blocks of 4096 are written and the third pass stops here.
        if (free <= leftFree) break;
        const std::size_t chunk = std::min(block.size(), free - leftFree);
        if (::write(fd, block.data(), chunk) <= 0) break;
    }
    ::close(fd);
}

void ScratchMount::emptyAgain() const { ::unlink((folder_ / kFiller).c_str()); }

}  // namespace testsupport
