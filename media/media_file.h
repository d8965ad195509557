#pragma once
// The interfaces that tie media files to their users: the pool's file base,
// sources of in-memory audio, pool listeners and information rows.

#include <cstdint>
#include <string>
#include <vector>

#include "media/audio_data_provider.h"

namespace korvane {

// One information row of a media file.
struct MediaInfoRow {
  enum ValueKind : int32_t { kText = 0, kInteger = 1, kReal = 2 };

  int id = 0;
  std::string label;
  int32_t valueKind = kText;
  int64_t intValue = 0;
  double realValue = 0.0;
  std::string textValue;
  std::string displayText;
};

// Kinds of pool files.
enum MediaKind : int { kMediaAudio = 0, kMediaMIDI = 1, kMediaPVOC = 2 };

// Base of every file the media pool holds.
class MediaFile {
 public:
  virtual bool getInfo(std::vector<MediaInfoRow>& rows) = 0;
  virtual ~MediaFile() = default;
  virtual int kind() const = 0;
};

// Listener of the media pool, registered per kind.
class MediaPoolUser {
 public:
  virtual ~MediaPoolUser() = default;
  virtual void mediaAdded(const std::string& path, const std::string& name, int kind) = 0;
  // The file is already deleted when this is called.
  virtual void mediaRemoved(const std::string& path, const std::string& name, int kind) = 0;
};

// "N bytes", "N KB" or "N MB" (truncated), the unit rule of size rows.
std::string formatByteSize(int64_t bytes);
// A number as "%g" formats it.
std::string formatG(double value);

// Row builders: text rows carry the text as value and display text; number
// rows a display text of their own (decimal or "%g" when none is given).
MediaInfoRow textInfoRow(int id, const char* label, std::string text);
MediaInfoRow integerInfoRow(int id, const char* label, int64_t value);
MediaInfoRow integerInfoRow(int id, const char* label, int64_t value, std::string display);
MediaInfoRow realInfoRow(int id, const char* label, double value);

}  // namespace korvane
