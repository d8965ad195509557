#pragma once
// The mixer side of ReWire: the program hosting ReWire device applications. It needs the
// third-party ReWire engine, which this system does not have: the engine seam's open answers
// 100 ("not installed"), the manager lists no device, and the main window keeps the ReWire
// devices command disabled. The program's own device library is never listed either.
//
// GUI thread only.

#include <memory>
#include <string>
#include <vector>

namespace korvane {

// The engine's entry points the manager uses. Open results: 1 open; 7 another mixer runs; 100
// not installed; 101 the engine needs an update; others engine errors.
class ReWireEngine {
 public:
  virtual ~ReWireEngine() = default;
  virtual int open(int sampleRate, int blockSize) = 0;
  virtual int deviceCount() { return 0; }
  virtual std::string deviceName(int index) { return (void)index, std::string(); }
  virtual void close() {}
};

class ReWireManager {
 public:
  static constexpr int kOpened = 1;
  static constexpr int kNotInstalled = 100;

  static ReWireManager* instance();
  static void destroy();
  // The engine to use from the next init on (tests); null: this system's (never installed).
  static void setEngine(std::unique_ptr<ReWireEngine> engine);

  void init(int sampleRate, int blockSize);
  int getNumDevices() const { return int(listed_.size()); }
  bool isOpen() const { return open_; }
  int openResult() const { return openResult_; }
  const std::vector<std::string>& deviceNames() const { return listed_; }

 private:
  ReWireManager() = default;
  void mixerStartup();

  int sampleRate_ = 44100;
  int blockSize_ = 256;
  bool open_ = false;
  int openResult_ = 0;
  std::vector<std::string> listed_;
};

}  // namespace korvane
