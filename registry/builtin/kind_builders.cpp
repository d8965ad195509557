#include "registry/builtin/kind_builders.h"

#include <algorithm>
#include <utility>

#include "runtime/text.h"

namespace korvane {

using namespace kindargs;

namespace {

std::string join(std::string_view a, std::string_view b) {
  std::string s;
  s.reserve(a.size() + b.size());
  s.append(a);
  s.append(b);
  return s;
}

std::string appendRow(std::vector<BuiltinKindRow>& kinds, std::string typeId,
                      std::string_view displayName, std::string menuPath, GeneratorSpec generator) {
  BuiltinKindRow row{ZimbleInfo(typeId, displayName, menuPath, {}, 0), std::move(generator)};
  kinds.push_back(std::move(row));
  return typeId;
}

GeneratorSpec spec(const char* className, GeneratorArgs args) {
  return GeneratorSpec{className, std::move(args)};
}

}  // namespace

std::string twoDigit(unsigned n) {
  char buffer[16] = {};
  formatString(buffer, sizeof buffer, "%02u", n);
  return buffer;
}

std::string registerKind(RegistrationContext& context, std::string_view prefix,
                         std::string_view idSuffix, std::string_view displayName,
                         GeneratorSpec generator) {
  return appendRow(context.kinds, join(prefix, idSuffix), displayName,
                   join(context.menuPath, displayName), std::move(generator));
}

std::string registerKindAt(std::vector<BuiltinKindRow>& kinds, std::string_view idSuffix,
                           std::string_view menuPath, std::string_view displayName,
                           GeneratorSpec generator) {
  return appendRow(kinds, join("com.korvane.", idSuffix), displayName, join(menuPath, displayName),
                   std::move(generator));
}

std::string registerParameterModulatorKind(RegistrationContext& context, std::string_view idSuffix,
                                           std::string_view displaySuffix,
                                           GeneratorSpec generator) {
  return appendRow(context.kinds, join("com.korvane.ParameterModulator", idSuffix),
                   join("Parameter Modulator ", displaySuffix),
                   join(context.menuPath, displaySuffix), std::move(generator));
}

std::string registerDiscreteParameterModulatorKind(RegistrationContext& context,
                                                   std::string_view idSuffix,
                                                   std::string_view displaySuffix,
                                                   GeneratorSpec generator) {
  std::string display = join("Parameter Modulator ", displaySuffix);
  return appendRow(context.kinds, join("com.korvane.discrete.ParameterModulator", idSuffix),
                   display, join(context.menuPath, display), std::move(generator));
}

std::string registerRoutingKind(RegistrationContext& context, std::string_view fixedName,
                                std::string_view idPrefix, std::string_view idSuffix,
                                std::string_view displaySuffix, GeneratorSpec generator) {
  std::string display = join(fixedName, displaySuffix);
  return appendRow(context.kinds, join(idPrefix, idSuffix), display,
                   join(context.menuPath, display), std::move(generator));
}

void registerOSCKind(RegistrationContext& context, unsigned variant, unsigned channels) {
  struct Base {
    const char* id;
    const char* display;
    const char* className;
  };
  static const Base kBases[] = {
      {"OSCCreator", "OSC Creator", "korvane::OSCCreator"},
      {"OSCCreator2", "OSC Creator 2", "korvane::OSCCreator2"},
      {"OSCExtractor", "OSC Extractor", "korvane::OSCExtractor"},
      {"OSCExtractor2", "OSC Extractor 2", "korvane::OSCExtractor2"},
  };
  const Base& base = kBases[std::clamp(variant, 1u, 4u) - 1];
  std::string typeId = join("com.korvane.", base.id);
  std::string display = base.display;
  if (channels != 8) {
    typeId += "_" + uintToString(channels);
    display += " (";
    display += channels < 100 ? twoDigit(channels) : uintToString(channels);
    display += channels == 1 ? " channel)" : " channels)";
  }
  // Mode 0: the control-signal form (the discrete OSC kinds are single rows).
  appendRow(context.kinds, typeId, display, join(context.menuPath, display),
            spec(base.className, {U(channels), I(0)}));
}

void registerVariablesMultiKind(RegistrationContext& context, unsigned size, bool indexed) {
  std::string typeId = (indexed ? "com.korvane.VariablesMulti2_" : "com.korvane.VariablesMulti_") +
                       uintToString(size);
  std::string display = (indexed ? "Indexed VariablesMulti " : "VariablesMulti ") + twoDigit(size);
  appendRow(context.kinds, typeId, display, join(context.menuPath, display),
            spec("korvane::VariablesMulti", {U(size), B(indexed)}));
}

void registerBasicWaveViewerKind(SizedFamilyContext& context, unsigned size) {
  std::string display = join(context.displayPrefix, twoDigit(size));
  appendRow(context.kinds, join(context.idPrefix, uintToString(size)), display,
            join(context.menuPath, display), spec("korvane::WaveViewer", {U(size), B(true)}));
}

namespace {
std::string channelCountName(unsigned n) {
  std::string s = n < 10 ? " " : "";
  s += uintToString(n);
  s += n == 1 ? " channel" : " channels";
  return s;
}
}  // namespace

void registerAudioFileRecorderKind(RegistrationContext& context, unsigned channels) {
  std::string display = channelCountName(channels);
  appendRow(context.kinds, "com.korvane.AudioFileOutput_" + uintToString(channels), display,
            join("Audio File\tRecorder\t", display),
            spec("korvane::AudioFileOutput", {I(static_cast<int>(channels))}));
}

void registerAudioFilePlayerKind(RegistrationContext& context, unsigned channels) {
  std::string display = channelCountName(channels);
  appendRow(context.kinds, "com.korvane.AudioFileInput_" + uintToString(channels), display,
            join("Audio File\tPlayer\t", display),
            spec("korvane::AudioFileStreamer", {I(static_cast<int>(channels))}));
}

namespace {
void registerDummy(RegistrationContext& context, std::string_view displayName, unsigned channels,
                   bool terminal) {
  std::string typeId = terminal ? "com.korvane.DummyTerminal" : "com.korvane.Dummy";
  if (channels != 2) typeId += "_" + uintToString(channels);
  std::string_view path = terminal ? "Misc\tAudio Dummy\tTerminal\t" : "Misc\tAudio Dummy\t";
  GeneratorArgs args{U(channels)};
  if (terminal) args.push_back(B(true));
  appendRow(context.kinds, typeId, displayName, join(path, displayName),
            spec("korvane::AudioDummy", std::move(args)));
}
}  // namespace

void registerAudioDummyKind(RegistrationContext& context, std::string_view displayName,
                            unsigned channels) {
  registerDummy(context, displayName, channels, false);
}

void registerAudioDummyTerminalKind(RegistrationContext& context, std::string_view displayName,
                                    unsigned channels) {
  registerDummy(context, displayName, channels, true);
}

void registerMixerKind(RegistrationContext& context, uint16_t strips, uint16_t width) {
  const bool mono = width == 1;
  std::string typeId =
      std::string("com.korvane.") + (mono ? "Mono" : "Stereo") + "Mixer" + uintToString(strips);
  std::string display = std::string(mono ? "Mono " : "Stereo ") + "Mixer " + twoDigit(strips);
  appendRow(context.kinds, typeId, display, join(context.menuPath, display),
            spec("korvane::MixerStereoOut", {S(strips), S(width)}));
}

void registerMultiGainKind(RegistrationContext& context, uint16_t channels) {
  std::string display = "Multi Gain " + twoDigit(channels);
  appendRow(context.kinds, "com.korvane.MultiGain" + uintToString(channels), display,
            join(context.menuPath, display), spec("korvane::MixerStraightOut", {S(channels)}));
}

void registerMonoITUMixerKind(RegistrationContext& context, uint16_t strips) {
  std::string display = "Mono ITU Mixer " + twoDigit(strips);
  appendRow(context.kinds, "com.korvane.MonoITUMixer" + uintToString(strips), display,
            join(context.menuPath, display),
            spec("korvane::MixerITUOut", {S(strips), S(static_cast<unsigned short>(1))}));
}

void registerFilePlayerVariant(SizedFamilyContext& context, int variant, unsigned channels) {
  std::string typeId(context.idPrefix);
  std::string display(context.displayPrefix);
  if (variant == 1) {
    typeId += "2";
    display += " 2";
  }
  if (channels != 2) {
    typeId += "_" + uintToString(channels);
    display += " " + uintToString(channels) + " channels";
  }
  appendRow(context.kinds, typeId, display, join(context.menuPath, display),
            spec("korvane::BasicAudioFilePlayer", {I(variant), U(channels)}));
}

void registerNumberedKind(SizedFamilyContext& context, unsigned count) {
  std::string display = join(context.displayPrefix, twoDigit(count));
  appendRow(context.kinds, join(context.idPrefix, uintToString(count)), display,
            join(context.menuPath, display), context.generatorFor(count));
}

}  // namespace korvane
