// The board's speed, engine beside engine: the demo image from reset on the
// unobserved path (with no events, and with a tick), the observed path,
// and the tool itself as a user runs it (spawned from bin/ beside this
// program): a million lines against the host renderer, the time to the
// first line, and the peak memory of a short and a long run.
//
//   thrice-bench [--image FILE] [--instructions N] [--lines N] [--spawns N] [--rss-lines N] [--verify-lines N]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "thrice/loader.h"
#include "thrice/machine.h"

// POSIX leaves this declaration to the program. spawn() hands it to the child, so the tool runs
// with the same environment as this process, including THRICE_IMAGE when it is set.
extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: thrice-bench [--image FILE] [--instructions N] [--lines N] [--spawns N] [--rss-lines N]\n"
    "                    [--verify-lines N]\n"
    "  --image FILE        the image (default: the demo image of this build)\n"
    "  --instructions N    instructions per in-process measurement (default 400000000)\n"
    "  --lines N           lines for the tool against the host renderer (default 1000001)\n"
    "  --spawns N          spawns of `thrice run --lines 2` to average (default 50)\n"
    "  --rss-lines N       lines of the long run whose peak memory is shown (default 10000000)\n"
    "  --verify-lines N    lines of thrice verify --board with 1, 2 and 4 jobs (default 10000001)\n";

// Accepts every byte and only counts it, so the figures hold the cost of the machine and its port
// path but no output. Both entry points return true, so the sink never ends a run early.
class CountingSink final : public thrice::PortSink {
 public:
  bool port_byte(thrice::Port, std::uint8_t) override {
    ++bytes;
    return true;
  }
  // No byte count matters to this sink, so it gives the largest value and the machine may hold
  // back as many bytes as it likes before handing over a batch.
  std::uint64_t quiet_bytes() const override { return std::numeric_limits<std::uint64_t>::max(); }
  bool port_bytes(std::span<const thrice::PortByte> batch) override {
    bytes += batch.size();
    return true;
  }
  std::uint64_t bytes = 0;
};

class NullObserver final : public thrice::Observer {
 public:
  void on_event(const thrice::Event& event) override { last = event.count; }
  std::uint64_t last = 0;
};

class CountingHazards final : public thrice::HazardSink {
 public:
  bool hazard(const thrice::Hazard&) override {
    ++count;
    return true;
  }
  std::uint64_t count = 0;
};

void measure(const char* label, const thrice::LoadedImage& image, thrice::MachineConfig config,
             std::uint64_t instructions, bool observe, bool hazards = false) {
  thrice::Machine machine(config);
  thrice::load_into(machine, image);
  CountingSink sink;
  NullObserver observer;
  CountingHazards hazard_count;
  machine.set_sink(&sink);
  if (hazards) machine.set_hazard_sink(&hazard_count);
  const auto start = std::chrono::steady_clock::now();
  machine.run(thrice::RunLimits{instructions, nullptr}, observe ? &observer : nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double done = static_cast<double>(machine.counters().instructions);
  std::printf("  %-8s %-22s %11.0f instructions in %6.3f s: %7.1f M instructions/s, %5.2f ns/instruction\n",
              std::string(thrice::engine_name(machine.engine())).c_str(), label, done, seconds, done / seconds / 1e6,
              seconds * 1e9 / done);
}

// A loop that rewrites one of its own words on every pass, `passes` times:
// what a store into code costs each engine.
void measure_rewrites(thrice::Engine engine, std::uint64_t passes) {
  constexpr std::uint32_t kCode = 0x1000;
  constexpr auto i_type = [](unsigned op, unsigned rs, unsigned rt, std::uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
  };
  const std::uint32_t words[] = {
      i_type(0x09, 0, 18, kCode),          // addiu s2, zero, code
      i_type(0x23, 18, 8, 16),             // loop: lw t0, 16(s2)
      i_type(0x2B, 18, 8, 16),             // sw t0, 16(s2): into this loop
      i_type(0x09, 9, 9, 1),               // addiu t1, t1, 1
      i_type(0x09, 9, 9, 2),               // addiu t1, t1, 2 (the stored word)
      (0x02u << 26) | ((kCode + 4) >> 2),  // j loop
      0,                                   // nop (delay slot)
  };
  thrice::MachineConfig config;
  config.engine = engine;
  thrice::Machine machine(config);
  for (std::size_t i = 0; i < std::size(words); ++i) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(words[i] >> 24), static_cast<std::uint8_t>(words[i] >> 16),
                                   static_cast<std::uint8_t>(words[i] >> 8), static_cast<std::uint8_t>(words[i])};
    machine.write_memory(kCode + static_cast<std::uint32_t>(4 * i), bytes);
  }
  machine.set_pc(kCode);
  const auto start = std::chrono::steady_clock::now();
  machine.run_to(1 + 6 * passes);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("  %-8s %-22s %11llu rewrites in %6.3f s: %7.2f us/rewrite, %llu blocks translated\n",
              std::string(thrice::engine_name(machine.engine())).c_str(), "a word rewritten",
              static_cast<unsigned long long>(passes), seconds, seconds * 1e6 / static_cast<double>(passes),
              static_cast<unsigned long long>(machine.translated_blocks()));
}

struct Child {
  double seconds = 0;
  long max_rss_kib = 0;
  int status = -1;
};

// Runs the tool with stdout and stderr on /dev/null and waits for it.
Child spawn(const std::string& tool, const std::vector<std::string>& args) {
  // posix_spawn wants an array of writable char pointers that ends in a null. The pointers lead
  // into `program` and `copies`, so both must stay alive and unchanged until the call returns;
  // `copies` is complete before the first data() is taken, because growing it later could move the
  // strings.
  std::vector<char*> argv;
  std::string program = tool;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Child child;
  pid_t pid = 0;
  // The clock covers creating the process, running it and reaping it, so the seconds are what a
  // user would wait, not the child's CPU time.
  const auto start = std::chrono::steady_clock::now();
  // posix_spawn returns an error number rather than setting -1, so 0 is success. On failure the
  // child keeps its defaults, among them status -1.
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    rusage usage{};
    int status = 0;
    // wait4 is used because it also returns the resource usage of this one child; RUSAGE_CHILDREN
    // would give the largest peak of all children reaped so far. A signal can interrupt the wait,
    // which is then taken up again so that the child is reaped.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux reports ru_maxrss in KiB, so the value needs no scaling.
    child.max_rss_kib = usage.ru_maxrss;
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. Text without digits leaves
// `end` at the start, trailing characters leave it short of the NUL, and overflow sets errno,
// which is why errno is cleared first. A minus sign in front is refused because strtoull would
// turn "-1" into the largest value. Zero passes here and is refused by main.
std::optional<std::uint64_t> count_argument(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return std::nullopt;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = THRICE_DEFAULT_IMAGE;
  std::uint64_t instructions = 400'000'000, lines = 1'000'001, spawns = 50, rss_lines = 10'000'000;
  std::uint64_t verify_lines = 10'000'001;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::uint64_t* count = arg == "--instructions" ? &instructions
                           : arg == "--lines"      ? &lines
                           : arg == "--spawns"     ? &spawns
                           : arg == "--rss-lines"  ? &rss_lines
                           : arg == "--verify-lines" ? &verify_lines
                                                   : nullptr;
    if ((count == nullptr && arg != "--image") || i + 1 == argc) {
      std::fprintf(stderr, "thrice-bench: %s: %s\n%s", arg.c_str(),
                   i + 1 == argc && (count != nullptr || arg == "--image") ? "needs a value" : "unknown option", kUsage);
      return 2;
    }
    const char* value = argv[++i];
    if (count == nullptr) {
      path = value;
    } else if (const auto n = count_argument(value); n && *n != 0) {
      *count = *n;
    } else {
      std::fprintf(stderr, "thrice-bench: %s: '%s' is not a positive count\n", arg.c_str(), value);
      return 2;
    }
  }

  thrice::LoadedImage image;
  try {
    image = thrice::load_image_file(path);
  } catch (const thrice::ImageError& e) {
    std::fprintf(stderr, "thrice-bench: %s\n", e.what());
    return 2;
  }
  std::vector<thrice::Engine> engines = {thrice::Engine::Interpreter};
  if (thrice::jit_available()) engines.push_back(thrice::Engine::Jit);

  std::printf("in process: %s from reset, %llu instructions\n", path.c_str(),
              static_cast<unsigned long long>(instructions));
  for (thrice::Engine engine : engines) {
    thrice::MachineConfig plain;
    plain.engine = engine;
    measure("no events", image, plain, instructions, false);
    thrice::MachineConfig tick = plain;
    tick.tick = 1000;
    tick.reset_status = 1;
    measure("tick 1000, status 1", image, tick, instructions, false);
    // Translated code keeps no pipeline state: hazard detection runs on the
    // interpreter, and the load delay leaves it the loads whose next
    // instruction may read what they load.
    thrice::MachineConfig delayed = plain;
    delayed.load_delay = true;
    measure("--load-delay", image, delayed, instructions, false);
    measure("--hazards", image, plain, instructions, false, true);
  }
  for (thrice::Engine engine : engines) measure_rewrites(engine, 50'000);
  thrice::MachineConfig observed;
  observed.engine = thrice::Engine::Interpreter;  // every engine observes on the interpreter
  measure("observed", image, observed, instructions / 4, true);

  const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "thrice").string();
  if (!std::filesystem::exists(tool)) {
    std::printf("the tool: %s not found; no figures for it\n", tool.c_str());
    return 0;
  }
  const std::string line_count = std::to_string(lines);
  std::printf("the tool: %s, %s lines, stdout on /dev/null\n", tool.c_str(), line_count.c_str());
  // The best of three of each, so that a busy host shows less in the ratio.
  auto best = [&](const std::vector<std::string>& args) {
    Child fastest = spawn(tool, args);
    for (int i = 1; i < 3; ++i) {
      const Child again = spawn(tool, args);
      if (again.seconds < fastest.seconds) fastest = again;
    }
    return fastest;
  };
  const Child expect = best({"expect", "--lines", line_count, "--format", "raw"});
  std::printf("  thrice expect --lines %s --format raw: %.3f s (exit %d, best of 3)\n", line_count.c_str(),
              expect.seconds, expect.status);
  for (thrice::Engine engine : engines) {
    const std::string name(thrice::engine_name(engine));
    const Child run = best({"run", "--engine", name, path, "--lines", line_count, "-q", "--format", "raw"});
    std::printf("  %-8s thrice run --lines %s -q --format raw: %.3f s (exit %d, best of 3), %.2f times expect\n",
                name.c_str(), line_count.c_str(), run.seconds, run.status, run.seconds / expect.seconds);
  }
  for (thrice::Engine engine : engines) {
    const std::string name(thrice::engine_name(engine));
    double total = 0;
    for (std::uint64_t i = 0; i < spawns; ++i) total += spawn(tool, {"run", "--engine", name, "--lines", "2"}).seconds;
    std::printf("  %-8s time to the first line, thrice run --lines 2: %.2f ms (mean of %llu)\n", name.c_str(),
                total * 1e3 / static_cast<double>(spawns), static_cast<unsigned long long>(spawns));
  }
  {
    // The same spawn of a process that does nothing: what the first line
    // costs beyond it is the tool's own start and run.
    double total = 0;
    for (std::uint64_t i = 0; i < spawns; ++i) total += spawn("/bin/true", {}).seconds;
    std::printf("  %-8s /bin/true through the same spawn: %.2f ms (mean of %llu)\n", "",
                total * 1e3 / static_cast<double>(spawns), static_cast<unsigned long long>(spawns));
  }
  // The board checked as it runs, the check on threads of its own; the
  // whole period (1,073,741,826 lines) at the same rate beside it.
  for (const unsigned jobs : {1u, 2u, 4u}) {
    const Child check = spawn(tool, {"verify", "--board", "--image", path, "--lines", std::to_string(verify_lines),
                                     "--jobs", std::to_string(jobs)});
    std::printf("  %-8s thrice verify --board --lines %llu --jobs %u: %.3f s (exit %d), %.0f ns/line, "
                "the whole period at that rate %.0f s\n",
                std::string(thrice::engine_name(thrice::default_engine())).c_str(),
                static_cast<unsigned long long>(verify_lines), jobs, check.seconds, check.status,
                check.seconds * 1e9 / static_cast<double>(verify_lines),
                check.seconds * 1073741826.0 / static_cast<double>(verify_lines));
  }
  for (const std::uint64_t n : {std::uint64_t{100'000}, rss_lines}) {
    const Child run = spawn(tool, {"run", "--lines", std::to_string(n), "-q", "--format", "raw"});
    std::printf("  %-8s peak RSS of thrice run --lines %llu: %ld KiB (%.3f s)\n",
                std::string(thrice::engine_name(thrice::default_engine())).c_str(),
                static_cast<unsigned long long>(n), run.max_rss_kib, run.seconds);
  }
  return 0;
}
