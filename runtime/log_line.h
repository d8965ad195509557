#pragma once
// The shape of one log line ("I:0x" or "E:0x", processor tag, thread id, millisecond clock,
// text) and the date text of the opening and closing lines. Self-contained (libc and
// platform/ only): the device library builds the same file, so its log reads like the
// program's side by side.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

enum class LogKind { Info, Error };

// Bits 16..31 of CPUID leaf 1 EBX on the processor running the caller.
uint16_t currentProcessorTag();

// Writes the line prefix for the given fields into buf (always terminated,
// cut at size) and returns its length, e.g. "I:0x 208:5460:123456:".
size_t formatLogPrefix(char* buf, size_t size, LogKind kind, uint16_t tag, uint32_t threadId,
                       uint32_t clockMs);

// The current local time in asctime form without its newline,
// e.g. "Mon Dec  4 09:05:01 2026".
std::string logDateText();

}  // namespace korvane
