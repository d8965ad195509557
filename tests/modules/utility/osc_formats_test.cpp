// The user formats of the OSC Extractor 2 and OSC Creator 2: which are accepted, and that an
// accepted one reads and writes exactly what sscanf and snprintf make of it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "modules/utility/osc_formats.h"

namespace korvane {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

TEST(OSCFormats, ScanFormatsAcceptOneConversionOfTheChannelKindAndReadAsSscanf) {
  struct Case {
    const char* format;
    OSCNumberKind kind;
    bool accepted;
    const char* text;
  } cases[] = {
      {"%f", OSCNumberKind::Float, true, "  0.25"},
      {"gain=%f", OSCNumberKind::Float, true, "gain=0.25"},
      {"gain=%f", OSCNumberKind::Float, true, "level=0.25"},  // another prefix: 0
      {"x %e", OSCNumberKind::Float, true, "x\t\n 1e3"},     // a blank matches any white space
      {"%4g%%", OSCNumberKind::Float, true, "123456%"},       // a width
      {"100%% %g", OSCNumberKind::Float, true, "100% 7"},
      {"n:%d", OSCNumberKind::Int, true, "n:-42"},
      {"%i", OSCNumberKind::Int, true, "0x1f"},
      {"%2d", OSCNumberKind::Int, true, "12345"},
      {"%d", OSCNumberKind::Float, false, "1"},  // not the channel's kind
      {"%f", OSCNumberKind::Int, false, "1"},
      {"%s", OSCNumberKind::Float, false, "abc"},
      {"%n", OSCNumberKind::Int, false, ""},
      {"%*d", OSCNumberKind::Int, false, "1"},
      {"%d %d", OSCNumberKind::Int, false, "1 2"},
      {"%lf", OSCNumberKind::Float, false, "1"},
      {"%0d", OSCNumberKind::Int, false, "1"},
      {"plain", OSCNumberKind::Float, false, "plain"},
      {"%", OSCNumberKind::Float, false, "1"},
      {"", OSCNumberKind::Int, false, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " on " + c.text);
    EXPECT_EQ(isAcceptedScanFormat(c.format, c.kind), c.accepted);
    const double got = scanNumber(c.text, c.format, c.kind);
    if (!c.accepted) {
      EXPECT_EQ(got, 0.0);
      continue;
    }
    double expected = 0.0;
    if (c.kind == OSCNumberKind::Float) {
      float v = 0.0f;
      std::sscanf(c.text, c.format, &v);
      expected = v;
    } else {
      int v = 0;
      std::sscanf(c.text, c.format, &v);
      expected = v;
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(OSCFormats, PrintFormatsAcceptFlagsWidthAndPrecisionAndFallBackToTheNumberText) {
  struct Case {
    const char* format;
    OSCNumberKind kind;
    bool accepted;
    double value;
    const char* text;
  } cases[] = {
      {"%.2f Hz", OSCNumberKind::Float, true, 440.125, "440.12 Hz"},
      {"%-8.3e|", OSCNumberKind::Float, true, 1.5, "1.500e+00|"},
      {"%+05d", OSCNumberKind::Int, true, 2.7, "+0002"},
      {"%x%%", OSCNumberKind::Int, true, 255.0, "ff%"},
      {"%d", OSCNumberKind::Int, true, -2.7, "-2"},
      {"%s", OSCNumberKind::Float, false, 3.0, "3.0"},
      {"%n", OSCNumberKind::Float, false, 0.5, "0.500000"},
      {"%*d", OSCNumberKind::Int, false, 7.9, "7"},
      {"%f %f", OSCNumberKind::Float, false, 1e13, "1.0000000000000000e+13"},
      {"%d", OSCNumberKind::Float, false, 2.5, "2.500000"},
      {"%ld", OSCNumberKind::Int, false, 3.0, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const bool accepted = isAcceptedPrintFormat(c.format, c.kind);
    EXPECT_EQ(accepted, c.accepted);
    char out[512];
    const size_t n = printNumber(out, sizeof out, c.format, accepted, c.kind, c.value);
    EXPECT_EQ(std::string(out, n), c.text);
  }
  // Cut to the buffer, always terminated.
  char small[6];
  EXPECT_EQ(printNumber(small, sizeof small, "value=%f", true, OSCNumberKind::Float, 1.0), 5u);
  EXPECT_STREQ(small, "value");
}

#pragma GCC diagnostic pop

}  // namespace
}  // namespace korvane
