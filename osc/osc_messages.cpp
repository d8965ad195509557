#include "osc/osc_messages.h"

#include <cstdio>
#include <cstring>

#include "engine/zimble_group.h"
#include "model/zimble.h"

namespace korvane::osc {

namespace {

bool replacedInNames(char c) {
  switch (c) {
    case ' ':
    case '#':
    case '*':
    case ',':
    case '/':
    case '?':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

bool appendRaw(std::string_view text, char* out, size_t& length, size_t capacity) {
  // One byte stays for the terminator.
  if (capacity == 0 || text.size() > capacity - 1 - length) return false;
  std::memcpy(out + length, text.data(), text.size());
  length += text.size();
  out[length] = '\0';
  return true;
}

// Deep enough for any board: the board reader refuses deeper nesting long before.
constexpr size_t kMaxAddressDepth = 64;

}  // namespace

bool appendSanitizedName(std::string_view name, char* out, size_t& length, size_t capacity) {
  if (capacity == 0 || name.size() > capacity - 1 - length) return false;
  for (char c : name) out[length++] = replacedInNames(c) ? '_' : c;
  out[length] = '\0';
  return true;
}

std::string sanitizeName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (replacedInNames(c)) c = '_';
  }
  return out;
}

size_t makeAddress(const Zimble* module, std::string_view name, char* out, size_t capacity) {
  const std::string* names[kMaxAddressDepth];
  size_t depth = 0;
  for (const Zimble* at = module; at != nullptr && depth < kMaxAddressDepth;) {
    if (!at->getName().empty()) names[depth++] = &at->getName();
    const ZimbleGroup* group = at->getGroup();
    // The root group (the one without a containing group) is never part of an address.
    if (group == nullptr || group->getGroup() == nullptr) break;
    at = group;
  }
  size_t length = 0;
  if (capacity != 0) out[0] = '\0';
  for (size_t i = depth; i-- > 0;) {
    if (!appendRaw("/", out, length, capacity) ||
        !appendSanitizedName(*names[i], out, length, capacity))
      return 0;
  }
  if (!appendRaw("/", out, length, capacity) || !appendSanitizedName(name, out, length, capacity))
    return 0;
  return length;
}

std::string makeAddress(const Zimble* module, std::string_view name) {
  char buffer[kAddressCapacity];
  const size_t length = makeAddress(module, name, buffer, sizeof buffer);
  return std::string(buffer, length);
}

bool buildBundle(PacketWriter& packet, uint64_t timeTag, std::string_view address,
                 const OSCArgument* arguments, size_t count) {
  packet.init();
  // A type tag per argument after ','; more arguments than a record can hold cannot fit anyway.
  char tags[kSendPacketBytes];
  if (count + 1 >= sizeof tags) return false;
  tags[0] = ',';
  for (size_t i = 0; i < count; ++i) {
    const int32_t kind = arguments[i].kind;
    tags[i + 1] = kind == OSCArgument::kFloat ? 'f' : kind == OSCArgument::kText ? 's' : 'i';
  }
  if (packet.openBundle(timeTag) != WriteResult::kWritten) return false;
  if (packet.startMessage(address, std::string_view(tags, count + 1)) != WriteResult::kWritten)
    return false;
  for (size_t i = 0; i < count; ++i) {
    const OSCArgument& a = arguments[i];
    WriteResult r;
    if (a.kind == OSCArgument::kFloat) {
      r = packet.addFloat(a.real);
    } else if (a.kind == OSCArgument::kText) {
      r = packet.addString(std::string_view(a.text != nullptr ? a.text : "", a.textLength));
    } else {
      r = packet.addInt(a.integer);
    }
    if (r != WriteResult::kWritten) return false;
  }
  packet.closeBundle();
  return true;
}

size_t formatArguments(char* out, size_t length, size_t capacity, const OSCArgument* arguments,
                       size_t count) {
  for (size_t i = 0; i < count && length + 1 < capacity; ++i) {
    const OSCArgument& a = arguments[i];
    int written = 0;
    const size_t room = capacity - length;
    if (a.kind == OSCArgument::kFloat) {
      written = std::snprintf(out + length, room, " %f", static_cast<double>(a.real));
    } else if (a.kind == OSCArgument::kText) {
      written = std::snprintf(out + length, room, " %.*s", static_cast<int>(a.textLength),
                              a.text != nullptr ? a.text : "");
    } else {
      written = std::snprintf(out + length, room, " %d", a.integer);
    }
    if (written < 0) break;
    length += static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room - 1;
  }
  return length;
}

}  // namespace korvane::osc
