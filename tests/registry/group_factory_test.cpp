// The group factory on temporary folders: its two caches across starts, files touched, deleted
// and added, a damaged cache, a comma in a path, and the names of the groups it creates.

#include "registry/group_factory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalog_support.h"
#include "engine/zimble_group.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using cattest::readText;
using cattest::writeGroupFile;
using cattest::writeText;

class GroupFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = dir / "base";
    user = dir / "user";
    cache = dir / "cache";
    for (const std::string& d : {base + "/groups", user + "/groups/sub", cache}) {
      fs::create_directories(d);
    }
    GroupFactoryEnvironment env;
    env.baseFolder = base;
    env.userFolder = user;
    env.cacheFolder = cache;
    env.showProgressDialogs = [] { return false; };
    env.loadGroup = [this](const std::string& path, ZimbleContext*, std::vector<Zimble*>&) {
      loads.push_back(path);
      auto* group = new ZimbleGroup(nullptr);
      group->setName(groupName);
      return ZimbleGroupPtr(group);
    };
    GroupFactory::setEnvironment(env);
    GroupFactory::destroy();
  }
  void TearDown() override {
    GroupFactory::destroy();
    GroupFactory::setEnvironment({});
  }
  GroupFactory* start() {
    GroupFactory::destroy();
    return GroupFactory::instance();
  }
  std::vector<std::string> names(GroupFactory* factory) {
    std::vector<std::string> out;
    for (const CatalogEntry& e : factory->getCatalogEntries()) out.push_back(e.name);
    return out;
  }
  std::vector<std::string> kindIds(GroupFactory* factory) {
    std::vector<ZimbleInfo> infos;
    factory->getInfos(infos);
    std::vector<std::string> out;
    for (const ZimbleInfo& info : infos) out.push_back(info.typeId);
    return out;
  }
  // Sets both caches' times an hour back, so any rewrite shows.
  void ageCaches(GroupFactory* factory) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(factory->groupsCacheFile(), old);
    fs::last_write_time(factory->fileListCacheFile(), old);
    agedTime = old;
  }
  bool cachesUntouched(GroupFactory* factory) {
    return fs::last_write_time(factory->groupsCacheFile()) == agedTime &&
           fs::last_write_time(factory->fileListCacheFile()) == agedTime;
  }

  testenv::TempDir dir;
  std::string base, user, cache;
  std::string groupName = "N";
  std::vector<std::string> loads;
  fs::file_time_type agedTime;
};

TEST_F(GroupFactoryTest, SecondStartReadsTheCachesAndRewritesNothing) {
  writeGroupFile(base + "/groups/a.zgrp", "Alpha", "com.x.alpha", "1.0", "Mine\\tAlpha");
  writeGroupFile(user + "/groups/sub/b.zgrp", "Beta", "com.x.beta");
  writeText(user + "/groups/not a group.zgrp", "<Board/>");
  GroupFactory* factory = start();
  EXPECT_EQ(factory->folders(), (std::vector<std::string>{base + "/groups", user + "/groups"}));
  EXPECT_EQ(factory->groupsCacheFile(), cache + "/groups.cache");
  EXPECT_EQ(names(factory), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_TRUE(cattest::wellFormed(factory->groupsCacheFile()));
  const std::string fileList = readText(factory->fileListCacheFile());
  EXPECT_NE(fileList.find(base + "/groups/a.zgrp,"), std::string::npos);
  EXPECT_NE(fileList.find(user + "/groups/not a group.zgrp,"), std::string::npos);
  std::vector<ZimbleInfo> infos;
  factory->getInfos(infos);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].menuPath, "Mine\tAlpha");  // backslash-t becomes a tab
  EXPECT_EQ(infos[1].menuPath, "Groups\tBeta");
  EXPECT_EQ(infos[0].kind, 1);

  ageCaches(factory);
  factory = start();
  EXPECT_EQ(names(factory), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(kindIds(factory), (std::vector<std::string>{"com.x.alpha", "com.x.beta"}));
  EXPECT_TRUE(cachesUntouched(factory));
}

TEST_F(GroupFactoryTest, TouchedFilesAreReadAgainAndDeletedOnesForgotten) {
  writeGroupFile(base + "/groups/a.zgrp", "Alpha", "com.x.alpha");
  writeGroupFile(base + "/groups/b.zgrp", "Beta", "com.x.beta");
  writeGroupFile(base + "/groups/c.zgrp", "Gamma", "com.x.gamma");
  GroupFactory* factory = start();
  ASSERT_EQ(names(factory), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

  // Same size, new time: read again, its record moves to the end.
  writeGroupFile(base + "/groups/a.zgrp", "Alphb", "com.x.alpha");
  fs::last_write_time(base + "/groups/a.zgrp",
                      fs::file_time_type::clock::now() + std::chrono::hours(2));
  fs::remove(base + "/groups/b.zgrp");
  factory = start();
  EXPECT_EQ(names(factory), (std::vector<std::string>{"Gamma", "Alphb"}));
  EXPECT_EQ(kindIds(factory), (std::vector<std::string>{"com.x.alpha", "com.x.gamma"}));
  const std::string fileList = readText(factory->fileListCacheFile());
  EXPECT_EQ(fileList.find("b.zgrp"), std::string::npos);
  EXPECT_EQ(readText(factory->groupsCacheFile()).find("Beta"), std::string::npos);
  EXPECT_TRUE(cattest::wellFormed(factory->groupsCacheFile()));
}

TEST_F(GroupFactoryTest, DamagedCacheRunsAFullScan) {
  writeGroupFile(base + "/groups/a.zgrp", "Alpha", "com.x.alpha");
  writeGroupFile(user + "/groups/b.zgrp", "Beta", "com.x.beta");
  GroupFactory* factory = start();
  writeText(factory->groupsCacheFile(), "<Catalog><CatalogEntry type=\"com.x.alp");
  cattest::ScriptedCatalogUI ui;
  cattest::InstalledUI installed(&ui);
  testenv::CapturedLog log;
  factory = start();
  EXPECT_EQ(names(factory), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(kindIds(factory).size(), 2u);
  EXPECT_NE(log.text().find("Unable to load groups cache"), std::string::npos);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0].rfind("Unable to load groups cache\n", 0), 0u);
  EXPECT_TRUE(cattest::wellFormed(factory->groupsCacheFile()));
}

TEST_F(GroupFactoryTest, PathWithACommaReadsBackWhole) {
  const std::string odd = user + "/groups/bass, low.zgrp";
  writeGroupFile(odd, "Low", "com.x.low");
  GroupFactory* factory = start();
  ASSERT_EQ(names(factory), std::vector<std::string>{"Low"});
  ageCaches(factory);
  factory = start();
  EXPECT_EQ(names(factory), std::vector<std::string>{"Low"});
  EXPECT_TRUE(cachesUntouched(factory));

  std::string path, size, time;
  ASSERT_TRUE(GroupFactory::parseFileListLine("/g/a,b,c.zgrp,120,1700000000", path, size, time));
  EXPECT_EQ(path, "/g/a,b,c.zgrp");
  EXPECT_EQ(size, "120");
  EXPECT_EQ(time, "1700000000");
  EXPECT_FALSE(GroupFactory::parseFileListLine("/g/a.zgrp,120", path, size, time));
}

TEST_F(GroupFactoryTest, UnwritableCacheIsReported) {
  writeGroupFile(base + "/groups/a.zgrp", "Alpha", "com.x.alpha");
  GroupFactoryEnvironment env = GroupFactory::environment();
  env.cacheFolder = dir / "no such folder";
  GroupFactory::setEnvironment(env);
  cattest::ScriptedCatalogUI ui;
  cattest::InstalledUI installed(&ui);
  testenv::CapturedLog log;
  GroupFactory* factory = start();
  EXPECT_EQ(names(factory), std::vector<std::string>{"Alpha"});
  EXPECT_NE(log.text().find("unable to write groups cache"), std::string::npos);
  EXPECT_FALSE(ui.errors.empty());
}

TEST_F(GroupFactoryTest, CreatedGroupsAreNumberedPerKind) {
  writeGroupFile(base + "/groups/a.zgrp", "Alpha", "com.x.alpha");
  writeGroupFile(base + "/groups/b.zgrp", "Beta", "com.x.beta");
  GroupFactory* factory = start();
  std::vector<std::unique_ptr<Zimble>> made;
  for (const char* id : {"com.x.alpha", "com.x.alpha", "com.x.beta"}) {
    made.emplace_back(factory->newInstance(nullptr, id));
    ASSERT_NE(made.back(), nullptr) << id;
  }
  EXPECT_EQ(made[0]->getName(), "N_0");
  EXPECT_EQ(made[1]->getName(), "N_1");
  EXPECT_EQ(made[2]->getName(), "N_0");
  EXPECT_EQ(made[0]->getTypeId(), "com.x.alpha");
  EXPECT_EQ(made[0]->getTypeName(), "Alpha");
  EXPECT_EQ(factory->newInstance(nullptr, "com.x.unknown"), nullptr);
  // A failed attempt uses up its number too; a nameless group takes the kind's name.
  fs::remove(base + "/groups/b.zgrp");
  testenv::CapturedLog log;
  EXPECT_EQ(factory->newInstance(nullptr, "com.x.beta"), nullptr);
  EXPECT_NE(log.text().find("GroupFactory - file doesn't exist or can't be accessed : "),
            std::string::npos);
  writeGroupFile(base + "/groups/b.zgrp", "Beta", "com.x.beta");
  groupName.clear();
  made.emplace_back(factory->newInstance(nullptr, "com.x.beta"));
  ASSERT_NE(made.back(), nullptr);
  EXPECT_EQ(made.back()->getName(), "Beta_2");
}

TEST_F(GroupFactoryTest, AddedFileReplacesItsTypeAndRemovalForgetsIt) {
  writeGroupFile(base + "/groups/a.zgrp", "Alpha", "com.x.alpha");
  GroupFactory* factory = start();
  const std::string saved = user + "/groups/a2.zgrp";
  writeGroupFile(saved, "Alpha Two", "com.x.alpha", "2.0");
  CatalogEntry out;
  factory->addGroupFile(saved, out);
  EXPECT_EQ(out.name, "Alpha Two");
  EXPECT_EQ(names(factory), std::vector<std::string>{"Alpha Two"});
  EXPECT_NE(readText(factory->fileListCacheFile()).find(saved + ","), std::string::npos);
  EXPECT_NE(readText(factory->groupsCacheFile()).find("Alpha Two"), std::string::npos);

  CatalogEntry untouched("keep", "", "", "", "", "", "", 0, 0, 0, 0);
  writeText(user + "/groups/junk.zgrp", "nothing");
  factory->addGroupFile(user + "/groups/junk.zgrp", untouched);
  EXPECT_EQ(untouched.name, "keep");

  factory->removeGroupFile(factory->getCatalogEntries()[0].url);
  EXPECT_TRUE(factory->getCatalogEntries().empty());
  EXPECT_EQ(readText(factory->fileListCacheFile()).find(saved), std::string::npos);
  EXPECT_TRUE(cattest::wellFormed(factory->groupsCacheFile()));
}

}  // namespace
}  // namespace korvane
