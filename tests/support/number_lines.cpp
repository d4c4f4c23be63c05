#include "support/number_lines.h"

namespace thrice::test {

namespace {
constexpr ExampleLine kLines[] = {
    {0, "0000000000: \r\n"},
    {3, "0000000003: three\r\n"},
    {20, "0000000020: twenty \r\n"},
    {100, "0000000100: one hundred \r\n"},
    {1010, "0000001010: one thousand ten\r\n"},
    {20000, "0000020000: twenty thousand \r\n"},
    {100000, "0000100000: one hundred thousand \r\n"},
    {110000, "0000110000: one hundred ten thousand \r\n"},
    {112345, "0000112345: one hundred twelve thousand three hundred forty five\r\n"},
    {1000000, "0001000000: one million \r\n"},
    {10000000, "0010000000: ten million \r\n"},
    {15000000, "0015000000: fifteen million \r\n"},
    {17000017, "0017000017: seventeen million seventeen\r\n"},
    {100000000, "0100000000: one hundred million \r\n"},
    {100020000, "0100020000: one hundred million twenty thousand \r\n"},
    {115000000, "0115000000: one hundred fifteen million \r\n"},
    {1000500000, "1000500000: one billion five hundred thousand \r\n"},
    {3500008393, "3500008393: three billion five hundred million eight thousand three hundred ninety three\r\n"},
    {4294967295,
     "4294967295: four billion two hundred ninety four million nine hundred sixty seven thousand two hundred ninety "
     "five\r\n"},
};
constexpr const char* kFirstLines[] = {
    "Mult by 3\r\n",
    "0000000003: three\r\n",
    "0000000009: nine\r\n",
    "0000000027: twenty seven\r\n",
    "0000000081: eighty one\r\n",
    "0000000243: two hundred forty three\r\n",
    "0000000729: seven hundred twenty nine\r\n",
    "0000002187: two thousand one hundred eighty seven\r\n",
};
}  // namespace

std::span<const ExampleLine> example_lines() { return kLines; }

std::span<const char* const> first_stream_lines() { return kFirstLines; }

std::string without_nuls(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c != '\0') text.push_back(c);
  }
  return text;
}

}  // namespace thrice::test
