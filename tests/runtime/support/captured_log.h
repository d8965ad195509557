#pragma once
// Collects the log lines written to std::cout while the object lives.

#include <iostream>
#include <sstream>
#include <string>

struct CapturedLog {
  std::ostringstream text;
  std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
  CapturedLog() = default;
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  ~CapturedLog() { std::cout.rdbuf(saved); }
  std::string str() const { return text.str(); }
};
