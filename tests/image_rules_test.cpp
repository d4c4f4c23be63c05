// The image checker: an image laid out as the demo's memory map says passes;
// each rule broken gives one message naming the rule and what was found.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "support/elf_builder.h"
#include "support/files.h"
#include "support/paths.h"
#include "thrice/board.h"
#include "thrice/image_rules.h"
#include "thrice/loader.h"

namespace thrice {
namespace {

constexpr std::uint32_t kNop = 0x00000000;
constexpr std::uint32_t kIdleJump = 0x0800000E;  // j 0x38
// exception_entry as the demo writes it.
constexpr std::uint32_t kEntryWords[] = {
    0x341AFFFF,  // ori   k0,zero,0xffff
    0x341B002E,  // ori   k1,zero,0x2e
    0xA35B0000,  // sb    k1,0(k0)
    0x401B7000,  // mfc0  k1,c0_epc
    0x341A0001,  // ori   k0,zero,1 (the MFC0's load delay slot)
    0x03600008,  // jr    k1
    0x409A6000,  // mtc0  k0,c0_sr
};
constexpr std::uint32_t kMainJump = 0x08000016;  // j 0x58

std::vector<std::uint32_t> demo_code() {
  std::vector<std::uint32_t> code = {
      0x0000E025,  // move gp,zero
      0x341DFFF0,  // li   sp,0xfff0
  };
  code.resize(0x38 / 4, kNop);
  code.push_back(kIdleJump);
  code.insert(code.end(), std::begin(kEntryWords), std::end(kEntryWords));
  code.push_back(kMainJump);  // main: j main
  code.push_back(kNop);
  return code;
}

// The demo's layout in miniature: code at 0, read-only text, data with a
// zero-initialised tail.
test::ElfBuilder demo_builder() {
  test::ElfBuilder b;
  b.segments = {
      test::segment(0x00, elf::kPfR | elf::kPfX, test::be_words(demo_code())),
      test::segment(0x60, elf::kPfR, {'M', 'u', 'l', 't', ' ', 'b', 'y', ' ', '3', '\r', '\n', 0}),
      test::segment(0x70, elf::kPfR | elf::kPfW, {0, 0, 0, 3}, 0x10),
  };
  b.symbols = {
      test::symbol("reset_entry", 0x00, 0x38),
      test::symbol("idle_loop", 0x38, 4),
      test::symbol("exception_entry", 0x3C, 28),
      test::symbol("main", 0x58, 8),
      test::symbol("decimal_buffer", 0x74, 11, elf::kSttObject),
  };
  return b;
}

LoadedImage demo_image() { return load_image(demo_builder().build().bytes, "demo.elf"); }

void set_word(LoadedImage& image, std::uint32_t addr, std::uint32_t word) {
  test::put_be32(image.segments[0].bytes, addr, word);
}

void move_symbol(LoadedImage& image, const std::string& name, std::uint32_t value) {
  for (Symbol& sym : image.symbols) {
    if (sym.name == name) sym.value = value;
  }
}

std::string joined(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& m : messages) text += "\n  " + m;
  return text;
}

TEST(ImageRules, DemoLayoutPasses) {
  LoadedImage image = demo_image();
  EXPECT_TRUE(broken_image_rules(image).empty()) << joined(broken_image_rules(image));
}

TEST(ImageRules, AcceptsEquivalentEncodingsAndEdges) {
  struct Row {
    const char* name;
    std::function<void(LoadedImage&)> edit;
  };
  const Row rows[] = {
      {"k1 <- 0x2e by addiu", [](LoadedImage& i) { set_word(i, 0x40, 0x241B002E); }},
      {"k0 <- 1 by addiu", [](LoadedImage& i) { set_word(i, 0x4C, 0x241A0001); }},
      {"data ends at MSG_PORT", [](LoadedImage& i) {
         i.segments[2].vaddr = board::kMsgPort - i.segments[2].memsz;
       }},
      {"no zero-initialised tail", [](LoadedImage& i) { i.segments[2].memsz = 4; }},
      {"segments back to back", [](LoadedImage& i) { i.segments[2].vaddr = 0x6C; }},
  };
  for (const Row& row : rows) {
    LoadedImage image = demo_image();
    row.edit(image);
    EXPECT_TRUE(broken_image_rules(image).empty()) << row.name << joined(broken_image_rules(image));
  }
}

struct Broken {
  const char* name;
  std::function<void(LoadedImage&)> edit;
  std::string message;  // the one message expected, or a fragment of it
};

std::vector<Broken> broken_rules() {
  using I = LoadedImage&;
  return {
      {"entry", [](I i) { i.entry = 4; }, "entry point is 0x00000004, not 0x00000000"},
      {"o32 flag", [](I i) { i.flags = 0x00001001; },
       "header flags are 0x00001001, not 0x00000001 (noreorder, MIPS-I)"},
      {"reorder", [](I i) { i.flags = 0; }, "header flags are 0x00000000, not 0x00000001"},
      {"reset_entry missing", [](I i) { i.symbols[0].name = "start"; },
       "symbol reset_entry is missing (expected at 0x00000000)"},
      {"reset_entry moved", [](I i) { move_symbol(i, "reset_entry", 0x4); },
       "reset_entry is at 0x00000004, not 0x00000000"},
      {"idle_loop moved", [](I i) { move_symbol(i, "idle_loop", 0x40); },
       "idle_loop is at 0x00000040, not 0x00000038"},
      {"idle_loop missing", [](I i) { i.symbols[1].name = "spin"; },
       "symbol idle_loop is missing (expected at 0x00000038)"},
      {"exception_entry moved", [](I i) { move_symbol(i, "exception_entry", 0x40); },
       "exception_entry is at 0x00000040, not 0x0000003c"},
      {"idle word nop", [](I i) { set_word(i, 0x38, kNop); },
       "idle_loop word at 0x00000038 should be j 0x00000038, one jump to itself; found 0x00000000"},
      {"idle jumps elsewhere", [](I i) { set_word(i, 0x38, 0x0800000F); },
       "should be j 0x00000038, one jump to itself; found 0x0800000f"},
      {"idle branches", [](I i) { set_word(i, 0x38, 0x1000FFFF); },
       "idle_loop word at 0x00000038 should be j 0x00000038"},
      {"step 1 sign-extends", [](I i) { set_word(i, 0x3C, 0x241AFFFF); },
       "exception_entry step 1 at 0x0000003c should be k0 <- 0x0000ffff (CONSOLE_PORT), found "
       "0x241affff"},
      {"step 1 wrong register", [](I i) { set_word(i, 0x3C, 0x341BFFFF); },
       "exception_entry step 1 at 0x0000003c should be"},
      {"step 1 not from zero", [](I i) { set_word(i, 0x3C, 0x343AFFFF); },
       "exception_entry step 1 at 0x0000003c should be"},
      {"step 1 lui", [](I i) { set_word(i, 0x3C, 0x3C1A0000); }, "step 1 at 0x0000003c"},
      {"step 2 wrong mark", [](I i) { set_word(i, 0x40, 0x341B002F); },
       "exception_entry step 2 at 0x00000040 should be k1 <- 0x2e (the mark '.'), found "
       "0x341b002f"},
      {"step 3 halfword", [](I i) { set_word(i, 0x44, 0xA75B0000); },
       "exception_entry step 3 at 0x00000044 should be sb k1,0(k0), found 0xa75b0000"},
      {"step 3 offset", [](I i) { set_word(i, 0x44, 0xA35B0001); }, "step 3 at 0x00000044"},
      {"step 3 swapped", [](I i) { set_word(i, 0x44, 0xA37A0000); }, "step 3 at 0x00000044"},
      {"step 4 reads Cause", [](I i) { set_word(i, 0x48, 0x401B6800); },
       "exception_entry step 4 at 0x00000048 should be mfc0 k1,c0_epc, found 0x401b6800"},
      {"step 4 writes EPC", [](I i) { set_word(i, 0x48, 0x409B7000); }, "step 4 at 0x00000048"},
      {"step 4 into k0", [](I i) { set_word(i, 0x48, 0x401A7000); }, "step 4 at 0x00000048"},
      {"step 5 wrong value", [](I i) { set_word(i, 0x4C, 0x341A0002); },
       "exception_entry step 5 at 0x0000004c should be k0 <- 1, found 0x341a0002"},
      // The load delay slot may hold only k0 <- 1: a nop there, or anything
      // that reads k1, is not the entry.
      {"step 5 nop", [](I i) { set_word(i, 0x4C, kNop); }, "step 5 at 0x0000004c"},
      {"step 5 from k1", [](I i) { set_word(i, 0x4C, 0x377A0001); },
       "exception_entry step 5 at 0x0000004c should be k0 <- 1, found 0x377a0001"},
      {"step 6 wrong register", [](I i) { set_word(i, 0x50, 0x03400008); },
       "exception_entry step 6 at 0x00000050 should be jr k1, found 0x03400008"},
      {"step 6 rfe", [](I i) { set_word(i, 0x50, 0x42000010); }, "step 6 at 0x00000050"},
      {"delay slot wrong register", [](I i) { set_word(i, 0x54, 0x409A7000); },
       "exception_entry step 6 (delay slot) at 0x00000054 should be mtc0 k0,c0_sr, found "
       "0x409a7000"},
      {"delay slot nop", [](I i) { set_word(i, 0x54, kNop); }, "step 6 (delay slot)"},
      {"two segments", [](I i) { i.segments.erase(i.segments.begin() + 1); },
       "expected 3 loadable segments (code, read-only data, data), found 2"},
      {"four segments", [](I i) { i.segments.push_back({0x100, 4, elf::kPfR, {}}); },
       "expected 3 loadable segments (code, read-only data, data), found 4"},
      {"code not executable", [](I i) { i.segments[0].flags = elf::kPfR; },
       "the code segment (first) is not executable (flags R--)"},
      {"rodata writable", [](I i) { i.segments[1].flags = elf::kPfR | elf::kPfW; },
       "the read-only data segment (second) has flags RW-, expected R-- (read-only, not "
       "executable)"},
      {"rodata executable", [](I i) { i.segments[1].flags = elf::kPfR | elf::kPfX; },
       "the read-only data segment (second) has flags R-X"},
      {"data read-only", [](I i) { i.segments[2].flags = elf::kPfR; },
       "the data segment (third) is not writable (flags R--)"},
      {"data file bytes beyond memory", [](I i) { i.segments[2].memsz = 2; },
       "the data segment (third) has 0x4 file bytes but only 0x2 in memory"},
      {"data below rodata", [](I i) { i.segments[2].vaddr = 0x64; },
       "the data segment (third) at 0x00000064..0x00000074 does not lie above the read-only data "
       "segment (second), which ends at 0x0000006c"},
      {"data above MSG_PORT", [](I i) { i.segments[2].vaddr = 0x1000; },
       "the data segment (third) at 0x00001000..0x00001010 reaches MSG_PORT at 0x00000ff0; "
       "everything must lie below it"},
      {"data one byte over MSG_PORT", [](I i) { i.segments[2].vaddr = 0xFE1; },
       "the data segment (third) at 0x00000fe1..0x00000ff1 reaches MSG_PORT"},
  };
}

TEST(ImageRules, EachBrokenRuleGivesOneMessage) {
  for (const Broken& row : broken_rules()) {
    LoadedImage image = demo_image();
    row.edit(image);
    std::vector<std::string> messages = broken_image_rules(image);
    ASSERT_EQ(messages.size(), 1u) << row.name << joined(messages);
    EXPECT_NE(messages[0].find(row.message), std::string::npos)
        << row.name << ": got \"" << messages[0] << "\", expected \"" << row.message << "\"";
  }
}

// The entry's old order, `k0 <- 1` before the MFC0 and the jump right after
// it, jumps through the old k1 on a core with the R3000's load delay: both
// misplaced words are named.
TEST(ImageRules, RefusesTheOrderThatJumpsInTheLoadDelaySlot) {
  LoadedImage image = demo_image();
  set_word(image, 0x48, 0x341A0001);  // ori  k0,zero,1
  set_word(image, 0x4C, 0x401B7000);  // mfc0 k1,c0_epc, then jr k1
  const std::vector<std::string> messages = broken_image_rules(image);
  ASSERT_EQ(messages.size(), 2u) << joined(messages);
  EXPECT_EQ(messages[0],
            "exception_entry step 4 at 0x00000048 should be mfc0 k1,c0_epc, found 0x341a0001 (ori "
            "k0,zero,0x1)");
  EXPECT_EQ(messages[1],
            "exception_entry step 5 at 0x0000004c should be k0 <- 1, found 0x401b7000 (mfc0 "
            "k1,c0_epc)");
}

TEST(ImageRules, ReportsEveryFailedRuleAtOnce) {
  LoadedImage image = demo_image();
  image.flags = 0x1001;
  move_symbol(image, "idle_loop", 0x3C);
  image.segments[1].flags = elf::kPfR | elf::kPfW;
  EXPECT_EQ(broken_image_rules(image).size(), 3u) << joined(broken_image_rules(image));

  // A code segment that stops early leaves the entry code unchecked, not
  // read out of bounds.
  LoadedImage short_code = demo_image();
  short_code.segments[0].bytes.resize(0x42);
  std::vector<std::string> messages = broken_image_rules(short_code);
  ASSERT_EQ(messages.size(), 6u) << joined(messages);
  EXPECT_EQ(messages[0], "exception_entry step 2 at 0x00000040: no code there, expected k1 <- "
                         "0x2e (the mark '.')");
}

// A file the board would refuse to run is still checked rule by rule:
// inspecting it collects the board's faults instead of stopping at the first.
TEST(ImageRules, InspectionReportsTheBoardsRulesToo) {
  test::ElfBuilder b = demo_builder();
  b.machine = 3;
  b.entry = 0x40;
  b.segments[2].vaddr = 0xFE8;
  const InspectedImage inspected = inspect_image(b.build().bytes, "bad.elf");
  EXPECT_THROW(load_image(b.build().bytes, "bad.elf"), ImageError);
  ASSERT_EQ(inspected.board_faults.size(), 2u) << joined(inspected.board_faults);
  EXPECT_NE(inspected.board_faults[0].find("not a MIPS file"), std::string::npos);
  EXPECT_NE(inspected.board_faults[1].find("covers the message port"), std::string::npos);
  const std::vector<std::string> layout = broken_image_rules(inspected.image);
  ASSERT_EQ(layout.size(), 2u) << joined(layout);
  EXPECT_NE(layout[0].find("entry point is 0x00000040"), std::string::npos) << layout[0];
  EXPECT_NE(layout[1].find("MSG_PORT"), std::string::npos) << layout[1];

  // What cannot be read as ELF32 at all stays an error.
  EXPECT_THROW(inspect_image(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}, "nope"), ImageError);
}

// The loader and the checker name a segment by its program header's index.
TEST(ImageRules, TheLoaderAndTheCheckerNumberSegmentsAlike) {
  test::ElfBuilder b = demo_builder();
  // A note first, so that the loadable segments' header indices differ from
  // their places among the loadable segments.
  test::ElfSegment note = test::segment(0, elf::kPfR, {1, 2, 3, 4});
  constexpr std::uint32_t kPtNote = 4;
  note.type = kPtNote;
  b.segments.insert(b.segments.begin(), note);
  b.segments.push_back(test::segment(0xFF0, elf::kPfR, {'x'}));  // header 4, over the message port
  const std::vector<std::uint8_t> bytes = b.build().bytes;
  try {
    load_image(bytes, "four.elf");
    ADD_FAILURE() << "loaded an image with a segment over the port";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("segment 4 at 0x00000ff0"), std::string::npos) << e.what();
  }
  const InspectedImage inspected = inspect_image(bytes, "four.elf");
  std::vector<std::string> all = inspected.board_faults;
  for (const std::string& finding : broken_image_rules(inspected.image)) all.push_back(finding);
  bool named = false;
  for (const std::string& finding : all) {
    // Only the segment over the port is numbered, and by its header.
    const std::regex numbered("segment ([0-9]+)");
    for (std::sregex_iterator it(finding.begin(), finding.end(), numbered), end; it != end; ++it) {
      EXPECT_EQ((*it)[1], "4") << finding;
    }
    if (finding.find("0x00000ff0..") != std::string::npos) {
      EXPECT_NE(finding.find("segment 4 at 0x00000ff0"), std::string::npos) << finding;
      named = true;
    }
  }
  EXPECT_TRUE(named) << joined(all);
}

TEST(ImageRules, TheDemoImagePasses) {
  if (!std::filesystem::exists(test::image_path())) {
    GTEST_SKIP() << test::image_path() << " is not built";
  }
  LoadedImage image = load_image_file(test::image_path());
  EXPECT_TRUE(broken_image_rules(image).empty()) << joined(broken_image_rules(image));
}

}  // namespace
}  // namespace thrice
