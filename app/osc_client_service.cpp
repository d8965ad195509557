#include "app/osc_client_service.h"

#include <string>
#include <vector>

#include "app/services.h"
#include "board/module_settings.h"
#include "osc/osc_client.h"

namespace korvane {

namespace {

// The board editor's menu over the client's configured servers (kept board entries are not
// offered: nothing is sent to them).
class ClientExports : public OSCClientExports {
 public:
  void getServerIds(std::vector<int32_t>& out) override {
    if (OSCClient::exists()) OSCClient::instance()->getServerIds(out);
  }
  bool getServer(int32_t id, std::string& name, std::string& host, uint32_t& port) override {
    return OSCClient::exists() && OSCClient::instance()->getServer(id, name, host, port);
  }
  bool hasExport(const std::string& uid, int32_t serverId) override {
    return OSCClient::exists() && OSCClient::instance()->hasExport(uid, serverId);
  }
  void addExport(const std::string& uid, int32_t serverId) override {
    if (OSCClient::exists()) OSCClient::instance()->addExport(uid, serverId);
  }
  void removeExport(const std::string& uid, int32_t serverId) override {
    if (OSCClient::exists()) OSCClient::instance()->removeExport(uid, serverId);
  }
};

ClientExports gClientExports;

}  // namespace

void installOSCClientService() {
  LaterServiceHooks hooks;
  hooks.create = [] {
    OSCClient::instance();
    setOSCClientExports(&gClientExports);
  };
  hooks.release = [] {
    setOSCClientExports(nullptr);
    OSCClient::destroy();
  };
  installLaterService(LaterService::OSCClient, std::move(hooks));
}

}  // namespace korvane
