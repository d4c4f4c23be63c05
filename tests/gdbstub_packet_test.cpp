// The debugger stub at the byte level: a client on one end of a socketpair
// sends packets (good, malformed and hostile) to a GdbStub serving a fake
// target on the other end, and checks every byte of the answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "thrice/gdb_stub.h"
#include "thrice/gdb_target.h"

namespace thrice {
namespace {

constexpr std::uint32_t kMemoryBase = 0x100;
constexpr std::uint32_t kMemorySize = 0x100;
constexpr std::uint32_t kPort = 0x1F0;  // inside the memory range, write-only
constexpr auto kTimeout = std::chrono::seconds(10);

// Memory at [kMemoryBase, kMemoryBase + kMemorySize) with a port byte that
// takes no debugger access, every register but the FPU's, one monitor
// command, and resumes that follow a script.
class FakeTarget : public GdbTarget {
 public:
  std::array<std::uint32_t, gdb_reg::kCount> regs{};
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kMemorySize);
  std::vector<std::uint32_t> breakpoints;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> watchpoints;
  std::deque<StopEvent> script;  // then: a step is Stepped, a continue runs on
  std::vector<ResumeKind> resumes;
  std::uint64_t slices = 0;

  FakeTarget() {
    for (int i = 0; i < gdb_reg::kCount; ++i) regs[i] = 0x01010101u * static_cast<std::uint32_t>(i);
    for (std::uint32_t i = 0; i < kMemorySize; ++i) memory[i] = static_cast<std::uint8_t>(i);
  }

  std::optional<std::uint32_t> read_register(int regno) override {
    if (regno < 0 || regno >= gdb_reg::kCount || gdb_reg::is_fpu(regno)) return std::nullopt;
    return regs[regno];
  }
  bool write_register(int regno, std::uint32_t value) override {
    if (regno < 0 || regno >= gdb_reg::kCount || gdb_reg::is_fpu(regno)) return false;
    regs[regno] = value;
    return true;
  }
  bool accessible(std::uint32_t address, std::size_t length) const {
    const std::uint64_t begin = address, end = begin + length;
    return begin >= kMemoryBase && end <= kMemoryBase + kMemorySize && !(begin <= kPort && kPort < end);
  }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    if (!accessible(address, out.size())) return false;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = memory[address - kMemoryBase + i];
    return true;
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
    if (!accessible(address, bytes.size())) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) memory[address - kMemoryBase + i] = bytes[i];
    return true;
  }
  bool set_breakpoint(std::uint32_t address) override {
    breakpoints.push_back(address);
    return true;
  }
  bool clear_breakpoint(std::uint32_t address) override { return std::erase(breakpoints, address) > 0; }
  bool set_watchpoint(std::uint32_t address, std::uint32_t length) override {
    watchpoints.emplace_back(address, length);
    return true;
  }
  bool clear_watchpoint(std::uint32_t address, std::uint32_t length) override {
    return std::erase(watchpoints, std::pair{address, length}) > 0;
  }
  StopEvent resume(ResumeKind kind, std::uint64_t) override {
    resumes.push_back(kind);
    if (!script.empty()) {
      const StopEvent event = script.front();
      script.pop_front();
      return event;
    }
    if (kind == ResumeKind::Step) return StopEvent{StopEvent::Kind::Stepped, 0};
    ++slices;
    return StopEvent{StopEvent::Kind::SliceDone, 0};
  }
  std::vector<MonitorCommand> monitor_commands() const override { return {{"slices", "continue slices run"}}; }
  std::optional<std::string> run_monitor(std::string_view name) override {
    if (name != "slices") return std::nullopt;
    return "slices " + std::to_string(slices) + "\n";
  }
};

std::string framed(std::string_view payload) {
  unsigned sum = 0;
  for (char c : payload) sum += static_cast<std::uint8_t>(c);
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
  return "$" + std::string(payload) + tail;
}

// The debugger's end of the connection, with the stub serving `target` on a
// thread of its own. Target state is inspected after finish(), when that
// thread has ended.
class StubSession {
 public:
  explicit StubSession(FakeTarget& target, GdbStubOptions options = {}) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    client_ = fds[0];
    stub_fd_ = fds[1];
    thread_ = std::thread([this, &target, options] {
      GdbStub stub(stub_fd_, target, options);
      end_ = stub.serve();
      drop_reason_ = stub.drop_reason();
      ended_ = true;
    });
  }
  ~StubSession() {
    close_client();
    if (thread_.joinable()) thread_.join();
    ::close(stub_fd_);
  }

  void send_raw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ASSERT_GT(n, 0) << "send failed";
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The next byte from the stub; nullopt at end of file or after the timeout
  // (which fails the test).
  std::optional<char> read_byte() {
    if (pos_ == buffer_.size()) {
      buffer_.clear();
      pos_ = 0;
      pollfd pfd{client_, POLLIN, 0};
      const int ready = ::poll(&pfd, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count()));
      if (ready <= 0) {
        ADD_FAILURE() << "no answer from the stub";
        return std::nullopt;
      }
      char block[4096];
      const ssize_t n = ::recv(client_, block, sizeof block, 0);
      if (n <= 0) return std::nullopt;
      buffer_.assign(block, static_cast<std::size_t>(n));
    }
    return buffer_[pos_++];
  }

  // Gives back the byte read last.
  void unread() { --pos_; }

  // Reads one reply packet, checks its framing and acknowledges it.
  std::string read_packet() {
    auto c = read_byte();
    if (!c) return "<eof>";
    EXPECT_EQ(*c, '$') << "a reply must start a packet right away";
    std::string payload;
    while ((c = read_byte()) && *c != '#') payload += *c;
    std::string sum;
    for (int i = 0; i < 2; ++i) {
      if ((c = read_byte())) sum += *c;
    }
    EXPECT_EQ(framed(payload), "$" + payload + "#" + sum) << "checksum of " << payload;
    EXPECT_EQ(payload.find('*'), std::string::npos) << "replies never use run-length encoding: " << payload;
    send_raw("+");
    return payload;
  }

  void expect_byte(char expected) {
    const auto c = read_byte();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, expected);
  }

  // Sends a packet, expects its '+' and returns the reply.
  std::string request(std::string_view payload) {
    send_raw(framed(payload));
    expect_byte('+');
    return read_packet();
  }

  // 'k' has no reply.
  void kill() {
    send_raw(framed("k"));
    expect_byte('+');
  }

  // Waits for the stub to end and returns how its session ended.
  SessionEnd finish() {
    if (thread_.joinable()) thread_.join();
    return end_;
  }
  // Once the stub has ended: what a dropped debugger did.
  const std::string& drop_reason() const { return drop_reason_; }
  bool ended() const { return ended_.load(); }
  int client() const { return client_; }

  void close_client() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

 private:
  int client_ = -1;
  int stub_fd_ = -1;
  std::thread thread_;
  SessionEnd end_ = SessionEnd::Disconnected;
  std::string drop_reason_;
  std::atomic<bool> ended_{false};
  std::string buffer_;
  std::size_t pos_ = 0;
};

std::string hex32(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

TEST(GdbStubFraming, RepliesAreFramedWithChecksumAndAcked) {
  FakeTarget target;
  StubSession s(target);
  s.send_raw("$?#3f");
  // The packet is acknowledged, then answered with a framed reply whose
  // checksum is two lower-case hex digits.
  std::string raw;
  for (std::size_t i = 0; i < std::string_view("+$T05thread:01;#07").size(); ++i) {
    const auto c = s.read_byte();
    ASSERT_TRUE(c);
    raw += *c;
  }
  EXPECT_EQ(raw, "+$T05thread:01;#07");
  s.send_raw("+");
  s.kill();
  EXPECT_EQ(s.finish(), SessionEnd::Killed);
}

TEST(GdbStubFraming, MalformedPacketsAreRefusedAndTheSessionGoesOn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bad checksum", "$g#00"},
      {"non-hex checksum", "$g#zz"},
      {"overlong packet", "$" + std::string(5000, 'a') + "#00"},
      {"overlong packet with its true checksum", framed(std::string(5000, 'm'))},
      // The '$' that cuts the checksum short starts the next packet.
      {"checksum cut short by a new packet", "$g#6"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    FakeTarget target;
    StubSession s(target);
    s.send_raw(bytes + framed("?"));
    s.expect_byte('-');
    s.expect_byte('+');
    EXPECT_EQ(s.read_packet(), "T05thread:01;");
    EXPECT_EQ(s.request("qC"), "QC01");
  }
}

TEST(GdbStubFraming, NoiseOutsidePacketsIsIgnored) {
  FakeTarget target;
  StubSession s(target);
  std::string noise;
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    if (c != '$' && c != '-' && c != '\x03' && c != '+') noise += c;
  }
  s.send_raw(noise);
  EXPECT_EQ(s.request("qC"), "QC01");
  // A '$' inside a packet abandons the partial one and starts afresh.
  s.send_raw("$qSupp");
  EXPECT_EQ(s.request("qAttached"), "0");
}

TEST(GdbStubFraming, NackResendsTheLastReply) {
  FakeTarget target;
  StubSession s(target);
  EXPECT_EQ(s.request("qC"), "QC01");
  s.send_raw("-");
  EXPECT_EQ(s.read_packet(), "QC01");
  // A burst of them gets the reply once for each block the stub reads,
  // not once each.
  constexpr int kBurst = 1000;
  s.send_raw(std::string(kBurst, '-') + framed("qAttached"));
  int repeats = 0;
  for (;;) {
    const auto c = s.read_byte();
    ASSERT_TRUE(c);
    if (*c == '+') break;
    s.unread();
    ASSERT_EQ(s.read_packet(), "QC01");
    ++repeats;
  }
  EXPECT_GE(repeats, 1);
  EXPECT_LT(repeats, kBurst / 10);
  EXPECT_EQ(s.read_packet(), "0");
}

TEST(GdbStubFraming, DisconnectMidPacketEndsTheSession) {
  const std::vector<std::string> partials = {"$m10", "$m100,4#", "$m100,4#5", ""};
  for (const std::string& partial : partials) {
    SCOPED_TRACE(partial);
    FakeTarget target;
    StubSession s(target);
    s.send_raw(partial);
    s.close_client();
    EXPECT_EQ(s.finish(), SessionEnd::Disconnected);
  }
}

TEST(GdbStubPackets, UnknownPacketsGetTheEmptyReply) {
  FakeTarget target;
  StubSession s(target);
  for (const char* packet : {"vMustReplyEmpty", "qTStatus", "qSymbol::", "Z1,100,4", "Z3,100,1",
                             "Z4,100,1", "!", "QStartNoAckMode", "bc", "qXfer:libraries:read::0,100", ""}) {
    EXPECT_EQ(s.request(packet), "") << packet;
  }
}

TEST(GdbStubPackets, QueriesAndThreads) {
  FakeTarget target;
  StubSession s(target);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"qSupported:multiprocess+;swbreak+;hwbreak+;xmlRegisters=i386", "PacketSize=1000;qXfer:features:read+"},
      {"qAttached", "0"},
      {"qC", "QC01"},
      {"qfThreadInfo", "m01"},
      {"qsThreadInfo", "l"},
      {"Hg0", "OK"},
      {"Hc-1", "OK"},
      {"Hg1", "OK"},
      {"Hcp1.1", "OK"},
      {"Hg2", "E01"},   // the board has one thread
      {"Hcp2.1", "E01"},
      {"Hx1", "E01"},
      {"Hg", "E01"},
      {"qOffsets", "Text=0;Data=0;Bss=0"},
      {"?", "T05thread:01;"},
  };
  for (const auto& [packet, reply] : cases) EXPECT_EQ(s.request(packet), reply) << packet;
}

TEST(GdbStubPackets, TargetDescriptionReadsInChunks) {
  FakeTarget target;
  StubSession s(target);
  std::string document;
  for (;;) {
    char request[64];
    std::snprintf(request, sizeof request, "qXfer:features:read:target.xml:%zx,100", document.size());
    const std::string reply = s.request(request);
    ASSERT_FALSE(reply.empty());
    ASSERT_TRUE(reply[0] == 'm' || reply[0] == 'l') << reply;
    document += reply.substr(1);
    if (reply[0] == 'l') break;
    ASSERT_LT(document.size(), 100000u);
  }
  EXPECT_NE(document.find("<architecture>mips</architecture>"), std::string::npos);
  for (const char* feature : {"org.gnu.gdb.mips.cpu", "org.gnu.gdb.mips.cp0", "org.gnu.gdb.mips.fpu"}) {
    EXPECT_NE(document.find(std::string("<feature name=\"") + feature + "\">"), std::string::npos) << feature;
  }
  // Numbered in the 'g' packet's order.
  const std::vector<std::pair<std::string, int>> registers = {
      {"r0", 0},      {"r31", 31},       {"status", 32}, {"lo", 33},   {"hi", 34},
      {"badvaddr", 35}, {"cause", 36},   {"pc", 37},     {"f0", 38},   {"f31", 69},
      {"fcsr", 70},   {"fir", 71},       {"epc", 72},    {"prid", 73},
  };
  for (const auto& [name, regnum] : registers) {
    const std::string needle = "name=\"" + name + "\" bitsize=\"32\" regnum=\"" + std::to_string(regnum) + "\"";
    EXPECT_NE(document.find(needle), std::string::npos) << needle;
  }
  std::size_t count = 0;
  for (std::size_t at = 0; (at = document.find("<reg ", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 74u);
  // EPC and PRId sit with the other coprocessor 0 registers.
  const auto cp0 = document.find("org.gnu.gdb.mips.cp0");
  EXPECT_LT(cp0, document.find("name=\"epc\""));
  EXPECT_LT(document.find("name=\"prid\""), document.find("org.gnu.gdb.mips.fpu"));

  EXPECT_EQ(s.request("qXfer:features:read:target.xml:ffff,100"), "l");
  EXPECT_EQ(s.request("qXfer:features:read:other.xml:0,100"), "E0e");
  EXPECT_EQ(s.request("qXfer:features:read:target.xml:zz,100"), "E01");
}

TEST(GdbStubPackets, ReadAndWriteAllRegisters) {
  FakeTarget target;
  StubSession s(target);
  // The FPU the target lacks reads as zeros: gdb cannot print a MIPS FPU
  // register it is told is unavailable.
  std::string expected;
  for (int i = 0; i < gdb_reg::kCount; ++i) {
    expected += gdb_reg::is_fpu(i) ? "00000000" : hex32(0x01010101u * static_cast<std::uint32_t>(i));
  }
  EXPECT_EQ(s.request("g"), expected);

  std::string values;
  for (int i = 0; i < gdb_reg::kFpuFirst; ++i) values += hex32(0xA0000000u + static_cast<std::uint32_t>(i));
  std::string all = values;
  for (int i = 0; i < gdb_reg::kFpuCount; ++i) all += "11111111";  // ignored: there is no FPU
  all += hex32(0xA0000072) + hex32(0xA0000073);
  EXPECT_EQ(s.request("G" + all), "OK");
  EXPECT_EQ(s.request("p25"), hex32(0xA0000025));
  EXPECT_EQ(s.request("p48"), hex32(0xA0000072));  // epc
  EXPECT_EQ(s.request("p26"), "00000000");
  // Only the registers before the FPU: the rest keep their values.
  EXPECT_EQ(s.request("G" + values), "OK");
  EXPECT_EQ(s.request("p49"), hex32(0xA0000073));

  // A G that does not parse changes nothing.
  for (const std::string& bad : {values.substr(8), values + "1234", "x" + values.substr(1), all + "00000000"}) {
    EXPECT_EQ(s.request("G" + bad), "E01");
  }
  EXPECT_EQ(s.request("g").substr(0, values.size()), values);
  // The registers gdb sends back as unavailable keep their values.
  EXPECT_EQ(s.request("G" + std::string(8, 'x') + values.substr(8)), "OK");
  EXPECT_EQ(s.request("p0"), hex32(0xA0000000));
}

TEST(GdbStubPackets, ReadAndWriteOneRegister) {
  FakeTarget target;
  StubSession s(target);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"p4", "04040404"},
      {"p25", "25252525"},                // pc, gdb number 37
      {"P4=deadbeef", "OK"},
      {"p4", "deadbeef"},
      {"P25=00000100", "OK"},
      {"p25", "00000100"},
      {"p26", "00000000"},                // f0: the target has no FPU
      {"p47", "00000000"},                // fir
      {"p48", "48484848"},                // epc
      {"P48=00000140", "OK"},
      {"p48", "00000140"},
      {"p49", "49494949"},                // prid
      {"p4a", "E01"},                     // past the last register
      {"pzz", "E01"},
      {"p", "E01"},
      // The FPU cannot be written; the reply names the register, which
      // gdb's own message does not.
      {"P26=00000000", "E.f0 cannot be written: the board has no FPU"},
      {"P46=00000000", "E.fcsr cannot be written: the board has no FPU"},
      {"P4=1234", "E01"},
      {"P4", "E01"},
      {"P4=0000000g", "E01"},
  };
  for (const auto& [packet, reply] : cases) EXPECT_EQ(s.request(packet), reply) << packet;
}

TEST(GdbStubPackets, MemoryReads) {
  FakeTarget target;
  StubSession s(target);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"m100,4", "00010203"},
      {"m1fc,4", "fcfdfeff"},
      {"m104,0", ""},
      {"m1fe,4", "feff"},        // the readable bytes before the hole
      {"m1ec,8", "ecedeeef"},    // the bytes before the port
      {"m200,4", "E0e"},         // no memory
      {"m0,4", "E0e"},
      {"m1f0,1", "E0e"},         // the write-only port
      {"mffffffff,4", "E0e"},
      {"m100000000,4", "E0e"},   // beyond 32 bits
      {"m10g,4", "E01"},
      {"m100", "E01"},
      {"m,4", "E01"},
      {"m100,", "E01"},
      {"m11111111111111111,4", "E01"},
  };
  for (const auto& [packet, reply] : cases) EXPECT_EQ(s.request(packet), reply) << packet;
  // A long read is cut to what fits in one reply.
  const std::string whole = s.request("m100,ffffffff");
  EXPECT_EQ(whole.size(), 2u * 0xF0);
}

TEST(GdbStubPackets, MemoryWrites) {
  FakeTarget target;
  {
    StubSession s(target);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"M100,4:cafef00d", "OK"},
        {"m100,4", "cafef00d"},
        {"M1ee,4:11223344", "E0e"},  // covers the port: nothing is written
        {"m1ee,2", "eeef"},
        {"M200,1:00", "E0e"},
        {"M100,4:cafe", "E01"},      // fewer bytes than announced
        {"M100,2:cafef00d", "E01"},
        {"M100,2:zzzz", "E01"},
        {"M100,2", "E01"},
        {"M104,0:", "OK"},
        {"X104,0:", "OK"},           // gdb's probe for X
        // '#', '$', '}' and '*' arrive escaped as '}' and the byte xor 0x20.
        {"X108,5:a}\x03}\x04}]}\x0a", "OK"},
        {"m108,5", "612324" "7d2a"},
        {"X108,2:ab}", "E01"},       // a lone escape at the end
        {"X108,3:ab", "E01"},
        {"X1f0,1:a", "E0e"},         // the port takes no debugger write
    };
    for (const auto& [packet, reply] : cases) EXPECT_EQ(s.request(packet), reply) << packet;
  }
  EXPECT_EQ(target.memory[kPort - kMemoryBase], static_cast<std::uint8_t>(kPort - kMemoryBase));
}

TEST(GdbStubPackets, BreakpointsAndWatchpointsGoToTheTarget) {
  FakeTarget target;
  {
    StubSession s(target);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Z0,140,4", "OK"},       {"Z0,200,4", "OK"},     {"z0,200,4", "OK"},
        {"Z2,1f0,1", "OK"},       {"Z2,104,4", "OK"},     {"z2,104,4", "OK"},
        {"Z0,140", "E01"},        {"Z2,104,0", "E01"},    {"Zq,104,4", "E01"},
        {"Z0,140,4;X2,0", "OK"},  // a condition list is left to gdb
        {"Z0,142,4", "E16"},      // off a word boundary: it could never be hit
        {"Z0,141,2", "E16"},
        {"z0,999,4", "E0e"},      // not set
        {"Z2,ffffffff,2", "E01"}, // past the end of the address space
    };
    for (const auto& [packet, reply] : cases) EXPECT_EQ(s.request(packet), reply) << packet;
    s.kill();
  }
  EXPECT_EQ(target.breakpoints, (std::vector<std::uint32_t>{0x140, 0x140}));
  EXPECT_EQ(target.watchpoints, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x1F0, 1}}));
}

TEST(GdbStubPackets, WatchedRangesMustFitTheAddressSpace) {
  FakeTarget target;
  {
    StubSession s(target);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Z2,0,100000000", "E01"},      // 2^32 bytes: no 32-bit length holds it
        {"z2,0,100000000", "E01"},
        {"Z2,0,10000000000000000", "E01"},
        {"Z2,2,ffffffff", "E01"},       // runs past the last address
        {"Z2,ffffffff,2", "E01"},
        {"Z2,0,ffffffff", "OK"},        // everything but the last byte
        {"Z2,1,ffffffff", "OK"},        // everything but the first
        {"Z2,ffffffff,1", "OK"},        // the last byte alone
    };
    for (const auto& [packet, reply] : cases) EXPECT_EQ(s.request(packet), reply) << packet;
    s.kill();
  }
  EXPECT_EQ(target.watchpoints, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                    {0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}, {0xFFFFFFFF, 1}}));
}

TEST(GdbStubPackets, BreakpointsAndWatchpointsAreBounded) {
  struct Case {
    std::string name;
    std::size_t limit;
    std::string insert, remove;  // printf formats of one address
  };
  const std::vector<Case> cases = {
      {"breakpoints", kMaxBreakpoints, "Z0,%x,4", "z0,%x,4"},
      {"watchpoints", kMaxWatchpoints, "Z2,%x,1", "z2,%x,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTarget target;
    StubSession s(target);
    auto packet = [](const std::string& format, std::size_t address) {
      char text[32];
      std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned>(address));
      return std::string(text);
    };
    for (std::size_t i = 0; i < c.limit; ++i) ASSERT_EQ(s.request(packet(c.insert, 0x1000 + 4 * i)), "OK") << i;
    EXPECT_EQ(s.request(packet(c.insert, 0x9000)), "E1c");  // full: an error, so gdb does not patch memory
    EXPECT_EQ(s.request(packet(c.remove, 0x1000)), "OK");
    EXPECT_EQ(s.request(packet(c.insert, 0x9000)), "OK");
    EXPECT_EQ(s.request(packet(c.insert, 0x9004)), "E1c");
    EXPECT_EQ(s.request(packet(c.remove, 0x9004)), "E0e");  // never set
    s.kill();
    EXPECT_EQ(s.finish(), SessionEnd::Killed);
    EXPECT_EQ(target.breakpoints.size() + target.watchpoints.size(), c.limit);
  }
  // A second insertion at a breakpoint's address takes no room.
  FakeTarget target;
  StubSession s(target);
  for (std::size_t i = 0; i < kMaxBreakpoints; ++i) ASSERT_EQ(s.request("Z0,140,4"), "OK") << i;
  EXPECT_EQ(s.request("Z0,144,4"), "OK");
}

TEST(GdbStubPackets, MonitorCommands) {
  FakeTarget target;
  StubSession s(target);
  auto hex = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", static_cast<std::uint8_t>(c));
      out += digits;
    }
    return out;
  };
  const std::string help = hex("monitor commands:\n  help    this list\n  slices  continue slices run\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"qRcmd," + hex("help"), help},
      {"qRcmd,", help},
      {"qRcmd," + hex("  help "), help},
      {"qRcmd," + hex("slices"), hex("slices 0\n")},
      {"qRcmd," + hex("reset"), hex("unknown monitor command 'reset'; 'monitor help' lists them\n")},
      {"qRcmd,zz", "E01"},
      {"qRcmd,686", "E01"},
  };
  for (const auto& [packet, reply] : cases) EXPECT_EQ(s.request(packet), reply) << packet;
}

TEST(GdbStubRun, StopRepliesFollowTheTarget) {
  struct Case {
    std::string name;
    std::vector<std::string> setup;
    StopEvent event;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"breakpoint", {}, {StopEvent::Kind::Breakpoint, 0x140}, "T05thread:01;"},
      {"watchpoint in memory", {"Z2,104,4"}, {StopEvent::Kind::Watchpoint, 0x106}, "T05watch:106;thread:01;"},
      // This target cannot read its port, so gdb would resume silently
      // after a watch report: the stub stops it with a plain trap.
      {"watchpoint on a port", {"Z2,1f0,1"}, {StopEvent::Kind::Watchpoint, 0x1F0}, "T05thread:01;"},
      {"watchpoint over a port", {"Z2,1ec,8"}, {StopEvent::Kind::Watchpoint, 0x1EC}, "T05thread:01;"},
      {"end of the run", {}, {StopEvent::Kind::Ended, 0}, "W00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTarget target;
    target.script.push_back({StopEvent::Kind::SliceDone, 0});
    target.script.push_back(c.event);
    StubSession s(target);
    for (const std::string& packet : c.setup) EXPECT_EQ(s.request(packet), "OK");
    EXPECT_EQ(s.request("c"), c.reply);
    if (c.event.kind == StopEvent::Kind::Ended) {
      EXPECT_EQ(s.finish(), SessionEnd::TargetEnded);
      continue;
    }
    // '?' repeats the last stop.
    EXPECT_EQ(s.request("?"), c.reply);
    s.kill();
    EXPECT_EQ(s.finish(), SessionEnd::Killed);
    EXPECT_EQ(target.resumes, (std::vector<ResumeKind>{ResumeKind::Continue, ResumeKind::Continue}));
  }
}

TEST(GdbStubRun, StepAndContinueFromAnAddress) {
  FakeTarget target;
  target.script = {{StopEvent::Kind::Stepped, 0}, {StopEvent::Kind::Stepped, 0}, {StopEvent::Kind::Breakpoint, 0}};
  {
    StubSession s(target);
    EXPECT_EQ(s.request("s"), "T05thread:01;");
    EXPECT_EQ(s.request("s120"), "T05thread:01;");
    EXPECT_EQ(s.request("p25"), "00000120");
    EXPECT_EQ(s.request("c130"), "T05thread:01;");
    EXPECT_EQ(s.request("p25"), "00000130");
    EXPECT_EQ(s.request("cxyz"), "E01");
    EXPECT_EQ(s.request("D"), "OK");
  }
  EXPECT_EQ(target.resumes, (std::vector<ResumeKind>{ResumeKind::Step, ResumeKind::Step, ResumeKind::Continue}));
}

// gdb resumes with vCont: the first action applies to the board's one
// thread, whatever thread it names.
TEST(GdbStubRun, VContActionsChooseTheResume) {
  struct Case {
    std::string packet;
    std::optional<ResumeKind> kind;  // nullopt: refused, nothing resumed
  };
  const std::vector<Case> cases = {
      {"vCont;c", ResumeKind::Continue},     {"vCont;C05", ResumeKind::Continue},
      {"vCont;c:1", ResumeKind::Continue},   {"vCont;c:p1.1;c", ResumeKind::Continue},
      {"vCont;C02:1", ResumeKind::Continue}, {"vCont;s:1", ResumeKind::Step},
      {"vCont;s", ResumeKind::Step},         {"vCont;S05:1;c", ResumeKind::Step},
      {"vCont;", std::nullopt},              {"vCont;t:1", std::nullopt},
      {"vCont;r100,104:1", std::nullopt},    {"vCont;C5", std::nullopt},
      {"vCont;cc", std::nullopt},            {"vCont;Cxy", std::nullopt},
      {"vCont;c:-1", ResumeKind::Continue},  {"vCont;s:0", ResumeKind::Step},
      {"vCont;c:", std::nullopt},            {"vCont;c:2", std::nullopt},
      {"vCont;s:1;c:2", std::nullopt},       {"vCont;c;", std::nullopt},
      {"vCont;c:1x", std::nullopt},          {"vCont;s;t", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packet);
    FakeTarget target;
    target.script = {{StopEvent::Kind::Stepped, 0}};
    StubSession s(target);
    EXPECT_EQ(s.request("vCont?"), "vCont;c;C;s;S");
    EXPECT_EQ(s.request(c.packet), c.kind ? "T05thread:01;" : "E01");
    s.kill();
    EXPECT_EQ(s.finish(), SessionEnd::Killed);
    if (c.kind) {
      EXPECT_EQ(target.resumes, std::vector<ResumeKind>{*c.kind});
    } else {
      EXPECT_TRUE(target.resumes.empty());
    }
  }
}

// vCont's name ends at ';' only: "vCont:s" and "vCont,s" are no resume
// packets, and get the empty reply that says so; nothing runs.
TEST(GdbStubRun, VContSpelledWithAnotherSeparatorIsUnknown) {
  for (const char* packet : {"vCont:s", "vCont,s", "vContc"}) {
    SCOPED_TRACE(packet);
    FakeTarget target;
    target.script = {{StopEvent::Kind::Stepped, 0}};
    StubSession s(target);
    EXPECT_EQ(s.request(packet), "");
    s.kill();
    EXPECT_EQ(s.finish(), SessionEnd::Killed);
    EXPECT_TRUE(target.resumes.empty());
  }
}

TEST(GdbStubRun, InterruptByteStopsAContinue) {
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "in one write with the continue" : "after the continue's ack");
    FakeTarget target;
    StubSession s(target);
    if (together) {
      s.send_raw(framed("c") + "\x03");
      s.expect_byte('+');
    } else {
      s.send_raw(framed("c"));
      s.expect_byte('+');
      s.send_raw("\x03");
    }
    // The fake runs slice after slice until the stub sees the interrupt.
    EXPECT_EQ(s.read_packet(), "T02thread:01;");
    EXPECT_EQ(s.request("?"), "T02thread:01;");
    s.kill();
    EXPECT_EQ(s.finish(), SessionEnd::Killed);
    EXPECT_GE(target.slices, 1u);
  }
}

TEST(GdbStubRun, InterruptWhileStoppedIsIgnored) {
  FakeTarget target;
  target.script.push_back({StopEvent::Kind::Breakpoint, 0});
  StubSession s(target);
  s.send_raw("\x03");
  EXPECT_EQ(s.request("qC"), "QC01");
  EXPECT_EQ(s.request("c"), "T05thread:01;");
}

TEST(GdbStubRun, DisconnectDuringContinueEndsTheSession) {
  FakeTarget target;
  StubSession s(target);
  s.send_raw(framed("c"));
  s.expect_byte('+');
  s.close_client();
  EXPECT_EQ(s.finish(), SessionEnd::Disconnected);
}

TEST(GdbStubRun, KillAndDetachEndTheSession) {
  {
    FakeTarget target;
    StubSession s(target);
    s.send_raw(framed("k"));
    s.expect_byte('+');
    EXPECT_EQ(s.finish(), SessionEnd::Killed);
  }
  for (const char* detach : {"D", "D;1"}) {
    FakeTarget target;
    StubSession s(target);
    EXPECT_EQ(s.request(detach), "OK");
    EXPECT_EQ(s.finish(), SessionEnd::Detached);
  }
}

TEST(GdbStubRun, StopFlagEndsAWaitingSession) {
  FakeTarget target;
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::atomic<bool> stop{true};
  GdbStubOptions options;
  options.stop = &stop;
  GdbStub stub(fds[1], target, options);
  EXPECT_EQ(stub.serve(), SessionEnd::Cancelled);
  ::close(fds[0]);
  ::close(fds[1]);
}

// Sends `bytes` again and again until the stub ends, reading nothing, or
// with `drain` everything the stub sends; the sends never block, so the
// test thread stays free.
void flood(StubSession& s, std::string_view bytes, bool drain = false) {
  std::size_t at = 0;
  while (!s.ended()) {
    char sink[4096];
    while (drain && ::recv(s.client(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    const ssize_t n = ::send(s.client(), bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      at = (at + static_cast<std::size_t>(n)) % bytes.size();
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    pollfd pfd{s.client(), POLLOUT, 0};
    ::poll(&pfd, 1, kStopPollMillis);
  }
}

TEST(GdbStubLimits, ADebuggerThatStopsReadingIsLetGo) {
  // Requests with long replies, sent for ever and never read: the stub's
  // sends cannot go on, and must not hold it.
  const std::string request = framed("m100,f0");
  struct Case {
    std::string name;
    std::chrono::milliseconds send_timeout;
    bool raise_stop;
    SessionEnd end;
  };
  const std::vector<Case> cases = {
      {"the send timeout passes", std::chrono::milliseconds(200), false, SessionEnd::Dropped},
      {"a stop request", std::chrono::hours(1), true, SessionEnd::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTarget target;
    std::atomic<bool> stop{false};
    GdbStubOptions options;
    options.send_timeout = c.send_timeout;
    options.stop = &stop;
    StubSession s(target, options);
    std::thread client([&] { flood(s, request); });
    if (c.raise_stop) {
      // Once the socket is full both ways the stub waits in a send.
      pollfd pfd{s.client(), POLLOUT, 0};
      while (::poll(&pfd, 1, 0) == 1 && !s.ended()) std::this_thread::yield();
      stop = true;
    }
    EXPECT_EQ(s.finish(), c.end);
    client.join();
    if (c.end == SessionEnd::Dropped) {
      EXPECT_EQ(s.drop_reason(), "the debugger read none of the replies for 200 ms");
    }
  }
}

TEST(GdbStubLimits, PacketsPipelinedDuringAContinueAreBounded) {
  struct Case {
    std::string name;
    std::string packet;
    std::string bound;
  };
  const std::vector<Case> cases = {
      {"many small packets", framed("?"), "1024 packets"},
      {"large packets", framed(std::string(4000, 'q')), "65536 bytes of packets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTarget target;
    StubSession s(target);
    s.send_raw(framed("c"));
    s.expect_byte('+');
    // The fake target runs on slice after slice, and the stub reads between
    // them.
    std::thread client([&] { flood(s, c.packet, true); });
    EXPECT_EQ(s.finish(), SessionEnd::Dropped);
    client.join();
    EXPECT_EQ(s.drop_reason(), "the debugger sent more than " + c.bound + " without waiting for the replies");
  }
}

TEST(GdbStubLimits, ABurstWhileStoppedIsAnsweredWhole) {
  // Far more packets than the queue holds during a run, in one write while
  // the target stands still: the stub reads them a block at a time and
  // acknowledges and answers every one.
  constexpr std::size_t kBurst = 3 * kMaxQueuedPackets;
  FakeTarget target;
  StubSession s(target);
  const std::string packet = framed("qC");
  std::string burst;
  for (std::size_t i = 0; i < kBurst; ++i) burst += packet;
  std::thread client([&] { s.send_raw(burst); });
  std::size_t acks = 0, answers = 0;
  while (answers < kBurst) {
    const auto c = s.read_byte();
    ASSERT_TRUE(c);
    if (*c == '+') {
      ++acks;
      continue;
    }
    ASSERT_EQ(*c, '$');
    std::string payload;
    for (auto d = s.read_byte(); d && *d != '#'; d = s.read_byte()) payload += *d;
    s.read_byte();
    s.read_byte();
    ASSERT_EQ(payload, "QC01");
    ++answers;
  }
  client.join();
  EXPECT_EQ(acks, kBurst);
  s.kill();
  EXPECT_EQ(s.finish(), SessionEnd::Killed);
}

TEST(GdbEndpoint, ParsesHostAndPort) {
  struct Case {
    std::string text;
    std::string host;
    std::uint16_t port;
  };
  const std::vector<Case> cases = {
      {"1234", "127.0.0.1", 1234}, {"0", "127.0.0.1", 0},          {":5000", "127.0.0.1", 5000},
      {"localhost:0", "localhost", 0}, {"0.0.0.0:65535", "0.0.0.0", 65535}, {"[::1]:77", "::1", 77},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto endpoint = parse_endpoint(c.text, &error);
    ASSERT_TRUE(endpoint) << c.text << ": " << error;
    EXPECT_EQ(endpoint->host, c.host) << c.text;
    EXPECT_EQ(endpoint->port, c.port) << c.text;
  }
}

TEST(GdbEndpoint, RejectsBadEndpointsWithAReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "port must be a number"},
      {"host:", "port must be a number"},
      {"65536", "port must be a number"},
      {"12ab", "port must be a number"},
      {"-1", "port must be a number"},
      {"::1:80", "IPv6 address goes in brackets"},
      {"[::1", "no ']'"},
      {"[::1]80", "no ':PORT'"},
      {"[]:80", "empty"},
  };
  for (const auto& [text, reason] : cases) {
    std::string error;
    EXPECT_FALSE(parse_endpoint(text, &error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << ": " << error;
    EXPECT_NE(error.find("'" + text + "'"), std::string::npos) << error;
  }
}

TEST(GdbEndpoint, ListensOnAChosenPortAndAcceptsOne) {
  std::string error;
  auto listener = listen_endpoint(Endpoint{"127.0.0.1", 0}, &error);
  ASSERT_TRUE(listener) << error;
  ASSERT_TRUE(listener->address.starts_with("127.0.0.1:")) << listener->address;
  const int port = std::stoi(listener->address.substr(10));
  EXPECT_GT(port, 0);

  std::string bind_error;
  EXPECT_FALSE(listen_endpoint(Endpoint{"127.0.0.1", static_cast<std::uint16_t>(port)}, &bind_error));
  EXPECT_NE(bind_error.find("cannot listen"), std::string::npos) << bind_error;

  UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const UniqueFd accepted = accept_connection(*listener, nullptr, &error);
  EXPECT_TRUE(accepted) << error;

  std::atomic<bool> stop{true};
  const UniqueFd none = accept_connection(*listener, &stop, &error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace thrice
