#pragma once
// Stand-in module classes bound to a few catalogue rows, stub factories and a
// fixture that gives every test a fresh catalogue.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/zimble.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "registry/builtin/basic_zimbles_factory.h"
#include "registry/builtin/binding.h"
#include "registry/factory.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::regtest {

// A module that only carries the identity its catalogue row gives it.
class StandIn : public Zimble {
 public:
  StandIn(std::string typeId, std::string typeName) {
    setTypeId(typeId);
    setTypeName(typeName);
  }
  void process() override {}
  void clearFlags(uint32_t mask) { setFlags(getFlags() & ~mask); }
};

// Binds typeId to StandIn modules with the given type name; the binding
// claims the row's own class and arguments.
inline bool bindStandIn(const std::string& typeId, const std::string& typeName,
                        bool offlineCapable = true) {
  std::vector<BuiltinRowBinding> rows;
  for (const auto& row : BuiltinBindings::instance().unboundRows()) {
    if (row.typeId == typeId) rows.push_back(row);
  }
  if (rows.empty()) return false;
  class Maker : public Generator {
   public:
    Maker(BuiltinRowBinding row, std::string name, bool offline)
        : row_(std::move(row)), name_(std::move(name)), offline_(offline) {}
    Zimble* create() const override {
      auto* module = new StandIn(row_.typeId, name_);
      if (!offline_) module->clearFlags(kFlagOffline);
      return module;
    }
    std::string className() const override { return row_.className; }
    GeneratorArgs arguments() const override { return row_.args; }

   private:
    BuiltinRowBinding row_;
    std::string name_;
    bool offline_;
  };
  BuiltinRowBinding row = rows.front();
  return BuiltinBindings::instance().bind(
      typeId, row.className, row.args, [row, typeName, offlineCapable] {
        return std::unique_ptr<Generator>(new Maker(row, typeName, offlineCapable));
      });
}

// A factory whose records and modules the test decides.
class StubFactory : public ZimbleFactory {
 public:
  explicit StubFactory(std::vector<ZimbleInfo> records = {}) : records(std::move(records)) {}
  void getInfos(std::vector<ZimbleInfo>& out) override { out = records; }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    ++created[typeId];
    auto* module = new StandIn(typeId, "Stub " + typeId);
    module->setContext(context);
    return module;
  }
  void scan() override {
    ++scans;
    if (!afterScan.empty()) records = afterScan;
  }
  bool rescan() override {
    ++rescans;
    if (!afterScan.empty()) records = afterScan;
    return true;
  }
  void clear() override { records.clear(); }

  std::vector<ZimbleInfo> records;
  std::vector<ZimbleInfo> afterScan;
  std::map<std::string, int> created;
  int scans = 0;
  int rescans = 0;
};

// Records every notification of the catalogue.
class RecordingListener : public FactoryListener {
 public:
  void entriesAdded(const std::vector<ZimbleInfo>& records) override {
    for (const auto& r : records) calls.push_back("+" + r.typeId);
    batches.push_back(records.size());
  }
  void entriesRemoved(const std::vector<ZimbleInfo>& records) override {
    for (const auto& r : records) calls.push_back("-" + r.typeId);
    batches.push_back(records.size());
  }
  void moduleCreated(const std::string& typeId) override { created.push_back(typeId); }

  std::vector<std::string> calls;
  std::vector<size_t> batches;
  std::vector<std::string> created;
};

// Fresh bindings, environment and catalogue for each test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    korvane::testing::useTemporarySettings();
    reset();
  }
  void TearDown() override { reset(); }

  void reset() {
    ZimbleFactoryBrowserDataSource::destroy();
    Factory::destroy();
    BuiltinBindings::instance().clear();
    Factory::setEnvironment({});
  }

  // Stubs handed to the catalogue at construction, by slot; the catalogue
  // deletes them.
  StubFactory* provide(FactorySlot slot, std::vector<ZimbleInfo> records) {
    auto* stub = new StubFactory(std::move(records));
    provided_[slot] = stub;
    FactoryEnvironment env = Factory::environment();
    auto table = provided_;
    env.provideFactory = [table](FactorySlot s) {
      auto it = table.find(s);
      return ProvidedFactory{it == table.end() ? nullptr : it->second, nullptr};
    };
    Factory::setEnvironment(env);
    return stub;
  }

  korvane::testing::RecordingContext context;

 private:
  std::map<FactorySlot, ZimbleFactory*> provided_;
};

inline ZimbleInfo record(const std::string& typeId, const std::string& name,
                         const std::string& path, const std::string& fourth = {}) {
  return ZimbleInfo(typeId, name, path, fourth, 0);
}

}  // namespace korvane::regtest
