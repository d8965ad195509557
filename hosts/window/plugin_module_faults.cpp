/*
 * Turns a plug-in failure into a report, a bypass and a hold, and keeps a copy of the module's
 * named values for saves the plug-in cannot serve. The guard's bypass builds its line from who()
 * and passes its own flag and hold to bypassFailedPlugin; leftAlone then answers true until the
 * module's mode is found to be other than bypass. LastGoodState works in the order keep, then
 * refused or missed: both draw on the values the last keep stored.
 */
#include "hosts/window/plugin_module_faults.h"

#include "model/zimble.h"
#include "model/zimble_context.h"
#include "runtime/log.h"

namespace korvane {

// The hold ends lazily: nothing clears it when the mode changes, but the first call that finds
// another mode does.
bool FaultHold::leftAlone(const Zimble& module) {
  if (!held_.load(std::memory_order_acquire)) return false;
  if (module.getMode() == kModeBypass) return true;
  held_.store(false, std::memory_order_release);
  return false;
}

void bypassFailedPlugin(Zimble& module, PluginReports& reports, std::atomic<bool>& reported,
                        FaultHold& hold, const std::string& line, bool inProcess) {
  // The exchange lets one caller through even when several threads fail at once; the steps below
  // run for each failure.
  if (!reported.exchange(true)) reports.reportOnce(line, true);
  if (inProcess) module.clearPorts(kSideOutput, PortKind::Sample);
  module.setMode(kModeBypass, false);
  // After the mode: a hold that found the module not bypassed would take it as brought back.
  hold.hold();
  if (ZimbleContext* context = module.getContext()) context->pushEvent(0, nullptr);
}

std::string PluginFaultGuard::line(const std::string& what) const { return who() + " " + what; }

void PluginFaultGuard::bypass(const std::string& what, bool inProcess) {
  bypassFailedPlugin(module_, reports_, bypassed_, hold_, line(what), inProcess);
}

void PluginFaultGuard::tell(const std::string& what) { reports_.reportOnce(line(what), true); }

std::string PluginFaultGuard::who() const {
  return std::string(format_) + ": " + module_.getTypeName();
}

void LastGoodState::keep(Zimble& module) {
  std::vector<std::string> keys;
  module.getAttributeKeys(keys);
  told_ = false;
  held_.store(false, std::memory_order_relaxed);
  // Values the module no longer has must not survive into a later save, so the map is rebuilt;
  // empty ones are left out, as missed counts an empty value as lacking.
  values_.clear();
  for (const std::string& key : keys) {
    const std::string& value = module.getAttribute(key);
    if (!value.empty()) values_[key] = value;
  }
}

void LastGoodState::refused(Zimble& module, const std::string& who, const std::string& why) {
  // With nothing kept there is nothing to write back, so neither hold nor message follows.
  if (values_.empty()) return;
  held_.store(true, std::memory_order_relaxed);
  const std::string text = "\"" + module.getName() + "\" (" + who +
                           ") would not take its state from the board (" + why +
                           "): the board keeps that state and saves it unchanged until the "
                           "plug-in takes a new one or its settings are changed.";
  logError(text);
  if (ZimbleContext* context = module.getContext()) {
    ContextEvent box(5, text);
    context->pushEvent(5, &box);
  }
}

bool LastGoodState::writeHeld(Zimble& module) {
  if (!held_.load(std::memory_order_relaxed)) return false;
  // Overwrites what the module has under these keys, while missed fills gaps only.
  for (const auto& [key, value] : values_) module.setAttribute(key, value);
  return true;
}

void LastGoodState::missed(Zimble& module, const std::string& who, const std::string& why) {
  for (const auto& [key, value] : values_) {
    if (!module.hasAttribute(key) || module.getAttribute(key).empty()) module.setAttribute(key, value);
  }
  const std::string text = who + " could not give its state (" + why + "): " +
                           (values_.empty() ? "the board is saved without it."
                                            : "the board keeps the state it had of it before.");
  logError(text);
  // The log gets each miss; the box comes once until keep clears told_.
  if (told_) return;
  told_ = true;
  if (ZimbleContext* context = module.getContext()) {
    ContextEvent box(5, text);
    context->pushEvent(5, &box);
  }
}

}  // namespace korvane
