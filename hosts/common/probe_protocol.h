#pragma once
// What the probe program reports to the program on its report pipe (file descriptor 3 of the
// probe): one message a line, a kind letter, a space and the escaped text.
//   O  text the probe wrote to its log stream (log lines and raw progress text)
//   S  the stage it enters; the stages of each mode, in order:
//        vst2: "loading", "entry" (the entry function), "regionA" (queries), "regionB" (close)
//        vst3: "loading" (the library and its "ModuleEntry"), "classes" (factory and classes)
//        clap: "loading" (the library and its entry's init), "classes" (the factory's plug-ins)
//   P  one record in the mode's cache line form (vst2: a VST cache line, vst3: a VST3 cache
//      line, clap: a CLAP cache line, plugin: a module plug-in kind)
//   R  one replacement entry in the mode's cache line form (vst3: a VST2-to-VST3 line)
//   F  the probe threw a std::exception (its text)
//   U  the probe failed in another way
//   D  the probe returned normally

#include <string>
#include <string_view>

namespace korvane {

inline constexpr int kProbeReportFd = 3;

enum class ProbeStage { None, Loading, Entry, RegionA, RegionB, Classes };

const char* probeStageName(ProbeStage stage);
// None for an unknown name.
ProbeStage probeStageFromName(std::string_view name);

// "<kind> <escaped text>\n".
std::string probeMessage(char kind, std::string_view text);
// False for a line that is no message; text is unescaped.
bool parseProbeMessage(std::string_view line, char& kind, std::string& text);

}  // namespace korvane
