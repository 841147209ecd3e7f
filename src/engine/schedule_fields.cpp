/*
 * Reads the schedule edit boxes and derives timer intervals and burst tiers from them. A number
 * out of range raises an exception, so a caller that reads first can leave its timers unchanged.
 */
#include "engine/schedule_fields.h"

#include "vcl/sysutils.h"

namespace engine {

namespace {

// The longest wait a timer can hold: its interval is 32-bit milliseconds.
constexpr int64_t kMaxSeconds = UINT32_MAX / 1000;

void checkFitsTimer(int32_t seconds) {
    if (seconds > kMaxSeconds) throw vcl::Exception("间隔秒数太大，最多" + vcl::IntToStr(kMaxSeconds) + "秒");
}

int32_t readSeconds(const vcl::TEdit& field, const char* mustBePositive) {
    const int32_t seconds = vcl::StrToInt(field.Text());
    if (seconds <= 0) throw vcl::Exception(mustBePositive);
    checkFitsTimer(seconds);
    return seconds;
}

}  // namespace

int32_t readRate(const vcl::TEdit& field) {
    const int32_t rate = vcl::StrToInt(field.Text());
    if (rate <= 0) throw vcl::Exception("每秒点击次数必须大于0");
    return rate;
}

uint32_t pacingIntervalFor(int32_t rate) {
    // Rate 400 gives 2.5, which rounds to 2; rate 2000 gives 0.5, which rounds to 0 and becomes 1.
    const auto ms = static_cast<uint32_t>(vcl::Round(vcl::FloatDiv(1000.0, rate)));
    return ms == 0 ? 1 : ms;
}

int burstTierFor(int32_t rate) {
    if (rate <= 500) return 0;
    if (rate > 3000) return 7;
    // 501 to 1000 gives 1, and 2501 to 3000 gives 5.
    return (rate - 1) / 500;
}

uint32_t readFixedInterval(const vcl::TEdit& seconds) {
    return static_cast<uint32_t>(readSeconds(seconds, "点击间隔秒数必须大于0")) * 1000u;
}

RandomWait readRandomWait(const vcl::TEdit& lo, const vcl::TEdit& hi) {
    RandomWait w;
    w.lo = readSeconds(lo, "随机间隔的最少秒数必须大于0");
    w.hi = vcl::StrToInt(hi.Text());
    // lo is already above 0, so this also keeps hi positive.
    if (w.hi < w.lo) throw vcl::Exception("随机间隔的最多秒数不能小于最少秒数");
    checkFitsTimer(w.hi);
    return w;
}

}  // namespace engine
