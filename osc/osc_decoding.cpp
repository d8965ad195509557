#include "osc/osc_decoding.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "osc/osc_monitor.h"
#include "osc/osc_wire.h"
#include "runtime/log.h"

namespace korvane {
namespace {

enum class WordKind { Integer, Float, Text, None };

// Length of the OSC string at start (printable characters, NUL, zero padding, aligned with end),
// or -1.
long printableStringLength(const uint8_t* start, const uint8_t* end) {
  if (start == nullptr || end <= start) return -1;
  if ((reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(start)) % 4 != 0) return -1;
  const uint8_t* at = start;
  while (at < end && *at != 0) {
    if (*at < 32 || *at > 126) return -1;
    ++at;
  }
  if (at == end) return -1;
  const size_t length = static_cast<size_t>(at - start);
  const size_t padded = osc::paddedStringBytes(length);
  if (padded > static_cast<size_t>(end - start)) return -1;
  for (const uint8_t* p = at; p < start + padded; ++p) {
    if (*p != 0) return -1;
  }
  return static_cast<long>(length);
}

// The heuristic on the word at `at` (at least 4 bytes before end).
WordKind guessWord(const uint8_t* at, const uint8_t* end, OSCReceivedArgument& arg) {
  const int32_t i = osc::readI32(at);
  if (i >= -1000 && i <= 1000000) {
    arg = {};
    arg.kind = OSCReceivedArgument::kInt;
    arg.intValue = i;
    return WordKind::Integer;
  }
  const float f = osc::readF32(at);
  if (f >= -1000.0f && f <= 1000000.0f && (f <= 0.0f || f >= 0.000001f)) {
    arg = {};
    arg.kind = OSCReceivedArgument::kFloat;
    arg.floatValue = f;
    return WordKind::Float;
  }
  if (isPrintableOSCString(at, end)) {
    arg = {};
    arg.kind = OSCReceivedArgument::kString;
    arg.stringValue = reinterpret_cast<const char*>(at);
    return WordKind::Text;
  }
  return WordKind::None;
}

// Size of a tagged argument we pass over, -1 when it does not fit or the tag is unknown.
long skippedSize(char tag, const uint8_t* at, const uint8_t* end) {
  const size_t left = static_cast<size_t>(end - at);
  switch (tag) {
    case 'h': case 't': case 'd':
      return left >= 8 ? 8 : -1;
    case 'c': case 'r': case 'm':
      return left >= 4 ? 4 : -1;
    case 'b': {
      if (left < 4) return -1;
      const int32_t length = osc::readI32(at);
      if (length < 0) return -1;
      const size_t need = 4 + osc::paddedBlobBytes(static_cast<size_t>(length));
      return need <= left ? static_cast<long>(need) : -1;
    }
    case 'T': case 'F': case 'N': case 'I': case '[': case ']':
      return 0;
    default:
      return -1;
  }
}

// Walks the tagged arguments; `take` gets each decoded one and answers whether to go on.
// `data` is where the arguments begin, after the type-tag string at `tags`.
template <class Take>
void walkTagged(const uint8_t* tags, const uint8_t* data, const uint8_t* end, Take take) {
  const uint8_t* at = data;
  for (const uint8_t* t = tags + 1; *t != 0; ++t) {
    OSCReceivedArgument arg;
    const char tag = static_cast<char>(*t);
    if (tag == 'i' || tag == 'f') {
      if (end - at < 4) return;
      if (tag == 'i') {
        arg.kind = OSCReceivedArgument::kInt;
        arg.intValue = osc::readI32(at);
      } else {
        arg.kind = OSCReceivedArgument::kFloat;
        arg.floatValue = osc::readF32(at);
      }
      at += 4;
      if (!take(arg)) return;
    } else if (tag == 's' || tag == 'S') {
      const uint8_t* next = skipOSCString(at, end);
      if (next == nullptr) {
        logInfo("OSCServer: Type tag said this arg is a string but it's not!");
        continue;
      }
      arg.kind = OSCReceivedArgument::kString;
      arg.stringValue = reinterpret_cast<const char*>(at);
      at = next;
      if (!take(arg)) return;
    } else {
      const long size = skippedSize(tag, at, end);
      if (size < 0) return;
      at += size;
    }
  }
}

}  // namespace

bool isPrintableOSCString(const uint8_t* start, const uint8_t* end) {
  return printableStringLength(start, end) >= 0;
}

const uint8_t* skipOSCString(const uint8_t* start, const uint8_t* end) {
  const long length = printableStringLength(start, end);
  return length < 0 ? nullptr : start + osc::paddedStringBytes(static_cast<size_t>(length));
}

void guessOSCArguments(const uint8_t* bytes, int count, std::vector<OSCReceivedArgument>& out) {
  if (bytes == nullptr || count < 4) return;
  const uint8_t* end = bytes + count;
  const uint8_t* at = bytes;
  while (end - at >= 4) {
    OSCReceivedArgument arg;
    const WordKind kind = guessWord(at, end, arg);
    if (kind == WordKind::Text) {
      out.push_back(arg);
      at = skipOSCString(at, end);
      continue;
    }
    if (kind != WordKind::None) out.push_back(arg);
    at += 4;
  }
}

bool guessFirstOSCArgument(const uint8_t* bytes, int count, bool skipFirst,
                           OSCReceivedArgument& arg) {
  if (bytes == nullptr || count < 4) return false;
  const uint8_t* end = bytes + count;
  for (const uint8_t* at = bytes; end - at >= 4; at += 4) {
    const WordKind kind = guessWord(at, end, arg);
    if (kind == WordKind::None) {
      int32_t stored;
      std::memcpy(&stored, at, 4);
      // A sender controls how many such words arrive: the line is rate-limited.
      static OSCRateLimitedLog unknownWords;
      unknownWords.error("Heuristic unknown type: " + std::to_string(le32toh(stored)));
      continue;
    }
    if (kind == WordKind::Text && skipFirst && at == bytes && !arg.stringValue.empty()) {
      arg.stringValue.erase(0, 1);
    }
    return true;
  }
  return false;
}

void parseOSCArguments(int count, const uint8_t* bytes, std::vector<OSCReceivedArgument>& out) {
  if (count <= 0 || bytes == nullptr) return;
  const uint8_t* end = bytes + count;
  if (bytes[0] != ',') {
    guessOSCArguments(bytes, count, out);
    return;
  }
  if (count > 1 && bytes[1] == ',') {
    OSCReceivedArgument arg;
    if (guessFirstOSCArgument(bytes, count, true, arg)) out.push_back(arg);
    return;
  }
  const uint8_t* data = skipOSCString(bytes, end);
  if (data == nullptr) {
    guessOSCArguments(bytes, count, out);
    return;
  }
  walkTagged(bytes, data, end, [&out](const OSCReceivedArgument& arg) {
    out.push_back(arg);
    return true;
  });
}

bool parseFirstOSCArgument(int count, const uint8_t* bytes, OSCReceivedArgument& arg) {
  if (count <= 0 || bytes == nullptr) return false;
  const uint8_t* end = bytes + count;
  const uint8_t* data = bytes[0] == ',' && count > 1 && bytes[1] != ',' ? skipOSCString(bytes, end)
                                                                         : nullptr;
  if (data != nullptr) {
    bool found = false;
    walkTagged(bytes, data, end, [&](const OSCReceivedArgument& a) {
      arg = a;
      found = true;
      return false;
    });
    return found;
  }
  if (bytes[0] == ',' && count > 1 && bytes[1] == ',') {
    return guessFirstOSCArgument(bytes, count, true, arg);
  }
  return guessFirstOSCArgument(bytes, count, false, arg);
}

void appendOSCArgumentText(std::string& line, const OSCReceivedArgument& arg) {
  line += ' ';
  char number[64];
  if (arg.kind == OSCReceivedArgument::kInt) {
    std::snprintf(number, sizeof number, "%d", arg.intValue);
    line += number;
  } else if (arg.kind == OSCReceivedArgument::kFloat) {
    std::snprintf(number, sizeof number, "%f", static_cast<double>(arg.floatValue));
    line += number;
  } else {
    line += arg.stringValue;
  }
}

std::string incomingLineStart(const char* address, const OSCSenderRecord* sender) {
  std::string line;
  if (sender != nullptr) {
    char dotted[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &sender->address.sin_addr, dotted, sizeof dotted) != nullptr) {
      line += dotted;
      line += " : ";
    }
  }
  line += address != nullptr ? address : "";
  return line;
}

void logIncomingOSCMessage(const char* address, const OSCSenderRecord* sender,
                           const OSCReceivedArgument* arg, bool noArguments, bool typeError,
                           const char* suffix) {
  if (!OSCMonitor::exists()) return;
  OSCMonitor* monitor = OSCMonitor::instance();
  if (monitor == nullptr || !monitor->isEnabled()) return;
  std::string line = incomingLineStart(address, sender);
  if (arg != nullptr) appendOSCArgumentText(line, *arg);
  if (noArguments) {
    line += " no args?!";
  } else if (typeError) {
    line += " argument type error!";
  }
  if (suffix != nullptr) line += suffix;
  monitor->addIncoming(line);
}

}  // namespace korvane
