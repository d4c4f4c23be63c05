// The README quotes the kit's install recipe, the lock-step wiring and the
// Verilator command from the files that the install test runs, so the
// three cannot drift from what is built: each must appear in the README
// as a whole fenced block, exactly.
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
  const std::string readme = read("README.md");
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
  const Quote quotes[] = {
      {"examples/cosim/wiring_tb.sv", "```systemverilog\n" + snippet + "```\n"},
      {"examples/cosim/install.sh", "```sh\n" + read("examples/cosim/install.sh") + "```\n"},
      {"examples/cosim/verilate.sh", "```sh\n" + read("examples/cosim/verilate.sh") + "```\n"},
  };
  for (const Quote& q : quotes) {
    EXPECT_NE(readme.find("\n" + q.block), std::string::npos) << q.file << " is not quoted whole in README.md";
  }
}

}  // namespace
