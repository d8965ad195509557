/*
 * Turns logind's sleep signal and changes of the MIDI ports into callbacks. SleepWatcher opens its
 * own system bus connection, follows which client owns the login name, and passes a signal on to
 * onSleep only when its sender is that owner. Owner updates and signals both come through the main
 * loop, so nothing arrives until it runs. DeviceChangeWatcher uses no bus: it adds up idle time
 * and compares the ports once a full period has passed.
 */
#include "app/system_hook.h"

#include <gio/gio.h>

#include "devices/midi_registry.h"
#include "runtime/log.h"

namespace korvane {

namespace {

constexpr char kLoginName[] = "org.freedesktop.login1";
constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kLoginInterface[] = "org.freedesktop.login1.Manager";

}  // namespace

struct SleepWatcher::Impl {
  std::function<void(bool)> onSleep;
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  guint nameWatch = 0;
  std::string owner;  // unique name of the current login1 owner

  static void ownerAppeared(GDBusConnection*, const gchar*, const gchar* nameOwner, gpointer data) {
    static_cast<Impl*>(data)->owner = nameOwner ? nameOwner : "";
  }
  static void ownerVanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Impl*>(data)->owner.clear();
  }

  static void signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar*, GVariant* parameters, gpointer data) {
    Impl* self = static_cast<Impl*>(data);
    // The bus routes by the well-known name; the sender must also be the
    // name's current owner, so no other client can fake a suspend.
    if (!sender || self->owner.empty() || self->owner != sender) return;
    // g_variant_get requires a matching type, so a signal with other arguments is dropped before
    // it is unpacked.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      logError("PrepareForSleep with unexpected arguments ignored");
      return;
    }
    // The "b" format writes a gboolean, which is an int; a bool would be too small for it.
    gboolean start = FALSE;
    g_variant_get(parameters, "(b)", &start);
    if (self->onSleep) self->onSleep(start != FALSE);
  }
};

SleepWatcher::SleepWatcher(std::function<void(bool start)> onSleep) : impl(new Impl) {
  impl->onSleep = std::move(onSleep);
  // A private connection: the process-wide shared one would outlive a change of bus.
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (address) {
    impl->bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  // A failure of either call above ends here. The object stays valid without a bus: isSubscribed
  // answers false and the destructor skips the bus calls.
  if (!impl->bus) {
    logInfof("no system bus, suspend and resume go unnoticed: %s",
             error ? error->message : "unknown");
    if (error) g_error_free(error);
    return;
  }
  impl->nameWatch =
      g_bus_watch_name_on_connection(impl->bus, kLoginName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &Impl::ownerAppeared, &Impl::ownerVanished, impl, nullptr);
  impl->subscription = g_dbus_connection_signal_subscribe(
      impl->bus, kLoginName, kLoginInterface, "PrepareForSleep", kLoginPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &Impl::signal, impl, nullptr);
}

// Both registrations hold impl as a raw pointer, so they are withdrawn before it is deleted.
SleepWatcher::~SleepWatcher() {
  if (impl->bus) {
    if (impl->subscription) g_dbus_connection_signal_unsubscribe(impl->bus, impl->subscription);
    if (impl->nameWatch) g_bus_unwatch_name(impl->nameWatch);
    g_dbus_connection_close_sync(impl->bus, nullptr, nullptr);
    g_object_unref(impl->bus);
  }
  delete impl;
}

bool SleepWatcher::isSubscribed() const { return impl->bus && impl->subscription != 0; }

std::string SleepWatcher::loginOwner() const { return impl->owner; }

void DeviceChangeWatcher::onGuiIdle(double elapsedMs) {
  sinceLastMs_ += elapsedMs;
  if (sinceLastMs_ < kPeriodMs) return;
  // The surplus is dropped, not carried over: ticks of 400 ms compare at 1200 ms, and a long stall
  // leads to one comparison, not several.
  sinceLastMs_ = 0.0;
  const bool changed = compare_ ? compare_() : MIDIDriverFactory::instance()->rescan();
  if (changed && changed_) changed_();
}

}  // namespace korvane
