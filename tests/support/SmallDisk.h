#pragma once

#include <string>
#include <sys/mount.h>

namespace tessaryn::test {

// A filesystem of its own, a few hundred KiB large, mounted on a folder for one test, so a
// save can really run out of space. Mounting needs root (CI runs as root); elsewhere the
// folder stays a plain one and Mounted() says so.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        mounted_ = ::mount("tessaryn-small-disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.c_str()) == 0;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }

    [[nodiscard]] bool Mounted() const noexcept { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

} // namespace tessaryn::test
