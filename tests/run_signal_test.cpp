// Ctrl-C during `thrice run`: the run stops cleanly, every byte stored so
// far reaches stdout, and the tool says why it stopped.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/paths.h"
#include "support/process.h"
#include "thrice/expect.h"

namespace thrice {
namespace {

TEST(RunSignal, CtrlCFlushesTheStreamAndReportsTheStop) {
  if (!std::filesystem::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(30);
  test::Process tool({test::tool_path(), "run", test::image_path(), "--format", "raw"}, options);

  // Without a limit the run goes on for ever: wait for some of its stream,
  // then interrupt it.
  ASSERT_TRUE(tool.wait_for([&] { return tool.out().size() >= 100000; }))
      << "the run wrote too little: " << tool.out().size() << " bytes; stderr: " << tool.err();
  tool.signal(SIGINT);
  const test::ProcessResult result = tool.finish();

  ASSERT_EQ(result.term_signal, 0) << "ended by signal " << result.term_signal;
  EXPECT_EQ(result.exit_code, 130);
  EXPECT_NE(result.err.find("thrice: stopped: interrupted after "), std::string::npos) << result.err;

  // What reached stdout is exactly the start of the stream.
  ExpectedStream expected;
  std::string want;
  while (want.size() < result.out.size()) expected.next_line(want);
  EXPECT_TRUE(want.compare(0, result.out.size(), result.out) == 0) << "stdout is not a prefix of the expected stream";
}

}  // namespace
}  // namespace thrice
