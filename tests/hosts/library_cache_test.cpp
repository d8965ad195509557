#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "hosts/vst2/vst2_abi.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "platform/library_loader.h"
#include "tests/support/test_env.h"

namespace {

const std::string kGain = std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/gain.so";

TEST(PluginLibraryCache, SharesOneHandlePerPathAndUnloadsAtTheLastRelease) {
  korvane::PluginLibraryCache cache;
  void* first = cache.load(kGain);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.load(kGain), first);
  EXPECT_EQ(cache.referenceCount(kGain), 2);
  EXPECT_NE(platform::findLibrarySymbol(first, vst2::kEntryName), nullptr);
  cache.release(kGain);
  EXPECT_EQ(cache.referenceCount(kGain), 1);
  EXPECT_EQ(cache.handle(kGain), first);
  cache.release(kGain);
  EXPECT_EQ(cache.referenceCount(kGain), 0);
  EXPECT_EQ(cache.handle(kGain), nullptr);
  cache.release(kGain);  // unknown path: nothing
}

TEST(PluginLibraryCache, FailedLoadKeepsANullHandleWithoutRetryingAndLogsTheLoaderText) {
  korvane::PluginLibraryCache cache;
  const std::string missing = std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/missing.so";
  std::string text;
  {
    testenv::CapturedLog log;
    EXPECT_EQ(cache.load(missing), nullptr);
    EXPECT_EQ(cache.load(missing), nullptr);
    text = log.text();
  }
  EXPECT_EQ(cache.referenceCount(missing), 2);
  const std::string line = "LoadLibrary failed for " + missing + " with " + missing +
                           ": cannot open shared object file";
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line), text.rfind(line)) << "a second load must not try again";
  cache.release(missing);
  cache.release(missing);
  EXPECT_EQ(cache.referenceCount(missing), 0);
}

TEST(PluginLibraryCache, HooksRunAfterOpeningAndBeforeClosingAndARefusingHookFailsTheLoad) {
  int opened = 0;
  int closed = 0;
  bool accept = true;
  korvane::PluginLibraryHooks hooks;
  hooks.afterOpen = [&](void* handle, const std::string&) {
    ++opened;
    return accept && handle != nullptr;
  };
  hooks.beforeClose = [&](void*, const std::string&) { ++closed; };
  korvane::PluginLibraryCache cache(hooks);
  ASSERT_NE(cache.load(kGain), nullptr);
  cache.load(kGain);
  cache.release(kGain);
  cache.release(kGain);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  accept = false;
  EXPECT_EQ(cache.load(kGain), nullptr);
  cache.release(kGain);
  EXPECT_EQ(closed, 1);  // a refused library is closed without the exit hook
}

// A plug-in's view that loads a library of its own and unloads it on closing: the library stays
// loaded; one loaded before the view opened unloads as before.
TEST(ViewLibraries, KeepLoadedWhatAppearedSinceTheViewOpenedAndNothingOlder) {
  const std::string older = std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/no_entry.so";
  const std::string own = std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/faulty/wrong_magic.so";
  const auto loaded = [](const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  };
  // Both unload when closed, as libraries without unique symbols do.
  for (const std::string& path : {older, own}) {
    ASSERT_TRUE(platform::closeLibrary(platform::openLibrary(path).handle));
    ASSERT_FALSE(loaded(path)) << path;
  }
  platform::ViewLibraries view;
  void* before = platform::openLibrary(older).handle;
  ASSERT_NE(before, nullptr);
  view.keepLoaded();  // not opened yet: nothing
  view.opening();
  void* during = platform::openLibrary(own).handle;
  ASSERT_NE(during, nullptr);
  view.keepLoaded();
  EXPECT_TRUE(platform::closeLibrary(during));
  EXPECT_TRUE(platform::closeLibrary(before));
  EXPECT_TRUE(loaded(own));
  EXPECT_FALSE(loaded(older));
}

TEST(VSTDLLCache, IsOneProcessWideCache) {
  EXPECT_EQ(korvane::VSTDLLCache::instance(), korvane::VSTDLLCache::instance());
  korvane::VSTDLLCache::destroy();
}

}  // namespace
