#pragma once
// A label whose text is set by its owner or rendered from its value, by a
// printf format after an exponent, offset and scale, or by one of the named
// formats: stereo pan, gain in dB, gain extremes, MIDI 7- and 14-bit values.

#include <cstdint>
#include <string>

#include "toolkit/text_label.h"

namespace VSTGUI {

class CTextLabel2 : public CParamDisplay, public CTextDisplay {
 public:
  // Which rendering draw uses, chosen from the format text.
  enum FormatCode : int32_t {
    kFormatPrintf = 0,
    kFormatStereoPan = 1,
    kFormatLinearToDb = 2,
    kFormatLinearToDbExtremes = 3,
    kFormatMidi7 = 4,
    kFormatMidi14 = 5,
  };

  CTextLabel2(const CRect& size, const char* text = nullptr, const char* format = nullptr,
              float scale = 1.0f, float offset = 0.0f, float exponent = 1.0f,
              CBitmap* background = nullptr, int32_t style = 0);
  ~CTextLabel2() override = default;

  // Brings the text up to date from the value, then draws it.
  void draw(CDrawContext* context) override;
  bool isTypeOf(const char* name) const override;
  // Stores the value only: no listener, no dirty flag.
  void setValue(double x) override;
  virtual const char* getText() const { return text.c_str(); }

  // A null text is ignored; others are cut to 255 characters.
  void setText(const char* text) override;
  void refresh() override { invalid(); }

  int32_t getFormatCode() const { return formatCode; }
  const std::string& getFormat() const { return format; }
  // The text the next draw shows.
  void updateText();

 private:
  float scale = 1.0f;
  float offset = 0.0f;
  float exponent = 1.0f;
  int32_t formatCode = kFormatPrintf;
  std::string format;
  std::string text;
};

}  // namespace VSTGUI
