// The OSC client's servers and exports: the stored list, ids, refusals, and the board files'
// OSCServer and OSCExport entries over the client and the kept servers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/osc/osc_client_support.h"
#include "tests/support/log_lines.h"

namespace korvane::osctest {
namespace {

std::string storedServers() {
  std::string text = "unset";
  readRegistryString(settingsRoot, OSC_servers, text);
  return text;
}

class OSCClientServers : public OSCClientTest {};

TEST_F(OSCClientServers, StoredListRoundTripsAndIdsAreNeverReused) {
  // id 0 is accepted; a record with an empty name is skipped and the next is still read; a
  // later record with the same id replaces the earlier one; a cut-off record is ignored.
  writeRegistryString(settingsRoot, OSC_servers,
                      "0;Zero;127.0.0.1;9000;4;;127.0.0.1;9001;2;Desk;127.0.0.1;8000;"
                      "2;Lights;localhost;9002;7;Half;127.0.0.1");
  OSCClient& client = startClient(false, false, false);
  std::vector<int32_t> ids;
  client.getServerIds(ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
  std::string name, host;
  uint32_t port = 0;
  ASSERT_TRUE(client.getServer(2, name, host, port));
  EXPECT_EQ(name + " " + host + " " + std::to_string(port), "Lights localhost 9002");
  EXPECT_FALSE(client.getServer(4, name, host, port));

  // The highest id seen is 4 (the skipped record's id does not count: it was refused), so the
  // next is 3; removing the highest and adding again never gives a removed id back.
  int32_t id = -1;
  ASSERT_TRUE(client.addServer("New", "127.0.0.1", 7000, id));
  EXPECT_EQ(id, 3);
  ASSERT_TRUE(client.removeServer(3));
  ASSERT_TRUE(client.addServer("Again", "127.0.0.1", 7001, id));
  EXPECT_EQ(id, 4);
  EXPECT_EQ(storedServers(), "0;Zero;127.0.0.1;9000;2;Lights;localhost;9002;4;Again;127.0.0.1;7001;");
  ASSERT_TRUE(client.editServer(0, "Zero2", "127.0.0.1", 9100));
  EXPECT_FALSE(client.editServer(99, "X", "127.0.0.1", 1));

  // What was stored reads back as it was.
  const std::string saved = storedServers();
  OSCClient::destroy();
  OSCClient& again = startClient(false, false, false);
  ids.clear();
  again.getServerIds(ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 4}));
  ASSERT_TRUE(again.getServer(0, name, host, port));
  EXPECT_EQ(name + " " + std::to_string(port), "Zero2 9100");
  EXPECT_EQ(storedServers(), saved);
}

TEST_F(OSCClientServers, RefusedNamesHostsPortsAndHostsThatDoNotResolve) {
  OSCClient& client = startClient(false, false, false);
  int32_t id = -1;
  ASSERT_TRUE(client.addServer("Desk", "127.0.0.1", 8000, id));
  struct Case {
    std::string name, host;
    uint32_t port;
    std::string error;
  } cases[] = {
      {"De;sk", "127.0.0.1", 8000, "';' refused"},
      {"Desk", "127.0.0.1;9", 8000, "';' refused"},
      {"Desk", "127.0.0.1", 0, "port 0 of 127.0.0.1 refused"},
      {"Desk", "127.0.0.1", 70000, "port 70000 of 127.0.0.1 refused"},
      {"Desk", "no-such-host.invalid", 8000, "Couldn't decipher host name no-such-host.invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.host + " " + std::to_string(c.port));
    testenv::CapturedLog log;
    int32_t newId = -7;
    EXPECT_FALSE(client.addServer(c.name, c.host, c.port, newId));
    EXPECT_EQ(newId, -7);
    EXPECT_FALSE(client.editServer(id, c.name, c.host, c.port));
    EXPECT_NE(log.text().find(c.error), std::string::npos) << log.text();
  }
  std::string name, host;
  uint32_t port = 0;
  ASSERT_TRUE(client.getServer(id, name, host, port));
  EXPECT_EQ(name + " " + host + " " + std::to_string(port), "Desk 127.0.0.1 8000");
  std::vector<int32_t> ids;
  client.getServerIds(ids);
  EXPECT_EQ(ids.size(), 1u);
  OSCClient::destroy();

  // At load: ports outside 1..65535 are skipped (never cut to their low 16 bits).
  writeRegistryString(settingsRoot, OSC_servers,
                      "1;Big;127.0.0.1;70000;2;Zero;127.0.0.1;0;3;Fine;127.0.0.1;4464;");
  testenv::CapturedLog log;
  OSCClient& loaded = startClient(false, false, false);
  ids.clear();
  loaded.getServerIds(ids);
  EXPECT_EQ(ids, std::vector<int32_t>{3});
  EXPECT_NE(log.text().find("stored server \"Big\" skipped: port 70000"), std::string::npos);
}

TEST_F(OSCClientServers, ExportsFollowTheirServer) {
  OSCClient& client = startClient(false, false, false);
  int32_t a = -1, b = -1;
  ASSERT_TRUE(client.addServer("A", "127.0.0.1", 8000, a));
  ASSERT_TRUE(client.addServer("B", "127.0.0.1", 8001, b));
  EXPECT_FALSE(client.addExport("m1", 99));
  ASSERT_TRUE(client.addExport("m2", a));
  ASSERT_TRUE(client.addExport("m1", a));
  EXPECT_FALSE(client.addExport("m1", a));
  ASSERT_TRUE(client.addExport("m1", b));
  std::vector<std::string> uids;
  client.getExportsOfServer(uids, a);
  EXPECT_EQ(uids, (std::vector<std::string>{"m1", "m2"}));
  // True when the module has exports, also when none goes to that server.
  EXPECT_TRUE(client.removeExport("m2", b));
  EXPECT_FALSE(client.removeExport("m3", a));
  EXPECT_TRUE(client.hasExport("m2", a));
  ASSERT_TRUE(client.removeServer(a));
  EXPECT_FALSE(client.hasExport("m1", a));
  EXPECT_TRUE(client.hasExport("m1", b));
}

// ---- board files ----

class OSCClientBoard : public OSCClientTest {};

TEST_F(OSCClientBoard, EntryNamingAConfiguredServerSendsThereAndOneNamingNoneIsKeptUnchanged) {
  UdpListener desk;
  UdpListener strangerPort;
  ASSERT_NE(strangerPort.port(), 0);
  writeRegistryString(settingsRoot, OSC_servers,
                      "1;Desk;127.0.0.1;" + std::to_string(desk.port()) + ";");
  startClient();
  // A board saved elsewhere: its Desk has another address, its Stranger is unknown here.
  filetest::Knob& a = knob(*root, "A");
  filetest::Knob& b = knob(*root, "B");
  KeptOSCServers::instance().clear();
  std::string text = saveText(root);
  const std::string stranger = "\t<OSCServer name=\"Stranger\" ipAddress=\"127.0.0.1\" portNumber=\"" +
                               std::to_string(strangerPort.port()) + "\">\r\n\t\t<OSCExport zimbleID=\"" +
                               b.getUID() + "\"/>\r\n\t</OSCServer>\r\n";
  const std::string deskEntry = "\t<OSCServer name=\"Desk\" ipAddress=\"10.255.255.1\" portNumber=\"9\">\r\n"
                                "\t\t<OSCExport zimbleID=\"" + a.getUID() + "\"/>\r\n\t</OSCServer>\r\n";
  const size_t end = text.find("</BoardLayout>");
  ASSERT_NE(end, std::string::npos);
  text.insert(end, stranger + deskEntry);
  const std::string uidA = a.getUID(), uidB = b.getUID();
  delete root->removeZimble(uidA, false, false, false);
  delete root->removeZimble(uidB, false, false, false);

  testenv::CapturedLog log;
  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  filetest::Knob* loadedA = nullptr;
  filetest::Knob* loadedB = nullptr;
  for (const auto& [uid, m] : board->getChildren()) {
    if (m->getName() == "A") loadedA = dynamic_cast<filetest::Knob*>(m);
    if (m->getName() == "B") loadedB = dynamic_cast<filetest::Knob*>(m);
  }
  ASSERT_NE(loadedA, nullptr);
  ASSERT_NE(loadedB, nullptr);
  EXPECT_TRUE(OSCClient::instance()->hasExport(loadedA->getUID(), 1));
  change(loadedA->level, 4.0);
  change(loadedB->level, 4.0);
  const auto messages = readWithLiblo(desk.receive());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].path, "/A/Level");
  EXPECT_EQ(messages[0].floats, std::vector<float>{4.0f});
  EXPECT_TRUE(desk.receive(200).empty());
  EXPECT_TRUE(strangerPort.receive(200).empty());
  // One information line for the kept entry.
  int keptLines = 0;
  for (const auto& line : testenv::parseLogLines(log.text())) {
    if (line.text.find("\"Stranger\"") != std::string::npos) {
      EXPECT_EQ(line.kind, 'I');
      ++keptLines;
    }
  }
  EXPECT_EQ(keptLines, 1);

  // Saved again: the kept entry as it was read, the Desk entry with the configured server.
  const std::string saved = saveText(board);
  EXPECT_NE(saved.find(stranger), std::string::npos) << saved;
  EXPECT_NE(saved.find("<OSCServer name=\"Desk\" ipAddress=\"127.0.0.1\" portNumber=\"" +
                       std::to_string(desk.port()) + "\">"),
            std::string::npos)
      << saved;
}

}  // namespace
}  // namespace korvane::osctest

namespace korvane::osctest {
namespace {

// A module removed from the board takes its exports along: nothing more of it is sent, the
// others' exports stay. A deleted group's members go the same way, and the client no longer
// listens to the group (its teardown after the group is gone touches nothing).
TEST_F(OSCClientBoard, ModulesRemovedFromTheBoardAreNoLongerSent) {
  UdpListener desk;
  OSCClient& client = startClient();
  int32_t id = -1;
  ASSERT_TRUE(client.addServer("Desk", "127.0.0.1", desk.port(), id));
  Sender& kept = sender(*root, "Kept");
  Sender& leaving = sender(*root, "Leaving");
  ZimbleGroup& group = subgroup(*root, "Inner");
  Sender& inner = sender(group, "Member");
  for (Zimble* m : std::initializer_list<Zimble*>{&kept, &leaving, &inner})
    ASSERT_TRUE(client.addExport(m->getUID(), id));

  const std::string leavingUid = leaving.getUID();
  delete root->removeZimble(leavingUid, true, true, false);
  EXPECT_FALSE(client.hasExport(leavingUid, id));
  const std::string innerUid = inner.getUID();
  const std::string groupUid = group.getUID();
  delete root->removeZimble(groupUid, true, true, false);
  EXPECT_FALSE(client.hasExport(innerUid, id));
  ASSERT_TRUE(client.hasExport(kept.getUID(), id));

  change(kept.x, 2.0);
  std::vector<std::string> paths;
  for (const auto& datagram : desk.receiveAll(1))
    for (const LoMessage& m : readWithLiblo(datagram)) paths.push_back(m.path);
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) EXPECT_EQ(path.rfind("/Kept/", 0), 0u) << path;
}

}  // namespace
}  // namespace korvane::osctest
