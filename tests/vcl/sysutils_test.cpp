/*
 * Pins down the exact results and error texts of the string, number, random and system-error
 * helpers, mostly by running tables of inputs through them. The conversion, search and rounding
 * tests need no set-up. The random, seeding and Win32Check tests share a fixture that installs a
 * scripted desktop, so counter, ticks and last error are chosen by the test. That fixture also
 * saves and restores the global seed, which those tests overwrite freely.
 */
#include "vcl/sysutils.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desktop.h"

namespace {

// ---------------------------------------------------------------- StrToInt

struct StrToIntCase {
    const char* text;
    bool valid;
    // Rejected rows hold 0 here, and the test does not read it.
    int32_t value;  // only when valid
};

// Decimal text must fit a signed 32-bit value, but hex may fill all 32 bits and is then read as
// two's complement. A minus sign is applied after that: $FFFFFFFF is -1, so -$FFFFFFFF is 1, and
// -$80000000 wraps back to the minimum.
const StrToIntCase kStrToIntCases[] = {
    // decimal, signs, leading zeros
    {"0", true, 0},
    {"007", true, 7},
    {"42", true, 42},
    {"+42", true, 42},
    {"-42", true, -42},
    {"-0", true, 0},
    // leading spaces are skipped, before and only before the sign
    {"  42", true, 42},
    {"   -42", true, -42},
    {"- 42", false, 0},
    {"\t42", false, 0},
    // decimal limits
    {"2147483647", true, 2147483647},
    {"-2147483648", true, std::numeric_limits<int32_t>::min()},
    {"00000000002147483647", true, 2147483647},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999999", false, 0},
    // hexadecimal with every prefix, any letter case
    {"$FF", true, 255},
    {"$ff", true, 255},
    {"xFf", true, 255},
    {"XfF", true, 255},
    {"0x1f", true, 31},
    {"0X1F", true, 31},
    {"  0x10", true, 16},
    // a sign applies to hex too
    {"-$10", true, -16},
    {"+$10", true, 16},
    {"-0x10", true, -16},
    // hex is a 32-bit pattern
    {"$7FFFFFFF", true, 2147483647},
    {"$80000000", true, std::numeric_limits<int32_t>::min()},
    {"$FFFFFFFF", true, -1},
    {"-$80000000", true, std::numeric_limits<int32_t>::min()},
    {"-$FFFFFFFF", true, 1},
    {"$0000000000FF", true, 255},
    // hex overflow
    {"$100000000", false, 0},
    {"0x1FFFFFFFF", false, 0},
    {"$FFFFFFFFFFFFFFFFFF", false, 0},
    // no digits
    {"", false, 0},
    {" ", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {"x", false, 0},
    {"0x", false, 0},
    {"-$", false, 0},
    // anything after the digits, and misplaced characters
    {"12 ", false, 0},
    {"12a", false, 0},
    {"1 2", false, 0},
    {"1.0", false, 0},
    {"1e3", false, 0},
    {"--1", false, 0},
    {"+-1", false, 0},
    {"$-1", false, 0},
    {"$G", false, 0},
    {"0x1G", false, 0},
    {"00x10", false, 0},
    {"$0x10", false, 0},
    {"12$", false, 0},
    // hex letters need a prefix
    {"FF", false, 0},
    {"1F", false, 0},
    // non-ASCII text is just invalid characters
    {"中文", false, 0},
    {"12中", false, 0},
    {"中12", false, 0},
};

// Names the text when a case fails, instead of dumping the struct's bytes.
void PrintTo(const StrToIntCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class StrToIntTable : public ::testing::TestWithParam<StrToIntCase> {};

// A rejected row must raise EConvertError and quote the input unchanged, including its spaces.
// Returning a value is reported as a failure of that row.
TEST_P(StrToIntTable, ConvertsOrRejectsWithTheTextInTheMessage) {
    const StrToIntCase& c = GetParam();
    if (c.valid) {
        EXPECT_EQ(vcl::StrToInt(c.text), c.value) << "text: '" << c.text << "'";
    } else {
        try {
            const int32_t got = vcl::StrToInt(c.text);
            ADD_FAILURE() << "text '" << c.text << "' accepted as " << got;
        } catch (const vcl::EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

// Makes each row a test of its own, so one bad row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntTable, ::testing::ValuesIn(kStrToIntCases));

TEST(StrToInt, MessageKeepsTheTextByteForByte) {
    // The message repeats spaces and UTF-8 bytes exactly, not a trimmed or
    // re-encoded copy.
    const std::string text = "  \xE7\x82\xB9\xE5\x87\xBB 12 ";  // "  点击 12 "
    try {
        vcl::StrToInt(text);
        FAIL() << "accepted";
    } catch (const vcl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + text + "' is not a valid integer value");
    }
}

TEST(StrToInt, ErrorIsAnException) {
    // Callers catch the common base to show the error box.
    EXPECT_THROW(vcl::StrToInt("abc"), vcl::Exception);
}

// ---------------------------------------------------------------- IntToStr

TEST(IntToStr, WritesDecimalWithSign) {
    // The values go beyond 32 bits because IntToStr takes 64. The minimum is the hard case: its
    // magnitude, 9223372036854775808, does not fit in int64_t, so negating the value first would
    // overflow.
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {10, "10"},
        {-100, "-100"},
        {2147483648LL, "2147483648"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(vcl::IntToStr(c.value), c.text) << c.value;
}

// Limited to 32-bit values, since StrToInt rejects decimal text outside that range.
TEST(IntToStr, RoundTripsThroughStrToInt) {
    for (int32_t v : {std::numeric_limits<int32_t>::min(), -1000, -1, 0, 1, 999, std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(vcl::StrToInt(vcl::IntToStr(v)), v);
}

// ---------------------------------------------------------------- Pos / Copy

TEST(Pos, FindsFirstOccurrenceOneBased) {
    // Positions start at 1, which leaves 0 free to mean not found. An empty sub also gives 0,
    // unlike std::string::find, which would match it at the start.
    const struct {
        const char* sub;
        const char* s;
        int pos;
    } cases[] = {
        {"a", "abc", 1},
        {"c", "abc", 3},
        {"bc", "abcbc", 2},  // first of two
        {"abc", "abc", 1},
        {"abcd", "abc", 0},  // longer than the text
        {"x", "abc", 0},
        {"", "abc", 0},
        {"", "", 0},
        {"a", "", 0},
        {"\xE5\x87\xBB", "\xE7\x82\xB9\xE5\x87\xBB", 4},  // byte position, not character
    };
    for (const auto& c : cases) EXPECT_EQ(vcl::Pos(c.sub, c.s), c.pos) << "'" << c.sub << "' in '" << c.s << "'";
}

TEST(Copy, TakesBytesFromOneBasedIndex) {
    const std::string s = "abcdef";
    // An index below 1 is moved to 1 without shortening the count, so index -5 with count 3 still
    // gives three bytes. The rows with extreme values catch code that adds index and count in an
    // int, where the sum would overflow.
    const struct {
        int index;
        int count;
        const char* result;
    } cases[] = {
        {1, 3, "abc"},
        {2, 2, "bc"},
        {6, 1, "f"},
        {4, 100, "def"},  // cut at the end
        {1, 6, "abcdef"},
        {7, 1, ""},       // just past the end
        {100, 5, ""},
        {3, 0, ""},
        {3, -1, ""},
        {0, 2, "ab"},     // index below 1 counts as 1
        {-5, 3, "abc"},
        {std::numeric_limits<int>::min(), 2, "ab"},
        {2, std::numeric_limits<int>::max(), "bcdef"},
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vcl::Copy(s, c.index, c.count), c.result) << "index " << c.index << " count " << c.count;
    EXPECT_EQ(vcl::Copy("", 1, 1), "");
}

// ---------------------------------------------------------------- Round

struct RoundCase {
    double value;
    int64_t rounded;
};

// A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The values right next to a half,
// such as 2.5000000000000004, are no ties and go to the nearer side. Above 2^52 a double has no
// fraction left, so the value must come back unchanged.
const RoundCase kRoundCases[] = {
    {0.0, 0},
    {-0.0, 0},
    {0.5, 0},
    {1.5, 2},
    {2.5, 2},
    {3.5, 4},
    {-0.5, 0},
    {-1.5, -2},
    {-2.5, -2},
    {333.333, 333},
    {-333.333, -333},
    {2.4999999999999996, 2},
    {2.5000000000000004, 3},
    {0.49999999999999994, 0},   // floor(x + 0.5) gets this wrong
    {-0.49999999999999994, 0},
    {1e-300, 0},
    {-1e-300, 0},
    {0.7, 1},
    {-0.7, -1},
    {4503599627370497.0, 4503599627370497},  // 2^52 + 1: x + 0.5 is not representable
    {-4503599627370497.0, -4503599627370497},
    {4503599627370495.5, 4503599627370496},  // largest halves, odd below
    {4503599627370494.5, 4503599627370494},
    {9007199254740993.0, 9007199254740992},  // literal rounds to 2^53
    {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
};

TEST(Round, HalvesGoToEven) {
    for (const RoundCase& c : kRoundCases) EXPECT_EQ(vcl::Round(c.value), c.rounded) << c.value;
}

// Code that relied on the processor's mode would pass the test above and fail here: rounding
// upward, 333.333 would become 334.
TEST(Round, IgnoresTheCurrentRoundingMode) {
    const int saved = std::fegetround();
    // The directed modes are optional in <cfenv>, so each is listed only where the platform
    // defines it.
    for (int mode : {
#ifdef FE_UPWARD
             FE_UPWARD,
#endif
#ifdef FE_DOWNWARD
             FE_DOWNWARD,
#endif
#ifdef FE_TOWARDZERO
             FE_TOWARDZERO,
#endif
             FE_TONEAREST}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const RoundCase& c : kRoundCases)
            EXPECT_EQ(vcl::Round(c.value), c.rounded) << c.value << " in rounding mode " << mode;
    }
    // The rounding mode outlives the test, so it is put back for the tests that run after it in
    // the same thread.
    std::fesetround(saved);
}

// ---------------------------------------------------------------- FloatDiv

TEST(FloatDiv, Divides) {
    EXPECT_EQ(vcl::FloatDiv(7.0, 2.0), 3.5);
    EXPECT_EQ(vcl::FloatDiv(-1.0, 4.0), -0.25);
    EXPECT_EQ(vcl::FloatDiv(0.0, 5.0), 0.0);
}

// Plain IEEE division would quietly give an infinity, or NaN for 0 / 0. Here each of these raises
// the same error, and -0.0 counts as zero because it compares equal to 0.0.
TEST(FloatDiv, ZeroDivisorRaises) {
    for (double a : {1.0, -1.0, 0.0}) {
        for (double b : {0.0, -0.0}) {
            try {
                const double got = vcl::FloatDiv(a, b);
                ADD_FAILURE() << a << " / " << b << " gave " << got;
            } catch (const vcl::EZeroDivide& e) {
                EXPECT_EQ(e.Message(), "Floating point division by zero");
            }
        }
    }
}

// ---------------------------------------------------------------- fake desktop

class FakeDesktop : public platform::Desktop {
public:
    // Tests set these fields directly to choose what the desktop reports; the overrides that no
    // test here depends on just return failure or do nothing.
    bool hasCounter = true;
    uint64_t counter = 0;
    uint32_t ticks = 0;
    platform::OsError error;
    // Lets a test prove that the last error was not even asked for.
    int lastErrorCalls = 0;

    bool getCursorPos(platform::Point&) override { return false; }
    bool setCursorPos(int32_t, int32_t) override { return false; }
    platform::OsError lastError() override {
        ++lastErrorCalls;
        return error;
    }
    void mouseEvent(uint32_t) override {}
    uint16_t globalAddAtom(const std::string&) override { return 0; }
    bool registerHotKey(platform::MessageTarget&, int, uint32_t, uint32_t) override { return false; }
    bool unregisterHotKey(platform::MessageTarget&, int) override { return false; }
    void shellOpen(const std::string&) override {}
    bool queryPerformanceCounter(uint64_t& value) override {
        // Leaves value untouched, so a caller has to look at the result before using it.
        if (!hasCounter) return false;
        value = counter;
        return true;
    }
    uint32_t tickCount() override { return ticks; }
};

// Installs the fake desktop and keeps the global seed from leaking between tests.
class WithDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // RandSeed is a global, so it is saved before the test body can change it.
        savedSeed = vcl::RandSeed;
        platform::useDesktop(&fake);
    }
    void TearDown() override {
        // The fake is a member and dies with the fixture, so the global pointer to it must be
        // cleared first.
        platform::useDesktop(nullptr);
        vcl::RandSeed = savedSeed;
    }
    FakeDesktop fake;
    uint32_t savedSeed = 0;
};

// ---------------------------------------------------------------- Random

using RandomTest = WithDesktop;

// Each draw steps the seed, then scales it by the limit and keeps the part above 32 bits. From 0
// the seed becomes 1, and 1 * 100 / 2^32 is 0; next it is 134775814, and 13477581400 / 2^32 is 3.
TEST_F(RandomTest, KnownSequenceFromSeedZero) {
    vcl::RandSeed = 0;
    const int32_t expected[] = {0, 3, 86, 20, 27, 67, 31, 16, 37, 42};
    for (int32_t e : expected) EXPECT_EQ(vcl::Random(100), e);
}

TEST_F(RandomTest, MatchesTheRecurrenceForAnyLimit) {
    // Reference: the state kept in 64 bits and reduced with %, the limit
    // taken as its unsigned value, the result read back as two's complement.
    for (int32_t n : {1, 2, 100, 1000000, std::numeric_limits<int32_t>::max(), -1, -7,
                      std::numeric_limits<int32_t>::min()}) {
        vcl::RandSeed = 0x12345678u;
        uint64_t state = 0x12345678u;
        // A negative limit stands for its unsigned pattern, so -1 becomes 4294967295. Both factors
        // then stay below 2^32 and their product fits in 64 bits.
        const uint64_t limit = n < 0 ? uint64_t(n + 4294967296LL) : uint64_t(n);
        for (int i = 0; i < 200; ++i) {
            state = (state * 134775813u + 1u) % 4294967296u;
            const int64_t high = int64_t((state * limit) / 4294967296u);
            // Results from 2^31 up are read as negative numbers by taking off 2^32; this can only
            // happen with a negative limit.
            const int32_t want = int32_t(high >= 2147483648LL ? high - 4294967296LL : high);
            ASSERT_EQ(vcl::Random(n), want) << "n " << n << " draw " << i;
            // Checking the seed as well catches a wrong state on the draw where it arises, even if
            // the scaled result happens to agree.
            ASSERT_EQ(vcl::RandSeed, uint32_t(state)) << "n " << n << " draw " << i;
        }
    }
}

// The seed goes from 0 to 1 and then to 1 * 134775813 + 1 = 134775814. Skipping the step for a
// zero limit would shift all later draws.
TEST_F(RandomTest, ZeroLimitGivesZeroButAdvancesTheSeed) {
    vcl::RandSeed = 0;
    EXPECT_EQ(vcl::Random(0), 0);
    EXPECT_EQ(vcl::RandSeed, 1u);
    EXPECT_EQ(vcl::Random(0), 0);
    EXPECT_EQ(vcl::RandSeed, 134775814u);
}

TEST_F(RandomTest, StaysInRangeAndReachesBothEnds) {
    for (int32_t n : {1, 2, 7, 100}) {
        vcl::RandSeed = 987654321u;
        std::vector<int> seen(static_cast<size_t>(n), 0);
        // With the largest limit, 100, this averages 200 draws per value, and the fixed seed makes
        // the outcome the same on each run.
        for (int i = 0; i < 20000; ++i) {
            const int32_t r = vcl::Random(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, n);
            ++seen[static_cast<size_t>(r)];
        }
        for (int32_t v = 0; v < n; ++v) EXPECT_GT(seen[static_cast<size_t>(v)], 0) << "n " << n << " never gave " << v;
    }
}

// ---------------------------------------------------------------- Randomize

using RandomizeTest = WithDesktop;

TEST_F(RandomizeTest, UsesLowBitsOfTheCounter) {
    fake.counter = 0x123456789ABCDEF0ull;
    // Differs from the counter, so a seed wrongly taken from the ticks would show.
    fake.ticks = 555;
    vcl::RandSeed = 0;
    vcl::Randomize();
    EXPECT_EQ(vcl::RandSeed, 0x9ABCDEF0u);
}

TEST_F(RandomizeTest, FallsBackToTicksWithoutACounter) {
    fake.hasCounter = false;
    // Still set although the counter is reported as absent: using it anyway would give 0x9ABCDEF0
    // instead of the ticks.
    fake.counter = 0x123456789ABCDEF0ull;
    fake.ticks = 0xFEDCBA98u;
    vcl::RandSeed = 0;
    vcl::Randomize();
    EXPECT_EQ(vcl::RandSeed, 0xFEDCBA98u);
}

// ---------------------------------------------------------------- Win32Check

using Win32CheckTest = WithDesktop;

TEST_F(Win32CheckTest, SuccessDoesNothing) {
    // An error is waiting, yet a successful check must neither raise it nor read it.
    fake.error = {5, "Access is denied."};
    EXPECT_NO_THROW(vcl::Win32Check(true));
    EXPECT_EQ(fake.lastErrorCalls, 0);
}

TEST_F(Win32CheckTest, FailureRaisesWithCodeAndText) {
    // The message joins code, line break and system text. 0x80070005 must appear as 2147942405,
    // where a signed print would give -2147024891. An empty text leaves the line break at the end,
    // and code 0 still raises, because the false argument alone decides.
    const struct {
        uint32_t code;
        const char* text;
        const char* message;
    } cases[] = {
        {5, "Access is denied.", "System Error.  Code: 5.\r\nAccess is denied."},
        {1409, "Hot key is already registered.", "System Error.  Code: 1409.\r\nHot key is already registered."},
        {0x80070005u, "", "System Error.  Code: 2147942405.\r\n"},  // printed unsigned
        {0, "The operation completed successfully.", "System Error.  Code: 0.\r\nThe operation completed successfully."},
    };
    for (const auto& c : cases) {
        fake.error = {c.code, c.text};
        try {
            vcl::Win32Check(false);
            ADD_FAILURE() << "no error for code " << c.code;
        } catch (const vcl::EOSError& e) {
            // The code is also kept as a number, so callers need not parse it out of the message.
            EXPECT_EQ(e.ErrorCode, c.code);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

}  // namespace
