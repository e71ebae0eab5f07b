#pragma once

// A small file system of its own (tmpfs) mounted over a folder for as long as it lives, so that
// the program finds a full disk or a read-only folder where it writes. Mounting needs the right
// to (root or CAP_SYS_ADMIN); without it mounted() is false and the test skips with a message.

#include <cstddef>
#include <filesystem>

namespace testsupport {

class ScratchMount {
public:
    // The folder must exist; what it held is hidden while the mount lasts.
    ScratchMount(const std::filesystem::path& folder, std::size_t bytes);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    // Mounted read-only, or writable again.
    void setReadOnly(bool readOnly) const;
    // Takes all its room but the bytes given, with a file of its own; emptyAgain() frees it.
    void fillUpTo(std::size_t leftFree) const;
    void emptyAgain() const;

private:
    std::filesystem::path folder_;
    std::size_t bytes_;
    bool mounted_ = false;
};

}  // namespace testsupport
