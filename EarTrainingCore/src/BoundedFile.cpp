// SPDX-License-Identifier: MIT
#include "BoundedFile.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ear::detail {

namespace {

[[noreturn]] void throwReadError(const std::filesystem::path& file, const std::string& reason) {
    // The message reads "cannot read <path>: <reason>" and is thrown as FileReadError.
    throw FileReadError("cannot read " + file.string() + ": " + reason);
}

[[noreturn]] void throwReadError(const std::filesystem::path& file, int error) {
    // Turns an errno value into text with strerror.
    throwReadError(file, std::strerror(error));
}

// Owns one descriptor and closes it on destruction, so every throw below still releases it.
// Copying is deleted so it is never closed twice, and a negative value from a failed open is never
// closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    int get() const noexcept { return descriptor_; }

private:
    int descriptor_;
};

void requireRegularFileOfBoundedSize(const std::filesystem::path& file, const struct stat& status,
                                     std::uintmax_t maximumBytes) {
    // A directory, FIFO or device fails here.
    if (!S_ISREG(status.st_mode)) {
        throwReadError(file, "not a regular file");
    }
    // A negative size also fails. With a maximum of 1000, a size of 1000 passes and 1001 throws
    // "larger than 1000 bytes".
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > maximumBytes) {
        throwReadError(file, "larger than " + std::to_string(maximumBytes) + " bytes");
    }
}

}  // namespace

std::string readBoundedFile(const std::filesystem::path& file, std::uintmax_t maximumBytes) {
    // The open itself must not block either (a FIFO without a writer), hence O_NONBLOCK; the
    // second check on the open descriptor covers a file swapped between the two.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        throwReadError(file, errno);
    }
    requireRegularFileOfBoundedSize(file, status, maximumBytes);
    const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() < 0) {
        throwReadError(file, errno);
    }
    // fstat checks the object actually opened, not whatever the path names now.
    if (::fstat(descriptor.get(), &status) != 0) {
        throwReadError(file, errno);
    }
    requireRegularFileOfBoundedSize(file, status, maximumBytes);

    std::string contents;
    // The reservation is at most maximumBytes, because the size check has just passed.
    contents.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[64 * 1024];
    for (;;) {
        // Reads up to 64 KiB at a time. An interrupted read (EINTR) is retried, and any other
        // error throws.
        const ::ssize_t count = ::read(descriptor.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwReadError(file, errno);
        }
        // A count of zero is end of file.
        if (count == 0) {
            break;
        }
        // The file may grow while it is read; the bound holds for what is read, too.
        if (contents.size() + static_cast<std::size_t>(count) > maximumBytes) {
            throwReadError(file, "larger than " + std::to_string(maximumBytes) + " bytes");
        }
        contents.append(chunk, static_cast<std::size_t>(count));
    }
    // An empty regular file gives an empty string.
    return contents;
}

}  // namespace ear::detail
