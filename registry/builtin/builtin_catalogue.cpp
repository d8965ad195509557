// The registration of every built-in module kind, in catalogue order. Board
// files depend on the order, the texts and the generator arguments: never
// reorder, rename or drop a row.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "registry/builtin/kind_builders.h"

namespace korvane {

using namespace kindargs;

namespace {

void registerKinds(RegistrationContext& context, std::string_view prefix,
                   std::initializer_list<SingleKind> list) {
  for (const SingleKind& k : list) {
    registerKind(context, prefix, k.idSuffix, k.display, GeneratorSpec{k.className, k.args});
  }
}

void registerKindsAt(std::vector<BuiltinKindRow>& kinds, std::string_view menuPath,
                     std::initializer_list<SingleKind> list) {
  for (const SingleKind& k : list) {
    registerKindAt(kinds, k.idSuffix, menuPath, k.display, GeneratorSpec{k.className, k.args});
  }
}

void registerParameterModulatorKinds(RegistrationContext& context,
                                     std::initializer_list<SingleKind> list) {
  for (const SingleKind& k : list) {
    registerParameterModulatorKind(context, k.idSuffix, k.display,
                                   GeneratorSpec{k.className, k.args});
  }
}

void registerDiscreteParameterModulatorKinds(RegistrationContext& context,
                                             std::initializer_list<SingleKind> list) {
  for (const SingleKind& k : list) {
    registerDiscreteParameterModulatorKind(context, k.idSuffix, k.display,
                                           GeneratorSpec{k.className, k.args});
  }
}

void registerRoutingKinds(RegistrationContext& context, std::string_view fixedName,
                          std::string_view idPrefix, std::initializer_list<SingleKind> list) {
  for (const SingleKind& k : list) {
    registerRoutingKind(context, fixedName, idPrefix, k.idSuffix, k.display,
                        GeneratorSpec{k.className, k.args});
  }
}

GeneratorSpec bufferGenerator(unsigned count) {
  return GeneratorSpec{"korvane::BasicAudioBuffer2", {U(count)}};
}

GeneratorSpec bufferExGenerator(unsigned count) {
  return GeneratorSpec{"korvane::BasicAudioBuffer2", {U(count), B(true)}};
}

GeneratorSpec waveViewerGenerator(unsigned count) {
  return GeneratorSpec{"korvane::WaveViewer", {U(count)}};
}

}  // namespace

void registerBuiltinKinds(std::vector<BuiltinKindRow>& kinds) {
  std::string path;
  RegistrationContext context{path, kinds};

  path = "Building Blocks\t";
  registerKinds(
      context, "com.korvane.",
      {
          {"DelayLine", "Delay Line", "korvane::DelayLine", {}},
          {"DelayLine2", "Delay Line 2", "korvane::DelayLine", {I(1)}},
          {"MultitapDelay", "Multi-tap Delay", "korvane::MultitapDelay", {}},
          {"Gate", "Gate", "korvane::Gate", {}},
          {"GateClock", "Gate Clock", "korvane::GateClock", {}},
          {"SampleAndHold", "Sample and Hold", "korvane::SampleAndHold", {}},
          {"SyncCreator", "Sync Creator", "korvane::SyncCreator", {}},
          {"SyncExtractor", "Sync Extractor", "korvane::SyncExtractor", {}},
          {"Trigger", "Trigger", "korvane::Trigger", {}},
          {"TriggerClock", "Trigger Clock", "korvane::TriggerClock", {}},
          {"TriggerToGate", "Trigger To Gate", "korvane::TriggerToGate", {}},
          {"SampleStack", "Stack", "korvane::SampleStack", {}},
          {"SampleMap", "Map", "korvane::SampleMap", {}},
          {"Sanitizer", "Sanitizer", "korvane::Sanitizer", {}},
          {"Smoother", "Smoother", "korvane::Smoother", {}},
          {"Smoother.basic", "Smoother (basic)", "korvane::BasicSmoother", {}},
          {"GateTriggerDivider", "Gate/Trigger Divider", "korvane::GateTriggerDivider", {}},
          {"GateTriggerSequencer_32",
           "Gate/Trigger Sequencer",
           "korvane::GateTriggerSequencer",
           {I(32)}},
      });

  registerKindsAt(kinds, "Building Blocks\tAudio File\t",
                  {
                      {"BasicAudioBuffer", "Basic Audio Buffer", "korvane::BasicAudioBuffer", {}},
                  });

  // 8 kinds
  {
    SizedFamilyContext players{"com.korvane.BasicAudioFilePlayer", "Basic Audio File Player",
                               "Building Blocks\tAudio File\tAudio File Player\t", kinds};
    registerFilePlayerVariant(players, 0, 2u);
    registerFilePlayerVariant(players, 0, 4u);
    registerFilePlayerVariant(players, 0, 6u);
    registerFilePlayerVariant(players, 0, 8u);
    registerFilePlayerVariant(players, 1, 2u);
    registerFilePlayerVariant(players, 1, 4u);
    registerFilePlayerVariant(players, 1, 6u);
    registerFilePlayerVariant(players, 1, 8u);
  }

  // 6 kinds
  {
    SizedFamilyContext buffers{"com.korvane.BasicAudioBuffer2_", "Basic Audio Buffer 2 ",
                               "Building Blocks\tAudio File\tBasic Audio Buffer 2\t", kinds,
                               bufferGenerator};
    registerNumberedKind(buffers, 1u);
    registerNumberedKind(buffers, 2u);
    registerNumberedKind(buffers, 4u);
    registerNumberedKind(buffers, 6u);
    registerNumberedKind(buffers, 8u);
    registerNumberedKind(buffers, 10u);
  }

  // 6 kinds
  {
    SizedFamilyContext buffersEx{"com.korvane.BasicAudioBuffer2Ex_", "Basic Audio Buffer 2 Ex ",
                                 "Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\t",
                                 kinds, bufferExGenerator};
    registerNumberedKind(buffersEx, 1u);
    registerNumberedKind(buffersEx, 2u);
    registerNumberedKind(buffersEx, 4u);
    registerNumberedKind(buffersEx, 6u);
    registerNumberedKind(buffersEx, 8u);
    registerNumberedKind(buffersEx, 10u);
  }

  path = "Building Blocks\tOscillators\t";
  registerKinds(context, "com.korvane.",
                {
                    {"Oscillator", "Basic Oscillator", "korvane::ToneGenerator", {}},
                    {"Noise", "Noise", "korvane::NoiseGenerator", {}},
                    {"Noise.trigger", "Noise (trigger)", "korvane::NoiseGenerator", {I(1)}},
                    {"Random", "Random", "korvane::ZimbleRandom", {}},
                    {"Pulse", "Pulse", "korvane::PulseGenerator", {}},
                    {"BLIT", "BLIT", "korvane::BLITGenerator", {}},
                });

  path = "Building Blocks\tMath\t";
  registerKinds(
      context, "com.korvane.",
      {
          {"BinaryOperator", "Binary Operator", "korvane::BinaryOperator", {}},
          {"UnaryOperator", "Unary Operator", "korvane::UnaryOperator", {}},
          {"Variable", "Variable", "korvane::Variable", {B(false), I(0)}},
          {"VariableInt", "Variable (Int)", "korvane::Variable", {B(true), I(0)}},
          {"Constant", "Constant", "korvane::Constant", {}},
          {"LogicGate", "Logic Gate", "korvane::LogicGate", {}},
          {"BinaryLogicOperator", "Binary Logic Operator", "korvane::BinaryLogicOperator", {}},
          {"LFSR", "Linear Feedback Shift Register", "korvane::LFSR", {}},
          {"UnitConverter", "Unit Converter", "korvane::UnitConverter", {}},
          {"Counter", "Counter", "korvane::Counter", {}},
          {"Change", "Change", "korvane::Change", {}},
          {"ValueList", "Value List", "korvane::ZimbleValueList", {B(false), I(0)}},
          {"ValueList2", "Value List 2", "korvane::ZimbleValueList", {B(true), I(0)}},
          {"Function", "Function", "korvane::ZimbleFunction", {}},
          {"Clip", "Clip", "korvane::Clip", {}},
          {"Accum", "Accum", "korvane::Accum", {}},
          {"RecursiveFunction", "Function (Recursive)", "korvane::ZimbleFunction", {I(1)}},
          {"IndexedValueList", "Value List (Indexed)", "korvane::IndexedValueList", {}},
          {"LookupTable", "Lookup Table", "korvane::LookupTable", {}},
          {"LookupTable1024", "Lookup Table (1024)", "korvane::LookupTable", {I(1024)}},
          {"LookupTable2048", "Lookup Table (2048)", "korvane::LookupTable", {I(2048)}},
          {"LookupTable4096", "Lookup Table (4096)", "korvane::LookupTable", {I(4096)}},
      });

  registerKindsAt(kinds, "Building Blocks\tMixing\t",
                  {
                      {"BasicCrossFader", "CrossFader", "korvane::BasicCrossFader", {}},
                      {"BasicFaderCross", "FaderCross", "korvane::BasicFrossCader", {}},
                  });

  path = "Building Blocks\tDiscrete\t";
  registerKinds(context, "com.korvane.discrete.",
                {
                    {"SyncExtractor", "Sync Extractor", "korvane::SyncExtractor", {I(1)}},
                    {"Trigger", "Trigger", "korvane::Trigger", {I(1)}},
                    {"DiscreteToAudio", "Discrete To Audio", "korvane::DiscreteToAudio", {}},
                    {"AudioToDiscrete", "Audio To Discrete", "korvane::AudioToDiscrete", {}},
                    {"Activity", "Activity", "korvane::DiscreteActivity", {}},
                    {"TimeDelta", "Time Delta", "korvane::DiscreteTimeDelta", {}},
                });

  registerKindsAt(kinds, "Building Blocks\tDiscrete\t",
                  {
                      {"DiscreteBasicDelay", "Delay", "korvane::DiscreteBasicDelay", {}},
                      {"DiscreteStack", "Stack", "korvane::DiscreteStack", {}},
                  });

  path = "Building Blocks\tDiscrete\tMath\t";
  registerKinds(
      context, "com.korvane.discrete.",
      {
          {"BinaryOperator", "Binary Operator", "korvane::BinaryOperator", {I(1)}},
          {"Change", "Change", "korvane::Change", {I(1)}},
          {"Clip", "Clip", "korvane::Clip", {I(1)}},
          {"Constant", "Constant", "korvane::Constant", {I(1)}},
          {"UnitConverter", "Unit Converter", "korvane::UnitConverter", {I(1)}},
          {"UnaryOperator", "Unary Operator", "korvane::UnaryOperator", {I(1)}},
          {"Variable", "Variable", "korvane::Variable", {B(false), I(1)}},
          {"VariableInt", "Variable (Int)", "korvane::Variable", {B(true), I(1)}},
          {"BinaryLogicOperator", "Binary Logic Operator", "korvane::BinaryLogicOperator", {I(1)}},
          {"ValueList", "Value List", "korvane::ZimbleValueList", {B(false), I(1)}},
          {"IndexedValueList", "Value List (Indexed)", "korvane::IndexedValueList", {I(1)}},
          {"ValueList2", "Value List 2", "korvane::ZimbleValueList", {B(true), I(1)}},
          {"Counter", "Counter", "korvane::Counter", {I(1)}},
          {"Function", "Function", "korvane::ZimbleFunction", {I(2)}},
          {"RecursiveFunction", "Function (Recursive)", "korvane::ZimbleFunction", {I(3)}},
      });

  path = "Building Blocks\tDiscrete\tMIDI\t";
  registerKinds(
      context, "com.korvane.discrete.MIDI",
      {
          {"CCCreator", "CC Creator", "korvane::MIDICCCreator", {I(1)}},
          {"CCCreatorMulti", "CC Creator (Multi)", "korvane::MIDICCCreatorMulti", {I(1)}},
          {"CCExtractor", "CC Extractor", "korvane::MIDICCExtractor", {I(1)}},
          {"CCExtractorMulti", "CC Extractor (Multi)", "korvane::MIDICCExtractorMulti", {I(1)}},
          {"ChannelExtractor", "Channel Extractor", "korvane::MIDIChannelExtractor", {I(1)}},
          {"NoteCreator2", "Note Creator 2", "korvane::MIDINoteCreator2", {I(1)}},
          {"NoteExtractor2", "Note Extractor 2", "korvane::MIDINoteExtractor2", {I(1)}},
          {"AftertouchCreator", "Aftertouch Creator", "korvane::MIDIAftertouchCreator", {I(1)}},
          {"AftertouchExtractor",
           "Aftertouch Extractor",
           "korvane::MIDIAftertouchExtractor",
           {I(1)}},
          {"ChannelPressureCreator",
           "Channel Pressure Creator",
           "korvane::MIDIChannelPressureCreator",
           {I(1)}},
          {"ChannelPressureExtractor",
           "Channel Pressure Extractor",
           "korvane::MIDIChannelPressureExtractor",
           {I(1)}},
          {"MessageCreator", "Message Creator", "korvane::MIDIMessageCreator", {I(1)}},
          {"MessageExtractor", "Message Extractor", "korvane::MIDIMessageExtractor", {I(1)}},
          {"PitchbendCreator", "Pitchbend Creator", "korvane::MIDIPitchbendCreator", {I(1)}},
          {"PitchbendExtractor", "Pitchbend Extractor", "korvane::MIDIPitchbendExtractor", {I(1)}},
          {"ProgramChangeCreator",
           "Program Change Creator",
           "korvane::MIDIProgramChangeCreator",
           {I(1)}},
          {"ProgramChangeExtractor",
           "Program Change Extractor",
           "korvane::MIDIProgramChangeExtractor",
           {I(1)}},
          {"VoiceCounter", "Voice Counter", "korvane::MIDIVoiceCounter", {I(1)}},
          {"TimeDelta", "Time Delta", "korvane::MIDITimeDelta", {I(1)}},
          {"NoteCloser", "Note Closer", "korvane::MIDINoteCloser", {I(1)}},
          {"Activity", "MIDI Activity", "korvane::MIDIActivity", {I(1)}},
      });

  path = "Building Blocks\tDiscrete\tOSC\t";
  registerKinds(
      context, "com.korvane.discrete.OSC",
      {
          {"Creator", "OSC Creator", "korvane::OSCCreator", {U(8), I(1)}},
          {"Creator_16", "OSC Creator (016 channels)", "korvane::OSCCreator", {U(16), I(1)}},
          {"Creator_32", "OSC Creator (032 channels)", "korvane::OSCCreator", {U(32), I(1)}},
          {"Creator_64", "OSC Creator (064 channels)", "korvane::OSCCreator", {U(64), I(1)}},
          {"Creator_128", "OSC Creator (128 channels)", "korvane::OSCCreator", {U(128), I(1)}},
          {"Creator2", "OSC Creator 2", "korvane::OSCCreator2", {U(8), I(1)}},
          {"Creator2_16", "OSC Creator 2 (016 channels)", "korvane::OSCCreator2", {U(16), I(1)}},
          {"Creator2_32", "OSC Creator 2 (032 channels)", "korvane::OSCCreator2", {U(32), I(1)}},
          {"Extractor", "OSC Extractor", "korvane::OSCExtractor", {U(8), I(1)}},
          {"Extractor_16", "OSC Extractor (016 channels)", "korvane::OSCExtractor", {U(16), I(1)}},
          {"Extractor_32", "OSC Extractor (032 channels)", "korvane::OSCExtractor", {U(32), I(1)}},
          {"Extractor_64", "OSC Extractor (064 channels)", "korvane::OSCExtractor", {U(64), I(1)}},
          {"Extractor_128",
           "OSC Extractor (128 channels)",
           "korvane::OSCExtractor",
           {U(128), I(1)}},
          {"Extractor2", "OSC Extractor 2", "korvane::OSCExtractor2", {U(8), I(1)}},
          {"Extractor2_16",
           "OSC Extractor2 (016 channels)",
           "korvane::OSCExtractor2",
           {U(16), I(1)}},
          {"Extractor2_32",
           "OSC Extractor2 (032 channels)",
           "korvane::OSCExtractor2",
           {U(32), I(1)}},
      });

  path = "Building Blocks\tEnvelopes\t";
  registerKinds(context, "com.korvane.",
                {
                    {"ZimbleAR", "Attack Release", "korvane::ZimbleAR", {}},
                    {"ExpEnvelope", "Exponential", "korvane::ExpEnvelope", {}},
                    {"BasicExpEnvelope", "Basic Exponential", "korvane::BasicExpEnvelope", {}},
                    {"ADSREnvelope", "ADSR Envelope", "korvane::ADSREnvelope", {}},
                    {"AHDSREnvelope", "AHDSR Envelope", "korvane::AHDSREnvelope", {}},
                    {"EnvelopeFollower", "Envelope Follower", "korvane::EnvelopeFollower", {}},
                    {"BasicADSREnvelope", "Basic ADSR", "korvane::BasicADSREnvelope", {}},
                    {"BasicAHDSREnvelope", "Basic AHDSR", "korvane::BasicAHDSREnvelope", {}},
                    {"GraphicalTriggeredEnvelope", "Graphical (Trigger)", "korvane::Envelope", {}},
                    {"basic.GraphicalEnvelope_4", "Graphical (basic)", "korvane::Envelope", {I(1)}},
                    {"GraphicalTriggeredEnvelopeSynced",
                     "Synced Graphical (Trigger)",
                     "korvane::EnvelopeSynced",
                     {}},
                });

  path = "Building Blocks\tFilters\t";
  registerKinds(context, "com.korvane.",
                {
                    {"FIR", "FIR", "korvane::FIR", {}},
                    {"FIRTable", "FIR Table", "korvane::FIRTable", {}},
                    {"BiquadFilter", "Biquad Filter", "korvane::Filter", {}},
                    {"CrossoverFilter", "Crossover Filter", "korvane::CrossoverFilter", {}},
                    {"CombFilter", "Comb Filter", "korvane::CombFilter", {}},
                    {"CombFilter2", "Comb Filter 2", "korvane::CombFilter2", {}},
                    {"AllpassFilter", "Allpass Filter", "korvane::AllpassFilter", {}},
                    {"AllpassFilter2", "Allpass Filter 2", "korvane::AllpassFilter2", {}},
                    {"BasicFilter", "Basic Filter", "korvane::BasicFilter", {}},
                    {"LadderFilter", "Ladder Filter", "korvane::LadderFilter", {}},
                    {"BasicMoogVCF", "Moog VCF", "korvane::MoogVCF", {B(true)}},
                });

  // 28 kinds
  path = "Building Blocks\tOSC\t";
  registerOSCKind(context, 1u, 1u);
  registerOSCKind(context, 1u, 2u);
  registerOSCKind(context, 1u, 4u);
  registerOSCKind(context, 1u, 8u);
  registerOSCKind(context, 1u, 16u);
  registerOSCKind(context, 1u, 32u);
  registerOSCKind(context, 1u, 64u);
  registerOSCKind(context, 1u, 128u);
  registerOSCKind(context, 2u, 1u);
  registerOSCKind(context, 2u, 2u);
  registerOSCKind(context, 2u, 4u);
  registerOSCKind(context, 2u, 8u);
  registerOSCKind(context, 2u, 16u);
  registerOSCKind(context, 2u, 32u);
  registerOSCKind(context, 3u, 1u);
  registerOSCKind(context, 3u, 2u);
  registerOSCKind(context, 3u, 4u);
  registerOSCKind(context, 3u, 8u);
  registerOSCKind(context, 3u, 16u);
  registerOSCKind(context, 3u, 32u);
  registerOSCKind(context, 3u, 64u);
  registerOSCKind(context, 3u, 128u);
  registerOSCKind(context, 4u, 1u);
  registerOSCKind(context, 4u, 2u);
  registerOSCKind(context, 4u, 4u);
  registerOSCKind(context, 4u, 8u);
  registerOSCKind(context, 4u, 16u);
  registerOSCKind(context, 4u, 32u);

  registerKindsAt(kinds, "Building Blocks\tOSC\t",
                  {
                      {"OSCMIDI", "OSC MIDI", "korvane::OSCMIDI", {}},
                  });

  path = "Building Blocks\tMIDI\t";
  registerKinds(
      context, "com.korvane.MIDI",
      {
          {"NoteExtractor", "Note Extractor", "korvane::ZimbleMIDIToFreqAmp", {}},
          {"NoteExtractor2", "Note Extractor 2", "korvane::MIDINoteExtractor2", {}},
          {"NoteCreator", "Note Creator", "korvane::ZimbleMIDINoteCreator", {}},
          {"NoteCreator2", "Note Creator 2", "korvane::MIDINoteCreator2", {}},
          {"CCCreator", "CC Creator", "korvane::MIDICCCreator", {}},
          {"CCCreatorMulti", "CC Creator (Multi)", "korvane::MIDICCCreatorMulti", {}},
          {"CCExtractor", "CC Extractor", "korvane::MIDICCExtractor", {}},
          {"CCExtractorMulti", "CC Extractor (Multi)", "korvane::MIDICCExtractorMulti", {}},
          {"ChannelExtractor", "Channel Extractor", "korvane::MIDIChannelExtractor", {I(0)}},
          {"BasicChannelRemapper",
           "Basic Channel Remapper",
           "korvane::MIDIBasicChannelRemapper",
           {}},
          {"ProgramChangeCreator",
           "Program Change Creator",
           "korvane::MIDIProgramChangeCreator",
           {}},
          {"ProgramChangeExtractor",
           "Program Change Extractor",
           "korvane::MIDIProgramChangeExtractor",
           {}},
          {"PitchbendCreator", "Pitchbend Creator", "korvane::MIDIPitchbendCreator", {}},
          {"PitchbendExtractor", "Pitchbend Extractor", "korvane::MIDIPitchbendExtractor", {}},
          {"AftertouchCreator", "Aftertouch Creator", "korvane::MIDIAftertouchCreator", {}},
          {"MessageCreator", "Message Creator", "korvane::MIDIMessageCreator", {}},
          {"SysExMessageCreator_8",
           "SysEx Message Creator (08-byte)",
           "korvane::MIDISysExMessageCreator",
           {I(8)}},
          {"SysExMessageCreator_16",
           "SysEx Message Creator (16-byte)",
           "korvane::MIDISysExMessageCreator",
           {I(16)}},
          {"SysExMessageCreator_32",
           "SysEx Message Creator (32-byte)",
           "korvane::MIDISysExMessageCreator",
           {I(32)}},
          {"MessageExtractor", "Message Extractor", "korvane::MIDIMessageExtractor", {}},
          {"AftertouchExtractor", "Aftertouch Extractor", "korvane::MIDIAftertouchExtractor", {}},
          {"ChannelPressureCreator",
           "Channel Pressure Creator",
           "korvane::MIDIChannelPressureCreator",
           {}},
          {"ChannelPressureExtractor",
           "Channel Pressure Extractor",
           "korvane::MIDIChannelPressureExtractor",
           {}},
          {"VoiceCounter", "Voice Counter", "korvane::MIDIVoiceCounter", {}},
          {"Stack", "Stack", "korvane::MIDIStack", {}},
          {"Map", "Map", "korvane::MIDIMap", {}},
          {"TimeDelta", "Time Delta", "korvane::MIDITimeDelta", {}},
          {"Activity", "Activity", "korvane::MIDIActivity", {}},
          {"NoteCloser", "Note Closer", "korvane::MIDINoteCloser", {}},
          {"Gate", "Gate", "korvane::MIDIGate", {}},
          {"BasicDelay", "Delay", "korvane::MIDIBasicDelay", {}},
      });

  registerKindsAt(
      kinds, "Building Blocks\tMIDI\t",
      {
          {"Arpeggiator.basic", "Arpeggiator", "korvane::ZimbleArpeggiator", {I(1)}},
          {"Arpeggiator.trigger", "Arpeggiator (Trigger)", "korvane::ZimbleArpeggiator", {I(2)}},
      });

  path = "Building Blocks\tMIDI\t";
  registerKinds(context, "com.korvane.MIDI",
                {
                    {"Quantizer.basic", "MIDI Quantizer", "korvane::MIDIQuantizer", {B(true)}},
                    {"Echo.basic", "MIDI Echo", "korvane::ZimbleMIDIEcho", {B(true)}},
                });

  path = "Building Blocks\tMIDI\tTranspose\t";
  registerKinds(
      context, "com.korvane.",
      {
          {"BasicMIDINoteTranspose", "Note Transpose", "korvane::BasicMIDINoteTranspose", {}},
          {"BasicMIDICCTransposer", "CC Transpose", "korvane::BasicMIDICCTransposer", {}},
          {"MIDIBasicPCTransposer",
           "Program Change Transpose",
           "korvane::MIDIBasicPCTransposer",
           {}},
          {"BasicMIDIAftertouchTransposer",
           "Aftertouch Transpose",
           "korvane::BasicMIDIAftertouchTransposer",
           {}},
      });

  // 6 kinds
  {
    SizedFamilyContext basicWaveViewers{"com.korvane.BasicWaveViewer_", "WaveViewer ",
                                        "Building Blocks\tMonitoring\tWaveViewer\t", kinds};
    registerBasicWaveViewerKind(basicWaveViewers, 1u);
    registerBasicWaveViewerKind(basicWaveViewers, 2u);
    registerBasicWaveViewerKind(basicWaveViewers, 4u);
    registerBasicWaveViewerKind(basicWaveViewers, 6u);
    registerBasicWaveViewerKind(basicWaveViewers, 8u);
    registerBasicWaveViewerKind(basicWaveViewers, 10u);
  }

  path = "MIDI\t";
  registerKinds(
      context, "com.korvane.",
      {
          {"MidiStepSequencer", "Step Sequencer", "korvane::MIDIStepSequencer", {}},
          {"MIDIToSync", "MIDI Clock To Sync", "korvane::MIDIToSync", {}},
          {"SyncToMIDI", "Sync To MIDI Clock", "korvane::SyncToMIDI", {}},
          {"MidiParticleArpegiator", "Particle Arpeggiator", "korvane::MIDIParticleArpegiator", {}},
          {"MidiNoteShuffler", "Note Shuffler", "korvane::MIDINoteShuffler", {}},
          {"MidiVelocityScaler", "Velocity Scaler", "korvane::MIDIVelocityScaler", {}},
          {"MidiSplitter", "Splitter", "korvane::MIDISplitter", {}},
          {"MIDIKeySwitch", "Key Switch", "korvane::MIDIKeySwitch", {}},
          {"MIDIToValue", "MIDI To Value", "korvane::MIDIToValue", {}},
          {"MIDICCValueScaler", "CC Value Scaler", "korvane::MIDICCValueScaler", {}},
          {"MIDIDelay", "Delay", "korvane::MIDIDelay", {}},
          {"MIDISyncedDelay", "Delay (Synced)", "korvane::MIDISyncedDelay", {}},
          {"MIDIBuffer", "Buffer", "korvane::MIDIBuffer", {}},
          {"MIDISyncedBuffer", "Buffer (Synced)", "korvane::MIDISyncedBuffer", {}},
          {"MIDINoteLatch", "Note Latch", "korvane::MIDINoteLatch", {}},
          {"MIDICCLatch", "CC Latch", "korvane::MIDICCLatch", {}},
          {"Arpeggiator", "Arpeggiator ", "korvane::ZimbleArpeggiator", {}},
          {"MIDIEcho", "MIDI Echo", "korvane::ZimbleMIDIEcho", {}},
          {"MIDICCSplitter", "CC Splitter", "korvane::MIDICCSplitter", {}},
          {"MIDINoteSplitter", "Note Splitter", "korvane::MIDINoteSplitter", {}},
          {"MIDIQuantizer", "Quantizer", "korvane::MIDIQuantizer", {}},
      });

  path = "MIDI\tModulation\t";
  registerKinds(
      context, "com.korvane.MIDI",
      {
          {"NoteVelocityToParams",
           "Note Velocity To Params",
           "korvane::MIDINoteVelocityToParams",
           {}},
          {"NoteNumberToParam", "Note Number To Param", "korvane::MIDINoteNumberToParam", {}},
          {"NoteOnToValueList", "Note On To Value List", "korvane::MIDINoteOnToValueList", {}},
          {"CPToParam", "Channel Pressure To Param", "korvane::MIDICPToParam", {}},
          {"AftertouchToParams", "Aftertouch To Params", "korvane::MIDIAftertouchToParams", {}},
          {"PCToParam", "Program Change To Param", "korvane::MIDIPCToParam", {}},
          {"CCToParams", "CC To Params", "korvane::MIDICCToParams", {}},
          {"RPNToParams", "RPN To Params", "korvane::MIDIRPNToParams", {}},
          {"NRPNToParams", "NRPN To Params", "korvane::MIDINRPNToParams", {}},
      });

  path = "MIDI\tModulation\tPassthrough\t";
  registerKinds(
      context, "com.korvane.MIDI",
      {
          {"NoteVelocityToParams1",
           "Note Velocity To Params (Passthrough)",
           "korvane::MIDINoteVelocityToParams",
           {B(true)}},
          {"NoteNumberToParam1",
           "Note Number To Param (Passthrough)",
           "korvane::MIDINoteNumberToParam",
           {B(true)}},
          {"NoteOnToValueList1",
           "Note On To Value List (Passthrough)",
           "korvane::MIDINoteOnToValueList",
           {B(true)}},
          {"CPToParam1",
           "Channel Pressure To Param (Passthrough)",
           "korvane::MIDICPToParam",
           {B(true)}},
          {"AftertouchToParams1",
           "Aftertouch To Params (Passthrough)",
           "korvane::MIDIAftertouchToParams",
           {B(true)}},
          {"PCToParam1",
           "Program Change To Param (Passthrough)",
           "korvane::MIDIPCToParam",
           {B(true)}},
          {"CCToParams1", "CC To Params (Passthrough)", "korvane::MIDICCToParams", {B(true)}},
          {"RPNToParams1", "RPN To Params (Passthrough)", "korvane::MIDIRPNToParams", {B(true)}},
          {"NRPNToParams1", "NRPN To Params (Passthrough)", "korvane::MIDINRPNToParams", {B(true)}},
      });

  registerKindsAt(
      kinds, "MIDI\tTransposers\t",
      {
          {"MIDITranspose", "Note Transposer", "korvane::MIDITranspose", {}},
          {"MIDIPCTransposer", "Program Change Transposer", "korvane::MIDIPCTransposer", {}},
          {"MIDICCTransposer", "CC Transposer", "korvane::MIDICCTransposer", {}},
          {"MIDIAftertouchTransposer",
           "Aftertouch Transposer",
           "korvane::MIDIAftertouchTransposer",
           {}},
      });

  path = "MIDI File\t";
  registerKinds(
      context, "com.korvane.MIDIFile",
      {
          {"Player_1", "MIDI file player (merged tracks)", "korvane::MIDIFilePlayer", {I(1)}},
          {"Player_32",
           "MIDI file player (separate 32 tracks)",
           "korvane::MIDIFilePlayer",
           {I(32)}},
          {"Player_64",
           "MIDI file player (separate 64 tracks)",
           "korvane::MIDIFilePlayer",
           {I(64)}},
          {"Looper_1", "MIDI file looper (merged)", "korvane::MIDIFileLooper", {I(1)}},
          {"Recorder", "MIDI file recorder", "korvane::MIDIFileRecorder", {}},
      });

  registerKindsAt(
      kinds, "MIDI\tRemappers\t",
      {
          {"MidiChannelRemapper", "Channel Remapper", "korvane::MIDIChannelRemapper", {}},
      });

  path = "MIDI\tRemappers\t";
  registerKinds(
      context, "com.korvane.MIDI",
      {
          {"NoteRemapper", "Note Remapper", "korvane::MIDINoteRemapper", {}},
          {"CCRemapper", "CC Remapper", "korvane::MIDICCRemapper", {}},
          {"ChannelRemapperMulti",
           "Channel Remapper (Multi)",
           "korvane::MIDIChannelRemapperMulti",
           {}},
          {"NoteRemapperMulti", "Note Remapper (Multi)", "korvane::MIDINoteRemapperMulti", {}},
          {"CCRemapperMulti", "CC Remapper (Multi)", "korvane::MIDICCRemapperMulti", {}},
          {"PCRemapperMulti", "PC Remapper (Multi)", "korvane::MIDIPCRemapperMulti", {}},
          {"MessageRemapper", "Message Remapper (Multi)", "korvane::MIDIMessageRemapper", {}},
          {"AftertouchRemapperMulti",
           "Aftertouch Remapper (Multi)",
           "korvane::MIDIAftertouchRemapperMulti",
           {}},
          {"ChannelPressureRemapperMulti",
           "Channel Pressure Remapper (Multi)",
           "korvane::MIDIChannelPressureRemapperMulti",
           {}},
          {"CCValueRemapper", "CC Value Remapper", "korvane::MIDICCValueRemapper", {}},
          {"NoteVelocityRemapper",
           "Note Velocity Remapper",
           "korvane::MIDINoteVelocityRemapper",
           {}},
          {"NoteOffVelocityRemapper",
           "Note Off Velocity Remapper",
           "korvane::MIDINoteVelocityRemapper",
           {I(1)}},
          {"NoteOffToNoteOn", "Note Off To Note On", "korvane::MIDINoteOffToNoteOn", {}},
          {"NoteOnToNoteOff", "Note On To Note Off", "korvane::MIDINoteOffToNoteOn", {I(1)}},
          {"CCTypeRemapper", "CC Type Remapper", "korvane::MIDICCTypeRemapper", {}},
          {"MessageRemapperToPitchbend",
           "Message to Pitchbend",
           "korvane::MIDIMessageRemapperToPitchbend",
           {}},
      });

  registerKindsAt(kinds, "MIDI\tFilters\t",
                  {
                      {"MidiNoteFilter", "Note Filter", "korvane::MIDINoteFilter", {}},
                  });

  path = "MIDI\tFilters\t";
  registerKinds(
      context, "com.korvane.MIDI",
      {
          {"NoteFilterRange", "Note Filter (Range)", "korvane::MIDINoteFilterRange", {}},
          {"NoteVelocityFilter", "Note Velocity Filter", "korvane::MIDINoteVelocityFilter", {}},
          {"CCFilter", "CC Filter", "korvane::MIDICCFilter", {}},
          {"CCValueFilter", "CC Value Filter", "korvane::MIDICCValueFilter", {}},
      });

  registerKindsAt(kinds, "MIDI\tFilters\t",
                  {
                      {"MidiChannelFilter", "Channel Filter", "korvane::MIDIChannelFilter", {}},
                  });

  path = "MIDI\tFilters\t";
  registerKinds(
      context, "com.korvane.MIDI",
      {
          {"MessageFilter", "Message Filter", "korvane::MIDIMessageFilter", {}},
          {"PCFilter", "PC Filter", "korvane::MIDIPCFilter", {}},
          {"AftertouchFilter", "Aftertouch Filter", "korvane::MIDIAftertouchFilter", {}},
          {"AftertouchPressureFilter",
           "Aftertouch Pressure Filter",
           "korvane::MIDIAftertouchPressureFilter",
           {}},
          {"ChannelPressureFilter",
           "Channel Pressure Filter",
           "korvane::MIDIChannelPressureFilter",
           {}},
          {"ChannelPressurePressureFilter",
           "Channel Pressure Pressure Filter",
           "korvane::MIDIChannelPressurePressureFilter",
           {}},
          {"PitchbendValueFilter",
           "Pitchbend Value Filter",
           "korvane::MIDIPitchbendValueFilter",
           {}},
          {"MiscSysexFilter", "Misc Sysex Filter", "korvane::MIDIMiscSysexFilter", {}},
          {"ComparisonFilter", "Comparison Filter", "korvane::MIDIComparisonFilter", {}},
          {"NoteDynamicFilter", "Note Filter (Dynamic)", "korvane::MIDINoteDynamicFilter", {}},
      });

  path = "Audio File\t";
  registerKinds(context, "com.korvane.Audio",
                {
                    {"Buffer", "Audio Buffer", "korvane::AudioBuffer", {}},
                    {"FileLooper", "Vandrio Looper", "korvane::AudioFileLooper", {}},
                    {"FileLooper2", "Looper", "korvane::AudioFileLooper2", {}},
                    {"FileGranulator", "Granulator", "korvane::SEGranYouL8", {}},
                });

  // 38 kinds
  registerAudioFileRecorderKind(context, 1u);
  registerAudioFileRecorderKind(context, 2u);
  registerAudioFileRecorderKind(context, 3u);
  registerAudioFileRecorderKind(context, 4u);
  registerAudioFileRecorderKind(context, 5u);
  registerAudioFileRecorderKind(context, 6u);
  registerAudioFileRecorderKind(context, 7u);
  registerAudioFileRecorderKind(context, 8u);
  registerAudioFileRecorderKind(context, 9u);
  registerAudioFileRecorderKind(context, 10u);
  registerAudioFileRecorderKind(context, 11u);
  registerAudioFileRecorderKind(context, 12u);
  registerAudioFileRecorderKind(context, 13u);
  registerAudioFileRecorderKind(context, 14u);
  registerAudioFileRecorderKind(context, 15u);
  registerAudioFileRecorderKind(context, 16u);
  registerAudioFileRecorderKind(context, 17u);
  registerAudioFileRecorderKind(context, 18u);
  registerAudioFileRecorderKind(context, 19u);
  registerAudioFileRecorderKind(context, 20u);
  registerAudioFileRecorderKind(context, 21u);
  registerAudioFileRecorderKind(context, 22u);
  registerAudioFileRecorderKind(context, 23u);
  registerAudioFileRecorderKind(context, 24u);
  registerAudioFileRecorderKind(context, 25u);
  registerAudioFileRecorderKind(context, 26u);
  registerAudioFileRecorderKind(context, 27u);
  registerAudioFileRecorderKind(context, 28u);
  registerAudioFileRecorderKind(context, 29u);
  registerAudioFileRecorderKind(context, 30u);
  registerAudioFileRecorderKind(context, 31u);
  registerAudioFileRecorderKind(context, 32u);
  registerAudioFileRecorderKind(context, 36u);
  registerAudioFileRecorderKind(context, 40u);
  registerAudioFileRecorderKind(context, 44u);
  registerAudioFileRecorderKind(context, 48u);
  registerAudioFileRecorderKind(context, 49u);
  registerAudioFileRecorderKind(context, 64u);

  // 38 kinds
  registerAudioFilePlayerKind(context, 1u);
  registerAudioFilePlayerKind(context, 2u);
  registerAudioFilePlayerKind(context, 3u);
  registerAudioFilePlayerKind(context, 4u);
  registerAudioFilePlayerKind(context, 5u);
  registerAudioFilePlayerKind(context, 6u);
  registerAudioFilePlayerKind(context, 7u);
  registerAudioFilePlayerKind(context, 8u);
  registerAudioFilePlayerKind(context, 9u);
  registerAudioFilePlayerKind(context, 10u);
  registerAudioFilePlayerKind(context, 11u);
  registerAudioFilePlayerKind(context, 12u);
  registerAudioFilePlayerKind(context, 13u);
  registerAudioFilePlayerKind(context, 14u);
  registerAudioFilePlayerKind(context, 15u);
  registerAudioFilePlayerKind(context, 16u);
  registerAudioFilePlayerKind(context, 17u);
  registerAudioFilePlayerKind(context, 18u);
  registerAudioFilePlayerKind(context, 19u);
  registerAudioFilePlayerKind(context, 20u);
  registerAudioFilePlayerKind(context, 21u);
  registerAudioFilePlayerKind(context, 22u);
  registerAudioFilePlayerKind(context, 23u);
  registerAudioFilePlayerKind(context, 24u);
  registerAudioFilePlayerKind(context, 25u);
  registerAudioFilePlayerKind(context, 26u);
  registerAudioFilePlayerKind(context, 27u);
  registerAudioFilePlayerKind(context, 28u);
  registerAudioFilePlayerKind(context, 29u);
  registerAudioFilePlayerKind(context, 30u);
  registerAudioFilePlayerKind(context, 31u);
  registerAudioFilePlayerKind(context, 32u);
  registerAudioFilePlayerKind(context, 36u);
  registerAudioFilePlayerKind(context, 40u);
  registerAudioFilePlayerKind(context, 44u);
  registerAudioFilePlayerKind(context, 48u);
  registerAudioFilePlayerKind(context, 49u);
  registerAudioFilePlayerKind(context, 64u);

  path = "Effects\t";
  registerKinds(
      context, "com.korvane.",
      {
          {"MoogVCF", "Moog VCF", "korvane::MoogVCF", {}},
          {"TimeDomainConvolver", "Time Domain Convolver", "korvane::TimeDomainConvolver", {}},
          {"Deconcrisseur", "Deconcrisseur", "korvane::Deconcrisseur", {}},
          {"Dither", "Dither", "korvane::Dither", {}},
          {"BufferGranulator", "Buffer Granulator", "korvane::BufferGranulator", {}},
      });

  registerKindsAt(kinds, "Instruments\t",
                  {
                      {"VandrioSampler", "Vandrio Sampler", "korvane::CheapoSampler", {}},
                  });

  // 10 kinds
  path = "Misc\tVariables Multi\t";
  registerVariablesMultiKind(context, 8u, false);
  registerVariablesMultiKind(context, 16u, false);
  registerVariablesMultiKind(context, 32u, false);
  registerVariablesMultiKind(context, 64u, false);
  registerVariablesMultiKind(context, 96u, false);
  registerVariablesMultiKind(context, 8u, true);
  registerVariablesMultiKind(context, 16u, true);
  registerVariablesMultiKind(context, 32u, true);
  registerVariablesMultiKind(context, 64u, true);
  registerVariablesMultiKind(context, 96u, true);

  // 6 kinds
  registerAudioDummyKind(context, "002 channels", 2u);
  registerAudioDummyKind(context, "008 channels", 8u);
  registerAudioDummyKind(context, "016 channels", 16u);
  registerAudioDummyKind(context, "032 channels", 32u);
  registerAudioDummyKind(context, "064 channels", 64u);
  registerAudioDummyKind(context, "128 channels", 128u);

  // 6 kinds
  registerAudioDummyTerminalKind(context, "002 channels", 2u);
  registerAudioDummyTerminalKind(context, "008 channels", 8u);
  registerAudioDummyTerminalKind(context, "016 channels", 16u);
  registerAudioDummyTerminalKind(context, "032 channels", 32u);
  registerAudioDummyTerminalKind(context, "064 channels", 64u);
  registerAudioDummyTerminalKind(context, "128 channels", 128u);

  path = "Misc\t";
  registerKinds(
      context, "com.korvane.",
      {
          {"MIDIDummy", "MIDI Dummy", "korvane::MIDIDummy", {}},
          {"MIDIDummyTerminal", "MIDI Dummy (Terminal)", "korvane::MIDIDummy", {B(true)}},
          {"KHIDToMIDI", "HID Data Extractor (MIDI)", "korvane::KHIDToMIDI", {}},
          {"KeyStroke", "Key Stroke", "korvane::KeyStroke", {}},
          {"KeySender", "Key Sender", "korvane::KeySender", {}},
          {"XY", "XY", "korvane::XY", {}},
          {"SyncTransport", "Sync Transport", "korvane::SyncTransport", {}},
          {"Clock", "Clock", "korvane::ZimbleClock", {}},
          {"SyncToDINSync", "Sync to DIN Sync", "korvane::SyncToDINSync", {}},
          {"MatrixSequencer_4", "Matrix Sequencer (4x4)", "korvane::MatrixSequencer", {}},
          {"MatrixSequencer_8", "Matrix Sequencer (8x8)", "korvane::MatrixSequencer", {U(8), U(8)}},
          {"MIDIMatrixSequencer_4",
           "MIDI Matrix Sequencer (4x4)",
           "korvane::MatrixSequencer",
           {U(4), U(4), U(1)}},
          {"MIDIMatrixSequencer_8",
           "MIDI Matrix Sequencer (8x8)",
           "korvane::MatrixSequencer",
           {U(8), U(8), U(1)}},
          {"WaveFolder", "Wave Folder", "korvane::WaveFolder", {}},
          {"Comment", "Comment", "korvane::ZimbleComment", {}},
          {"DiscreteDummy", "Discrete Dummy", "korvane::DiscreteDummy", {}},
          {"DiscreteDummyTerminal",
           "Discrete Dummy (Terminal)",
           "korvane::DiscreteDummy",
           {B(true)}},
      });

  path = "Mixing\t";
  registerKinds(context, "com.korvane.",
                {
                    {"Gain", "Gain", "korvane::Gain", {}},
                    {"GainUnlimited", "Gain (unlimited)", "korvane::Gain", {B(true)}},
                    {"Pan", "Pan", "korvane::Pan", {}},
                    {"StereoSqueezer", "Stereo Squeezer", "korvane::StereoSqueezer", {}},
                    {"CrossFader", "Cross Fader", "korvane::CrossFader", {}},
                    {"FaderCross", "Fader Cross", "korvane::FrossCader", {}},
                });

  // 10 kinds
  path = "Mixing\t";
  registerMixerKind(context, 4, 1);
  registerMixerKind(context, 8, 1);
  registerMixerKind(context, 16, 1);
  registerMixerKind(context, 24, 1);
  registerMixerKind(context, 32, 1);
  registerMixerKind(context, 4, 2);
  registerMixerKind(context, 8, 2);
  registerMixerKind(context, 16, 2);
  registerMixerKind(context, 24, 2);
  registerMixerKind(context, 32, 2);

  // 5 kinds
  path = "Mixing\tMulti Gain\t";
  registerMultiGainKind(context, 4);
  registerMultiGainKind(context, 8);
  registerMultiGainKind(context, 16);
  registerMultiGainKind(context, 24);
  registerMultiGainKind(context, 32);

  registerKindsAt(kinds, "Mixing\tSurround\t",
                  {
                      {"CSP5", "Continuous Surround Panner", "korvane::CSP5", {}},
                  });

  // 5 kinds
  path = "Mixing\tSurround\t";
  registerMonoITUMixerKind(context, 4);
  registerMonoITUMixerKind(context, 8);
  registerMonoITUMixerKind(context, 16);
  registerMonoITUMixerKind(context, 24);
  registerMonoITUMixerKind(context, 32);

  path = "Modulation\tParameter Modulator ";
  registerParameterModulatorKinds(
      context,
      {
          {"", "(Absolute)", "korvane::ParameterModulator", {U(0), B(false)}},
          {"Trigger", "(Absolute) Trigger", "korvane::ParameterModulator", {U(0), B(true)}},
          {"Relative", "(Relative)", "korvane::ParameterModulatorRelative", {U(0), I(0)}},
          {"1", "Passthrough (Absolute)", "korvane::ParameterModulator", {U(1), B(false)}},
          {"1Trigger",
           "Passthrough (Absolute) Trigger",
           "korvane::ParameterModulator",
           {U(1), B(true)}},
          {"Relative1",
           "Passthrough (Relative)",
           "korvane::ParameterModulatorRelative",
           {U(1), I(0)}},
      });

  path = "Modulation\tDiscrete\t";
  registerDiscreteParameterModulatorKinds(
      context,
      {
          {"", "(Absolute)", "korvane::ParameterModulator", {U(0), B(false), I(1)}},
          {"Relative", "(Relative)", "korvane::ParameterModulatorRelative", {U(0), I(1)}},
          {"1", "Passthrough (Absolute)", "korvane::ParameterModulator", {U(1), B(false), I(1)}},
          {"Relative1",
           "Passthrough (Relative)",
           "korvane::ParameterModulatorRelative",
           {U(1), I(1)}},
      });

  path = "Monitoring\t";
  registerKinds(
      context, "com.korvane.",
      {
          {"AudioMonitor", "Audio Monitor", "korvane::AudioMonitor", {}},
          {"AudioStats", "Audio Stats", "korvane::AudioStats", {}},
          {"AudioStats.passthrough", "Audio Stats (Passthrough)", "korvane::AudioStats", {B(true)}},
          {"AudioLevelMeter", "Level Meter", "korvane::AudioLevelMeter", {}},
          {"MIDIMonitor", "MIDI Monitor", "korvane::MIDIMonitor", {}},
          {"MIDIMonitor2", "MIDI Monitor2", "korvane::MIDIMonitor2", {}},
          {"MIDIMonitor.Passthrough", "MIDI Monitor (Passthrough)", "korvane::MIDIMonitor", {I(0)}},
          {"MIDIMonitor2.Passthrough",
           "MIDI Monitor2 (Passthrough)",
           "korvane::MIDIMonitor2",
           {I(0)}},
          {"AudioValueDisplay", "Audio Value Display", "korvane::AudioValueDisplay", {I(0)}},
          {"AudioValueDisplay.Terminal",
           "Audio Value Display (Terminal)",
           "korvane::AudioValueDisplay",
           {I(1)}},
          {"MIDI.ValueDisplay", "MIDI Value Display", "korvane::MIDIValueDisplay", {I(0)}},
          {"MIDI.ValueDisplay.Terminal",
           "MIDI Value Display (Terminal)",
           "korvane::MIDIValueDisplay",
           {I(1)}},
          {"discrete.Monitor", "Discrete Monitor", "korvane::DiscreteMonitor", {}},
          {"discrete.ValueDisplay",
           "Discrete Value Display",
           "korvane::DiscreteValueDisplay",
           {I(0)}},
          {"discrete.ValueDisplay.Terminal",
           "Discrete Value Display (Terminal)",
           "korvane::DiscreteValueDisplay",
           {I(1)}},
      });

  path = "Monitoring\tSpectral\t";
  registerKinds(context, "com.korvane.",
                {
                    {"FrequencyValueDisplay",
                     "Frequency Value Display",
                     "korvane::FrequencyValueDisplay",
                     {I(0)}},
                    {"FrequencyValueDisplay.Terminal",
                     "Frequency Value Display (Terminal)",
                     "korvane::FrequencyValueDisplay",
                     {I(1)}},
                    {"MagnitudeValueDisplay",
                     "Magnitude Value Display",
                     "korvane::MagnitudeValueDisplay",
                     {I(0)}},
                    {"MagnitudeValueDisplay.Terminal",
                     "Magnitude Value Display (Terminal)",
                     "korvane::MagnitudeValueDisplay",
                     {I(1)}},
                    {"FrequencyValueExtractor",
                     "Frequency Value Extractor",
                     "korvane::FrequencyValueExtractor",
                     {I(0)}},
                    {"FrequencyValueExtractor.Terminal",
                     "Frequency Value Extractor (Terminal)",
                     "korvane::FrequencyValueExtractor",
                     {I(1)}},
                    {"MagnitudeValueExtractor",
                     "Magnitude Value Extractor",
                     "korvane::MagnitudeValueExtractor",
                     {I(0)}},
                    {"MagnitudeValueExtractor.Terminal",
                     "Magnitude Value Extractor (Terminal)",
                     "korvane::MagnitudeValueExtractor",
                     {I(1)}},
                });

  // 6 kinds
  path = "Monitoring\tWaveViewer\t";
  {
    SizedFamilyContext waveViewers{"com.korvane.WaveViewer_", "WaveViewer ", path, kinds,
                                   waveViewerGenerator};
    registerNumberedKind(waveViewers, 1u);
    registerNumberedKind(waveViewers, 2u);
    registerNumberedKind(waveViewers, 4u);
    registerNumberedKind(waveViewers, 6u);
    registerNumberedKind(waveViewers, 8u);
    registerNumberedKind(waveViewers, 10u);
  }

  path = "Routing\tAudio Switchers\t";
  registerRoutingKinds(
      context, "Audio Switcher", "com.korvane.AudioSwitcher",
      {
          {"", "", "korvane::AudioSwitcher", {}},
          {"2S_16", " Stereo (16 outs)", "korvane::AudioSwitcher2", {I(16), B(true)}},
          {"2_32", " (32 outs)", "korvane::AudioSwitcher2", {I(32)}},
          {"2S_32", " Stereo (32 outs)", "korvane::AudioSwitcher2", {I(32), B(true)}},
          {"2_64", " (64 outs)", "korvane::AudioSwitcher2", {I(64)}},
          {"2S_64", " Stereo (64 outs)", "korvane::AudioSwitcher2", {I(64), B(true)}},
          {"2_128", " (128 outs)", "korvane::AudioSwitcher2", {I(128)}},
          {"2S_128", " Stereo (128 outs)", "korvane::AudioSwitcher2", {I(128), B(true)}},
      });

  path = "Routing\tAudio Matrices\t";
  registerRoutingKinds(context, "Audio Matrix", "com.korvane.AudioMatrix",
                       {
                           {"", "", "korvane::AudioMatrix", {}},
                           {"2S_8", " Stereo (08)", "korvane::AudioMatrix2", {I(8), B(true)}},
                           {"2_16", " (16)", "korvane::AudioMatrix2", {I(16)}},
                           {"2S_16", " Stereo (16)", "korvane::AudioMatrix2", {I(16), B(true)}},
                           {"2_32", " (32)", "korvane::AudioMatrix2", {I(32)}},
                           {"2S_32", " Stereo (32)", "korvane::AudioMatrix2", {I(32), B(true)}},
                           {"2_64", " (64)", "korvane::AudioMatrix2", {I(64)}},
                           {"2S_64", " Stereo (64)", "korvane::AudioMatrix2", {I(64), B(true)}},
                       });

  path = "Routing\tMatrix Mixers\t";
  registerRoutingKinds(context, "Matrix Mixer", "com.korvane.MatrixMixer",
                       {
                           {"S_4", " Stereo (04)", "korvane::MatrixMixer", {U(4), B(true)}},
                           {"_4", " Mono (04)", "korvane::MatrixMixer", {U(4), B(false)}},
                           {"S_8", " Stereo (08)", "korvane::MatrixMixer", {U(8), B(true)}},
                           {"_8", " Mono (08)", "korvane::MatrixMixer", {U(8), B(false)}},
                           {"S_16", " Stereo (16)", "korvane::MatrixMixer", {U(16), B(true)}},
                           {"_16", " Mono (16)", "korvane::MatrixMixer", {U(16), B(false)}},
                       });

  path = "Routing\tMIDI Switchers\t";
  registerRoutingKinds(context, "MIDI Switcher", "com.korvane.MIDISwitcher",
                       {
                           {"", "", "korvane::MIDISwitcher", {}},
                           {"2", " 2 ports", "korvane::MIDISwitcher2", {}},
                           {"2_32", " 2 ports (32 outs)", "korvane::MIDISwitcher2", {I(32)}},
                           {"2_64", " 2 ports (64 outs)", "korvane::MIDISwitcher2", {I(64)}},
                           {"2_128", " 2 ports (128 outs)", "korvane::MIDISwitcher2", {I(128)}},
                       });

  path = "Routing\tMIDI Matrices\t";
  registerRoutingKinds(context, "MIDI Matrix", "com.korvane.MIDIMatrix",
                       {
                           {"", "", "korvane::MIDIMatrix", {}},
                           {"2_16", " (16)", "korvane::MIDIMatrix2", {I(16)}},
                           {"2_32", " (32)", "korvane::MIDIMatrix2", {I(32)}},
                           {"2_64", " (64)", "korvane::MIDIMatrix2", {I(64)}},
                       });

  path = "Routing\tDiscrete Matrices\t";
  registerRoutingKinds(context, "Discrete Matrix ", "com.korvane.DiscreteMatrix_",
                       {
                           {"8", "(8)", "korvane::DiscreteMatrix", {I(8)}},
                           {"16", "(16)", "korvane::DiscreteMatrix", {I(16)}},
                           {"32", "(32)", "korvane::DiscreteMatrix", {I(32)}},
                           {"64", "(64)", "korvane::DiscreteMatrix", {I(64)}},
                       });

  path = "Routing\tAudio Input Selectors\t";
  registerRoutingKinds(context, "Input Selector", "com.korvane.InputSelector",
                       {
                           {"", "", "korvane::InputSelector", {}},
                           {"_16", " (16)", "korvane::InputSelector", {U(16), B(false)}},
                           {"_32", " (32)", "korvane::InputSelector", {U(32), B(false)}},
                           {"_64", " (64)", "korvane::InputSelector", {U(64), B(false)}},
                           {"S_8", " Stereo (8)", "korvane::InputSelector", {U(8), B(true)}},
                           {"S_16", " Stereo (16)", "korvane::InputSelector", {U(16), B(true)}},
                           {"S_32", " Stereo (32)", "korvane::InputSelector", {U(32), B(true)}},
                           {"S_64", " Stereo (64)", "korvane::InputSelector", {U(64), B(true)}},
                       });

  path = "Routing\tAudio Output Selectors\t";
  registerRoutingKinds(context, "Output Selector", "com.korvane.OutputSelector",
                       {
                           {"", "", "korvane::OutputSelector", {}},
                           {"_16", " (16)", "korvane::OutputSelector", {U(16), B(false)}},
                           {"_32", " (32)", "korvane::OutputSelector", {U(32), B(false)}},
                           {"_64", " (64)", "korvane::OutputSelector", {U(64), B(false)}},
                           {"S_8", " Stereo (8)", "korvane::OutputSelector", {U(8), B(true)}},
                           {"S_16", " Stereo (16)", "korvane::OutputSelector", {U(16), B(true)}},
                           {"S_32", " Stereo (32)", "korvane::OutputSelector", {U(32), B(true)}},
                           {"S_64", " Stereo (64)", "korvane::OutputSelector", {U(64), B(true)}},
                       });

  path = "Routing\tMIDI Input Selectors\t";
  registerRoutingKinds(context, "MIDI Input Selector", "com.korvane.MIDIInputSelector_",
                       {
                           {"8", "", "korvane::MIDIInputSelector", {U(8)}},
                           {"16", " (16)", "korvane::MIDIInputSelector", {U(16)}},
                           {"32", " (32)", "korvane::MIDIInputSelector", {U(32)}},
                           {"64", " (64)", "korvane::MIDIInputSelector", {U(64)}},
                           {"128", " (128)", "korvane::MIDIInputSelector", {U(128)}},
                       });

  path = "Routing\tMIDI Output Selectors\t";
  registerRoutingKinds(context, "MIDI Output Selector", "com.korvane.MIDIOutputSelector_",
                       {
                           {"8", "", "korvane::MIDIOutputSelector", {U(8)}},
                           {"16", " (16)", "korvane::MIDIOutputSelector", {U(16)}},
                           {"32", " (32)", "korvane::MIDIOutputSelector", {U(32)}},
                           {"64", " (64)", "korvane::MIDIOutputSelector", {U(64)}},
                           {"128", " (128)", "korvane::MIDIOutputSelector", {U(128)}},
                       });

  registerKindsAt(kinds, "Spectral\t",
                  {
                      {"FFT", "FFT", "korvane::FFT", {}},
                      {"iFFT", "iFFT", "korvane::iFFT", {}},
                      {"PitchScaler", "Pitch Scaler", "korvane::FrequencyScaler", {}},
                  });

  path = "Spectral\t";
  registerKinds(context, "com.korvane.Spectral",
                {
                    {"Resynthesizer", "Resynthesizer", "korvane::SpectralResynthesizer", {}},
                    {"CrossFader", "CrossFader", "korvane::SpectralCrossFader", {}},
                    {"ToMidi", "Spectral To MIDI", "korvane::SpectralToMIDI", {}},
                    {"Cherizer", "Cherizer", "korvane::SpectralCherizer", {}},
                    {"GraphEditor", "Graph EQ", "korvane::SpectralGraphEditor", {}},
                    {"Freeze", "Freeze", "korvane::SpectralFreeze", {}},
                    {"FileLooper", "File Looper", "korvane::SpectralFileLooper", {}},
                    {"Graph", "Graph", "korvane::SpectralGraph", {}},
                    {"ToFreqAmp", "Spectral To Loudest Freq/Amp", "korvane::SpectralToFreqAmp", {}},
                    {"BinDelay", "Bin Delay (wrong)", "korvane::SpectralBinDelay", {B(false)}},
                    {"BinDelay2", "Bin Delay", "korvane::SpectralBinDelay", {B(true)}},
                    {"Sustain", "Sustain", "korvane::SpectralSustain", {}},
                    {"Inverter", "Inverter", "korvane::SpectralInverter", {}},
                });

  registerKindsAt(
      kinds, "Spectral\tGraph Analyzer\t",
      {
          {"SpectralGraphAnalyzer_1", "1 channel", "korvane::SpectralGraphAnalyzer", {I(1)}},
          {"SpectralGraphAnalyzer_2", "2 channels", "korvane::SpectralGraphAnalyzer", {I(2)}},
          {"SpectralGraphAnalyzer_4", "4 channels", "korvane::SpectralGraphAnalyzer", {I(4)}},
      });

  path = "Spectral\tFrequency\t";
  registerKinds(context, "com.korvane.Frequency",
                {
                    {"BinaryOperator", "Binary Operator", "korvane::FrequencyBinaryOperator", {}},
                    {"Gate", "Gate", "korvane::FrequencyGate", {}},
                    {"Buffer", "Buffer", "korvane::FrequencyBuffer", {}},
                    {"Shifter", "Shifter", "korvane::FrequencyShifter", {}},
                    {"Stretcher", "Stretcher", "korvane::FrequencyStretcher", {}},
                    {"Breeder", "Breeder", "korvane::FrequencyBreeder", {}},
                    {"Inversion", "Inversion", "korvane::FrequencyInversion", {}},
                    {"LogicGate", "Logic Gate", "korvane::FrequencyLogicGate", {}},
                    {"Variable", "Variable", "korvane::FrequencyVariable", {}},
                });

  registerKindsAt(kinds, "Spectral\tMagnitude\t",
                  {
                      {"MagBinaryOperator", "Binary Operator", "korvane::MagBinaryOperator", {}},
                  });

  path = "Spectral\tMagnitude\t";
  registerKinds(context, "com.korvane.Magnitude",
                {
                    {"Gate", "Gate", "korvane::MagnitudeGate", {}},
                    {"Buffer", "Buffer", "korvane::MagnitudeBuffer", {}},
                    {"Scaler", "Scaler", "korvane::MagnitudeScaler", {}},
                    {"Shifter", "Shifter", "korvane::MagnitudeShifter", {}},
                    {"Stretcher", "Stretcher", "korvane::MagnitudeStretcher", {}},
                    {"Breeder", "Breeder", "korvane::MagnitudeBreeder", {}},
                    {"LogicGate", "Logic Gate", "korvane::MagnitudeLogicGate", {}},
                    {"Variable", "Variable", "korvane::MagnitudeVariable", {}},
                });
}

const std::vector<BuiltinKindRow>& builtinKindRows() {
  static const std::vector<BuiltinKindRow> rows = [] {
    std::vector<BuiltinKindRow> all;
    all.reserve(595);
    registerBuiltinKinds(all);
    return all;
  }();
  return rows;
}

const BuiltinKindRow* findBuiltinKindRow(const std::string& typeId) {
  static const std::map<std::string, const BuiltinKindRow*> byId = [] {
    std::map<std::string, const BuiltinKindRow*> map;
    for (const BuiltinKindRow& row : builtinKindRows()) map.emplace(row.info.typeId, &row);
    return map;
  }();
  auto it = byId.find(typeId);
  return it == byId.end() ? nullptr : it->second;
}

}  // namespace korvane
