#pragma once
// What a test plug-in records of its host's life-cycle calls, for the tests that hold a host to
// the order its format defines: one line per call, in the order the calls came
// ("#<instance> <call>"), a call that the order forbids as "out of order: #<instance> <call>:
// <the rule it breaks>", and the marks a test puts between the steps it drives ("-- <mark>").
// One source of each fixture library includes this header: it defines the library's exports
// "fixture_lifecycle" (the text copied into a buffer; its whole length answered),
// "fixture_lifecycle_clear" and "fixture_lifecycle_mark".

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

namespace lifecycle {

class Log {
 public:
  // A call; `broken` names the rule it breaks, null when it keeps the order.
  void call(int instance, const std::string& what, const char* broken = nullptr) {
    std::string line = "#" + std::to_string(instance) + " " + what;
    if (broken != nullptr) line = "out of order: " + line + ": " + broken;
    add(line);
  }
  void add(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
    text_ += line;
    text_ += '\n';
  }
  size_t copy(char* out, size_t size) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (out != nullptr && size > 0) {
      const size_t n = text_.size() < size - 1 ? text_.size() : size - 1;
      std::memcpy(out, text_.data(), n);
      out[n] = 0;
    }
    return text_.size();
  }
  void clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    text_.clear();
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

inline Log& log() {
  static Log theLog;
  return theLog;
}

}  // namespace lifecycle

extern "C" {
__attribute__((visibility("default"))) size_t fixture_lifecycle(char* out, size_t size) {
  return lifecycle::log().copy(out, size);
}
__attribute__((visibility("default"))) void fixture_lifecycle_clear() { lifecycle::log().clear(); }
__attribute__((visibility("default"))) void fixture_lifecycle_mark(const char* mark) {
  lifecycle::log().add(std::string("-- ") + mark);
}
}
