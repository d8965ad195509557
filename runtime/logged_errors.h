#pragma once
// The error lines one thread logs while an object of this class lives on it (each of them when
// they nest): what a failed step told of itself, for a message to the user that says why. Not
// for processing threads, whose lines are queued.

#include <string>
#include <vector>

namespace korvane {

class LoggedErrors {
 public:
  LoggedErrors();
  ~LoggedErrors();
  LoggedErrors(const LoggedErrors&) = delete;
  LoggedErrors& operator=(const LoggedErrors&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // The last line ("" when none was logged).
  std::string last() const { return lines_.empty() ? std::string() : lines_.back(); }

 private:
  friend void noteLoggedError(const char* text, size_t size);
  LoggedErrors* outer_;
  std::vector<std::string> lines_;
};

// The log's part: an error line written on this thread.
void noteLoggedError(const char* text, size_t size);

}  // namespace korvane
