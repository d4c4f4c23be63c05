// The reference's figures about what the image costs (docs/reference.md,
// the demo image), derived here from the
// built image: the per-line and per-byte counts of `thrice run --stats-json`
// over the first 100,000 number lines, and the instructions each routine
// retires, counted by the image's own symbols over the same lines. Each
// figure is compared as the reference writes it, to the digits it quotes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

constexpr std::uint64_t kNumberLines = 100000;
constexpr std::uint8_t kLineFeed = 0x0A;

std::string readme() {
  std::ifstream in(test::source_dir() + "/docs/reference.md");
  std::ostringstream text;
  text << in.rdbuf();
  // The prose wraps anywhere: one space stands for any run of blanks.
  return std::regex_replace(text.str(), std::regex("\\s+"), " ");
}

// The number the reference quotes in the first match of `pattern` (its first
// group), and the derived value written with as many decimals as it has.
struct Quote {
  std::string stated;
  std::string derived;
};
Quote quote(const std::string& text, const std::string& pattern, double value) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return {"<no match for " + pattern + ">", ""};
  const std::string stated = m[1].str();
  const std::size_t dot = stated.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(stated.size() - dot - 1);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return {stated, buffer};
}

// One JSON number field of the tool's summary.
double json_number(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\": ([0-9.]+)"))) return NAN;
  return std::stod(m[1].str());
}

TEST(ReadmeFigures, PerLineAndPerByteCostsAreWhatTheToolCounts) {
  const test::ProcessResult r = test::run_process(
      {test::tool_path(), "run", "--lines", std::to_string(kNumberLines + 1), "--format", "raw", "-q",
       "--stats-json", "/dev/stderr"},
      {});
  ASSERT_TRUE(r.exited(0)) << r.err;
  const double instructions = json_number(r.err, "instructions");
  const double cycles = json_number(r.err, "cycles_estimate");
  const double bytes = json_number(r.err, "message_bytes") + json_number(r.err, "console_bytes");
  const std::string text = readme();
  const struct {
    const char* pattern;
    double value;
  } rows[] = {
      {R"(it retires ([0-9.]+) instructions and)", instructions / kNumberLines},
      {R"(R3000 estimate, ([0-9.]+) cycles per line)", cycles / kNumberLines},
      {R"(per line for ([0-9.]+) port bytes)", bytes / kNumberLines},
      {R"(port bytes: ([0-9.]+) instructions and)", instructions / bytes},
      {R"(instructions and ([0-9.]+) cycles per byte)", cycles / bytes},
  };
  for (const auto& row : rows) {
    const Quote q = quote(text, row.pattern, row.value);
    EXPECT_EQ(q.stated, q.derived) << row.pattern << " " << row.value;
  }
}

// Counts the retired instructions by the routine they belong to, the NOPs
// among them by what stands before them, and the calls of msg_puts. The
// routine of each code address is looked up once, so that the count keeps
// up with the interpreter even under the sanitizers.
class RoutineCounts : public Observer, public PortSink {
 public:
  struct Counts {
    std::uint64_t instructions = 0, multu = 0, nops = 0, nops_after_jal_msg_puts = 0, nops_after_branch = 0;
  };

  explicit RoutineCounts(const LoadedImage& image) : image_(image) {
    msg_puts_ = image.symbol("msg_puts").value_or(0);
  }
  void on_event(const Event& e) override {
    if (e.kind != Event::Kind::Retired) return;
    Counts& c = counts_[routine_at(e.pc)];
    ++c.instructions;
    if (e.op == Op::Multu) ++c.multu;
    if (e.pc == msg_puts_) ++msg_puts_calls;
    if (e.word == 0) {
      ++c.nops;
      if (previous_word_ >> 26 == 3 && jump_target(previous_pc_, previous_word_) == msg_puts_) {
        ++c.nops_after_jal_msg_puts;
      } else if (is_branch(previous_word_)) {
        ++c.nops_after_branch;
      }
    }
    previous_pc_ = e.pc;
    previous_word_ = e.word;
  }
  bool port_byte(Port port, std::uint8_t byte) override {
    if (port == Port::Message && byte == kLineFeed) ++lines;
    return lines <= kNumberLines;  // the banner, then the number lines
  }
  // The counts of the routine `name`; zero for one that never ran.
  Counts of(const std::string& name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) return counts_[i];
    }
    return {};
  }

  std::uint64_t msg_puts_calls = 0;
  std::uint64_t lines = 0;

 private:
  static std::uint32_t jump_target(std::uint32_t pc, std::uint32_t word) {
    return ((pc + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
  }
  // BEQ, BNE, BLEZ, BGTZ and the REGIMM branches.
  static bool is_branch(std::uint32_t word) {
    const std::uint32_t primary = word >> 26;
    return primary == 1 || (primary >= 4 && primary <= 7);
  }
  std::size_t routine_at(std::uint32_t pc) {
    const std::size_t word = pc / 4;
    if (word >= routine_of_word_.size()) routine_of_word_.resize(word + 1, kUnseen);
    std::size_t& routine = routine_of_word_[word];
    if (routine == kUnseen) {
      const Symbol* symbol = image_.symbol_at(pc);
      const std::string name = symbol != nullptr ? symbol->name : "?";
      routine = 0;
      while (routine < names_.size() && names_[routine] != name) ++routine;
      if (routine == names_.size()) {
        names_.push_back(name);
        counts_.emplace_back();
      }
    }
    return routine;
  }
  static constexpr std::size_t kUnseen = ~std::size_t{0};
  const LoadedImage& image_;
  std::uint32_t msg_puts_ = 0;
  std::uint32_t previous_pc_ = 0, previous_word_ = 0;
  std::vector<std::size_t> routine_of_word_;
  std::vector<std::string> names_;
  std::vector<Counts> counts_;
};

TEST(ReadmeFigures, InstructionsPerRoutineAreWhatTheImageRetires) {
  const LoadedImage image = load_image_file(test::image_path());
  RoutineCounts counts(image);
  MachineConfig config;
  config.engine = Engine::Interpreter;  // every event reaches the observer
  Machine machine(config);
  machine.set_sink(&counts);
  load_into(machine, image);
  machine.run({}, &counts);
  ASSERT_EQ(counts.lines, kNumberLines + 1);

  auto per_line = [](std::uint64_t n) { return static_cast<double>(n) / kNumberLines; };
  const std::string text = readme();
  const struct {
    const char* pattern;
    double value;
  } rows[] = {
      {R"(a line takes about ([0-9.]+) in `msg_puts`)", per_line(counts.of("msg_puts").instructions)},
      {R"(the return of each of its ([0-9.]+) calls)", per_line(counts.msg_puts_calls)},
      {R"(calls\), ([0-9.]+) in `print_number_line`)", per_line(counts.of("print_number_line").instructions)},
      {R"(`number_words`; ([0-9.]+) of them are NOPs)", per_line(counts.of("print_number_line").nops)},
      {R"(NOPs: ([0-9.]+) in the delay slot of a `jal msg_puts`)",
       per_line(counts.of("print_number_line").nops_after_jal_msg_puts)},
      {R"(at once, and ([0-9.]+) in branch delay slots)", per_line(counts.of("print_number_line").nops_after_branch)},
      {R"(empty\), ([0-9.]+) in `format_decimal10`)", per_line(counts.of("format_decimal10").instructions)},
      {R"(`format_decimal10` \(([0-9.]+) MULTU)", per_line(counts.of("format_decimal10").multu)},
      {R"(NOP\), ([0-9.]+) in `msg_putc`)", per_line(counts.of("msg_putc").instructions)},
      {R"(`msg_putc` and ([0-9.]+) in `main`)", per_line(counts.of("main").instructions)},
  };
  for (const auto& row : rows) {
    const Quote q = quote(text, row.pattern, row.value);
    EXPECT_EQ(q.stated, q.derived) << row.pattern << " " << row.value;
  }
  // "5 MULTU, no NOP"
  EXPECT_NE(text.find("MULTU, no NOP"), std::string::npos);
  EXPECT_EQ(counts.of("format_decimal10").nops, 0u);
}

}  // namespace
}  // namespace thrice
