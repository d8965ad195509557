/*
 * Opens, locks and releases the shared memory objects. Opening for creation tries an exclusive
 * creation first and falls back to the existing object, then puts either through the same owner,
 * mode and size checks before mapping it. The descriptor stays open with the mapping, because
 * lockSide's lock lives on it and ends when closeShared closes it.
 */
#include "devices/bridge_shm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::bridge {

bool openShared(const std::string& name, size_t size, bool create, SharedMapping& out,
                std::string& error) {
  out = SharedMapping{};
  int fd = -1;
  bool created = false;
  if (create) {
    fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_EXCL makes success mean that this call made the object, so it alone sets mode and size; an
    // existing object is never resized.
    created = fd >= 0;
  }
  if (fd < 0) {
    if (create && errno != EEXIST) {
      error = name + ": cannot create (" + std::strerror(errno) + ")";
      return false;
    }
    fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
      error = name + ": cannot open (" + std::strerror(errno) + ")";
      return false;
    }
  }
  auto fail = [&](const std::string& why) {
    ::close(fd);
    error = name + ": " + why;
    return false;
  };
  if (created) {
    // The umask may have taken bits away; the mode is exactly 0600.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, off_t(size)) != 0)
      return fail(std::string("cannot size (") + std::strerror(errno) + ")");
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(std::string("cannot stat (") + std::strerror(errno) + ")");
  if (st.st_uid != ::geteuid()) return fail("owned by user " + std::to_string(st.st_uid) + ", refused");
  if ((st.st_mode & 07777) != 0600) return fail("not of mode 0600, refused");
  // A smaller object would still map, but touching pages past its end raises SIGBUS.
  if (size_t(st.st_size) != size)
    return fail("has " + std::to_string(st.st_size) + " bytes, not " + std::to_string(size));
  void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) return fail(std::string("cannot map (") + std::strerror(errno) + ")");
  out.address = address;
  out.size = size;
  out.fd = fd;
  return true;
}

bool lockSide(const SharedMapping& control, BridgeSide side, int& error) {
  error = 0;
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The enum value is the byte: Server locks byte 0 and Client byte 1, so the two sides never
  // block each other. F_OFD_SETLK returns at once instead of waiting.
  lock.l_start = off_t(side);
  lock.l_len = 1;
  if (::fcntl(control.fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EAGAIN && errno != EACCES) error = errno;
  return false;
}

void closeShared(SharedMapping& mapping) {
  if (mapping.address != nullptr) ::munmap(mapping.address, mapping.size);
  if (mapping.fd >= 0) ::close(mapping.fd);
  mapping = SharedMapping{};
}

}  // namespace korvane::bridge
