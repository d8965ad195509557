#pragma once
// The common base of the program's file serializers (presets, group catalogues).

namespace korvane {

class SerializerBase {
 public:
  virtual ~SerializerBase() = default;
};

}  // namespace korvane
