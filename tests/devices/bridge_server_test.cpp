// The program's end of the bridge against a client that does what the device library does:
// objects of this user only, one block per message pair, a peer of another user refused, a
// longer message or a vanished client ending the thread, and a silent client released by the
// socket's shutdown.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devices/bridge_server.h"
#include "platform/thread.h"
#include "tests/devices/bridge_client_stub.h"
#include "tests/support/eventually.h"
#include "tests/support/holding_peer.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

struct Served {
  std::atomic<int> blocks{0};
  std::atomic<int> gone{0};
  std::atomic<int> nice{999};
  std::atomic<bool> realTime{false};
};

void onBlock(bridge::BridgeSection* section, void* user) {
  auto* served = static_cast<Served*>(user);
  const int n = served->blocks.fetch_add(1) + 1;
  section->midiStreamOutNumEvents = n;
  const platform::ThreadSchedule s = platform::currentThreadSchedule();
  served->nice.store(s.nice);
  served->realTime.store(s.realTime);
}

void onGone(void* user) { static_cast<Served*>(user)->gone.fetch_add(1); }

class BridgeServerTest : public ::testing::Test {
 protected:
  void SetUp() override { env.set("XDG_RUNTIME_DIR", dir.str()); }
  void TearDown() override {
    client.close();
    if (server != nullptr) kvn_ah_server_free(server);
  }
  void attach() {
    server = kvn_ah_server_create();
    ASSERT_EQ(kvn_ah_server_attach(server, onBlock, onGone, &served), 0);
    ASSERT_TRUE(client.map());
    ASSERT_TRUE(testenv::eventually([&] { return client.connect(); }));
    ASSERT_TRUE(testenv::eventually([&] { return server->pipeConnected.load() == 1; }));
  }
  static std::string shmPath(const std::string& name) { return "/dev/shm" + name; }

  testenv::TempDir dir;
  testenv::ScopedEnv env;
  Served served;
  BridgeServer* server = nullptr;
  BridgeClientStub client;
};

TEST_F(BridgeServerTest, EachMessageRunsOneBlockBeforeTheAnswer) {
  attach();
  EXPECT_EQ(bridge::loadShared(client.control()->serverRunning), 1);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(client.exchange());
    EXPECT_EQ(client.section()->midiStreamOutNumEvents, i);
  }
  // Per-user objects closed to others; the socket too.
  struct stat st;
  for (const std::string& name : {bridge::sectionName(::geteuid()), bridge::controlName(::geteuid())}) {
    ASSERT_EQ(::stat(shmPath(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
  ASSERT_EQ(::stat(bridgeSocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The client leaves: the thread ends through its exit steps.
  client.disconnect();
  ASSERT_TRUE(testenv::eventually([&] { return served.gone.load() == 1; }));
  EXPECT_EQ(bridge::loadShared(client.control()->serverRunning), 0);
  EXPECT_EQ(bridge::loadShared(client.control()->connected), 0);
}

TEST_F(BridgeServerTest, ARestartedServerMeetsTheObjectsTheLibraryKept) {
  attach();
  client.section()->audioOutNum = 42;
  client.disconnect();
  ASSERT_TRUE(testenv::eventually([&] { return served.gone.load() == 1; }));
  kvn_ah_server_free(server);
  server = nullptr;
  attach();
  EXPECT_EQ(client.section()->audioOutNum, 42);
  ASSERT_TRUE(client.exchange());
  EXPECT_EQ(served.blocks.load(), 1);
}

TEST_F(BridgeServerTest, ObjectsNotOfThisUserWithMode0600AreRefused) {
  const std::string name = bridge::sectionName(::geteuid());
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    off_t size;
  } cases[] = {
      {"another user's", 65534, 0600, off_t(bridge::kSectionSize)},
      {"open to the group", ::geteuid(), 0660, off_t(bridge::kSectionSize)},
      {"open to all", ::geteuid(), 0666, off_t(bridge::kSectionSize)},
      {"of another size", ::geteuid(), 0600, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::shm_unlink(name.c_str());
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ASSERT_EQ(::fchmod(fd, c.mode), 0);
    ASSERT_EQ(::fchown(fd, c.owner, uid_t(-1)), 0);
    ::close(fd);
    testenv::CapturedLog log;
    BridgeServer* refused = kvn_ah_server_create();
    EXPECT_EQ(kvn_ah_server_attach(refused, onBlock, onGone, &served), -1);
    kvn_ah_server_free(refused);
    EXPECT_NE(log.text().find("E:"), std::string::npos);
    EXPECT_NE(log.text().find(name), std::string::npos);
  }
  ::shm_unlink(name.c_str());
  EXPECT_EQ(served.blocks.load(), 0);
}

// A second program of the user meets objects a live server holds (the names are per user): it
// says by whom in one line and writes nothing into them, and the live one goes on serving its
// library. Once that program has ended, however it ended, the next server takes them over.
TEST_F(BridgeServerTest, ObjectsALiveServerHoldsAreLeftAloneAndTakenOverOnceItEnded) {
  // The other program: its server attached and serving, until it is killed.
  Served its;
  testenv::HoldingPeer holder([&] {
    return kvn_ah_server_attach(kvn_ah_server_create(), onBlock, onGone, &its) == 0;
  });
  ASSERT_TRUE(holder.holding()) << "the live server did not attach";
  ASSERT_TRUE(client.map());
  // Its server's thread marks it running in the control block once it has started: only
  // then is the block what the second program must leave as it is.
  ASSERT_TRUE(testenv::eventually(
      [&] { return bridge::loadShared(client.control()->serverRunning) == 1; }));
  const std::vector<uint8_t> sectionBefore(
      reinterpret_cast<uint8_t*>(client.section()),
      reinterpret_cast<uint8_t*>(client.section()) + bridge::kSectionSize);
  const std::vector<uint8_t> controlBefore(
      reinterpret_cast<uint8_t*>(client.control()),
      reinterpret_cast<uint8_t*>(client.control()) + bridge::kControlSize);
  {
    testenv::CapturedLog log;
    BridgeServer* second = kvn_ah_server_create();
    EXPECT_EQ(kvn_ah_server_attach(second, onBlock, onGone, &served), -1);
    const std::string refusal =
        "the device bridge is in use by process " + std::to_string(holder.pid());
    EXPECT_EQ(second->refusal, refusal);
    kvn_ah_server_free(second);
    const std::string text = log.text();
    const size_t at = text.find("E:");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(refusal, at), std::string::npos) << text;
    EXPECT_EQ(text.find(refusal, text.find(refusal) + 1), std::string::npos) << "said once";
  }
  EXPECT_TRUE(std::memcmp(sectionBefore.data(), client.section(), bridge::kSectionSize) == 0);
  EXPECT_TRUE(std::memcmp(controlBefore.data(), client.control(), bridge::kControlSize) == 0);
  // The live one still serves: its block runs (it counts its blocks into the section).
  ASSERT_TRUE(testenv::eventually([&] { return client.connect(); }));
  ASSERT_TRUE(client.exchange());
  EXPECT_EQ(client.section()->midiStreamOutNumEvents, 1);
  EXPECT_EQ(served.blocks.load(), 0);
  client.disconnect();

  // The holder ends as a crash ends it: its objects are taken over and served.
  ASSERT_TRUE(holder.end());
  client.close();
  attach();
  ASSERT_TRUE(client.exchange());
  EXPECT_EQ(served.blocks.load(), 1);
  EXPECT_EQ(client.section()->midiStreamOutNumEvents, 1);
}

TEST_F(BridgeServerTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  server = kvn_ah_server_create();
  ASSERT_EQ(kvn_ah_server_attach(server, onBlock, onGone, &served), 0);
  ASSERT_TRUE(testenv::eventually([&] { return ::access(bridgeSocketPath().c_str(), F_OK) == 0; }));
  testenv::CapturedLog log;
  const pid_t child = ::fork();
  if (child == 0) {
    // Another user who may still reach the socket file: the server sees its user id.
    if (::setresuid(65534, 65534, 0) != 0) _exit(3);
    ::setfsuid(0);
    // The socket's file is there from the bind on; it takes connections from the listen on.
    BridgeClientStub other;
    if (!testenv::eventually([&] { return other.connect(); })) _exit(4);
    _exit(other.closedByServer() ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(server->pipeConnected.load(), 0);
  // The user's own library is still served.
  ASSERT_TRUE(client.map());
  ASSERT_TRUE(testenv::eventually([&] { return client.connect(); }));
  ASSERT_TRUE(client.exchange());
  EXPECT_EQ(served.blocks.load(), 1);
  EXPECT_NE(log.text().find("Client Thread refused a peer of user 65534"), std::string::npos);
}

TEST_F(BridgeServerTest, ALongerMessageEndsTheThread) {
  attach();
  testenv::CapturedLog log;
  EXPECT_FALSE(client.exchange(8));
  ASSERT_TRUE(testenv::eventually([&] { return served.gone.load() == 1; }));
  kvn_ah_server_free(server);
  server = nullptr;
  EXPECT_EQ(served.blocks.load(), 0);
  EXPECT_NE(log.text().find("E:"), std::string::npos);
  EXPECT_NE(log.text().find("a message of 8 bytes, not 4"), std::string::npos);
}

TEST_F(BridgeServerTest, AfterDestroyNoFurtherBlockRuns) {
  attach();
  ASSERT_TRUE(client.exchange());
  kvn_ah_server_destroy(server);
  // A thread already waiting in its read answers the next message without running the block;
  // one still on its way back to the read ends at once. Either way the block does not run.
  client.exchange();
  ASSERT_TRUE(testenv::eventually([&] { return served.gone.load() == 1; }));
  EXPECT_EQ(served.blocks.load(), 1);
}

TEST_F(BridgeServerTest, ShutdownReleasesAReadWaitingOnASilentClient) {
  attach();
  ASSERT_TRUE(client.exchange());
  kvn_ah_server_destroy(server);
  kvn_ah_server_shutdown(server);
  ASSERT_TRUE(testenv::eventually([&] { return served.gone.load() == 1; }));
  kvn_ah_server_free(server);
  server = nullptr;
  EXPECT_EQ(served.blocks.load(), 1);
}

TEST_F(BridgeServerTest, TheMixerThreadsSchedulingIsTakenClampedToWhatIsAllowed) {
  attach();
  const int limit = platform::realTimePriorityLimit();
  struct Case {
    int32_t encoded;
    bool realTime;
    int nice;
  } cases[] = {
      {bridge::encodePriority(false, 0, 5), false, 5},
      {bridge::encodePriority(false, 0, 40), false, 19},  // beyond the nice range
      {bridge::encodePriority(true, 10, 0), limit >= 1, limit >= 1 ? 5 : -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    bridge::storeShared(client.control()->clientThreadPriority, c.encoded);
    ASSERT_TRUE(client.exchange());
    EXPECT_EQ(served.realTime.load(), c.realTime);
    if (!c.realTime) { EXPECT_EQ(served.nice.load(), c.nice); }
  }
}

}  // namespace
}  // namespace korvane::testing
