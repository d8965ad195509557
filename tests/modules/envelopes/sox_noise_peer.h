#pragma once
// sox as the reference filter: white noise it makes (48 kHz, 32-bit float, amplitude 0.5, one
// second), put through its own effects and read back as 64-bit samples.

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace korvane::soxpeer {

// A shell command's standard output and error together.
inline std::string runCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

inline bool available() { return !runCommand("command -v sox").empty(); }

// A number as sox reads it back exactly.
inline std::string number(double v) {
  char text[40];
  snprintf(text, sizeof text, "%.17g", v);
  return text;
}

class SoxNoise {
 public:
  // Makes the noise file; what sox said when it could not.
  std::string make() {
    wav_ = (dir_.path / "noise.wav").string();
    const std::string said = runCommand("sox -D -R -n -r 48000 -c 1 -e floating-point -b 32 '" +
                                        wav_ + "' synth 1 whitenoise vol 0.5");
    if (!std::filesystem::exists(wav_)) return said.empty() ? "no noise file" : said;
    samples_ = filtered("", nullptr);  // sox's own reading of the file
    return {};
  }
  const std::vector<double>& samples() const { return samples_; }

  // The noise through sox's effect chain; what sox said goes to `said`.
  std::vector<double> filtered(const std::string& effect, std::string* said) {
    const std::string raw = (dir_.path / "out.raw").string();
    const std::string text = runCommand("sox -D '" + wav_ + "' -t raw -e floating-point -b 64 '" +
                                        raw + "' " + effect);
    if (said != nullptr) *said = text;
    std::ifstream in(raw, std::ios::binary);
    std::vector<double> v;
    double d;
    while (in.read(reinterpret_cast<char*>(&d), sizeof d)) v.push_back(d);
    return v;
  }

 private:
  testenv::TempDir dir_;
  std::string wav_;
  std::vector<double> samples_;
};

}  // namespace korvane::soxpeer
