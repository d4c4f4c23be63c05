#include "gen_command.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "commands.h"
#include "option_checks.h"
#include "thrice/gen.h"

namespace thrice {

namespace {

// Writes all of `bytes` to `path` (`-`: stdout); the error text, or empty.
// A reader of stdout that went away is no error.
std::string write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const bool to_stdout = path == "-";
  const std::string name = to_stdout ? "stdout" : path;
  const int fd = to_stdout ? STDOUT_FILENO : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return name + ": cannot open: " + std::strerror(errno);
  std::size_t done = 0;
  // A write may take only part of the bytes, so the next one resumes at `done`; EINTR means
  // nothing was written, and the call is repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const bool gone = to_stdout && errno == EPIPE;
      // Built before the close, which may change errno.
      const std::string why = name + ": " + std::strerror(errno);
      if (!to_stdout) ::close(fd);
      return gone ? std::string() : why;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (!to_stdout && ::close(fd) != 0) return name + ": " + std::strerror(errno);
  return {};
}

}  // namespace

void add_gen_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand(
      "gen", "Write a seeded random MIPS-I program for lock-stepping a core (the same seed gives the same file)");
  cmd->footer("Exit status: 0 written, 1 when the output cannot be opened or written, 2 for bad usage, 130 after "
              "Ctrl-C, 143 after SIGTERM.");
  auto options = std::make_shared<GenOptions>();
  auto output = std::make_shared<std::string>();
  one_count(cmd->add_option("--seed", options->seed, "the seed")->type_name("N")->required());
  one_value(cmd->add_option("-o,--output", *output, "the ELF file to write, or - for stdout")->type_name("FILE")->required());
  one_count(cmd->add_option("--length", options->length, "groups of instructions in the body, 1 to 1500 (default 400)")
                ->type_name("N"));
  one_count(cmd->add_option("--repeat", options->repeat, "runs of the body, 1 to 1000 (default 8)")->type_name("N"));
  cmd->callback([options, output, &status] {
    if (const std::string why = gen_options_problem(*options); !why.empty()) {
      report_error(why);
      status = 2;
      return;
    }
    const GeneratedImage image = generate_program(*options);
    if (const std::string why = write_file(*output, image.elf); !why.empty()) {
      report_error(why);
      status = 1;
      return;
    }
    status = 0;
  });
}

}  // namespace thrice
