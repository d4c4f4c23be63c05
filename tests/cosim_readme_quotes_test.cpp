// The core builder's guide (docs/core-builders.md) quotes the kit's
// install recipe, the lock-step wiring of both
// examples and their Verilator commands from the files that the install
// test runs, so they cannot drift from what is built: each must appear in
// the guide as a whole fenced block, exactly.
#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/paths.h"

namespace {

std::string read(const std::string& relative) {
  const auto bytes = thrice::test::read_file_bytes(thrice::test::source_dir() + "/" + relative);
  return std::string(bytes.begin(), bytes.end());
}

TEST(CosimReadme, QuotesTheFilesTheTestsRun) {
  const std::string readme = read("docs/core-builders.md");
  const std::string wiring = read("examples/cosim/wiring_tb.sv");
  const std::string begin = "  // [wiring]\n";
  const std::string end = "  // [/wiring]\n";
  const auto from = wiring.find(begin);
  const auto to = wiring.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string snippet = wiring.substr(from + begin.size(), to - from - begin.size());
  struct Quote {
    const char* file;
    std::string block;
  };
  const std::string pipe = read("examples/cosim/pipe_tb.sv");
  const std::string pipe_begin = "  // [pipeline wiring]\n";
  const std::string pipe_end = "  // [/pipeline wiring]\n";
  const auto pipe_from = pipe.find(pipe_begin);
  const auto pipe_to = pipe.find(pipe_end);
  ASSERT_NE(pipe_from, std::string::npos);
  ASSERT_NE(pipe_to, std::string::npos);
  const std::string pipe_snippet = pipe.substr(pipe_from + pipe_begin.size(), pipe_to - pipe_from - pipe_begin.size());
  const Quote quotes[] = {
      {"examples/cosim/wiring_tb.sv", "```systemverilog\n" + snippet + "```\n"},
      {"examples/cosim/pipe_tb.sv", "```systemverilog\n" + pipe_snippet + "```\n"},
      {"examples/cosim/verilate_pipe.sh", "```sh\n" + read("examples/cosim/verilate_pipe.sh") + "```\n"},
      {"examples/cosim/install.sh", "```sh\n" + read("examples/cosim/install.sh") + "```\n"},
      {"examples/cosim/verilate.sh", "```sh\n" + read("examples/cosim/verilate.sh") + "```\n"},
  };
  for (const Quote& q : quotes) {
    EXPECT_NE(readme.find("\n" + q.block), std::string::npos) << q.file << " is not quoted whole in docs/core-builders.md";
  }
}

}  // namespace
