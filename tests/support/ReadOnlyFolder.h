#pragma once

#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaryn::test {

// Makes an existing folder one its user may not create files in, for one test, as an
// installation on a read-only mount or in another user's folder is. Root passes every
// permission bit, so as root the folder is bind-mounted read-only onto itself; otherwise its
// write bits are taken away. Made() says whether it worked (a container may forbid the mount).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
        if (::geteuid() == 0) {
            mounted_ = ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0;
            made_ = mounted_ && ::mount(nullptr, folder_.c_str(), nullptr,
                                        MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        } else {
            made_ = ::chmod(folder_.c_str(), 0555) == 0;
        }
    }
    ~ReadOnlyFolder() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        } else if (made_) {
            ::chmod(folder_.c_str(), 0755);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    [[nodiscard]] bool Made() const noexcept { return made_; }

private:
    std::string folder_;
    bool mounted_ = false;
    bool made_ = false;
};

} // namespace tessaryn::test
