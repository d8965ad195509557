/*
 * Sums the rows bound for the classes that turn control values into MIDI and back. Classes with an
 * audio-rate and a discrete form go through bindBothForms, the rest through bindBuiltinClass, so a
 * class that gains or loses a form needs its call here changed as well.
 */
#include "modules/control/bind_midi_values.h"

#include "modules/control/midi_message_creators.h"
#include "modules/control/midi_utilities.h"
#include "modules/control/midi_value_extractors.h"
#include "modules/control/note_creators.h"
#include "modules/control/note_extractors.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDIValueKinds() {
  int bound = 0;
  bound += bindBothForms<MIDICCCreator>();
  bound += bindBothForms<MIDICCCreatorMulti>();
  bound += bindBothForms<MIDIAftertouchCreator>();
  bound += bindBothForms<MIDIChannelPressureCreator>();
  bound += bindBothForms<MIDIPitchbendCreator>();
  bound += bindBothForms<MIDIMessageCreator>();
  // Bound with an int constructor argument and no argument-free form, unlike the creators above
  // it.
  bound += bindBuiltinClass<MIDISysExMessageCreator, int>();
  bound += bindBothForms<MIDICCExtractor>();
  bound += bindBothForms<MIDICCExtractorMulti>();
  bound += bindBothForms<MIDIAftertouchExtractor>();
  bound += bindBothForms<MIDIChannelPressureExtractor>();
  bound += bindBothForms<MIDIPitchbendExtractor>();
  bound += bindBothForms<MIDIChannelExtractor>();
  bound += bindBothForms<MIDIMessageExtractor>();
  // No int form is bound for this class, while MIDINoteCreator2 on the next line gets both.
  bound += bindBuiltinClass<ZimbleMIDINoteCreator>();
  bound += bindBothForms<MIDINoteCreator2>();
  bound += bindBuiltinClass<ZimbleMIDIToFreqAmp>();
  bound += bindBothForms<MIDINoteExtractor2>();
  bound += bindBothForms<MIDIVoiceCounter>();
  bound += bindBothForms<MIDITimeDelta>();
  bound += bindBothForms<MIDIActivity>();
  bound += bindBothForms<MIDINoteCloser>();
  bound += bindBuiltinClass<MIDIBasicChannelRemapper>();
  bound += bindBuiltinClass<MIDIPitchbendValueFilter>();
  return bound;
}

}  // namespace korvane
