// A scan's probe on the simulated clock of the make-believe port layer: behind an
// echoing adaptor whose latency timer hands received bytes over every 16 ms, the
// probe waits for a converter that answers as late as it may (its longest answer
// delay, then its turnaround) and for no converter much later. On a real line
// these bounds leave a few milliseconds, which a loaded machine's scheduling
// takes; here every instant is exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/scan.h"
#include "device/converter_device.h"
#include "device/settings_rules.h"
#include "link/ravik.h"
#include "link/serio.h"
#include "tests/serio/fake_port.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kBaud = 19200;
constexpr int kAddress = 77;
constexpr int64_t kTick = 16 * fake_ms;  // the adaptor's latency timer

bytes Encoded(const frame_codec& codec, const bytes& payload) {
  bytes out;
  codec.encode(payload, out);
  return out;
}

struct LateCase {
  const char* name;
  int64_t beyond_ms;  // the answer's start after the latest a converter may take
  bool answered;
};
void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class ScanProbeFake : public ::testing::TestWithParam<LateCase> {
 protected:
  void SetUp() override {
    Catalogue().AddBuiltInWhenEmpty();
    fake().reset();
    device.LinkSet().port = "COM3";
    ASSERT_TRUE(device.OpenPort());
  }
  void TearDown() override { device.ClosePort(); }

  ConverterDevice device;
};

TEST_P(ScanProbeFake, WaitsForTheLatestAnswerBehindAnEchoingLateAdaptor) {
  const LateCase& c = GetParam();
  const ScanProbe probe{.baud = kBaud, .bytesize = 8, .parity = 0, .stopbits = 0,
                        .address = kAddress, .alen = 8};
  const int64_t char_ns = 10 * 1000000000LL / kBaud;
  bytes request, reply_payload{'T', '4', 'S', 'K'};  // "KS4T", last character first
  ASSERT_TRUE(ravik_make_request(request, true, false, kAddress, ravik_hash("dev", nullptr)));
  ASSERT_TRUE(ravik_make_request(reply_payload, false, false, kAddress, ravik_hash("dev", nullptr)));
  const bytes frame = Encoded(*device.ravik, request);
  const bytes reply = Encoded(*device.ravik, reply_payload);
  fake().on_write = [&] {
    const int64_t received = fake().clock + static_cast<int64_t>(frame.size()) * char_ns;
    const int64_t starts = received + settings_rules::kMaxAnswerDelayMs * fake_ms +
                           kConverterTurnaroundUs * 1000 + c.beyond_ms * fake_ms;
    const int64_t last_in = starts + static_cast<int64_t>(reply.size()) * char_ns;
    // A tick falls just before the last byte is in: the next one hands it over.
    const int64_t phase = last_in - 1000;
    auto handed = [&](int64_t in) { return phase + (in - phase + kTick - 1) / kTick * kTick; };
    fake().arrive(handed(received), frame);  // the echo
    for (std::size_t i = 0; i < reply.size(); ++i)
      fake().arrive(handed(starts + static_cast<int64_t>(i + 1) * char_ns), {reply[i]});
  };
  EXPECT_EQ(ProbeOnce(device, probe, 16000), c.answered) << device.channel->status();
  EXPECT_EQ(fake().of("write").size(), 1u);
  EXPECT_EQ(device.channel->echo(), serio_echo::present);
}

INSTANTIATE_TEST_SUITE_P(Answers, ScanProbeFake,
                         ::testing::Values(LateCase{"latest", 0, true}, LateCase{"later", 40, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
