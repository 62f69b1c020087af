/*
 * Runs the text helpers over tables of inputs and expected results: numbers to text, digit
 * grouping, searching, splitting and replacing. split and _split share one table, as do
 * replaceString and _replaceString, so the two of each pair must behave alike. itoa and lltoa
 * leave their result in the current autorelease pool, so the text is compared before the pool is
 * drained.
 */
#include "core/Helpers.h"
#include "engine/AutoreleasePool.h"
#include "libs/KvLib/KvPromoUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(NumberText, ItoaAndLltoaGiveDecimalTextHeldByTheFramePool) {
    // The value is a long long so that one struct serves both tables; the int cases are cast back
    // at the call.
    struct Case {
        long long value;
        const char* expected;
    };
    const Case ints[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case& c : ints) {
        // Taken anew for each case, so the check below demands exactly one pooled object per call.
        size_t before = engine::AutoreleasePool::current().size();
        EXPECT_STREQ(itoa(static_cast<int>(c.value)), c.expected);
        EXPECT_EQ(engine::AutoreleasePool::current().size(), before + 1) << c.expected;
    }
    const Case longs[] = {{0, "0"},
                          {1099511627776LL, "1099511627776"},
                          {LLONG_MAX, "9223372036854775807"},
                          {LLONG_MIN, "-9223372036854775808"}};
    for (const Case& c : longs) {
        size_t before = engine::AutoreleasePool::current().size();
        EXPECT_STREQ(lltoa(c.value), c.expected);
        EXPECT_EQ(engine::AutoreleasePool::current().size(), before + 1) << c.expected;
    }
    // Releases the texts only now, after the last returned pointer has been read.
    engine::AutoreleasePool::current().drain();
}

TEST(NumberText, ScoreStringGroupsThreeDigitsFromTheRight) {
    struct Case {
        long long value;
        const char* expected;
    };
    // The lengths around a multiple of three are where a comma could go wrong: 999 has none, 1000
    // gets one, 999999 still has one and 1000000 has two. LLONG_MIN has no positive counterpart in
    // a long long, so its digits cannot be had by negating it in that type.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {1LL << 40, "1,099,511,627,776"},
        {LLONG_MAX, "9,223,372,036,854,775,807"},
        // No caller passes a negative amount; the sign stays in front of the grouped digits.
        {-1, "-1"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {-1234567, "-1,234,567"},
        {LLONG_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toScoreString(c.value), c.expected) << c.value;
}

TEST(TextTools, ContainsFindsAPartAnywhere) {
    struct Case {
        const char* text;
        const char* part;
        bool expected;
    };
    // The search is case-sensitive, and an empty part is found in any text, even an empty one.
    const Case cases[] = {{"theme3.zip", "zip", true},
                          {"theme3.zip", "theme", true},
                          {"theme3.zip", "3.z", true},
                          {"theme3.zip", "Zip", false},
                          {"zip", "theme3.zip", false},
                          {"", "a", false},
                          {"", "", true},
                          {"abc", "", true}};
    for (const Case& c : cases)
        EXPECT_EQ(isContainsString(c.text, c.part), c.expected)
            << '"' << c.text << "\" / \"" << c.part << '"';
}

struct SplitCase {
    std::string text;
    char separator;
    std::vector<std::string> expected;
};

const std::vector<SplitCase>& splitCases() {
    // Each separator ends a part, and text left after the last separator forms one more only if it
    // is not empty. So "a,b," gives two parts, "a,," gives "a" and one empty part, "," gives one
    // empty part and an empty text gives none.
    static const std::vector<SplitCase> cases = {
        {"a,b", ',', {"a", "b"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,b,", ',', {"a", "b"}},
        {"a,,", ',', {"a", ""}},
        {"", ',', {}},
        {"x", ',', {"x"}},
        {",x", ',', {"", "x"}},
        {",", ',', {""}},
        {"1::2", ':', {"1", "", "2"}},
        {"no separator here", ',', {"no separator here"}},
    };
    return cases;
}

TEST(TextTools, SplitFollowsTheGameRules) {
    for (const SplitCase& c : splitCases()) {
        EXPECT_EQ(split(c.text, c.separator), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(_split(c.text, c.separator), c.expected) << '"' << c.text << '"';
    }
}

struct ReplaceCase {
    std::string text;
    std::string pattern;
    std::string replacement;
    std::string expected;
};

const std::vector<ReplaceCase>& replaceCases() {
    // Trace of the restart rule: in "abb" the match at 0 leaves "ab", which matches again at 0 and
    // leaves "a". In "aabb" the match at 1 leaves "ab", but the search goes on from 1 and does not
    // see the pair starting at 0.
    static const std::vector<ReplaceCase> cases = {
        {"http://host/a b c", " ", "%20", "http://host/a%20b%20c"}, // longer replacement
        {"a%20b%20c", "%20", " ", "a b c"},                         // shorter replacement
        {"xyzxyz", "xyz", "", ""},
        {"nothing", "zz", "y", "nothing"},
        {"", "a", "b", ""},
        // The search restarts where the replacement was put, so "a" + "b" forms the pattern again.
        {"abb", "ab", "a", "a"},
        {"aabb", "ab", "", "ab"}, // ...but not before it
        // Guards: an empty pattern replaces nothing; a replacement holding the pattern ends.
        {"abc", "", "x", "abc"},
        {"a.a", "a", "[a]", "[a].[a]"},
    };
    return cases;
}

TEST(TextTools, ReplaceStringReplacesInPlace) {
    for (const ReplaceCase& c : replaceCases()) {
        // The helpers change their argument, so each gets its own copy and the shared table stays
        // as it is.
        std::string text = c.text;
        replaceString(text, c.pattern, c.replacement);
        EXPECT_EQ(text, c.expected) << '"' << c.text << "\" " << c.pattern << " -> " << c.replacement;
        std::string twin = c.text;
        _replaceString(twin, c.pattern, c.replacement);
        EXPECT_EQ(twin, c.expected) << '"' << c.text << "\" " << c.pattern << " -> " << c.replacement;
    }
}

} // namespace
