#pragma once
// The bridge's shared memory objects, opened the same way by the program and the device library
// (which builds this file too). An object is used only when the calling user owns it and it has
// mode 0600 and the expected size: another user's object of the same name is refused.

#include <cstddef>
#include <string>

namespace korvane::bridge {

struct SharedMapping {
  void* address = nullptr;
  size_t size = 0;
  int fd = -1;
};

// Maps the object `name` whole. create: creates it (zero-filled, mode 0600) when missing, else
// reuses it with its content. False with the reason in error; out is then empty.
bool openShared(const std::string& name, size_t size, bool create, SharedMapping& out,
                std::string& error);
// Unmaps and closes; the object itself stays (it is never unlinked).
void closeShared(SharedMapping& mapping);

// The sides that use the objects, one process each at a time: each holds a lock on its own byte
// of the control block's object while it uses them. The lock belongs to the open object (an
// open file description lock): the system lets it go when the holder closes the object or
// ends, however it ends, so objects left by a program that ended are free to take over.
enum class BridgeSide { Server = 0, Client = 1 };
// Takes the side's lock on the mapped object; false when another holder has it (errno's value
// in error is 0 then), or when the system refuses the lock (error set).
bool lockSide(const SharedMapping& control, BridgeSide side, int& error);

}  // namespace korvane::bridge
